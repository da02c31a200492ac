#ifndef DATAFILE_H
#define DATAFILE_H

#include <io/InputStream.h>
#include <lang/Array.h>
#include <lang/Ptr.h>
#include <lang/String.h>

// A game data file: a 7z archive enciphered under the content key, whose first entry is a Lua
// chunk (table text or script code). open() reads the file whole (through io::FileInputStream, so
// bundle members are found too), deciphers it and returns the stream of the archive's first entry,
// which owns its bytes. Throws lang::Exception "PATH does not decipher: it is damaged or made with
// another key" when the file does not decipher, and the file stream's and the archive reader's
// own exceptions otherwise (an archive without entries: "Entry index out of bounds! (index: 0,
// size: 0)").
namespace DataFile {
lang::Ptr<io::InputStream> open(const lang::String& path, const lang::Array<unsigned char>& key);
// The bytes the stream has available, taken with one read: how the game reads its files whole.
lang::Array<unsigned char> readWhole(io::InputStream& in);
}  // namespace DataFile

#endif
