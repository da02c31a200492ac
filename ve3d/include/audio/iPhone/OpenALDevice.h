#ifndef AUDIO_IPHONE_OPENALDEVICE_H
#define AUDIO_IPHONE_OPENALDEVICE_H

#include <lang/Object.h>
#include <lang/Ptr.h>

#include <AL/alc.h>

#include <functional>

namespace audio {

// The OpenAL device and context an output plays on, and how its refill thread lets playback time
// pass between two refills. Outputs open theirs through open(): the system's default device
// unless a factory was installed (tests and benchmarks render into memory on a loopback device).
class OpenALDevice : public lang::Object {
 public:
  using Factory = std::function<lang::Ptr<OpenALDevice>()>;

  // Takes ownership of both. Either may be null when there is no sound card: an output then
  // mixes at playback pace and discards the sound.
  OpenALDevice(ALCdevice* device, ALCcontext* context);
  ~OpenALDevice() override;

  OpenALDevice(const OpenALDevice&) = delete;
  OpenALDevice& operator=(const OpenALDevice&) = delete;

  ALCdevice* device() const { return m_device; }
  ALCcontext* context() const { return m_context; }

  // Called by the refill thread before each refill; a real device sleeps 10 ms.
  virtual void awaitPlayback();

  // A new device from the installed factory, or the default device.
  static lang::Ptr<OpenALDevice> open();
  static lang::Ptr<OpenALDevice> openDefault();
  // An empty factory restores the default device.
  static void setFactory(Factory factory);

 private:
  ALCdevice* m_device;
  ALCcontext* m_context;
};

}  // namespace audio

#endif
