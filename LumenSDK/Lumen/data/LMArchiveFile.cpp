#include "LMArchiveFile.h"

#include "LMSessionLog.h"

#include <host/KeyedArchive.h>
#include <io/RegularFile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace {

std::mutex s_unreadMutex;
// The files whose last read failed: they are not written over.
std::set<std::string> s_unread;

void markUnread(const std::string& path, bool unread) {
  std::lock_guard<std::mutex> lock(s_unreadMutex);
  if (unread)
    s_unread.insert(path);
  else
    s_unread.erase(path);
}

}  // namespace

std::optional<host::Value> LMArchiveFile::read(const std::string& path, std::string& damage) {
  std::string whyNot;
  std::optional<host::Value> root = host::KeyedArchive::unarchiveFile(path, &whyNot);
  const std::optional<io::ReadFailure> failure = root ? std::nullopt : std::optional(io::readFailure(errno));
  markUnread(path, failure == io::ReadFailure::FAILED);
  if (failure == io::ReadFailure::FAILED)
    LMSessionLog::error("%s; left as it is and not written over", whyNot.c_str());
  if (failure == io::ReadFailure::DAMAGED) damage = whyNot;
  return root;
}

std::optional<host::Value> LMArchiveFile::readOrSetAside(const std::string& path,
                                                         const RootCheck& isExpected) {
  std::string whyNot;
  std::optional<host::Value> root = read(path, whyNot);
  if (root && isExpected(*root)) return root;
  if (root) whyNot = path + ": not the archive expected";
  if (whyNot.empty()) return std::nullopt;  // no file, or its read failed
  const std::string aside = setAsidePath(path);
  if (std::rename(path.c_str(), aside.c_str()) == 0)
    LMSessionLog::error("%s; set aside as %s", whyNot.c_str(), aside.c_str());
  else
    LMSessionLog::error("%s; cannot be set aside: %s", whyNot.c_str(), std::strerror(errno));
  return std::nullopt;
}

bool LMArchiveFile::write(const std::string& path, const host::Value& root, std::string* whyNot) {
  {
    std::lock_guard<std::mutex> lock(s_unreadMutex);
    if (s_unread.count(path)) {
      *whyNot = path + ": its last read failed, and it is not written over";
      return false;
    }
  }
  return host::KeyedArchive::archiveToFile(path, root, whyNot);
}
