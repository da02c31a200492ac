#ifndef HOST_SOURCE_CAMERAENGINE_H
#define HOST_SOURCE_CAMERAENGINE_H

// The camera's capture behind host::camera, private to host/: FFmpeg's capture inputs
// (libavdevice, with the movie decoders' demultiplexing, decoding and conversion) in a module
// loaded on the first picture taken (host/engines/CameraEngine.cpp; see EngineModules.h), so that
// neither a game nor its movies map libavdevice's many libraries until then. Failures come back
// as reasons, never thrown across the module's edge.

#include <host/MovieDecoder.h>

#include <cstdint>
#include <string>

namespace host::engines {

class CameraEngine {
 public:
  // The first picture of a capture input: FFmpeg's input inputFormat (a device's, as
  // "video4linux2") opening url, waited for at most timeoutMicros; false with the reason in error.
  virtual bool grabPicture(const std::string& inputFormat, const std::string& url, int64_t timeoutMicros,
                           MoviePicture& picture, std::string& error) = 0;

 protected:
  ~CameraEngine() = default;
};

// The module's entry point, loaded on first use; throws MovieError when it cannot be loaded.
CameraEngine& cameraEngine();

}  // namespace host::engines

#endif
