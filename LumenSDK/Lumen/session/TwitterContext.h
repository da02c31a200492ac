#ifndef TWITTERCONTEXT_H
#define TWITTERCONTEXT_H

#include <host/AffineTransform.h>

class LMClientSettings;
class LMThemeImages;

// What the Twitter object and its sign-in dialog need of the client they work for: the client's
// settings (the consumer's key and secret, Twitter's hosts), the theme's pictures and how the
// client's views stand on the screen. The session answers it: it follows the device's orientation
// and keeps the settings and the theme's pictures for what it makes.
class TwitterContext {
 public:
  virtual const LMClientSettings& settings() const = 0;
  // Null while no theme is installed.
  virtual LMThemeImages* themeImages() const = 0;
  virtual int currentDeviceOrientation() = 0;
  // The turn the client's views take that the platform does not do for them.
  virtual host::AffineTransform workaroundTransformForCurrentDeviceOrientation() = 0;
  virtual bool isRunningOniPad() = 0;

 protected:
  ~TwitterContext() = default;
};

#endif
