#include <audio/iPhone/OpenALDevice.h>

#include <lang/Thread.h>

namespace audio {

namespace {

const unsigned REFILL_PERIOD_MS = 10;

OpenALDevice::Factory& factory() {
  static OpenALDevice::Factory s_factory;
  return s_factory;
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
  ALCdevice* device = alcOpenDevice(nullptr);
  ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
  return new OpenALDevice(device, context);
}

void OpenALDevice::setFactory(Factory newFactory) {
  factory() = std::move(newFactory);
}

}  // namespace audio
