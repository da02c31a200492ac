/*
 * Logs what becomes of a file that could not be used: a damaged one is renamed out of the way
 * where possible, one that failed to read stays in place.
 */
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

// The failure is returned unchanged so that a caller can report and pass it on in one step. Any
// other failure than these two, such as MISSING, is returned without a log line.
io::ReadFailure answerUnreadFile(const char* service, const std::string& path, io::ReadFailure failure,
                                 const std::string& whyNot) {
  if (failure == io::ReadFailure::DAMAGED)
    setAsideDamaged(service, path, whyNot);
  else if (failure == io::ReadFailure::FAILED)
    log("%s: cannot read %s (%s); left as it is and not written over", service, path.c_str(), whyNot.c_str());
  return failure;
}

}  // namespace host
