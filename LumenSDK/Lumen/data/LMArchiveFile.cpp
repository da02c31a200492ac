/*
 * Reads and replaces a keyed archive file, and sets aside one that does not decode or whose root
 * its owner rejects.
 */
#include "LMArchiveFile.h"

#include "LMSessionLog.h"

#include <host/KeyedArchive.h>

LMArchiveFile::LMArchiveFile(const std::string& service) : m_file(service, host::KeyedArchive::MAX_SIZE) {}

std::optional<host::Value> LMArchiveFile::read(const std::string& path, const RootCheck& isExpected) {
  const io::ReadResult<std::string> bytes = m_file.read(path);
  // Nothing was read, so there is nothing to judge and the file is not set aside.
  if (!bytes.value) return std::nullopt;
  std::string whyNot;
  std::optional<host::Value> root = host::KeyedArchive::unarchive(*bytes.value, &whyNot);
  if (root && isExpected(*root)) return root;
  m_file.setAside(path, root ? "not the archive expected" : whyNot);
  return std::nullopt;
}

bool LMArchiveFile::write(const std::string& path, const host::Value& root) {
  std::string whyNot;
  const std::optional<host::Data> bytes = host::KeyedArchive::archivedData(root, &whyNot);
  // The archive is built in full before the file is touched, so a root that cannot be archived
  // leaves the old file in place.
  if (!bytes) {
    LMSessionLog::error("%s: cannot write %s: %s", m_file.service().c_str(), path.c_str(), whyNot.c_str());
    return false;
  }
  return m_file.replace(path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}
