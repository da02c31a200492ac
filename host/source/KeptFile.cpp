/*
 * Reads and replaces whole files for one named service, and refuses to write over a file whose
 * last read failed. Every read passes its outcome to answerRead, which adds the path to m_unread
 * or takes it out; replace looks there before it writes. A damaged file is renamed out of the way
 * and counts as read, so a new one can take its place. The paths already logged are shared by the
 * whole process, under a mutex of their own.
 */
#include <host/KeptFile.h>

#include <host/Log.h>
#include <io/AtomicFile.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

std::mutex s_saidMutex;
// The files whose failed read was said, until one of their reads succeeds: a file that fails every
// read is said once.
std::set<std::string> s_saidUnread;

void sayUnread(const std::string& service, const std::string& path, const std::string& why) {
  {
    std::lock_guard<std::mutex> lock(s_saidMutex);
    // insert answers false in second for a path already in the set, so repeated failures stay
    // silent until forgetSaid takes it out.
    if (!s_saidUnread.insert(path).second) return;
  }
  log("%s: cannot read %s (%s); left as it is and not written over until it reads", service.c_str(),
      path.c_str(), why.c_str());
}

void forgetSaid(const std::string& path) {
  std::lock_guard<std::mutex> lock(s_saidMutex);
  s_saidUnread.erase(path);
}

}  // namespace

void setAsideDamaged(const std::string& service, const std::string& path, const std::string& reason,
                     const char* goingOn) {
  const std::string kept = io::renameAsideDamaged(path);
  if (kept.empty())
    log("%s: %s is damaged (%s) and cannot be set aside (%s); %s", service.c_str(), path.c_str(),
        reason.c_str(), std::strerror(errno), goingOn);
  else
    log("%s: %s is damaged (%s); kept as %s, %s", service.c_str(), path.c_str(), reason.c_str(), kept.c_str(),
        goingOn);
}

KeptFile::KeptFile(std::string service, size_t maxBytes)
    : m_service(std::move(service)), m_maxBytes(maxBytes) {}

io::ReadResult<std::string> KeptFile::read(const std::string& path) {
  io::ReadResult<std::string> result = io::readRegularFile(path, m_maxBytes);
  answerRead(path, result.failure, result.whyNot);
  return result;
}

void KeptFile::answerRead(const std::string& path, const std::optional<io::ReadFailure>& failure,
                          const std::string& whyNot) {
  // An empty optional equals no failure value, so a successful read passes both tests in this
  // method.
  if (failure == io::ReadFailure::FAILED) {
    leaveUnread(path, whyNot);
    return;
  }
  // Success and every failure but FAILED lift the block on writing.
  markRead(path, true);
  forgetSaid(path);
  if (failure == io::ReadFailure::DAMAGED) setAsideDamaged(m_service, path, whyNot);
}

void KeptFile::setAside(const std::string& path, const std::string& reason, const char* goingOn) {
  setAsideDamaged(m_service, path, reason, goingOn);
}

void KeptFile::leaveUnread(const std::string& path, const std::string& why) {
  markRead(path, false);
  sayUnread(m_service, path, why);
}

bool KeptFile::isUnread(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_unread.count(path) > 0;
}

bool KeptFile::replace(const std::string& path, std::string_view bytes, int mode) {
  // Nothing is logged here: the failed read that set the block already went through sayUnread.
  if (isUnread(path)) return false;
  // read bounds its input by the same limit; exactly m_maxBytes bytes still pass.
  if (bytes.size() > m_maxBytes) {
    log("%s: cannot write %s: larger than %zu bytes", m_service.c_str(), path.c_str(), m_maxBytes);
    return false;
  }
  if (io::writeWholeFile(path, bytes.data(), bytes.size(), mode)) return true;
  log("%s: cannot write %s: %s", m_service.c_str(), path.c_str(), std::strerror(errno));
  return false;
}

void KeptFile::markRead(const std::string& path, bool read) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (read)
    m_unread.erase(path);
  else
    m_unread.insert(path);
}

}  // namespace host
