/*
 * Turns the command line into an Options value, or throws std::invalid_argument with a message for
 * the user. Options::parse() walks the words once through an ArgumentReader; an option with a
 * value takes the next word, and the parse functions check numbers, sizes, places and tilts to
 * their last character. A later option overwrites what an earlier one set, and the rules that
 * concern several options are applied after all words are read, so their order does not matter
 * there.
 */
#include <host/Options.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace host {

namespace {

// A cursor over argv, which is not copied and must outlive it. next() and valueOf() share one
// position, so a word taken as a value is not looked at again as an option.
class ArgumentReader {
 public:
  ArgumentReader(int argc, const char* const* argv) : m_argc(argc), m_argv(argv) {}

  bool atEnd() const { return m_next >= m_argc; }
  // Does not test for the end itself: callers ask atEnd() first, as valueOf() and the loops in
  // parse() do.
  std::string next() { return m_argv[m_next++]; }
  // Takes the next word whatever it looks like: "--bundle --headless" sets the folder to
  // "--headless" and leaves headless unset. Only the end of the command line counts as a missing
  // value.
  std::string valueOf(const std::string& option) {
    if (atEnd()) throw std::invalid_argument(option + " needs a value");
    return next();
  }

 private:
  int m_argc;
  const char* const* m_argv;
  // Starts at 1 because argv[0] is the program; with no further words atEnd() holds at once.
  int m_next = 1;
};

// Accepts a whole decimal number from minimum to 100000 and throws for anything else, naming the
// option.
int parseInt(const std::string& option, const std::string& text, int minimum) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Empty text needs its own test, since end then points at the terminator just as after a good
  // number. "12x" leaves end at the x and is refused. A number too big for long comes back as
  // LONG_MAX or LONG_MIN, which the range test refuses, so the cast to int loses nothing.
  if (text.empty() || *end || value < minimum || value > 100000)
    throw std::invalid_argument(option + ": not a number of at least " + std::to_string(minimum) + ": " +
                                text);
  return int(value);
}

// "320x480" splits at index 3 into 320 and 480. Only the first x splits, so "320x480x2" leaves
// "480x2" as the height, which parseInt() refuses, as it does the empty half of "320x".
void parseSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos) throw std::invalid_argument("--screen: expected WIDTHxHEIGHT: " + text);
  width = parseInt("--screen", text.substr(0, x), 1);
  height = parseInt("--screen", text.substr(x + 1), 1);
}

Location parseLocation(const std::string& text) {
  // Built before parsing because two different checks throw it.
  const std::string expected = "--location: expected LATITUDE,LONGITUDE in degrees: " + text;
  const size_t comma = text.find(',');
  if (comma == std::string::npos) throw std::invalid_argument(expected);
  const std::string latitude = text.substr(0, comma), longitude = text.substr(comma + 1);
  char* latitudeEnd = nullptr;
  char* longitudeEnd = nullptr;
  const Location location{std::strtod(latitude.c_str(), &latitudeEnd),
                          std::strtod(longitude.c_str(), &longitudeEnd)};
  // Both numbers must be read to their ends: "48,16N" stops at the N and is refused. The empty
  // tests are needed because strtod reports no error for empty text, only 0. Whether the degrees
  // are in range is left to isValid().
  if (latitude.empty() || longitude.empty() || *latitudeEnd || *longitudeEnd || !location.isValid())
    throw std::invalid_argument(expected);
  return location;
}

Acceleration parseTilt(const std::string& text) {
  const std::string expected = "--tilt: expected X,Y,Z in g, each from -16 to 16: " + text;
  double values[3];
  size_t start = 0;
  // The first two words end at a comma, the third at the end of the text. For "0,0,-1" the commas
  // are at 1 and 3, start moves from 0 to 2 to 4, and the third word is "-1". "0,0" finds no
  // second comma and is refused; further commas stay in the third word, which strtod must read to
  // its end.
  for (int i = 0; i < 3; ++i) {
    const size_t comma = i < 2 ? text.find(',', start) : text.size();
    if (comma == std::string::npos) throw std::invalid_argument(expected);
    const std::string word = text.substr(start, comma - start);
    char* end = nullptr;
    values[i] = std::strtod(word.c_str(), &end);
    // Written as a negated "at most 16" because a NaN, which strtod accepts as "nan", fails every
    // comparison and so is refused too; "fabs > 16" would let it through.
    if (word.empty() || *end || !(std::fabs(values[i]) <= 16)) throw std::invalid_argument(expected);
    start = comma + 1;
  }
  return {values[0], values[1], values[2]};
}

// Only these exact lower-case words are taken; "On" is refused.
Options::Notifications parseNotifications(const std::string& text) {
  if (text == "on") return Options::Notifications::ON;
  if (text == "off") return Options::Notifications::OFF;
  if (text == "sound") return Options::Notifications::SOUND;
  throw std::invalid_argument("--notifications: expected on, off or sound: " + text);
}

}  // namespace

Options Options::parse(int argc, const char* const* argv) {
  Options options;
  ArgumentReader args(argc, argv);
  while (!args.atEnd()) {
    const std::string option = args.next();
    // Everything after "--" belongs to the application, even words that look like options here;
    // the inner loop uses up the line and so ends the outer one.
    if (option == "--") {
      while (!args.atEnd()) options.applicationArguments.push_back(args.next());
    } else if (option == "--bundle") {
      options.bundleDirectory = args.valueOf(option);
    } else if (option == "--user-data") {
      options.userDataDirectory = args.valueOf(option);
    } else if (option == "--headless") {
      options.headless = true;
    } else if (option == "--frames") {
      // The minimum of 1 keeps 0 free to mean that no frame count was given, which the check after
      // the loop relies on.
      options.frames = parseInt(option, args.valueOf(option), 1);
    } else if (option == "--screenshot") {
      options.screenshotFile = args.valueOf(option);
    } else if (option == "--screen") {
      parseSize(args.valueOf(option), options.screenWidth, options.screenHeight);
    } else if (option == "--tablet") {
      // Sets size and scale together, and the last word wins: "--tablet --screen 800x1280" gives
      // 800x1280 at scale 1, while the reverse order gives the tablet's own size.
      options.screenWidth = TABLET_WIDTH;
      options.screenHeight = TABLET_HEIGHT;
      options.screenScale = 1;
    } else if (option == "--scale") {
      options.screenScale = parseInt(option, args.valueOf(option), 1);
    } else if (option == "--system-version") {
      options.systemVersion = args.valueOf(option);
    } else if (option == "--offline") {
      options.offline = true;
    } else if (option == "--alert-answer") {
      options.alertAnswer = args.valueOf(option);
    } else if (option == "--photo-library") {
      options.photoLibrary = args.valueOf(option);
    } else if (option == "--text-messages") {
      options.textMessages = true;
    } else if (option == "--location") {
      options.location = parseLocation(args.valueOf(option));
    } else if (option == "--game-center-error") {
      // Codes must be positive here: 0 and negative ones are refused.
      options.gameCenterError = parseInt(option, args.valueOf(option), 1);
    } else if (option == "--game-center-signed-out") {
      options.gameCenterSignedOut = true;
    } else if (option == "--tilt") {
      options.tilt = parseTilt(args.valueOf(option));
    } else if (option == "--iio-devices") {
      options.iioDevicesFolder = args.valueOf(option);
    } else if (option == "--record") {
      options.recordFile = args.valueOf(option);
    } else if (option == "--replay") {
      options.replayFile = args.valueOf(option);
    } else if (option == "--stats") {
      options.stats = true;
    } else if (option == "--client-settings") {
      options.clientSettingsFile = args.valueOf(option);
    } else if (option == "--client-log") {
      options.clientLog = true;
    } else if (option == "--notifications") {
      options.notifications = parseNotifications(args.valueOf(option));
    } else if (option == "--help" || option == "-h") {
      // Parsing goes on after this, so an unknown option or a missing value further along still
      // throws.
      options.help = true;
    } else {
      throw std::invalid_argument("unknown option " + option);
    }
  }
  // Set after the loop, so it holds wherever the three options stood. Any of them is enough: a
  // replay can only match its recording if both advance the clock by the same steps.
  options.fixedFrameStep = options.headless || !options.recordFile.empty() || !options.replayFile.empty();
  // The picture is of the last frame, so the run needs a known end: a frame count, or a replay,
  // which ends by itself.
  if (!options.screenshotFile.empty() && options.frames == 0 && options.replayFile.empty())
    throw std::invalid_argument("--screenshot needs --frames or --replay");
  return options;
}

// One string literal joined from many, so the caller gets static storage and frees nothing. An
// option added to parse() has to be described here by hand.
const char* Options::usage() {
  return "options:\n"
         "  --bundle DIR          read-only application data (default: the program's folder)\n"
         "  --user-data DIR       the player's documents, settings and device identifier\n"
         "  --headless            no window on a display (SDL's offscreen driver)\n"
         "  --frames N            end after N frames\n"
         "                        (without a display, or with --record or --replay, every frame\n"
         "                        advances the clock by a fixed 1/60 s)\n"
         "  --screenshot FILE     write the last of those frames as PNG\n"
         "  --record FILE         write the session's inputs (touches, keys, wheel, tilt) and frame\n"
         "                        count to FILE at the end\n"
         "  --replay FILE         feed the inputs of FILE (see --record) to the game instead of the\n"
         "                        user's; ends after its frames unless --frames says otherwise\n"
         "  --stats               print the frame time per part (median, 99th percentile) at the end\n"
         "  --screen WxH          screen size in points, portrait (default 320x480)\n"
         "  --tablet              a tablet: the same as --screen 768x1024 --scale 1 (a screen 768\n"
         "                        points wide or more is a tablet's)\n"
         "  --scale N             pixels per point (default 2)\n"
         "  --system-version V    the system version the application sees (default 4.1)\n"
         "  --offline             the network counts as unreachable (without it NetworkManager tells)\n"
         "  --alert-answer TITLE  the button that answers alerts without a display (default: cancel)\n"
         "  --photo-library DIR   the image picker offers this folder's PNG and JPEG pictures (default:\n"
         "                        the desktop's file chooser, else the Pictures folder)\n"
         "  --text-messages       the text-message composer sends nothing and answers \"sent\" (without it\n"
         "                        the desktop's program for sms: URIs sends, where there is one)\n"
         "  --location LAT,LON    the location service reports this place (default: GeoClue2's)\n"
         "  --game-center-error CODE  the game service's sign-in fails with this error code\n"
         "  --game-center-signed-out  the player dismisses the game service's sign-in at the start: the\n"
         "                        game starts signed out, and the next sign-in (the client's \"Sign in\n"
         "                        to Game Center\") lets the player in\n"
         "  --tilt X,Y,Z          the device's acceleration in g instead of the accelerometer's (without\n"
         "                        one 0,0,-1: lying still, face up); in the window Ctrl+arrows tilt it by\n"
         "                        0.25 g, Ctrl+Home resets (the accelerometer is not read with --headless,\n"
         "                        --record or --replay either)\n"
         "  --iio-devices DIR     where the kernel lists its sensors (default /sys/bus/iio/devices)\n"
         "  --client-settings FILE  the social-network client's settings (its service, ids and\n"
         "                        keys; default: lumen-settings.json in the bundle)\n"
         "  --client-log          write the social-network client's public API calls (\"--> \"\n"
         "                        lines) to standard error\n"
         "  --notifications on|off|sound  the game's notifications on (silent), off, or on with\n"
         "                        their sound: kept in the user's settings for later runs (by default\n"
         "                        they are off)\n"
         "  -- ARGS...            arguments for the application itself\n"
         "keys: Escape is Back, Menu or F10 is Menu, + and - (or the volume keys) set the volume;\n"
         "the mouse wheel zooms (with Shift finer, with Ctrl not at all)\n";
}

}  // namespace host
