/*
 * Unpacks a zip in two walks over its directory. The first collects the entry names, which are all
 * checked before the second creates folders and writes files. The second walk pairs each entry
 * with its collected name by position. The first failure ends the unpacking, and entries already
 * written stay in the folder.
 */
#include "LMThemeArchive.h"

#include <io/AtomicFile.h>

#include <minizip/unzip.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

struct ZipCloser {
  void operator()(void* zip) const { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

// The names of every entry, in archive order; false when the directory cannot be read.
bool listEntries(unzFile zip, std::vector<std::string>& names) {
  for (int status = unzGoToFirstFile(zip); status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(zip)) {
    if (status != UNZ_OK) return false;
    unz_file_info64 info;
    // Asked twice: this call gives the length of the name, the next one fills a string of exactly
    // that size.
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    std::string name(info.size_filename, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) !=
        UNZ_OK)
      return false;
    names.push_back(std::move(name));
  }
  return true;
}

// Writes the current entry whole to path; false when it does not read back intact.
bool writeCurrentEntry(unzFile zip, const std::string& path) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  io::AtomicFile file;
  bool ok = file.open(path) != nullptr;
  std::vector<char> buffer(64 * 1024);
  int read = 0;
  // A read of 0 is the end of the entry and a negative one an error; a short write clears ok and
  // also stops the loop.
  while (ok && (read = unzReadCurrentFile(zip, buffer.data(), unsigned(buffer.size()))) > 0)
    ok = std::fwrite(buffer.data(), 1, size_t(read), file.stream()) == size_t(read);
  // Closing checks the CRC once the whole entry was read.
  const bool intact = unzCloseCurrentFile(zip) == UNZ_OK;
  // The file is committed only when opening, writing, reading to the end and the CRC check all
  // succeeded.
  return ok && read == 0 && intact && file.commit();
}

// The name must not be empty, as back() needs a character; unpack has refused empty names before
// it calls this.
bool isFolderEntry(const std::string& name) {
  return name.back() == '/';
}

}  // namespace

bool LMThemeArchive::isSafeRelativePath(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    // Whole components are compared: "a/../b" is refused at its second component, while "a..b"
    // passes.
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

LMThemeArchive::Result LMThemeArchive::unpack(const std::string& archivePath, const std::string& folder,
                                              std::string* whyNot) {
  auto fail = [whyNot](Result result, const std::string& reason) {
    if (whyNot) *whyNot = reason;
    return result;
  };
  ZipHandle zip(unzOpen64(archivePath.c_str()));
  if (!zip) return fail(CANNOT_OPEN, "not a zip archive");

  std::vector<std::string> names;
  if (!listEntries(zip.get(), names)) return fail(CANNOT_UNPACK, "unreadable archive directory");
  for (const std::string& name : names)
    if (!isSafeRelativePath(name)) return fail(CANNOT_UNPACK, "entry outside the theme folder: " + name);

  const std::filesystem::path root(folder);
  size_t index = 0;
  for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK;
       status = unzGoToNextFile(zip.get()), ++index) {
    const std::filesystem::path target = root / names[index];
    std::error_code error;
    if (isFolderEntry(names[index])) {
      std::filesystem::create_directories(target, error);
      if (error) return fail(CANNOT_UNPACK, "cannot create " + target.string());
      continue;
    }
    // An archive may list a file without an entry for its folder, so the parent is created here.
    std::filesystem::create_directories(target.parent_path(), error);
    if (error || !writeCurrentEntry(zip.get(), target.string()))
      return fail(CANNOT_UNPACK, "cannot unpack " + names[index]);
  }
  return UNPACKED;
}
