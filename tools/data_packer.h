// Writing side of the game's data files: a 7z archive whose first entry is a Lua chunk,
// LZMA-compressed, enciphered as a whole with the game's cipher under the content key. Used by the
// vepack tool, the game's tests and the sample game's data build; the game itself only reads
// these files (DataFile::open).
#ifndef TOOLS_DATA_PACKER_H
#define TOOLS_DATA_PACKER_H

#include <lang/Array.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace datapack {

typedef std::vector<char> Bytes;

// A failure to build, encipher or write a data file, with a message for people.
class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ArchiveEntry {
  std::string name;
  std::string data;
};

// A 7z archive holding the entries in order, each compressed with LZMA.
Bytes makeArchive(const std::vector<ArchiveEntry>& entries);

// The data file of a Lua chunk: an archive with the one entry entryName, enciphered under key.
Bytes pack(const std::string& entryName, const std::string& chunk, const lang::Array<unsigned char>& key);

// The first entry of the data file at path, deciphered under key. Throws the reader's exceptions
// (lang::Exception and its subclasses).
std::string unpack(const std::string& path, const lang::Array<unsigned char>& key);

// Replaces path with bytes as a whole (io::writeWholeFile); throws PackError naming the reason.
void writeFileAtomically(const std::string& path, const Bytes& bytes);

}  // namespace datapack

#endif
