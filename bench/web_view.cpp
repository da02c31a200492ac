// Web views over the game. A game frame (its picture handed to the window, which composites the
// UI layer over it, and the main loop's turn) with a static page shown, against the same frame
// without it: the page's picture is copied only when the engine draws anew, so a page that does
// not change should cost next to nothing. And the first paint of a small page in a warm view,
// against the same view painting an empty page.
#include "RatioReporter.h"

#include <host/Application.h>
#include <host/Options.h>
#include <host/RunLoop.h>
#include <host/View.h>
#include <host/WebView.h>
#include <host/Window.h>
#include <host/ui/WebViewHost.h>
#include <host/ui/Window.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace host;

const Rect SCREEN{0, 0, 320, 480};
const char PAGE[] =
    "<html><body style='margin:0;background:transparent;font:16px sans-serif'>"
    "<div style='margin:20px;padding:20px;background:#fff;border-radius:8px'>"
    "<h1>How to play</h1><p>Pull the sling, aim, let go. Knock every block down.</p>"
    "<button>OK</button></div></body></html>";

// Turns the main loop until done() or a generous bound; answers done().
bool runUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    RunLoop::main().runPending();
    RunLoop::main().waitForWork(2000);
  }
  return done();
}

class Delegate : public WebViewDelegate {
 public:
  int finished = 0;
  bool shouldStartLoad(WebView&, const std::string&, NavigationType) override { return true; }
  void didFinishLoad(WebView&) override { ++finished; }
  void didFailLoad(WebView&, const URLError&) override {}
};

struct Game {
  host::View glView{SCREEN};
  ui::Window ui{SCREEN};
  std::unique_ptr<host::Window> window;
  std::vector<uint8_t> frame = std::vector<uint8_t>(size_t(640) * 960 * 4, 200);

  Game() {
    Options options;
    options.headless = true;
    Application::shared().applyOptions(options);
    window.reset(new host::Window(SCREEN));
    window->addSubview(&glView);
    window->setUiWindow(&ui);
    window->makeKeyAndVisible();
  }
  ~Game() {
    window->setUiWindow(nullptr);
    window.reset();
    RunLoop::main().runPending();
  }
  void runFrame() {
    RunLoop::main().runPending();
    window->present(frame.data(), 640, 960);
  }
};

// A page view over the game, loaded and drawn.
ui::Ref<ui::WebViewHost> showPage(Game& game, Delegate& delegate, const std::string& html) {
  ui::Ref<ui::WebViewHost> web = ui::make<ui::WebViewHost>(Rect{20, 40, 280, 400});
  web->page().setDelegate(&delegate);
  game.ui.addSubview(web);
  web->page().loadHTMLString(html, "");
  runUntil([&] { return delegate.finished > 0 && web->page().picture(); });
  return web;
}

void BM_FrameWithStaticPage(benchmark::State& state) {
  Game game;
  Delegate delegate;
  ui::Ref<ui::WebViewHost> web = showPage(game, delegate, PAGE);
  if (!web->page().picture()) state.SkipWithError("the page did not draw");
  for (auto _ : state) game.runFrame();
  web->removeFromSuperview();
  web->closePage();
}

void BM_FrameWithoutPage(benchmark::State& state) {
  Game game;
  for (auto _ : state) game.runFrame();
}

// Loads html into a view that already showed a page and waits for its new picture.
void firstPaint(benchmark::State& state, const std::string& html) {
  Game game;
  Delegate delegate;
  ui::Ref<ui::WebViewHost> web = showPage(game, delegate, "<body></body>");
  int redraws = 0;
  web->page().setRedrawHandler([&] { ++redraws; });
  for (auto _ : state) {
    const int finished = delegate.finished;
    const int before = redraws;
    web->page().loadHTMLString(html, "");
    if (!runUntil([&] { return delegate.finished > finished && redraws > before; }))
      state.SkipWithError("no paint");
  }
  web->removeFromSuperview();
  web->closePage();
}

void BM_FirstPaintOfAPage(benchmark::State& state) {
  firstPaint(state, PAGE);
}

void BM_FirstPaintOfAnEmptyPage(benchmark::State& state) {
  firstPaint(state, "<body style='background:#fff'></body>");
}

}  // namespace

int main(int argc, char** argv) {
  bench::RatioReporter::registerPair("game_frame_static_web_view", BM_FrameWithStaticPage,
                                     BM_FrameWithoutPage);
  bench::RatioReporter::registerPair("warm_view_first_paint", BM_FirstPaintOfAPage,
                                     BM_FirstPaintOfAnEmptyPage);
  return bench::runBenchmarks(argc, argv, bench::Clock::REAL_TIME);
}
