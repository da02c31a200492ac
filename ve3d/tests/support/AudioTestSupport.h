#ifndef VE3D_TESTS_AUDIOTESTSUPPORT_H
#define VE3D_TESTS_AUDIOTESTSUPPORT_H

// Helpers shared by the audio tests: RIFF/WAVE images built in memory, and an OpenAL loopback
// device that renders the output's mix into memory only as far as a test allows.

#include "LoopbackSound.h"

#include <audio/iPhone/OpenALDevice.h>
#include <lang/Exception.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace audiotest {

// A path for a scratch file of this test process: CTest runs test cases in parallel processes.
inline std::string workFile(const std::string& name) {
  std::filesystem::create_directories(VE_TEST_WORK_DIR);
  return std::string(VE_TEST_WORK_DIR) + "/" + std::to_string(::getpid()) + "-" + name;
}

inline std::string le16(int v) {
  return {char(v & 0xFF), char((v >> 8) & 0xFF)};
}
inline std::string le32(uint32_t v) {
  return le16(v & 0xFFFF) + le16(v >> 16);
}

// A chunk with its header and its pad byte when the body is odd.
inline std::string chunk(const std::string& tag, const std::string& body) {
  return tag + le32(uint32_t(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : std::string());
}

inline std::string fmtBody(int format, int channels, int rate, int bits) {
  const int blockAlign = channels * bits / 8;
  return le16(format) + le16(channels) + le32(rate) + le32(rate * blockAlign) + le16(blockAlign) + le16(bits);
}

inline std::string riffWave(const std::string& chunks) {
  return "RIFF" + le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

inline std::string pcm16(const std::vector<int16_t>& samples) {
  std::string bytes;
  for (int16_t s : samples) bytes += le16(uint16_t(s));
  return bytes;
}

inline std::string messageOf(const lang::Throwable& e) {
  return e.getMessage().format().c_str();
}

// Renders float stereo at 44100 Hz. The refill thread renders a block per cycle while the test's
// frame budget lasts and otherwise waits a little for more, so the captured sound does not depend
// on how fast either thread runs.
class LoopbackDevice : public audio::OpenALDevice {
 public:
  static const int RATE = 44100;

  explicit LoopbackDevice(ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr))
      : OpenALDevice(device, createContext(device)) {}

  void awaitPlayback() override {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_budget == 0) {
      m_changed.wait_for(lock, std::chrono::milliseconds(10));
      return;
    }
    const int frames = std::min(m_budget, m_blockFrames);
    const size_t first = m_capture.size();
    m_capture.resize(first + 2 * size_t(frames));
    alcRenderSamplesSOFT(device(), &m_capture[first], frames);
    m_budget -= frames;
    m_changed.notify_all();
  }

  // Lets the refill thread render frames more frames, blockFrames at a time.
  void allowFrames(int frames, int blockFrames = 512) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_budget += frames;
    m_blockFrames = blockFrames;
    m_changed.notify_all();
  }

  // Waits until the budget is rendered; false after a generous bound.
  bool awaitRendered() {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_budget == 0; });
  }

  // Interleaved left, right samples rendered so far.
  std::vector<float> capture() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_capture;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_budget = 0;
  int m_blockFrames = 512;
  std::vector<float> m_capture;

  static ALCcontext* createContext(ALCdevice* device) {
    if (!device) throw std::runtime_error("no loopback device");
    return hosttest::createLoopbackContext(device, RATE);
  }
};

// Installs a device factory for the lifetime of the object.
class ScopedDeviceFactory {
 public:
  explicit ScopedDeviceFactory(audio::OpenALDevice::Factory factory) {
    audio::OpenALDevice::setFactory(factory);
  }
  ~ScopedDeviceFactory() { audio::OpenALDevice::setFactory(nullptr); }
};

// Waits (bounded) until condition holds; for state that only the refill thread changes.
template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace audiotest

#endif
