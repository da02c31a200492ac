#ifndef HOST_FILECHOOSER_H
#define HOST_FILECHOOSER_H

// The desktop's own file chooser, reached through the XDG desktop portal
// (org.freedesktop.portal.FileChooser on the session bus), asked for one picture file. The desktop
// shows its dialog in a window of its own while the program goes on with its frames; the answer
// comes as a signal on the main run loop. A file the program could not reach by itself is handed
// over through the portal's document store (a path under /run/user/<uid>/doc/). Without a portal
// (no session bus, or none on it) the answer says so at once, and the log says so once per absence;
// a portal that leaves the bus while its dialog is open gets the same answer then. What it cannot
// do: more than one file, folders, saving. Main thread only.

#include <functional>
#include <memory>
#include <string>

namespace host {

class FileChooser {
 public:
  // CHOSEN comes with the file's path; FAILED when the portal refused or failed, or answered with
  // something that is not a file of this machine (a file: URI with a host other than "localhost").
  enum class Outcome { CHOSEN, CANCELLED, FAILED, NO_PORTAL };
  using Answer = std::function<void(Outcome outcome, const std::string& path)>;

  // Whether the desktop's portal is known to be on the session bus: false until the bus answered
  // (the first ask starts looking).
  static bool isAvailable();

  FileChooser();
  // Closes a dialog still open; no answer comes after.
  ~FileChooser();
  FileChooser(const FileChooser&) = delete;
  FileChooser& operator=(const FileChooser&) = delete;

  // Opens the dialog, titled title, offering PNG and JPEG pictures. answer is called once, on a
  // later turn of the main run loop (a dialog waits for its user as long as it takes). A choice still
  // open is closed first, without its answer.
  void choosePicture(const std::string& title, Answer answer);

  struct Request;

 private:
  std::shared_ptr<Request> m_request;

  void close();
};

}  // namespace host

#endif
