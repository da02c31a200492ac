#ifndef LUMEN_TESTS_SKINTESTSUPPORT_H
#define LUMEN_TESTS_SKINTESTSUPPORT_H

// The screens' tests: the client's own theme ("lumen", from the build's bundle) current on a
// normal-resolution phone, a session with a fetch manager stand-in, a UI window to put views in,
// and pictures compared pixel by pixel with the toolkit's own drawing.

#include "LMSkinnedView.h"
#include "LMTheming.h"
#include "SessionTestSupport.h"
#include "UiTestSupport.h"

#include <host/Application.h>
#include <host/Reachability.h>
#include <host/Screen.h>
#include <host/View.h>
#include <host/ui/Animation.h>
#include <host/ui/BitmapContext.h>
#include <host/ui/GameView.h>
#include <host/ui/Image.h>
#include <host/ui/Window.h>

#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace skintest {

// Colours of the theme, as its colour strings read.
const char* const PANEL = "1E2A3A";
const char* const ACCENT = "3FA7D6";
const char* const INK = "F2F4F8";
const char* const WARNING = "E4572E";

// The premultiplied 0xAARRGGBB pixel of image at (x, y), in pixels.
inline uint32_t pixel(const host::ui::Image& image, int x, int y) {
  cairo_surface_flush(image.surface());
  const uint8_t* data = cairo_image_surface_get_data(image.surface());
  return reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(image.surface()))[x];
}

// An opaque colour string as a pixel: channels are scaled by 255 when drawn.
inline uint32_t opaque(const std::string& colour) {
  return 0xff000000u | uint32_t(std::stoul(colour, nullptr, 16));
}

inline ::testing::AssertionResult near(uint32_t actual, uint32_t expected, int tolerance = 3) {
  for (int shift = 0; shift < 32; shift += 8) {
    if (std::abs(int((actual >> shift) & 0xff) - int((expected >> shift) & 0xff)) > tolerance)
      return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not 0x" << expected;
  }
  return ::testing::AssertionSuccess();
}

// Pictures of size points drawn by draw.
inline host::ui::Ref<host::ui::Image> picture(host::Size size,
                                              const std::function<void(host::ui::GraphicsContext&)>& draw) {
  host::ui::BitmapContext bitmap(size);
  draw(bitmap.context());
  return bitmap.makeImage();
}

// How many pixels of the two pictures differ by more than tolerance in some channel.
inline int differingPixels(const host::ui::Image& a, const host::ui::Image& b, int tolerance = 2) {
  int count = 0;
  for (int y = 0; y < a.pixelHeight(); ++y) {
    for (int x = 0; x < a.pixelWidth(); ++x) count += near(pixel(a, x, y), pixel(b, x, y), tolerance) ? 0 : 1;
  }
  return count;
}

// The box of the pixels that hold any ink; empty when none does.
inline host::Rect inkBox(const host::ui::Image& image) {
  int left = image.pixelWidth(), top = image.pixelHeight(), right = -1, bottom = -1;
  for (int y = 0; y < image.pixelHeight(); ++y) {
    for (int x = 0; x < image.pixelWidth(); ++x) {
      if (pixel(image, x, y) >> 24) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) return {};
  return {float(left), float(top), float(right - left + 1), float(bottom - top + 1)};
}

// A delegate that logs the presses and the images that arrived.
struct RecordingSkinDelegate : LMSkinnedViewDelegate {
  std::vector<std::string> presses;
  int rowsReady = 0;
  void skinnedViewButtonPressedWithId(LMSkinnedView&, const std::string& id, const std::string& type,
                                      const std::optional<std::string>& url) override {
    presses.push_back(id + " " + type + " " + url.value_or("nil"));
  }
  void dataForRowReady(LMSkinnedView&) override { ++rowsReady; }
};

class SkinTest : public lumentest::SessionTest {
 protected:
  lumentest::CachingFetchManager m_fetchManager;
  host::View m_glView{host::Rect{0, 0, 320, 480}};
  std::unique_ptr<host::ui::Window> m_window;

  void SetUp() override {
    SessionTest::SetUp();
    client().sessionLinks().fetchManager = &m_fetchManager;
    host::Screen::main().configure(320, 480, 1);
    host::Reachability::setState(host::Reachability::ONLINE);
    host::Paths::setBundleDirectory(std::filesystem::path(LUMEN_THEME_ARCHIVE).parent_path().string());
    ASSERT_EQ(client().theming().setCurrentTheme(std::string("lumen")), "lumen");
    host::Application::shared().setApplicationIconBadgeNumber(0);
    m_window = std::make_unique<host::ui::Window>(host::Rect{0, 0, 320, 480});
    m_window->setGameView(&m_glView);
  }

  void TearDown() override {
    // The views go first: their delegates and form models are the tests' own.
    const std::vector<host::ui::Ref<host::ui::View>> shown = m_window->subviews();
    for (const auto& view : shown) {
      if (!dynamic_cast<host::ui::GameView*>(view.get())) view->removeFromSuperview();
    }
    turn();
    m_window.reset();
    host::Reachability::reset();
    SessionTest::TearDown();
  }

  static host::Dictionary skin(const std::string& id) {
    return LMTheming::sharedInstance().getSkinDescription(id).value_or(host::Dictionary());
  }

  // One turn of the main run loop: queued work, due timers, then layout and display.
  void turn() { host::RunLoop::main().runPending(); }
  // Turns the main run loop until done() holds, waiting for work of other threads as long as a
  // loaded machine may take; answers done().
  bool turnUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      turn();
    }
    return done();
  }
  // Ends the running animations and lets their delegates hear it, so that none outlives the test.
  void endAnimations() {
    host::ui::Animation::setEnabled(false);
    host::ui::Animation::setEnabled(true);
    turn();
  }
  void tap(host::Point p) {
    m_window->sendTouch(host::ui::Touch::BEGAN, 1, p);
    m_window->sendTouch(host::ui::Touch::ENDED, 1, p);
  }

  // What the view draws itself (without its subviews), in a picture of its bounds.
  static host::ui::Ref<host::ui::Image> drawn(LMSkinnedView& view) {
    return picture(view.bounds().size(),
                   [&view](host::ui::GraphicsContext& context) { view.drawRect(context, view.bounds()); });
  }
};

}  // namespace skintest

#endif
