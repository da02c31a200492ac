/*
 * Finds a video capture device among the nodes of a folder and takes a single picture from it. The
 * search needs only the kernel's video interface, while the grabbing goes through an engine in a
 * separately loaded module, fetched at the first picture. Finding no device gives an empty path;
 * failing to load the engine or to grab throws MovieError.
 */
#include <host/Camera.h>

#include "CameraEngine.h"
#include "EngineModules.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace host::camera {

namespace {

// N of a name "videoN", or -1.
int videoNumber(const std::string& name) {
  const std::string prefix = "video";
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return -1;
  const std::string digits = name.substr(prefix.size());
  // At most four digits, which keeps the number well within an int. "video12" gives 12, while
  // "video" and "video0a" give -1.
  if (digits.size() > 4 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return -1;
  return std::atoi(digits.c_str());
}

bool capturesVideo(const std::string& path) {
  struct stat info {};
  // Checked before opening, so that a plain file or a FIFO of such a name is never opened.
  if (stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  v4l2_capability capability{};
  const bool answered = ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0;
  close(fd);
  // The node's own abilities, where the driver tells them apart from its device's.
  const uint32_t abilities =
      capability.capabilities & V4L2_CAP_DEVICE_CAPS ? capability.device_caps : capability.capabilities;
  // One camera may have several nodes, some of them for metadata only; such a node is passed over
  // even though its device as a whole can capture.
  return answered && (abilities & V4L2_CAP_VIDEO_CAPTURE);
}

}  // namespace

}  // namespace host::camera

namespace host::engines {

CameraEngine& cameraEngine() {
  // Asked for once and kept for the rest of the run, a failure included: later calls then throw
  // the same message without another try.
  static const Entry entry = callEntry(CAMERA_MODULE, CAMERA_ENTRY);
  if (!entry.engine) throw MovieError("the camera's capture cannot be loaded: " + entry.failure);
  return *static_cast<CameraEngine*>(entry.engine);
}

}  // namespace host::engines

namespace host::camera {

std::string firstCaptureDevice(const std::string& devices) {
  std::vector<std::pair<int, std::string>> nodes;
  std::error_code error;
  // With the error code given, a folder that cannot be opened yields no entries instead of
  // throwing, and the answer is empty.
  for (const auto& entry : std::filesystem::directory_iterator(devices, error)) {
    const int number = videoNumber(entry.path().filename().string());
    if (number >= 0) nodes.emplace_back(number, entry.path().string());
  }
  // Sorts by number, as the folder's order is arbitrary and sorting by name would put video10
  // before video2.
  std::sort(nodes.begin(), nodes.end());
  // Nodes are opened only now, lowest number first, and none after the first that captures.
  for (const auto& node : nodes)
    if (capturesVideo(node.second)) return node.second;
  return "";
}

MoviePicture grabPicture(const std::string& device) {
  MoviePicture picture;
  std::string error;
  // The engine reports failure by its result and a message; it is turned into an exception here,
  // so a picture is returned only when the grab succeeded.
  if (!engines::cameraEngine().grabPicture("video4linux2", device, GRAB_TIMEOUT_MICROS, picture, error))
    throw MovieError(error);
  return picture;
}

}  // namespace host::camera
