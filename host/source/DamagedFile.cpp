#include <host/DamagedFile.h>

#include <host/Log.h>
#include <io/RegularFile.h>

#include <cerrno>
#include <cstring>

namespace host {

void setAsideDamaged(const char* service, const std::string& path, const std::string& reason) {
  const std::string kept = io::renameAsideDamaged(path);
  if (kept.empty())
    log("%s: %s is damaged (%s) and cannot be set aside (%s); starting afresh", service, path.c_str(),
        reason.c_str(), std::strerror(errno));
  else
    log("%s: %s is damaged (%s); kept as %s, starting afresh", service, path.c_str(), reason.c_str(),
        kept.c_str());
}

}  // namespace host
