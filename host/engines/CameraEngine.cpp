#include "CameraEngine.h"
#include "EngineModules.h"
#include "FfmpegStreams.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <thread>

namespace host {

namespace {

// How often a capture input without a picture yet is asked again.
const auto CAPTURE_POLL = std::chrono::milliseconds(5);

// The capture inputs join the libraries' inputs. FFmpeg's own diagnostics are not printed; the
// libraries' log and allocation bound are the movie decoders' module's (which may be loaded too),
// so the log is only quietened.
void setUpLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_QUIET);
    avdevice_register_all();
  });
}

// Keeps what a capture input delivers; its sound is left out.
struct FirstPicture : MovieDecoder::Sink {
  std::vector<MoviePicture> pictures;
  void picture(MoviePicture&& picture) override { pictures.push_back(std::move(picture)); }
  void sound(MovieSound&&) override {}
};

class FfmpegCamera final : public engines::CameraEngine {
 public:
  bool grabPicture(const std::string& inputFormat, const std::string& url, int64_t timeoutMicros,
                   MoviePicture& picture, std::string& error) override {
    try {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(timeoutMicros);
      Streams streams(nullptr, 0);
      streams.openCapture(inputFormat, url, deadline);
      FirstPicture first;
      while (first.pictures.empty() && streams.decodeNext(first)) {
        if (std::chrono::steady_clock::now() > deadline) throw MovieError("no picture came in time");
        if (first.pictures.empty()) std::this_thread::sleep_for(CAPTURE_POLL);
      }
      if (first.pictures.empty()) throw MovieError("ended without a picture");
      picture = std::move(first.pictures.front());
      return true;
    } catch (const MovieError& e) {
      error = e.what();
      return false;
    }
  }
};

}  // namespace

}  // namespace host

VE_ENGINE_ENTRY void* ve_camera_engine_1() {
  static host::FfmpegCamera engine;
  return static_cast<host::engines::CameraEngine*>(&engine);
}
