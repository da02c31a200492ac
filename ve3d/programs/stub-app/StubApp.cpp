// A small application on the real shell: it clears the screen to a colour, marks the screen's
// top left corner, and counts its frames and touches. It stands in for the game in a window, and
// is the child process of the shell's end-to-end test: with the application argument
// --selftest-quit, --selftest-signal or --selftest-close it feeds itself mouse and finger events,
// then ends after a few frames by quitting, by SIGTERM or by closing its window, and reports what
// arrived in "stub-app-report.txt" of its documents folder when it is deleted.

#include <framework/App.h>
#include <framework/iphone/main.h>
#include <gr/Context.h>
#include <host/Application.h>
#include <host/Window.h>
#include <io/AppDataOutputStream.h>

#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

namespace {

const unsigned int BACKGROUND = 0xFF2060A0;
const unsigned int MARK = 0xFFFFFFFF;
const int SELFTEST_EVENT_FRAME = 3;
const int SELFTEST_END_FRAME = 12;

enum class SelfTest { NONE, QUIT, SIGNAL, CLOSE };

SelfTest selfTestOf(const std::vector<std::string>& args) {
  const std::pair<const char*, SelfTest> modes[] = {{"--selftest-quit", SelfTest::QUIT},
                                                    {"--selftest-signal", SelfTest::SIGNAL},
                                                    {"--selftest-close", SelfTest::CLOSE}};
  for (const auto& [name, mode] : modes) {
    if (std::find(args.begin(), args.end(), name) != args.end()) return mode;
  }
  return SelfTest::NONE;
}

void pushMouse(Uint32 type, int x, int y) {
  SDL_Event event = {};
  event.type = type;
  event.button.windowID = SDL_GetWindowID(host::Window::main()->sdlWindow());
  event.button.button = SDL_BUTTON_LEFT;
  event.button.x = x;
  event.button.y = y;
  if (type == SDL_MOUSEMOTION) {
    event.motion.x = x;
    event.motion.y = y;
    event.motion.state = SDL_BUTTON_LMASK;
  }
  SDL_PushEvent(&event);
}

void pushWindowClose() {
  SDL_Event event = {};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = SDL_GetWindowID(host::Window::main()->sdlWindow());
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&event);
}

void pushFinger(Uint32 type, float x, float y) {
  SDL_Event event = {};
  event.type = type;
  event.tfinger.touchId = 1;
  event.tfinger.fingerId = 5;
  event.tfinger.x = x;
  event.tfinger.y = y;
  SDL_PushEvent(&event);
}

// In the window of a landscape screen (960 by 640 pixels): a mouse press at its top left, dragged
// to its centre, then a finger at a quarter of its width and height.
void pushSelfTestEvents() {
  pushMouse(SDL_MOUSEBUTTONDOWN, 0, 0);
  pushMouse(SDL_MOUSEMOTION, 480, 320);
  pushMouse(SDL_MOUSEBUTTONUP, 480, 320);
  pushFinger(SDL_FINGERDOWN, 0.25f, 0.25f);
  pushFinger(SDL_FINGERUP, 0.25f, 0.25f);
}

class StubApp : public framework::App {
 public:
  explicit StubApp(framework::OSInterface* os)
      : App(os), m_selfTest(selfTestOf(host::Application::shared().options().applicationArguments)) {}

  ~StubApp() override {
    if (m_selfTest == SelfTest::NONE) return;
    m_report += "frames " + std::to_string(m_frames) + "\ndeleted\n";
    io::AppDataOutputStream("stub-app-report.txt").write(m_report.data(), int(m_report.size()));
  }

  void update(float, gr::Context* context, int) override {
    {
      gr::Context::RenderScene scene(context);
      context->clear(BACKGROUND, true, true, true);
      context->fillRect2D(MARK, 0, 0, context->width() / 8, context->height() / 8);
    }
    context->present();
    context->statistics.reset();
    ++m_frames;
    if (m_selfTest != SelfTest::NONE && m_frames == SELFTEST_EVENT_FRAME) pushSelfTestEvents();
    if (m_frames == SELFTEST_END_FRAME) endSelfTest();
  }

  void touchBegan(const framework::TouchEvent& touch) override {
    record("began", touch);
    App::touchBegan(touch);
  }
  void touchMoved(const framework::TouchEvent& touch) override {
    record("moved", touch);
    App::touchMoved(touch);
  }
  void touchEnded(const framework::TouchEvent& touch) override {
    record("ended", touch);
    App::touchEnded(touch);
  }
  void keyDown(KeyType key) override { m_report += std::string("keyDown ") + toString(key) + "\n"; }
  void keyUp(KeyType key) override { m_report += std::string("keyUp ") + toString(key) + "\n"; }

 private:
  SelfTest m_selfTest;
  int m_frames = 0;
  std::string m_report;

  void endSelfTest() {
    switch (m_selfTest) {
      case SelfTest::QUIT:
        quit(3);
        break;
      case SelfTest::SIGNAL:
        raise(SIGTERM);
        break;
      case SelfTest::CLOSE:
        pushWindowClose();
        break;
      case SelfTest::NONE:
        break;
    }
  }

  void record(const char* phase, const framework::TouchEvent& touch) {
    m_report += std::string(phase) + " " + std::to_string(touch.id) + " " + std::to_string(touch.x) + "," +
                std::to_string(touch.y) + "\n";
  }
};

}  // namespace

namespace framework {

void configure(App::Configuration& config, OSInterface&) {
  config.orientation = 3;
  config.fullscreen = true;
}

App* init(OSInterface* os, gr::Context*) {
  return new StubApp(os);
}

}  // namespace framework

int main(int argc, char** argv) {
  return framework::main(argc, argv, "ve-stub-app");
}
