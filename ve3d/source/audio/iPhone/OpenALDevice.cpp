#include <audio/iPhone/OpenALDevice.h>

#include <host/Paths.h>
#include <lang/Thread.h>

#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace audio {

namespace {

const unsigned REFILL_PERIOD_MS = 10;

OpenALDevice::Factory& factory() {
  static OpenALDevice::Factory s_factory;
  return s_factory;
}

// ALSA writes every step of a failed look-up for a card to the standard error; without a sound
// card that is nine lines at each start. The library's own log goes the same way.
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void quietenSoundLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    snd_lib_error_set_handler(&ignoreAlsaError);
    setenv("ALSOFT_LOGLEVEL", "0", 0);  // a log level the user set stays
  });
}

// Said once per run: the game plays on without sound.
void reportNoSoundDevice() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::fprintf(stderr, "%s: no sound device could be opened; playing without sound\n",
                 host::Paths::applicationName().c_str());
  });
}

}  // namespace

OpenALDevice::OpenALDevice(ALCdevice* device, ALCcontext* context) : m_device(device), m_context(context) {}

OpenALDevice::~OpenALDevice() {
  if (m_context) {
    if (alcGetCurrentContext() == m_context) alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_context);
  }
  if (m_device) alcCloseDevice(m_device);
}

void OpenALDevice::awaitPlayback() {
  lang::Thread::sleep(REFILL_PERIOD_MS);
}

lang::Ptr<OpenALDevice> OpenALDevice::open() {
  return factory() ? factory()() : openDefault();
}

lang::Ptr<OpenALDevice> OpenALDevice::openDefault() {
  quietenSoundLibraries();
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) reportNoSoundDevice();
  ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
  return new OpenALDevice(device, context);
}

void OpenALDevice::setFactory(Factory newFactory) {
  factory() = std::move(newFactory);
}

}  // namespace audio
