#ifndef HOST_OPTIONS_H
#define HOST_OPTIONS_H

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
  int screenScale = 2;                // --scale N: pixels per point
  std::string systemVersion = "4.1";  // --system-version V
  bool offline = false;               // --offline: the network counts as unreachable
  std::string alertAnswer;            // --alert-answer TITLE: answers alerts when headless
  std::string photoLibrary;           // --photo-library DIR: the image picker's pictures (none: no library)
  bool textMessages = false;          // --text-messages: the text-message composer can send
  int gameCenterError = 0;            // --game-center-error CODE: the player's sign-in fails so
  bool help = false;                  // --help
  std::vector<std::string> applicationArguments;  // everything after "--", for the application

  // Throws std::invalid_argument naming the offending option.
  static Options parse(int argc, const char* const* argv);
  static const char* usage();
};

}  // namespace host

#endif
