#ifndef HOST_OPTIONS_H
#define HOST_OPTIONS_H

#include <host/Accelerometer.h>
#include <host/LocationManager.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The program's command line. Everything the program may be told from outside comes through here.
struct Options {
  std::string bundleDirectory;    // --bundle DIR: read-only application data (default: beside the program)
  std::string userDataDirectory;  // --user-data DIR: the player's documents, settings and device id
  bool headless = false;          // --headless: no display, SDL's offscreen driver
  int frames = 0;                 // --frames N: end the application after N presented frames (0: never)
  std::string screenshotFile;     // --screenshot FILE: PNG of the last of those frames
  int screenWidth = 320;          // --screen WxH: the screen in points, portrait
  int screenHeight = 480;
  int screenScale = 2;  // --scale N: pixels per point
  // --tablet: --screen 768x1024 --scale 1; later options override it.
  static const int TABLET_WIDTH = 768;
  static const int TABLET_HEIGHT = 1024;
  std::string systemVersion = "4.1";  // --system-version V
  bool offline = false;               // --offline: the network counts as unreachable
  std::string alertAnswer;            // --alert-answer TITLE: answers alerts when headless
  std::string photoLibrary;           // --photo-library DIR: the image picker's pictures
  bool textMessages = false;          // --text-messages: the composer's stand-in sends (nothing)
  std::optional<Location> location;   // --location LAT,LON: where the location service says we are
  int gameCenterError = 0;            // --game-center-error CODE: the player's sign-in fails so
  bool gameCenterSignedOut = false;   // --game-center-signed-out: the start's sign-in dismissed
  std::optional<Acceleration> tilt;   // --tilt X,Y,Z: the sample in g, instead of the sensor's
  std::string recordFile;             // --record FILE: the session's inputs, written at the end
  std::string replayFile;             // --replay FILE: inputs fed to the view instead of the user's
  bool stats = false;                 // --stats: print where the frame time went at the end
  std::string clientSettingsFile;     // --client-settings FILE: instead of the bundle's
  bool clientLog = false;             // --client-log: the client's public API lines on standard error
  // --notifications on|off|sound: the game's notifications on (silent), off, or on with their
  // sound; written into the user settings ("notifications", "notificationsSound") for later runs,
  // by a run that has taken its user data folder (a refused run writes nothing)
  enum class Notifications { ON, OFF, SOUND };
  std::optional<Notifications> notifications;
  bool help = false;  // --help
  // --iio-devices DIR: where the kernel lists the accelerometer
  std::string iioDevicesFolder = Accelerometer::IIO_DEVICES_FOLDER;
  std::vector<std::string> applicationArguments;  // everything after "--", for the application

  // Whether every frame advances the clock by FIXED_FRAME_MICROS instead of by the time that
  // passed, so that a session runs the same way every time. The command line sets it with
  // --headless, --record and --replay.
  bool fixedFrameStep = false;
  static const int64_t FIXED_FRAME_MICROS = 16667;

  // Throws std::invalid_argument naming the offending option.
  static Options parse(int argc, const char* const* argv);
  static const char* usage();
};

}  // namespace host

#endif
