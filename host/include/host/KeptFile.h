#ifndef HOST_KEPTFILE_H
#define HOST_KEPTFILE_H

// The files the program keeps between runs (in the user data folder: the user defaults, the
// credential store's file, the device's identifier, the game service's state, the notification
// schedule, the player's files and the client's files in Documents/), read and replaced whole by
// their owners through KeptFile, the one way they are read and written.

#include <io/RegularFile.h>

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace host {

// Sets a damaged file aside for the user as path.damaged-TIME (see io::renameAsideDamaged), with
// one line on the log: "SERVICE: PATH is damaged (REASON); kept as NAME, GOING ON", or "... and
// cannot be set aside (WHY); GOING ON" when it cannot be renamed.
void setAsideDamaged(const std::string& service, const std::string& path, const std::string& reason,
                     const char* goingOn = "starting afresh");

// One owner's kept files, as their reads found them. A read answers, beside the bytes:
// - MISSING: nothing stands at the name (or one of its folders is a file). The owner starts afresh.
// - DAMAGED: what stands there never reads as the file (no regular file, larger than the bound), or
//   holds what the owner cannot take (setAside): it is set aside with one line, and the owner
//   starts afresh.
// - FAILED: the system did not read it this time (too many open files, an I/O error, no memory, no
//   permission). The file may be whole: it is left as it is, with one line, "SERVICE: cannot read
//   PATH (WHY); left as it is and not written over until it reads", said once in the process
//   however often its reads fail until one succeeds.
// Until a read of the file by this owner succeeds, this owner does not replace it: what the owner
// computed without it never lands over what it holds. The owner's view is its own: another owner's
// successful read of the same file says nothing of what this one holds. Safe from any thread.
class KeptFile {
 public:
  // service names the owner in its lines ("user defaults"); maxBytes bounds what is read and written.
  KeptFile(std::string service, size_t maxBytes);
  KeptFile(const KeptFile&) = delete;
  KeptFile& operator=(const KeptFile&) = delete;

  // The file's bytes, or why not (see above: damage is set aside, a failure said).
  io::ReadResult<std::string> read(const std::string& path);
  // Answers a read of path that the owner made itself (under a lock of its own, say) as read does:
  // failure and whyNot as the read gave them (no failure for a file that read).
  void answerRead(const std::string& path, const std::optional<io::ReadFailure>& failure,
                  const std::string& whyNot);
  // For a file whose bytes read but that holds what the owner cannot take: sets it aside
  // (setAsideDamaged); goingOn says what the owner does instead.
  void setAside(const std::string& path, const std::string& reason, const char* goingOn = "starting afresh");
  // For a file whose bytes read but that the owner cannot read yet (another kept file it needs did
  // not read): treated as a read that failed, for why.
  void leaveUnread(const std::string& path, const std::string& why);
  // Whether this owner's last read of path failed (or left it unread): it is not replaced.
  bool isUnread(const std::string& path) const;

  // Replaces the file at path with bytes, whole (io::writeWholeFile), the new file given mode
  // (permission bits, before it holds a byte) unless mode is -1. False, without a line, when this
  // owner's last read of it failed; false with one line ("SERVICE: cannot write PATH: WHY") when
  // bytes are larger than the bound or the write failed. The old file then stays as it was.
  bool replace(const std::string& path, std::string_view bytes, int mode = -1);

  const std::string& service() const { return m_service; }

 private:
  const std::string m_service;
  const size_t m_maxBytes;
  mutable std::mutex m_mutex;
  std::set<std::string> m_unread;  // paths whose last read by this owner failed

  void markRead(const std::string& path, bool read);
};

}  // namespace host

#endif
