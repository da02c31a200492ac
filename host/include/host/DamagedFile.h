#ifndef HOST_DAMAGEDFILE_H
#define HOST_DAMAGEDFILE_H

#include <io/RegularFile.h>

#include <string>

namespace host {

// A file of the user data folder that does not read (no regular file, larger than its reader's
// bound, not in its form) is not lost to the next write: it is set aside for the user as
// path.damaged-TIME (see io::renameAsideDamaged) and the service starts afresh, with one line on the
// log: "SERVICE: PATH is damaged (REASON); kept as NAME, starting afresh", or "... and cannot be set
// aside (WHY)" when it cannot be renamed.
void setAsideDamaged(const char* service, const std::string& path, const std::string& reason);

// Answers a file of the user data folder that did not read, as failure (see io::readFailure) says:
// nothing for a missing one; a damaged one is set aside (setAsideDamaged); one whose read failed is
// left as it is, with one line: "SERVICE: cannot read PATH (WHY); left as it is and not written
// over". Its service then writes nothing there until the file has been read. Answers failure.
io::ReadFailure answerUnreadFile(const char* service, const std::string& path, io::ReadFailure failure,
                                 const std::string& whyNot);

}  // namespace host

#endif
