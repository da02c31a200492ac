#ifndef HOST_CAMERA_H
#define HOST_CAMERA_H

// The device's camera: the first Video4Linux2 video capture device, read through FFmpeg's capture
// input (libavdevice, in the movie decoders' module) one picture at a time. What it cannot do:
// previews, videos, choosing among cameras, focus or exposure settings.

#include <host/MovieDecoder.h>

#include <string>

namespace host::camera {

// The longest a grab waits for the camera's first picture.
constexpr int64_t GRAB_TIMEOUT_MICROS = 10 * 1000 * 1000;

// The first node videoN under devices (lowest N first) that is a V4L2 device able to capture
// video; empty when there is none (a node for metadata or output only does not count).
std::string firstCaptureDevice(const std::string& devices = "/dev");

// One picture from the capture device at device, converted to RGBA. It waits for the camera (at
// most GRAB_TIMEOUT_MICROS): not for the main thread. Throws MovieError with the reason.
MoviePicture grabPicture(const std::string& device);

}  // namespace host::camera

#endif
