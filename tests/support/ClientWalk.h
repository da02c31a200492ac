#ifndef TESTS_CLIENTWALK_H
#define TESTS_CLIENTWALK_H

// A player's walk through the client's screens: the game in a window on an X server of the test's
// own, the client against its local test service, the screens opened from FRIENDS and followed by
// clicks through the window's own input handling. What the service received is read from its
// record of requests, what the screens show from their views and the window's pixels.

#include "GameOnTheShell.h"

#include <XDisplay.h>

#include <LMGenericTableViewController.h>
#include <LMUIDescription.h>

#include <host/ui/TableView.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace gametest {

class ClientWalk : public GameLumenOnTheShellTest {
 protected:
  void SetUp() override {
    if (!hosttest::XDisplay::toolsInstalled())
      GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup-deps installs them)";
    m_display = std::make_unique<hosttest::XDisplay>("1280x1024x24");
    ASSERT_FALSE(m_display->display().empty()) << "Xvfb did not start";
    beforeTheGame();
    ASSERT_NO_FATAL_FAILURE(GameLumenOnTheShellTest::SetUp());
  }
  void TearDown() override {
    if (!m_display) return;
    GameLumenOnTheShellTest::TearDown();
    GameLumen::setGameCenterSupport(false);
    afterTheGame();
    m_display.reset();
  }
  // What a walk sets up on the desktop before the game starts, and takes away after it ended.
  virtual void beforeTheGame() {}
  virtual void afterTheGame() {}

  void configure(host::Options& options) override {
    // The settings the service wrote for its clients, as scripts/run hands them to the game: every
    // host of the client (Facebook's and Twitter's too) is the service.
    GameLumen::setClientSettings(LMClientSettings::load(folder + "/lumen-settings.json"));
    options.headless = false;
    options.gameCenterError = 0;  // the game service's sign-in succeeds
  }

  // The screens' home tab: the bar that holds it, on the screen.
  virtual LMSkinnedView* homeBar() = 0;

  // --- What the service received ---------------------------------------------------------------

  // The first request from the from-th on whose path is path and whose query holds query: waited
  // for, and checked as the service checked it. One that never comes is a fatal failure, which the
  // caller asserts against: the step ends there.
  nlohmann::json waitForRequest(const std::string& path, const std::string& query = "", size_t from = 0) {
    nlohmann::json found;
    const auto arrived = [&] {
      const std::vector<nlohmann::json> requests = m_service.requests();
      for (size_t i = from; i < requests.size(); ++i) {
        if (requests[i]["path"] == path &&
            requests[i]["query"].get<std::string>().find(query) != std::string::npos) {
          found = requests[i];
          return true;
        }
      }
      return false;
    };
    if (!runUntil(arrived, 120)) [&] { FAIL() << path << "?" << query << " never arrived"; }();
    if (!found.is_null()) {
      EXPECT_TRUE(found["check"] == "ok" || found["check"] == "plain") << found.dump();
    }
    return found;
  }
  size_t requestCount() { return m_service.requests().size(); }

  // --- What a player does ------------------------------------------------------------------------

  // Whether a touch on the middle of a place of the view (its bounds, or a part of them) reaches it:
  // nothing lies over it there, a cover on its way out included.
  bool reachable(host::ui::View& view, std::optional<host::Rect> place = std::nullopt) {
    const host::Rect box = view.convertRect(place.value_or(view.bounds()), nullptr);
    for (host::ui::View* hit = window().hitTest({box.midX(), box.midY()}, nullptr); hit;
         hit = hit->superview())
      if (hit == &view) return true;
    return false;
  }
  // Waits for a row with that text on a screen that has come to rest, where a touch reaches it.
  bool waitForStillRow(const std::string& text) {
    return runUntil([&] {
      LMSkinnedView* row = shownRow(text);
      return row && stillScreen() && reachable(*row);
    });
  }
  // The page description a row of the screens shows; null for none.
  LMUIDescription* pageOf(const LMSkinnedView* row) {
    const auto* page = row ? dynamic_cast<const LMGenericTableViewController*>(row->delegate()) : nullptr;
    return page ? page->_currentUIDescription().get() : nullptr;
  }
  // Waits for a row with that text on a page other than the one shown before (a page shown anew).
  bool waitForNewRow(const std::string& text, const LMUIDescription* before) {
    return runUntil([&] {
      LMSkinnedView* row = shownRow(text);
      return row && pageOf(row) != before && stillScreen() && reachable(*row);
    });
  }
  // Taps the row once the screen is at rest.
  void waitAndTapRow(const std::string& text) {
    ASSERT_TRUE(waitForStillRow(text)) << text << " among " << shownRows();
    tapRow(text);
  }
  // Taps the row that leads to another page, and waits until that page has taken its place.
  void followRow(const std::string& text) {
    ASSERT_TRUE(waitForStillRow(text)) << text << " among " << shownRows();
    const host::ui::Ref<LMSkinnedView> row(shownRow(text));
    tap(*row);
    ASSERT_TRUE(runUntil([&] { return !onScreen(*row); })) << text << " stays";
  }
  // The table a row of the screens lies in; null for none.
  static host::ui::TableView* tableOf(const host::ui::View& row) {
    for (host::ui::View* view = row.superview(); view; view = view->superview())
      if (auto* table = dynamic_cast<host::ui::TableView*>(view)) return table;
    return nullptr;
  }
  // Taps a row whose link shows no page of its own: the tap presses it, and once the link has done
  // what it does (answered() holds, when given) the row lets go: the window shows it as before.
  void tapAndExpectLetGo(const std::string& text, const std::function<bool()>& answered = {}) {
    ASSERT_TRUE(waitForStillRow(text)) << shownRows();
    const host::ui::Ref<LMSkinnedView> row(shownRow(text));
    const host::ui::TableView* table = tableOf(*row);
    ASSERT_TRUE(table);
    const host::Rect end{row->bounds().width - 20, row->bounds().height / 2 - 2, 4, 4};  // no text there
    // A row of its kind beside it, which no tap presses: the look the row has once it lets go, read
    // from the same frame (the window may still show an earlier flow's last frame before the tap);
    // a row alone of its kind is compared with its look before the tap.
    const std::array<uint8_t, 3> unpressed = shownColour(*row, end);
    const LMSkinnedView* sibling = nullptr;
    const host::Value& kind = host::Value::lookup(row->uiElement(), "type");
    for (const LMSkinnedView* view : shownSkinnedViews())
      if (view != row.get() && tableOf(*view) == table &&
          host::Value::lookup(view->uiElement(), "type") == kind &&
          host::Value::lookup(view->uiElement(), "text").string())
        sibling = view;
    tap(*row);
    EXPECT_TRUE(table->indexPathForSelectedRow()) << text << " not pressed";
    if (answered) {
      EXPECT_TRUE(runUntil(answered)) << text << ": not told";
    }
    EXPECT_TRUE(runUntil([&] {
      return !table->indexPathForSelectedRow() && stillScreen() &&
             shownColour(*row, end) == (sibling ? shownColour(*sibling, end) : unpressed);
    })) << text
        << " stays pressed";
  }

  // The home page's first row.
  virtual std::string homeRow() const { return "Leaderboard"; }
  // The home tab pressed, unless the home page shows: its page shows.
  virtual void goHome() {
    if (shownRow(homeRow())) return;
    LMSkinnedView* bar = homeBar();
    ASSERT_TRUE(bar);
    tapItem(*bar, "profiletab");
    ASSERT_TRUE(waitForStillRow(homeRow())) << shownRows();
  }
  // From the home page, the page a row leads to.
  void openFromHome(const std::string& row) {
    ASSERT_NO_FATAL_FAILURE(goHome());
    ASSERT_NO_FATAL_FAILURE(followRow(row));
  }

  // A key pressed and let go, with the modifiers held (KMOD_LCTRL, ...).
  static void pressKey(SDL_Keycode key, Uint16 held = KMOD_NONE) {
    for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event event{};
      event.type = type;
      event.key.keysym.sym = key;
      event.key.keysym.mod = held;
      host::Window::main()->handleEvent(event);
    }
  }

  // What the window shows.
  struct Shown {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;  // RGBA, rows from the bottom

    // The colour at a place of the window (0 to 1 from the top left).
    std::array<uint8_t, 3> at(host::Point place) const {
      return pixel(int(place.x * float(width)), int(place.y * float(height)));
    }
    // The colour of a pixel, counted from the top left.
    std::array<uint8_t, 3> pixel(int x, int y) const {
      const uint8_t* rgba = &pixels.at((size_t(height - 1 - y) * size_t(width) + size_t(x)) * 4);
      return {rgba[0], rgba[1], rgba[2]};
    }
  };
  static Shown shown() {
    Shown window;
    window.pixels = host::Window::main()->shownPixels(window.width, window.height);
    return window;
  }
  // The colour the window shows in the middle of a place of a view.
  std::array<uint8_t, 3> shownColour(const host::ui::View& view, host::Rect place) {
    return shown().at(windowPlace(view, place));
  }

  using Colour = std::array<int, 3>;
  static Colour colour(const std::array<uint8_t, 3>& shown) { return {shown[0], shown[1], shown[2]}; }
  static int difference(const Colour& a, const Colour& b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
  }
  // WCAG's contrast ratio of two colours, from 1 (alike) to 21 (black and white).
  static float contrast(const Colour& a, const Colour& b) {
    const auto luminance = [](const Colour& c) {
      double sum = 0;
      const double weights[] = {0.2126, 0.7152, 0.0722};
      for (int i = 0; i < 3; ++i) {
        const double v = c[size_t(i)] / 255.0;
        sum += weights[i] * (v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
      }
      return sum;
    };
    const double x = luminance(a), y = luminance(b);
    return float((std::max(x, y) + 0.05) / (std::min(x, y) + 0.05));
  }
  // The colour found most often.
  static Colour mostCommon(const std::vector<Colour>& colours) {
    std::map<Colour, int> counts;
    for (const Colour& c : colours) ++counts[c];
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
  }

  // A view as it stands upright in the box the window shows it in: the view's x along the window's,
  // its y down the window's.
  struct Upright {
    host::Point first{1, 1}, last{0, 0};  // the box's corners, as places of the window
    host::Size size;                      // the view's, in its points

    // Where the window shows a point of the view.
    host::Point place(host::Point point) const {
      return {first.x + point.x / size.width * (last.x - first.x),
              first.y + point.y / size.height * (last.y - first.y)};
    }
    // The point of the view the window shows at a place.
    host::Point point(host::Point place) const {
      return {(place.x - first.x) / (last.x - first.x) * size.width,
              (place.y - first.y) / (last.y - first.y) * size.height};
    }
  };
  static Upright upright(const host::ui::View& view) {
    const host::Rect b = view.bounds();
    Upright box;
    box.size = b.size();
    for (const host::Point corner : {host::Point{0, 0}, host::Point{b.width, b.height},
                                     host::Point{0, b.height}, host::Point{b.width, 0}}) {
      const host::Point at = windowPlace(view, host::Rect{b.x + corner.x, b.y + corner.y, 0, 0});
      box.first = {std::min(box.first.x, at.x), std::min(box.first.y, at.y)};
      box.last = {std::max(box.last.x, at.x), std::max(box.last.y, at.y)};
    }
    return box;
  }

  // How tall the window shows a row's text: from the highest to the lowest pixel that stands out
  // from the row's background (the row's edges left out).
  float shownTextHeight(const LMSkinnedView& row) {
    const Shown window = shown();
    const Upright box = upright(row);
    std::vector<std::pair<float, Colour>> colours;
    for (float y = 3; y < box.size.height - 3; ++y)
      for (float x = 0.5f; x < box.size.width; ++x)
        colours.emplace_back(y, colour(window.at(box.place({x, y}))));
    std::vector<Colour> all;
    for (const auto& [y, c] : colours) all.push_back(c);
    const Colour background = mostCommon(all);
    float top = box.size.height, bottom = 0;
    for (const auto& [y, c] : colours) {
      if (contrast(c, background) < 3) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
    }
    return std::max(0.0f, bottom - top);
  }

  // Opens the screens: FRIENDS on the title screen (the window shows the game's landscape screen as
  // it is).
  virtual void open() {
    clickFriends();
    ASSERT_TRUE(runUntil([this] { return session().isLumenUIActive(); }));
    ASSERT_NO_FATAL_FAILURE(showFirstPage());
  }
  void clickFriends() {
    GameLumen::client().loginHandler().setIsFirstUiActivationToday(false);
    const host::Point friends{0.875f, 0.37f};
    mouse(SDL_MOUSEBUTTONDOWN, friends);
    mouse(SDL_MOUSEBUTTONUP, friends);
  }
  // The screens just opened show their first page: the home page.
  virtual void showFirstPage() { ASSERT_TRUE(waitForStillRow(homeRow())) << shownRows(); }

  // Where a popup must lie whole, as places of the window (0 to 1 from its top left): the window.
  virtual std::pair<host::Point, host::Point> popupRoom() { return {{0, 0}, {1, 1}}; }
  // Once grown to its size, the popup lies whole in its room, and the window shows its border (the
  // theme's accent) on each of its four sides.
  void expectPopupWhole(const LMSkinnedView& popup) {
    ASSERT_TRUE(runUntil([&] {
      const host::ui::ViewState& shownNow = popup.presentation();
      const host::AffineTransform t = shownNow.transform;
      return shownNow.alpha > 0.98f && std::abs(t.a * t.a + t.b * t.b - 1) < 1e-5f;
    }));
    const Upright box = upright(popup);
    const auto [first, last] = popupRoom();
    const float slack = 0.001f;
    EXPECT_TRUE(box.first.x >= first.x - slack && box.first.y >= first.y - slack &&
                box.last.x <= last.x + slack && box.last.y <= last.y + slack)
        << "the popup lies at (" << box.first.x << ", " << box.first.y << ")-(" << box.last.x << ", "
        << box.last.y << ")";
    const host::Size size = box.size;
    std::vector<host::Point> edges;
    for (const host::Point edge :
         {host::Point{size.width / 2, 0.5f}, host::Point{size.width / 2, size.height - 0.5f},
          host::Point{0.5f, size.height / 2}, host::Point{size.width - 0.5f, size.height / 2}}) {
      edges.push_back(box.place(edge));
      ASSERT_TRUE(edges.back().x >= 0 && edges.back().x < 1 && edges.back().y >= 0 && edges.back().y < 1)
          << "the popup's edge at " << edge.x << ", " << edge.y << " is off the window";
    }
    EXPECT_TRUE(runUntil([&] {
      const Shown window = shown();
      return std::all_of(edges.begin(), edges.end(), [&](host::Point at) {
        return difference(colour(window.at(at)), {0x3f, 0xa7, 0xd6}) <= 40;
      });
    })) << "the window does not show the popup's border on every side";
  }

  std::string name() const {
    return ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
  }

 private:
  std::unique_ptr<hosttest::XDisplay> m_display;
};

}  // namespace gametest

#endif
