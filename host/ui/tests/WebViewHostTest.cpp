/*
 * Checks that a web view host behaves as an ordinary view in a window: it can be resized and hit,
 * and carries subviews laid out with it. It also checks that its page is listed among all web
 * views and reports loads to a delegate. Scripted pages and a manual clock stand in for real
 * loading and time.
 */
#include "UiTestSupport.h"

#include <host/Clock.h>
#include <host/RunLoop.h>
#include <host/View.h>
#include <host/ui/Button.h>
#include <host/ui/WebViewHost.h>
#include <host/ui/Window.h>

#include <algorithm>

namespace {

using host::Rect;
using host::ui::Button;
using host::ui::make;
using host::ui::Ref;
using host::ui::View;
using host::ui::WebViewHost;
using host::ui::Window;

// Allows every load and logs the finished ones.
class Loads : public host::WebViewDelegate {
 public:
  std::string log;
  // Returning true lets the load go ahead.
  bool shouldStartLoad(host::WebView&, const std::string& url, host::NavigationType) override {
    log += "start:" + url + " ";
    return true;
  }
  void didFinishLoad(host::WebView&) override { log += "finished "; }
  void didFailLoad(host::WebView&, const host::URLError&) override { log += "failed "; }
};

TEST(WebViewHostTest, ThePageIsAViewOfTheTreeWithSubviewsThatFollowItsSize) {
  host::ScriptedPagesScope scripted;
  host::ManualClock clock{1000000};
  host::ScopedClock scopedClock{clock};
  host::View glView{Rect{0, 0, 320, 480}};
  Window window{Rect{0, 0, 320, 480}};
  window.setGameView(&glView);
  Ref<WebViewHost> web = make<WebViewHost>(Rect{20, 20, 280, 400});
  web->setAutoresizingMask(View::FLEXIBLE_WIDTH | View::FLEXIBLE_HEIGHT);
  window.addSubview(web);
  const auto& pages = host::WebView::all();
  EXPECT_NE(std::find(pages.begin(), pages.end(), &web->page()), pages.end());

  // A close button kept 25 points from the right edge and 5 from the top.
  Ref<Button> close = make<Button>(Rect{280 - 25 - 20, 5, 20, 20});
  close->setAutoresizingMask(View::FLEXIBLE_LEFT_MARGIN | View::FLEXIBLE_BOTTOM_MARGIN);
  web->addSubview(close);
  web->setFrame({0, 0, 300, 300});
  uitest::expectRect(close->frame(), {300 - 25 - 20, 5, 20, 20});
  // The button moved from x 235 to 255 as the width grew by 20, so x 260 hits it only in its new
  // place.
  EXPECT_EQ(window.hitTest({260, 10}, nullptr), close.get());
  EXPECT_EQ(window.hitTest({100, 100}, nullptr), web.get());

  Loads loads;
  web->page().setDelegate(&loads);
  web->page().loadRequest("https://example.invalid/");
  web->page().finishLoad();
  // rfind from position 0 tests only the start of the log; later entries are left open and printed
  // on failure.
  EXPECT_EQ(loads.log.rfind("start:https://example.invalid/ ", 0), 0u) << loads.log;
  // loads is destroyed before web, so the page must let go of it first; pending work then runs
  // without a delegate.
  web->page().setDelegate(nullptr);
  host::RunLoop::main().runPending();
}

}  // namespace
