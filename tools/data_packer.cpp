/*
 * Builds an archive in memory through libarchive, enciphers it, and reads such a file back. pack
 * hands one entry to makeArchive, whose output reaches a Bytes buffer through the appendOutput
 * callback, then passes the whole result to encrypt. Writing failures leave as PackError, except a
 * failed allocation outside the callback, which stays std::bad_alloc. unpack goes through
 * DataFile::open, the game's own reader, so it also tests what pack wrote.
 */
#include "data_packer.h"

#include <Cipher.h>
#include <DataFile.h>
#include <io/AtomicFile.h>
#include <io/InputStream.h>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace datapack {

namespace {

// Frees the writer when a step throws partway. The status of the free call is dropped, so
// makeArchive closes the archive itself first.
struct ArchiveFree {
  void operator()(archive* writer) const { archive_write_free(writer); }
};

struct EntryFree {
  void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// libarchive's output callback: appends to the Bytes behind client. Nothing may be thrown
// through libarchive, so a failed allocation becomes its error return.
la_ssize_t appendOutput(archive* writer, void* client, const void* data, size_t size) {
  try {
    Bytes& out = *static_cast<Bytes*>(client);
    out.insert(out.end(), static_cast<const char*>(data), static_cast<const char*>(data) + size);
    return static_cast<la_ssize_t>(size);
  } catch (const std::bad_alloc&) {
    // Leaves a text for check to put into its PackError.
    archive_set_error(writer, ENOMEM, "out of memory");
    return -1;
  }
}

// Statuses are zero or negative: ARCHIVE_OK (0) and ARCHIVE_WARN (-20) pass, while ARCHIVE_FAILED
// (-25) and ARCHIVE_FATAL (-30) throw. step completes the message, as in "cannot open the 7z
// archive".
void check(archive* writer, int status, const char* step) {
  if (status >= ARCHIVE_WARN) return;
  const char* reason = archive_error_string(writer);
  throw PackError(std::string("cannot ") + step + " the 7z archive: " + (reason ? reason : "unknown error"));
}

void addEntry(archive* writer, const ArchiveEntry& item) {
  std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
  if (!entry) throw std::bad_alloc();
  archive_entry_set_pathname(entry.get(), item.name.c_str());
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_perm(entry.get(), 0644);
  // The size has to be set before the header is written, and the data that follows must match it.
  archive_entry_set_size(entry.get(), static_cast<la_int64_t>(item.data.size()));
  check(writer, archive_write_header(writer, entry.get()), "write an entry header of");
  // archive_write_data returns a byte count, not a status, so a short or negative count is turned
  // into ARCHIVE_FATAL, which check always throws on. An empty entry is complete with its header.
  if (!item.data.empty() && archive_write_data(writer, item.data.data(), item.data.size()) !=
                                static_cast<la_ssize_t>(item.data.size()))
    check(writer, ARCHIVE_FATAL, "write an entry of");
}

// Reads errno, so call it straight after the failure, before another call can change it.
std::string systemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

Bytes makeArchive(const std::vector<ArchiveEntry>& entries) {
  std::unique_ptr<archive, ArchiveFree> writer(archive_write_new());
  if (!writer) throw std::bad_alloc();
  check(writer.get(), archive_write_set_format_7zip(writer.get()), "set up");
  // The option names the 7zip module, so the format must already be set.
  check(writer.get(), archive_write_set_format_option(writer.get(), "7zip", "compression", "lzma1"),
        "set up");
  // Without this the output is padded with zeros to a whole 10 KiB block.
  check(writer.get(), archive_write_set_bytes_in_last_block(writer.get(), 1), "set up");
  Bytes out;
  check(writer.get(), archive_write_open2(writer.get(), &out, nullptr, appendOutput, nullptr, nullptr),
        "open");
  for (const ArchiveEntry& entry : entries) addEntry(writer.get(), entry);
  // Closing writes the remaining output, including the 7z directory, so out is complete only after
  // this.
  check(writer.get(), archive_write_close(writer.get()), "finish");
  return out;
}

Bytes pack(const std::string& entryName, const std::string& chunk, const lang::Array<unsigned char>& key) {
  const Bytes archive = makeArchive({{entryName, chunk}});
  lang::Array<unsigned char> plain, enciphered;
  plain.resize(static_cast<int>(archive.size()));
  std::memcpy(plain.data(), archive.data(), archive.size());
  if (!encrypt(key, plain, enciphered)) throw PackError("cannot encipher the data file");
  return Bytes(enciphered.begin(), enciphered.end());
}

std::string unpack(const std::string& path, const lang::Array<unsigned char>& key) {
  lang::Ptr<io::InputStream> entry = DataFile::open(path.c_str(), key);
  std::string text(entry->available(), '\0');
  // Cuts the text to the count read when that is less than available() reported.
  text.resize(entry->read(text.data(), static_cast<int>(text.size())));
  return text;
}

void writeFileAtomically(const std::string& path, const Bytes& bytes) {
  if (!io::writeWholeFile(path, bytes.data(), bytes.size()))
    throw PackError(systemError("cannot write", path));
}

}  // namespace datapack
