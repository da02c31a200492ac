#include "LMArchiveFile.h"

#include "LMSessionLog.h"

#include <host/KeyedArchive.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

std::optional<host::Value> LMArchiveFile::readOrSetAside(const std::string& path,
                                                         const RootCheck& isExpected) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;

  std::string whyNot;
  std::optional<host::Value> root = host::KeyedArchive::unarchiveFile(path, &whyNot);
  if (root && isExpected(*root)) return root;
  if (root) whyNot = path + ": not the archive expected";
  const std::string aside = setAsidePath(path);
  if (std::rename(path.c_str(), aside.c_str()) == 0)
    LMSessionLog::error("%s; set aside as %s", whyNot.c_str(), aside.c_str());
  else
    LMSessionLog::error("%s; cannot be set aside: %s", whyNot.c_str(), std::strerror(errno));
  return std::nullopt;
}
