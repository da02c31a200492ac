#ifndef BENCH_RAWDATAFILE_H
#define BENCH_RAWDATAFILE_H

// A game data file read with the libraries alone, the baseline of the data file and level
// benchmarks: the whole file, deciphered with OpenSSL's EVP interface, its first 7z entry taken
// with libarchive from memory, and the text run as a chunk whose globals land in a new table.

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <lauxlib.h>
#include <lua.h>

namespace bench {

inline std::vector<unsigned char> readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::vector<unsigned char> decipher(const std::vector<unsigned char>& in, const unsigned char* key) {
  const unsigned char iv[16] = {};
  std::vector<unsigned char> out(in.size() + 16);
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int updated = 0, finished = 0;
  const bool done =
      EVP_DecryptInit_ex(context, EVP_aes_256_cbc(), nullptr, key, iv) == 1 &&
      EVP_DecryptUpdate(context, out.data(), &updated, in.data(), static_cast<int>(in.size())) == 1 &&
      EVP_DecryptFinal_ex(context, out.data() + updated, &finished) == 1;
  EVP_CIPHER_CTX_free(context);
  if (!done) throw std::runtime_error("decipher");
  out.resize(updated + finished);
  return out;
}

inline std::string firstEntry(const std::vector<unsigned char>& archiveBytes) {
  archive* reader = archive_read_new();
  archive_read_support_format_7zip(reader);
  archive_entry* entry;
  if (archive_read_open_memory(reader, archiveBytes.data(), archiveBytes.size()) != ARCHIVE_OK ||
      archive_read_next_header(reader, &entry) != ARCHIVE_OK)
    throw std::runtime_error("archive");
  std::string text(archive_entry_size(entry), '\0');
  if (archive_read_data(reader, text.data(), text.size()) != static_cast<la_ssize_t>(text.size()))
    throw std::runtime_error("extract");
  archive_read_free(reader);
  return text;
}

// Leaves the file's table on top of the stack.
inline void loadRawDataFile(lua_State* lua, const std::string& path, const unsigned char* key) {
  const std::string text = firstEntry(decipher(readWhole(path), key));
  lua_newtable(lua);
  if (luaL_loadbuffer(lua, text.data(), text.size(), path.c_str()) != 0) throw std::runtime_error("load");
  lua_pushvalue(lua, -2);
  lua_setfenv(lua, -2);
  if (lua_pcall(lua, 0, 0, 0) != 0) throw std::runtime_error("run");
}

}  // namespace bench

#endif
