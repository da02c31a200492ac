// A player's walk through every flow of the client's screens, once on each kind of screen (the
// phone's, the tablet's and the pull-in overlay's): the game in a window on an X server of the
// test's own, the client against its local test service, FRIENDS clicked and each flow the
// sample pages offer followed by clicks and typing through the window's own input handling. At
// each step the test checks what the service received (its record of requests) and what the
// screens show (their views, and pixels where a picture is the point).

#include "ClientWalk.h"
#include "LMSessionPullTab.h"
#include "ProcessTestSupport.h"

#include <DesktopAddressBooks.h>

#include <LMGenericTableViewController.h>
#include <LMGlobalNavController.h>
#include <LMModalPopupController.h>
#include <LMPadTabController.h>
#include <LMPullTabSessionLink.h>
#include <LMPullTabViewController.h>
#include <LMRedirectViewController.h>
#include <LMScreens.h>
#include <LumenPlayer.h>
#include <LumenSession.h>

#include <host/Text.h>
#include <host/ui/AlertView.h>
#include <host/ui/BitmapContext.h>
#include <host/ui/GameCenterViewControllers.h>
#include <host/ui/ImagePickerController.h>
#include <host/ui/MessageComposeViewController.h>
#include <host/ui/TableView.h>
#include <host/ui/WebViewHost.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

namespace {

using gametest::collect;
using gametest::onScreen;
using host::ui::WebViewHost;
using hosttest::DesktopAddressBooks;

// The password and PIN the local service accepts (its throw-away test credentials).
const char* const PASSWORD = "quill-password";
const char* const PIN = "7654321";
// The cookie of the session the Facebook log-in page keeps for a signed-in player.
const char* const FACEBOOK_SESSION_COOKIE = "LUMENSESSION";

class FriendsWalk : public gametest::ClientWalk {
 protected:
  void beforeTheGame() override {
    if (DesktopAddressBooks::installed()) DesktopAddressBooks::running();
    writeLibraryAndOpener();
  }
  void afterTheGame() override {
    setenv("PATH", m_path.c_str(), 1);
    host::ui::ImagePickerController::setLibraryFolder("");
    host::ui::MessageComposeViewController::setSender(host::ui::MessageComposeViewController::Sender::NONE);
  }

  void configure(host::Options& options) override {
    ClientWalk::configure(options);
    options.photoLibrary = folder + "/pictures";
    options.textMessages = true;
  }

  // A picture library of one red picture, and a browser that only notes the URLs it is given.
  void writeLibraryAndOpener() {
    std::filesystem::create_directories(folder + "/pictures");
    host::ui::BitmapContext red({64, 48}, 1);
    red.context().setFillColor(host::ui::Color{1, 0, 0, 1});
    red.context().fillRect({0, 0, 64, 48});
    const std::vector<uint8_t> png = red.makeImage()->pngData();
    std::ofstream(folder + "/pictures/red.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::filesystem::create_directories(folder + "/bin");
    writeOpener(0);
    m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (folder + "/bin:" + m_path).c_str(), 1);
  }
  // The browser notes each URL and ends with status, as the desktop's opener does (3: no program
  // takes the URL).
  void writeOpener(int status) {
    const std::string opener = folder + "/bin/xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << openedFile() << "'\nexit " << status
                          << "\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  }
  std::string openedFile() const { return folder + "/opened.txt"; }
  // The URLs handed to the browser, one a line.
  std::string opened() const {
    std::ifstream in(openedFile());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The names of the cookies the pages' engine keeps on disk for the next run, one a line, read
  // from its store as the next run's engine reads them.
  std::string cookiesOnDisk() {
    const std::string names = folder + "/cookie-names.txt";
    const std::string read =
        "import sqlite3, sys\n"
        "for (name,) in sqlite3.connect(sys.argv[1]).execute('SELECT name FROM moz_cookies'): print(name)";
    proctest::Run python;
    python.args = {"/usr/bin/env", "python3", "-c", read,
                   host::Paths::userDataDirectory() + "/WebData/cookies.sqlite"};
    python.outputFile = names;
    EXPECT_EQ(proctest::runProgram(python), 0) << "the cookie store does not read";
    std::ifstream in(names);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Clicks the switch of the row with that text: the window shows it turned (its left and right
  // ends change, as the knob moves across).
  void turnSwitch(const std::string& text) {
    ASSERT_TRUE(waitForStillRow(text)) << shownRows();
    const host::ui::Ref<LMSkinnedView> row(shownRow(text));
    const host::Rect knob = row->popoverRectForSkinItem("switch", 0, 0);
    const auto ends = [&] {
      const host::Rect left{knob.x + 4, knob.midY() - 2, 4, 4}, right{knob.maxX() - 8, knob.midY() - 2, 4, 4};
      return std::pair(shownColour(*row, left), shownColour(*row, right));
    };
    const auto before = ends();
    tapItem(*row, "switch");
    EXPECT_TRUE(runUntil([&] {
      const auto now = ends();
      return now.first != before.first && now.second != before.second;
    })) << text
        << "'s switch does not turn";
  }
  // The leaderboard's page.
  virtual void openLeaderboard() { ASSERT_NO_FATAL_FAILURE(openFromHome("Leaderboard")); }

  // The web page on the screen (a sign-in or dialog page), once the script finds what it looks for.
  WebViewHost* pageShowing(const std::string& script, const std::string& answer) {
    WebViewHost* found = nullptr;
    const bool shown = runUntil([&] {
      std::vector<WebViewHost*> pages;
      collect(window(), pages);
      for (WebViewHost* page : pages)
        if (onScreen(*page) && page->page().evaluateJavaScript(script) == std::optional<std::string>(answer))
          found = page;
      return found != nullptr;
    });
    EXPECT_TRUE(shown) << script << " never answered " << answer;
    return found;
  }
  // Where the page shows an element (a script's value), in the page's points.
  static host::Rect placeOnPage(WebViewHost& page, const std::string& element) {
    const std::optional<std::string> box = page.page().evaluateJavaScript(
        "(b => [b.x, b.y, b.width, b.height].join(' '))((" + element + ").getBoundingClientRect())");
    host::Rect place;
    EXPECT_TRUE(box && std::istringstream(*box) >> place.x >> place.y >> place.width >> place.height)
        << element;
    return place;
  }
  // Clicks the page's field of that id, and types the text into it once the page has it in focus.
  void typeIntoField(WebViewHost& page, const std::string& id, const std::string& text) {
    const auto answers = [&page](const std::string& script, const std::string& answer) {
      return page.page().evaluateJavaScript(script) == std::optional<std::string>(answer);
    };
    const std::string field = "document.getElementById('" + id + "')";
    tap(page, placeOnPage(page, field));
    ASSERT_TRUE(runUntil([&] { return answers("document.activeElement.id", id); })) << id;
    type(text);
    ASSERT_TRUE(runUntil([&] { return answers(field + ".value", text); })) << id;
  }
  // Signs in on the service's sign-in page: each of its two fields is typed into; the form is sent
  // with Return once the page holds both.
  void signInOnPage(const std::string& user) {
    WebViewHost* page = pageShowing("document.forms.length", "1");
    ASSERT_TRUE(page);
    ASSERT_NO_FATAL_FAILURE(typeIntoField(*page, "username", user));
    ASSERT_NO_FATAL_FAILURE(typeIntoField(*page, "password", PASSWORD));
    pressKey(SDLK_RETURN);
  }
  // Presses the page's first link, once it is the one with that id.
  void pressFirstLink(const std::string& id) {
    WebViewHost* page = pageShowing("document.links.length > 0 && document.links[0].id", id);
    ASSERT_TRUE(page);
    tap(*page, placeOnPage(*page, "document.links[0]"));
  }

  // Its bar's button (0) or a row (1 on).
  void tapStandIn(host::ui::View& sheet, size_t item) {
    ASSERT_LT(item, sheet.subviews().size());
    tap(*sheet.subviews()[item]);
  }

  static bool isRed(const std::array<uint8_t, 3>& colour) {
    return colour[0] > 200 && colour[1] < 60 && colour[2] < 60;
  }
  // Waits until the picture item of the row with that text shows red.
  void expectRedPicture(const std::string& row) {
    const bool red = runUntil([&] {
      LMSkinnedView* view = shownRow(row);
      return view && isRed(shownColour(*view, view->popoverRectForSkinItem("picture", 0, 0)));
    });
    EXPECT_TRUE(red) << row << "'s picture";
  }

  // --- What the pages look like -------------------------------------------------------------------

  // A page's colour at a point of its picture (in pixels, between their middles as drawing
  // stretched), on a white canvas.
  static Colour pageColour(const host::PagePicture& picture, float x, float y) {
    const int left = int(std::floor(x)), top = int(std::floor(y));
    const float right = x - float(left), down = y - float(top);
    std::array<float, 3> sum{};
    for (const auto& [dx, dy, weight] :
         {std::tuple{0, 0, (1 - right) * (1 - down)}, std::tuple{1, 0, right * (1 - down)},
          std::tuple{0, 1, (1 - right) * down}, std::tuple{1, 1, right * down}}) {
      const int cx = std::clamp(left + dx, 0, picture.width - 1),
                cy = std::clamp(top + dy, 0, picture.height - 1);
      const uint32_t argb = picture.pixel(cx, cy);
      const float clear = float(255 - int(argb >> 24));  // premultiplied: over white each channel gains it
      for (int i = 0; i < 3; ++i) sum[size_t(i)] += weight * (float((argb >> (16 - 8 * i)) & 255) + clear);
    }
    return {int(std::lround(sum[0])), int(std::lround(sum[1])), int(std::lround(sum[2]))};
  }
  // The shares of a page's marks (what stands out from its background) and of its background that
  // the window shows, unmixed with anything beneath, in the page's own colours (on a white canvas)
  // where they stand with the page upright. Text when a share is below 0.9, else empty.
  std::string notShownUpright(WebViewHost& view) {
    const host::PagePicture* picture = view.page().picture();
    if (!picture) return "no picture";
    const Shown window = shown();
    const Upright box = upright(view);
    const float scaleX = float(picture->width) / box.size.width,
                scaleY = float(picture->height) / box.size.height;
    std::vector<Colour> page, onScreen;
    for (float y = 3; y < box.size.height - 3; y += 5) {
      for (float x = 3; x < box.size.width - 3; x += 5) {
        const host::Point at = box.place({x, y});
        const int px = int(at.x * float(window.width)), py = int(at.y * float(window.height));
        // What that window pixel's middle shows of the page.
        const host::Point middle =
            box.point({(float(px) + 0.5f) / float(window.width), (float(py) + 0.5f) / float(window.height)});
        page.push_back(pageColour(*picture, middle.x * scaleX - 0.5f, middle.y * scaleY - 0.5f));
        onScreen.push_back(colour(window.pixel(px, py)));
      }
    }
    const Colour background = mostCommon(page);
    int marks = 0, marksShown = 0, ground = 0, groundShown = 0;
    for (size_t i = 0; i < page.size(); ++i) {
      const bool same = difference(page[i], onScreen[i]) <= 40;
      if (difference(page[i], background) > 60) {
        ++marks;
        marksShown += same;
      } else {
        ++ground;
        groundShown += same;
      }
    }
    const float markShare = marks ? float(marksShown) / float(marks) : 0;
    const float groundShare = float(groundShown) / float(ground);
    if (marks >= 20 && markShare >= 0.9f && groundShare >= 0.9f) return "";
    return std::to_string(marks) + " marks, " + std::to_string(markShare) + " of them shown, " +
           std::to_string(groundShare) + " of the background";
  }
  // The contrast between the two colours the window shows furthest apart where an element (a
  // script's value) of a page stands: its text against its background.
  float shownContrast(WebViewHost& view, const std::string& element) {
    const host::Rect place = placeOnPage(view, element);
    const Shown window = shown();
    const Upright box = upright(view);
    std::vector<Colour> colours;
    for (float y = place.y; y < place.y + place.height; y += 0.5f)
      for (float x = place.x; x < place.x + place.width; x += 0.5f)
        colours.push_back(colour(window.at(box.place({x, y}))));
    const Colour background = mostCommon(colours);
    float most = 1;
    for (const Colour& c : colours) most = std::max(most, contrast(c, background));
    return most;
  }
  // What a page shows (its heading, links and fields) and the buttons laid over it, where any two
  // stand closer than 2 points, as text; empty when all stand apart.
  std::string crowded(WebViewHost& view) {
    const std::optional<std::string> list = view.page().evaluateJavaScript(
        "Array.from(document.querySelectorAll('h1, a, input')).map(e => {"
        "  const b = e.getBoundingClientRect();"
        "  return [e.id || e.tagName, b.x, b.y, b.width, b.height].join(' ');"
        "}).join(';')");
    std::vector<std::pair<std::string, host::Rect>> boxes;
    std::istringstream items(list.value_or(""));
    for (std::string item; std::getline(items, item, ';');) {
      std::istringstream fields(item);
      std::pair<std::string, host::Rect> box;
      fields >> box.first >> box.second.x >> box.second.y >> box.second.width >> box.second.height;
      boxes.push_back(box);
    }
    for (const host::ui::Ref<host::ui::View>& button : view.subviews())
      boxes.emplace_back("button", button->frame());
    std::string crowd;
    for (size_t i = 0; i < boxes.size(); ++i) {
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        const host::Rect& a = boxes[i].second;
        const host::Rect& b = boxes[j].second;
        if (a.x < b.x + b.width + 2 && b.x < a.x + a.width + 2 && a.y < b.y + b.height + 2 &&
            b.y < a.y + a.height + 2)
          crowd += boxes[i].first + "/" + boxes[j].first + ";";
      }
    }
    return crowd;
  }
  // The light marks of a bar's tab (its icon's picture, its badge's number), as the window shows
  // them.
  std::vector<bool> tabMarks(const LMSkinnedView& bar, const std::string& tab) {
    const host::Rect item = bar.popoverRectForSkinItem(tab, 0, 0);
    const Shown window = shown();
    std::vector<bool> marks;
    for (float y = item.y + 0.5f; y < item.y + item.height; ++y)
      for (float x = item.x + 0.5f; x < item.x + item.width; ++x)
        marks.push_back(contrast(colour(window.at(windowPlace(bar, host::Rect{x, y, 0, 0}))), {0, 0, 0}) >
                        15);
    return marks;
  }
  // The edges of a view that the window shows blurred, as text (empty when none is). Where an edge
  // stands out from what lies beyond it, the view's last pixel up to it is wholly the colour of the
  // one inside it, as a view at a half-pixel place (its text blurred too) never shows: there that
  // pixel mixes the view's colour with what lies beyond. The middle three fifths of each edge are
  // looked at, clear of the corners' buttons.
  static std::string blurredEdges(const host::ui::View& view) {
    const Shown window = shown();
    const Upright box = upright(view);
    // The pixels an edge falls in (a hundredth of a pixel is rounding, not blur).
    const auto firstPixel = [](float place, int pixels) {
      return int(std::floor(place * float(pixels) + 0.01f));
    };
    const auto lastPixel = [](float place, int pixels) {
      return int(std::ceil(place * float(pixels) - 0.01f)) - 1;
    };
    const int left = firstPixel(box.first.x, window.width), top = firstPixel(box.first.y, window.height),
              right = lastPixel(box.last.x, window.width), bottom = lastPixel(box.last.y, window.height);
    // The view's last pixel on the edge, the way out of the view and the length of the edge.
    const struct {
      const char* name;
      int x, y, outX, outY, length;
    } edges[] = {{"left", left, top, -1, 0, bottom - top},
                 {"right", right, top, 1, 0, bottom - top},
                 {"top", left, top, 0, -1, right - left},
                 {"bottom", left, bottom, 0, 1, right - left}};
    std::string blurred;
    for (const auto& edge : edges) {
      int seen = 0, sharp = 0;
      for (int along = edge.length / 5; along < edge.length * 4 / 5; ++along) {
        const int x = edge.x + (edge.outX ? 0 : along), y = edge.y + (edge.outY ? 0 : along);
        const auto at = [&](int out) {
          const int px = x + out * edge.outX, py = y + out * edge.outY;
          const bool inside = px >= 0 && px < window.width && py >= 0 && py < window.height;
          return inside ? std::optional(colour(window.pixel(px, py))) : std::nullopt;
        };
        const auto deeper = at(-1), edgePixel = at(0), beyond = at(1);
        if (!beyond || difference(*deeper, *beyond) <= 10) continue;  // no edge to see here
        ++seen;
        sharp += difference(*deeper, *edgePixel) <= 2;
      }
      if (sharp < seen * 9 / 10)
        blurred +=
            std::string(edge.name) + ": " + std::to_string(sharp) + " of " + std::to_string(seen) + ";";
    }
    return blurred;
  }
  // A sign-in or dialog page, as the window shows it: upright and whole where its view stands, its
  // edges and text sharp and readable, nothing on it crowding anything else.
  void expectUprightAndReadable(WebViewHost& page, const std::string& text) {
    std::string upright;
    EXPECT_TRUE(runUntil([&] { return (upright = notShownUpright(page)).empty(); })) << upright;
    std::string blurred;
    EXPECT_TRUE(runUntil([&] { return (blurred = blurredEdges(page)).empty(); })) << blurred;
    EXPECT_GE(shownContrast(page, text), 4.5f) << text;
    EXPECT_EQ(crowded(page), "");
  }

  // A page's Back bar, where it has one (in the tablet's popovers and the overlay's strip), stands
  // whole at the top of the page, above its groups' headers: the window comes to show the bar's
  // colour down from the page's top edge.
  void expectBackBarOnTop() {
    if (!shownWith("backtext", "Back")) return;
    std::string unlike;
    EXPECT_TRUE(runUntil([&] { return (unlike = unlikeBackBarOnTop()).empty(); })) << unlike;
  }
  // Where the window shows other than the Back bar's colour down a page's top edge, as text; empty
  // when it shows the bar whole.
  std::string unlikeBackBarOnTop() {
    const LMSkinnedView* bar = shownWith("backtext", "Back");
    const host::ui::View* page = bar;
    while (page && !dynamic_cast<const host::ui::TableView*>(page)) page = page->superview();
    if (!page) return "no page under the Back bar";
    const Colour accent{0x3f, 0xa7, 0xd6};
    const host::Rect button = bar->popoverRectForSkinItem("backbutton", 0, 0);
    const host::Rect top = page->bounds();
    std::string unlike;
    for (const float y : {3.0f, button.height / 2, button.height - 3}) {
      const host::Rect place{top.maxX() - 24, top.y + y - 2, 4, 4};  // right of the bar's text
      const int off = difference(colour(shownColour(*page, place)), accent);
      if (off > 8) unlike += std::to_string(off) + " off " + std::to_string(int(y)) + " points down;";
    }
    return unlike;
  }

  // --- The flows -----------------------------------------------------------------------------------

  void facebook() {
    ASSERT_NO_FATAL_FAILURE(openFromHome("Friends"));
    ASSERT_NO_FATAL_FAILURE(followRow("Facebook"));
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Sign in with Facebook"));
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/dialog/oauth"));
    ASSERT_NO_FATAL_FAILURE(signInOnPage("quill"));
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/me"));
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/lumen/facebook_settings.cuid", "facebookID=100042"));
    ASSERT_TRUE(waitForStillRow("Sign out of Facebook")) << shownRows();
    savePicture(name() + "-facebook");
    expectBackBarOnTop();  // over the "Signed in as" header

    // Signed in, publishing shows the publish dialog at once; the page is shown anew once it is
    // done.
    LMUIDescription* signedIn = pageOf(shownRow("Sign out of Facebook"));
    ASSERT_TRUE(signedIn);
    const auto before = signedIn->shared_from_this();  // kept, so that no other page takes its place
    size_t from = requestCount();
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Share your best score"));
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/dialog/oauth", "", from));
    nlohmann::json publish;
    ASSERT_NO_FATAL_FAILURE(publish = waitForRequest("/dialog/stream.publish", "", from));
    EXPECT_NE(publish["query"].get<std::string>().find("Topple%20Town"), std::string::npos) << publish.dump();
    ASSERT_NO_FATAL_FAILURE(pressFirstLink("publish"));
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/lumen/facebook_settings.cuid", "facebookID=100042", from));
    ASSERT_TRUE(waitForNewRow("Sign out of Facebook", signedIn)) << shownRows();

    from = requestCount();
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Sign out of Facebook"));
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/method/auth.expireSession", "", from));
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/lumen/facebook_settings.cuid", "logout=1", from));
    ASSERT_TRUE(waitForStillRow("Sign in with Facebook")) << shownRows();
  }

  // The keys a desktop's text field takes: in the sign-in page's field Ctrl+A selects what was
  // typed, which the next text replaces; the PIN the page shows is selected and copied to the
  // desktop's clipboard, and pasted into the game's PIN field, which signs the player in.
  void editingKeysOnTheSignInPages() {
    ASSERT_NO_FATAL_FAILURE(openFromHome("Friends"));
    ASSERT_NO_FATAL_FAILURE(followRow("Twitter"));
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Sign in with Twitter"));
    WebViewHost* page = pageShowing("document.forms.length", "1");
    ASSERT_TRUE(page);
    const auto fieldHolds = [&page](const std::string& id, const std::string& text) {
      return page->page().evaluateJavaScript("document.getElementById('" + id + "').value") ==
             std::optional<std::string>(text);
    };
    ASSERT_NO_FATAL_FAILURE(typeIntoField(*page, "username", "abcdef"));
    pressKey(SDLK_a, KMOD_LCTRL);
    type("X");
    EXPECT_TRUE(runUntil([&] { return fieldHolds("username", "X"); }));
    pressKey(SDLK_a, KMOD_RCTRL);
    type("pin-by-hand");
    ASSERT_TRUE(runUntil([&] { return fieldHolds("username", "pin-by-hand"); }));
    ASSERT_NO_FATAL_FAILURE(typeIntoField(*page, "password", PASSWORD));
    pressKey(SDLK_RETURN);

    page = pageShowing("document.links.length > 0 && document.links[0].id", "done");
    ASSERT_TRUE(page);
    tap(*page, placeOnPage(*page, "document.querySelector('input[readonly]')"));
    ASSERT_TRUE(runUntil([&] {
      return page->page().evaluateJavaScript("document.activeElement.readOnly") ==
             std::optional<std::string>("true");
    }));
    SDL_SetClipboardText("");
    pressKey(SDLK_a, KMOD_LCTRL);
    pressKey(SDLK_c, KMOD_LCTRL);
    char* copied = SDL_GetClipboardText();
    EXPECT_STREQ(copied, PIN);
    SDL_free(copied);
    ASSERT_NO_FATAL_FAILURE(pressFirstLink("done"));
    ASSERT_TRUE(waitForStillRow("Send the PIN")) << shownRows();
    tapItem(*shownRow("PIN"), "textinput");
    pressKey(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(shownRow("PIN")->textField()->text(), PIN);
    tapRow("Send the PIN");
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/oauth/access_token"));
    EXPECT_TRUE(waitForStillRow("Sign out of Twitter")) << shownRows();
  }

  // Signed in with the name whose PIN the page shows for typing: the game's PIN page takes it.
  void twitter() {
    ASSERT_NO_FATAL_FAILURE(openFromHome("Friends"));
    ASSERT_NO_FATAL_FAILURE(followRow("Twitter"));
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Sign in with Twitter"));
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/oauth/request_token"));
    ASSERT_NO_FATAL_FAILURE(signInOnPage("pin-by-hand"));
    ASSERT_NO_FATAL_FAILURE(pressFirstLink("done"));
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/lumen/twitter_pin.cuid"));
    ASSERT_TRUE(waitForStillRow("Send the PIN")) << shownRows();
    tapItem(*shownRow("PIN"), "textinput");
    type(PIN);
    tapRow("Send the PIN");
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/oauth/access_token"));
    // With the token (which the service's record hides).
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/lumen/twitter_settings.cuid", "twitterToken=****"));
    ASSERT_TRUE(waitForStillRow("Sign out of Twitter")) << shownRows();
    savePicture(name() + "-twitter");

    const size_t from = requestCount();
    tapRow("Sign out of Twitter");
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/lumen/twitter_settings.cuid", "logout=1", from));
    ASSERT_TRUE(waitForStillRow("Sign in with Twitter")) << shownRows();
  }

  // The desktop's address books' contacts, sent and shown back with their pictures, each with a
  // switch that chooses them for an invitation.
  void contacts() {
    if (!DesktopAddressBooks::installed()) return;
    ASSERT_NO_FATAL_FAILURE(openFromHome("Friends"));
    ASSERT_NO_FATAL_FAILURE(followRow("Find friends in your contacts"));
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Send my contacts"));
    nlohmann::json sent;
    ASSERT_NO_FATAL_FAILURE(sent = waitForRequest("/lumen/contacts_found.cuid"));
    const nlohmann::json form = nlohmann::json::parse(sent["body"].get<std::string>());
    EXPECT_EQ(form["contacts"]["ann@example.test"]["name"], "Ann Lee") << form.dump();
    ASSERT_TRUE(waitForStillRow("Ann Lee")) << shownRows();
    expectRedPicture("Ann Lee");
    savePicture(name() + "-contacts");
    expectBackBarOnTop();  // over the "Your contacts" header

    ASSERT_NO_FATAL_FAILURE(turnSwitch("Ann Lee"));
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Invite the friends you chose"));
    nlohmann::json invited;
    ASSERT_NO_FATAL_FAILURE(invited = waitForRequest("/lumen/contacts_invited.cuid"));
    EXPECT_EQ(nlohmann::json::parse(invited["body"].get<std::string>())["invite/Ann Lee"], 1)
        << invited.dump();
    EXPECT_TRUE(waitForStillRow("Invitations went to Ann Lee")) << shownRows();
  }

  // The library's picture picked, posted, and shown back from the service; its switch (on) turned
  // off keeps it from the player's friends.
  void picture() {
    ASSERT_NO_FATAL_FAILURE(openFromHome("Friends"));
    ASSERT_NO_FATAL_FAILURE(followRow("Your picture"));
    ASSERT_TRUE(waitForStillRow("Choose from the album")) << shownRows();
    EXPECT_EQ(shownRow("Take a picture"), nullptr) << "there is no camera";
    tapRow("Choose a picture");
    host::ui::View* picker = standInShowing<host::ui::ImagePickerController>();
    ASSERT_TRUE(picker);
    // red.png, the library's one picture: the first row of the picker's list.
    const auto* list = dynamic_cast<host::ui::TableView*>(picker->subviews().back().get());
    ASSERT_TRUE(list && list->cellForRow({0, 0}));
    tap(*list->cellForRow({0, 0}));
    nlohmann::json posted;
    ASSERT_NO_FATAL_FAILURE(posted = waitForRequest("/lumen/picture_posted.cuid"));
    EXPECT_EQ(posted["method"], "POST");
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/lumen/posted_picture/0"));
    ASSERT_TRUE(waitForStillRow("Your new picture")) << shownRows();
    expectRedPicture("Your new picture");
    savePicture(name() + "-picture");
    ASSERT_NO_FATAL_FAILURE(turnSwitch("Your new picture"));
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Keep it"));
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/lumen/picture_kept.cuid"));
    EXPECT_TRUE(waitForStillRow("Only you see your new picture")) << shownRows();
  }

  void textMessage() {
    ASSERT_NO_FATAL_FAILURE(openFromHome("Friends"));
    const size_t from = requestCount();
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Invite Moss by text message"));
    host::ui::View* composer = standInShowing<host::ui::MessageComposeViewController>();
    ASSERT_TRUE(composer);
    ASSERT_NO_FATAL_FAILURE(tapStandIn(*composer, 3));  // Send
    nlohmann::json report;
    ASSERT_NO_FATAL_FAILURE(report = waitForRequest("/lumen/friends.cuid", "", from));
    EXPECT_EQ(report["method"], "POST");
    ASSERT_TRUE(waitForStillRow("Your message to 5550100 was sent")) << shownRows();
  }

  // The service starts the challenge: the screens close and the game runs again.
  void challenge() {
    ASSERT_NO_FATAL_FAILURE(openFromHome("Friends"));
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Accept Moss's challenge"));
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/lumen/challenge_start", "challengeID=moss-1"));
    ASSERT_TRUE(runUntil([this] { return !session().isLumenUIActive(); }));
    ASSERT_TRUE(runUntil([this] { return m_controller.isUpdating(); }));
  }

  // The client's Game Center support, which the game leaves off: turned on as an application
  // embedding the client turns it on.
  virtual void turnOnGameCenter() { GameLumen::setGameCenterSupport(true); }

  // Signed out of the game service (as its settings on the device would), the player signs in from
  // the page, which then leads to the service's screens, each closed by its Done button, and to the
  // history's sync: the service's history is asked for, said to be on its way, kept in the report
  // queue's file and reported to the game service.
  void gameCenter() {
    turnOnGameCenter();
    host::GameKit::shared().signOut();
    ASSERT_NO_FATAL_FAILURE(openFromHome("Game Center"));
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Sign in to Game Center"));
    ASSERT_TRUE(runUntil([] { return host::GameKit::shared().isAuthenticated(); }));
    // The page, shown anew in its place, offers what a signed-in player may do.
    ASSERT_TRUE(waitForStillRow("Game Center leaderboards")) << shownRows();
    EXPECT_EQ(shownRow("Sign in to Game Center"), nullptr);
    for (const char* screen : {"Game Center leaderboards", "Game Center achievements"}) {
      ASSERT_NO_FATAL_FAILURE(waitAndTapRow(screen));
      const host::ui::Ref<host::ui::View> sheet(screen == std::string("Game Center leaderboards")
                                                    ? standInShowing<host::ui::LeaderboardViewController>()
                                                    : standInShowing<host::ui::AchievementViewController>());
      ASSERT_TRUE(sheet) << screen;
      ASSERT_NO_FATAL_FAILURE(tapStandIn(*sheet, 0));  // Done
      // Gone from the window once it has slid away.
      ASSERT_TRUE(runUntil([&] { return sheet->window() == nullptr; })) << screen;
    }
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Sync with Game Center"));
    EXPECT_TRUE(runUntil([this] { return shownWith("body", "Syncronising with Game Center"); }))
        << "not told";
    for (const char* history : {"/lumen/game_center_leaderboards", "/lumen/game_center_achievements"}) {
      nlohmann::json request;
      ASSERT_NO_FATAL_FAILURE(request = waitForRequest(history));
      EXPECT_TRUE(request["headers"].contains("x-lumen-gcid")) << request.dump();
    }
    EXPECT_TRUE(runUntil([] {
      return reportedToGameCenter() == std::vector<int64_t>{1500, 250};
    })) << "the history's scores";
    EXPECT_TRUE(std::filesystem::is_regular_file(host::Paths::documentsDirectory() + "/GCPostManager"));
    // The game service's leaderboards show the player's total from the history.
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Game Center leaderboards"));
    const host::ui::Ref<host::ui::View> sheet(standInShowing<host::ui::LeaderboardViewController>());
    ASSERT_TRUE(sheet);
    const std::vector<host::ui::LeaderboardCategory> boards =
        session().gameCenter().leaderboardScreen()->shownCategories();
    ASSERT_FALSE(boards.empty());
    EXPECT_EQ(boards[0].title, "TOTAL SCORE");
    EXPECT_EQ(boards[0].localPlayerBest ? boards[0].localPlayerBest->value : 0, 1500);
    ASSERT_NO_FATAL_FAILURE(tapStandIn(*sheet, 0));  // Done
    ASSERT_TRUE(runUntil([&] { return sheet->window() == nullptr; }));
  }
  // The player's scores the game service holds of the service's history (the game's total and
  // first level), 0 for none.
  static std::vector<int64_t> reportedToGameCenter() {
    std::ifstream in(host::Paths::userDataDirectory() + "/" + host::GameKit::FILE_NAME);
    const nlohmann::json state = nlohmann::json::parse(in, nullptr, false);
    std::vector<int64_t> scores;
    for (const char* category : {"toppletown.total", "toppletown.level_1_1"}) {
      const nlohmann::json::json_pointer score("/scores/" + std::string(category) + "/" +
                                               host::GameKit::shared().playerID());
      scores.push_back(state.is_object() && state.contains(score) ? state[score].get<int64_t>() : 0);
    }
    return scores;
  }

  // The browser, a redirect that ends in it, the store, and a page that cannot load.
  void leavingLinks() {
    ASSERT_NO_FATAL_FAILURE(openFromHome("Elsewhere"));
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Our website"));
    ASSERT_TRUE(runUntil([this] { return opened() == "http://example.org/\n"; })) << opened();
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Partner offer"));
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/redirect"));
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/offer"));
    const std::string offer = "http://127.0.0.1:" + std::to_string(m_service.httpPort()) + "/offer";
    ASSERT_TRUE(runUntil([&] { return opened() == "http://example.org/\n" + offer + "\n"; })) << opened();
    // The redirect's cover keeps touches from the page until it has gone.
    ASSERT_TRUE(runUntil([this] { return !showing<LMRedirectViewController>(); }));
    // The store cannot open here: its link is only noted.
    ASSERT_NO_FATAL_FAILURE(tapAndExpectLetGo("Store"));

    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("A page that is gone"));
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/lumen/gone.cuid"));
    LMSkinnedView* dialog = nullptr;
    ASSERT_TRUE(runUntil([&] {
      dialog = shownWith("title", "Page Unavailable");
      return dialog && dialog->presentation().alpha == 1;
    })) << shownRows();
    savePicture(name() + "-gone");
    tapItem(*dialog, "button1");
    // Back where the link was.
    ASSERT_TRUE(runUntil([this] { return shownWith("title", "Page Unavailable") == nullptr; }));
    ASSERT_TRUE(waitForStillRow("Our website")) << shownRows();
  }

  // Waits for the Facebook page to say whom the player is signed in as.
  bool waitForFacebookSignedInAs(const std::string& player) {
    return runUntil([&] {
      LMSkinnedView* row = shownRow("Sign out of Facebook");
      const LMUIDescription* page = pageOf(row);
      return page && page->titleForGroup(0) == host::Value("Signed in as " + player) && stillScreen() &&
             reachable(*row);
    });
  }
  // The row that shows once the player has changed: the service's answer.
  virtual std::string rowAfterPlayerChanged() const { return "You now play as wren"; }

  // Another player takes over from the Start over page: the service answers that the player
  // changed, and the client reads the new player's record. The Facebook sign-in of the player
  // before (named on the Facebook page as typed on its sign-in page) is gone: sharing a score asks
  // for the sign-in again. The new player's profile asks the client to read the record anew.
  void anotherPlayer() {
    ASSERT_NO_FATAL_FAILURE(switchPlayer());
    ASSERT_NO_FATAL_FAILURE(shareAsTheNewPlayer());
  }
  // The player signed in to Facebook hands over to "wren", whose profile shows: the record of the
  // new player, who has no Facebook yet.
  void switchPlayer() {
    // The player reader, as a game that reads the player has it: the client refreshes it.
    LumenPlayer& player = GameLumen::client().player();
    ASSERT_NO_FATAL_FAILURE(openFromHome("Friends"));
    ASSERT_NO_FATAL_FAILURE(followRow("Facebook"));
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Sign in with Facebook"));
    ASSERT_NO_FATAL_FAILURE(signInOnPage("quill"));
    ASSERT_TRUE(waitForFacebookSignedInAs("quill")) << shownRows();

    size_t from = requestCount();
    ASSERT_NO_FATAL_FAILURE(openFromHome("Start over"));
    ASSERT_NO_FATAL_FAILURE(followRow("Play as someone else"));
    ASSERT_TRUE(waitForStillRow("Play")) << shownRows();
    tapItem(*shownRow("Name"), "textinput");
    type("wren");
    tapRow("Play");
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/lumen/player_switched.cuid", "", from));
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/lumen/user_info", "", from));
    EXPECT_TRUE(runUntil([&] { return player.playerData() && player.alias() == "wren"; }));
    ASSERT_TRUE(waitForStillRow(rowAfterPlayerChanged())) << shownRows();

    from = requestCount();
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Your profile"));
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/lumen/player.cuid", "", from));
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/lumen/user_info", "", from));
    EXPECT_TRUE(runUntil([&] {
      const LMUIDescription* page = pageOf(shownRow("Not linked to Facebook"));
      return page && page->titleForGroup(0) == host::Value("You play as wren");
    })) << shownRows();
  }
  // The new player shares a score: the Facebook sign-in is asked for, then the publish dialog.
  void shareAsTheNewPlayer() {
    const size_t from = requestCount();
    ASSERT_NO_FATAL_FAILURE(openLeaderboard());
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Share your best score"));
    ASSERT_NO_FATAL_FAILURE(signInOnPage("wren"));  // the sign-in form, not the publish dialog
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/dialog/stream.publish", "", from));
    ASSERT_NO_FATAL_FAILURE(pressFirstLink("publish"));
    ASSERT_TRUE(runUntil([this] { return shownWith("body", LMNavControllerBase::PUBLISHED_TEXT); }));
    EXPECT_TRUE(runUntil([this] { return !shownWith("body", LMNavControllerBase::PUBLISHED_TEXT); }));
  }

  // A row of the screens at rest, as the window shows it: its text drawn.
  void expectRowDrawn(const std::string& text) {
    ASSERT_TRUE(waitForStillRow(text)) << text << " among " << shownRows();
    EXPECT_GT(shownTextHeight(*shownRow(text)), 6.0f) << text << " is not drawn";
  }
  // Whether the home page leads to the player's profile.
  virtual bool profileFromHome() const { return false; }

  // The service's pages say what the client has after a change of player. Going back from the new
  // player's profile to the page that said who plays now (the answer to the form's post) shows it
  // again, asked anew; once the new player signed in to Facebook to share, the Facebook page, asked
  // anew of the service (the client told it nothing of the sign-in), says whom the player signed in
  // as and offers the sign-out, and the player's profile says the player is linked.
  void servicePagesFollowThePlayer() {
    ASSERT_NO_FATAL_FAILURE(switchPlayer());
    size_t from = requestCount();
    pressKey(SDLK_ESCAPE);
    if (rowAfterPlayerChanged() != homeRow()) {  // the answer's page, not the first page anew
      nlohmann::json again;
      ASSERT_NO_FATAL_FAILURE(again = waitForRequest("/lumen/player_switched.cuid", "", from));
      EXPECT_EQ(again["method"], "GET");
    }
    ASSERT_NO_FATAL_FAILURE(expectRowDrawn(rowAfterPlayerChanged()));
    savePicture(name() + "-back-to-who-plays");

    ASSERT_NO_FATAL_FAILURE(shareAsTheNewPlayer());
    from = requestCount();
    ASSERT_NO_FATAL_FAILURE(openFromHome("Friends"));
    ASSERT_NO_FATAL_FAILURE(followRow("Facebook"));
    nlohmann::json asked;
    ASSERT_NO_FATAL_FAILURE(asked = waitForRequest("/lumen/facebook_settings.cuid", "", from));
    EXPECT_EQ(asked["query"].get<std::string>().find("facebookAccessToken"), std::string::npos)
        << asked.dump();
    ASSERT_TRUE(waitForFacebookSignedInAs("wren")) << shownRows();
    ASSERT_NO_FATAL_FAILURE(expectRowDrawn("Sign out of Facebook"));
    savePicture(name() + "-facebook-after-sharing");
    if (!profileFromHome()) return;
    ASSERT_NO_FATAL_FAILURE(goHome());
    ASSERT_NO_FATAL_FAILURE(followRow("Your profile"));
    ASSERT_NO_FATAL_FAILURE(expectRowDrawn("Linked to Facebook"));
    EXPECT_EQ(pageOf(shownRow("Linked to Facebook"))->titleForGroup(0), host::Value("You play as wren"));
  }

  // Whether the window shows, where an element (a script's value) of a page stands, other than an
  // earlier picture of the window did: the page is drawn anew there.
  bool shownAnew(WebViewHost& view, const std::string& element, const Shown& before) {
    const host::Rect place = placeOnPage(view, element);
    const Shown now = shown();
    const Upright box = upright(view);
    int changed = 0;
    for (float y = place.y; y < place.maxY(); y += 2)
      for (float x = place.x; x < place.maxX(); x += 2)
        changed += difference(colour(now.at(box.place({x, y}))), colour(before.at(box.place({x, y})))) > 60;
    return changed > 10;
  }

  // The network's sign-in page, its fields labelled. Sent with a wrong password it comes back
  // saying so, readable; sent empty it asks for the name and password; neither signs anyone in.
  // Facebook's page is left by its Cancel button, Twitter's by the Back key: the network's page
  // still offers the sign-in.
  void wrongPassword(const std::string& network) {
    SCOPED_TRACE(network);
    ASSERT_NO_FATAL_FAILURE(openFromHome("Friends"));
    ASSERT_NO_FATAL_FAILURE(followRow(network));
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Sign in with " + network));
    const host::ui::Ref<WebViewHost> page(pageShowing("document.forms.length", "1"));
    ASSERT_TRUE(page);
    for (const auto& [field, label] : {std::pair{"username", "Name"}, std::pair{"password", "Password"}})
      EXPECT_EQ(page->page().evaluateJavaScript(std::string("document.getElementById('") + field +
                                                "').labels[0].textContent"),
                std::optional<std::string>(label));
    const std::string said =
        "document.querySelector('.wrong') ? document.querySelector('.wrong').textContent : ''";
    ASSERT_NO_FATAL_FAILURE(typeIntoField(*page, "username", "wren"));
    ASSERT_NO_FATAL_FAILURE(typeIntoField(*page, "password", "not-the-password"));
    const Shown typed = shown();
    pressKey(SDLK_RETURN);
    ASSERT_TRUE(pageShowing(said, "Wrong name or password. Please try again."));
    EXPECT_TRUE(runUntil([&] { return shownAnew(*page, "document.querySelector('.wrong')", typed); }));
    expectUprightAndReadable(*page, "document.querySelector('.wrong')");
    savePicture(name() + "-" + network + "-wrong-password");
    ASSERT_NO_FATAL_FAILURE(typeIntoField(*page, "username", ""));
    pressKey(SDLK_RETURN);
    ASSERT_TRUE(pageShowing(said, "Type your name and password."));
    if (network == "Facebook") {
      EXPECT_EQ(page->page().evaluateJavaScript("document.links[0].textContent"),
                std::optional<std::string>("Cancel"));
      ASSERT_NO_FATAL_FAILURE(pressFirstLink("deny"));
    } else {
      pressKey(SDLK_ESCAPE);
    }
    EXPECT_TRUE(runUntil([&] { return !onScreen(*page); }));
    ASSERT_NO_FATAL_FAILURE(expectRowDrawn("Sign in with " + network));
    // The service gave no one a token.
    for (const nlohmann::json& request : m_service.requests())
      EXPECT_TRUE(request["path"] != "/me" && request["path"] != "/oauth/access_token") << request.dump();
  }

  // The sides of a page on whose edge the window does not show the frame the pages are drawn in (the
  // theme's accent), as text; empty when it shows on all four.
  static std::string unframedSides(const WebViewHost& page) {
    const Shown window = shown();
    const Upright box = upright(page);
    const host::Size size = box.size;
    std::string unframed;
    for (const float along : {0.25f, 0.5f, 0.75f}) {
      const struct {
        const char* name;
        host::Point point;
      } sides[] = {{"left", {1, size.height * along}},
                   {"right", {size.width - 1, size.height * along}},
                   {"top", {size.width * along, 1}},
                   {"bottom", {size.width * along, size.height - 1}}};
      for (const auto& side : sides)
        if (difference(colour(window.at(box.place(side.point))), {0x3f, 0xa7, 0xd6}) > 40)
          unframed += std::string(side.name) + ";";
    }
    return unframed;
  }

  // The Facebook log-in and publish dialogs lie where Twitter's sign-in page lies: centred on the
  // window with an even margin, drawn whole in their frame, the screens' page showing evenly around
  // them.
  void facebookDialogsCentred() {
    ASSERT_NO_FATAL_FAILURE(openFromHome("Friends"));
    ASSERT_NO_FATAL_FAILURE(followRow("Twitter"));
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Sign in with Twitter"));
    const host::ui::Ref<WebViewHost> twitter(pageShowing("document.forms.length", "1"));
    ASSERT_TRUE(twitter);
    const Upright twitterBox = upright(*twitter);
    savePicture(name() + "-twitter-sign-in");
    pressKey(SDLK_ESCAPE);
    ASSERT_TRUE(runUntil([&] { return !onScreen(*twitter); }));

    const Shown window = shown();
    const auto expectPlacedAsTwitters = [&](WebViewHost& page, const std::string& which) {
      const Upright box = upright(page);
      const float left = box.first.x * float(window.width), right = (1 - box.last.x) * float(window.width);
      const float top = box.first.y * float(window.height), bottom = (1 - box.last.y) * float(window.height);
      EXPECT_NEAR(left, right, 1.0f) << which;
      EXPECT_NEAR(top, bottom, 1.0f) << which;
      EXPECT_NEAR(left, top, 1.0f) << which;
      EXPECT_NEAR(box.first.x, twitterBox.first.x, 1.0f / float(window.width)) << which;
      EXPECT_NEAR(box.first.y, twitterBox.first.y, 1.0f / float(window.height)) << which;
      EXPECT_NEAR(box.last.x, twitterBox.last.x, 1.0f / float(window.width)) << which;
      EXPECT_NEAR(box.last.y, twitterBox.last.y, 1.0f / float(window.height)) << which;
      std::string unframed;
      EXPECT_TRUE(runUntil([&] { return (unframed = unframedSides(page)).empty(); }))
          << which << ": " << unframed;
      expectUprightAndReadable(page, "document.querySelector('h1')");
      savePicture(name() + "-facebook-" + which);
    };
    ASSERT_NO_FATAL_FAILURE(openLeaderboard());
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Share your best score"));
    WebViewHost* logIn = pageShowing("document.forms.length", "1");
    ASSERT_TRUE(logIn);
    expectPlacedAsTwitters(*logIn, "log-in");
    ASSERT_NO_FATAL_FAILURE(signInOnPage("quill"));
    WebViewHost* publish = pageShowing("document.links.length > 0 && document.links[0].id", "publish");
    ASSERT_TRUE(publish);
    expectPlacedAsTwitters(*publish, "publish");
    ASSERT_NO_FATAL_FAILURE(pressFirstLink("publish"));
    EXPECT_TRUE(runUntil([this] { return shownWith("body", LMNavControllerBase::PUBLISHED_TEXT); }));
  }

  // The basic screens and back as a guest.
  void guestAndBasic() {
    ASSERT_NO_FATAL_FAILURE(openFromHome("Start over"));
    ASSERT_NO_FATAL_FAILURE(followRow("Sign out"));
    ASSERT_NO_FATAL_FAILURE(followRow("Play as a guest"));
    ASSERT_TRUE(waitForStillRow(homeRow())) << shownRows();
  }

  // A player signed in with Facebook signs out (Start over > Sign out, then Play as a guest): that
  // player's Facebook stays neither in this run nor for the next. The log-in host's session cookie
  // is gone from the pages' store on disk, and the next player's Sign in with Facebook sends none
  // and is asked for a password.
  void signOutLeavesFacebook() {
    ASSERT_NO_FATAL_FAILURE(openFromHome("Friends"));
    ASSERT_NO_FATAL_FAILURE(followRow("Facebook"));
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Sign in with Facebook"));
    ASSERT_NO_FATAL_FAILURE(signInOnPage("quill"));
    ASSERT_TRUE(waitForStillRow("Sign out of Facebook")) << shownRows();
    ASSERT_NE(cookiesOnDisk().find(FACEBOOK_SESSION_COOKIE), std::string::npos) << "kept while signed in";

    ASSERT_NO_FATAL_FAILURE(guestAndBasic());
    EXPECT_EQ(cookiesOnDisk().find(FACEBOOK_SESSION_COOKIE), std::string::npos) << "kept for the next run";
    const size_t from = requestCount();
    ASSERT_NO_FATAL_FAILURE(openFromHome("Friends"));
    ASSERT_NO_FATAL_FAILURE(followRow("Facebook"));
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Sign in with Facebook"));
    nlohmann::json logIn;
    ASSERT_NO_FATAL_FAILURE(logIn = waitForRequest("/dialog/oauth", "", from));
    EXPECT_EQ(logIn["headers"].value("cookie", "").find(FACEBOOK_SESSION_COOKIE), std::string::npos)
        << logIn.dump();
    EXPECT_TRUE(pageShowing("document.forms.length", "1")) << "signed in without a password";
  }

  // Every flow, in a player's order; the challenge last, as it closes the screens. On the tablet the
  // text message's answer page is left by its popover's Back bar, as every other page.
  void walk() {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(facebook());
    ASSERT_NO_FATAL_FAILURE(twitter());
    ASSERT_NO_FATAL_FAILURE(contacts());
    ASSERT_NO_FATAL_FAILURE(picture());
    ASSERT_NO_FATAL_FAILURE(textMessage());
    ASSERT_NO_FATAL_FAILURE(gameCenter());
    ASSERT_NO_FATAL_FAILURE(leavingLinks());
    ASSERT_NO_FATAL_FAILURE(guestAndBasic());
    ASSERT_NO_FATAL_FAILURE(challenge());
  }

  // The network's sign-in page, opened from its row on the Friends page: upright and readable.
  void expectSignInPageReadable(const std::string& network) {
    ASSERT_NO_FATAL_FAILURE(openFromHome("Friends"));
    ASSERT_NO_FATAL_FAILURE(followRow(network));
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Sign in with " + network));
    WebViewHost* page = pageShowing("document.forms.length", "1");
    ASSERT_TRUE(page);
    expectUprightAndReadable(*page, "document.querySelector('h1')");
  }
  // The Facebook and Twitter pages, each shown upright and readable: Facebook's sign-in and
  // publish pages (which says so once published), Twitter's authorisation and PIN pages.
  void socialPages() {
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(expectSignInPageReadable("Facebook"));
    ASSERT_NO_FATAL_FAILURE(signInOnPage("quill"));
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Share your best score"));  // signed in: straight to publishing
    WebViewHost* page = pageShowing("document.links.length > 0 && document.links[0].id", "publish");
    ASSERT_TRUE(page);
    expectUprightAndReadable(*page, "document.querySelector('p')");
    savePicture(name() + "-publish");
    ASSERT_NO_FATAL_FAILURE(pressFirstLink("publish"));
    LMSkinnedView* told = nullptr;
    EXPECT_TRUE(runUntil([&] {
      return (told = shownWith("body", LMNavControllerBase::PUBLISHED_TEXT)) != nullptr;
    })) << "not told";
    if (told) {
      ASSERT_NO_FATAL_FAILURE(expectPopupWhole(*told));
    }
    ASSERT_TRUE(runUntil([this] { return !shownWith("body", LMNavControllerBase::PUBLISHED_TEXT); }));

    ASSERT_NO_FATAL_FAILURE(expectSignInPageReadable("Twitter"));
    ASSERT_NO_FATAL_FAILURE(signInOnPage("pin-by-hand"));
    page = pageShowing("document.links.length > 0 && document.links[0].id", "done");
    ASSERT_TRUE(page);
    expectUprightAndReadable(*page, "document.querySelector('p')");
    // The PIN in one piece, in a field the player may copy it from.
    EXPECT_EQ(page->page().evaluateJavaScript(std::string("Array.from(document.querySelectorAll('input'))"
                                                          ".some(i => i.value == '") +
                                              PIN + "' && i.offsetWidth > 0)"),
              std::optional<std::string>("true"));
    savePicture(name() + "-pin");
    // Done: the page goes, and the game's PIN page takes its place.
    ASSERT_NO_FATAL_FAILURE(pressFirstLink("done"));
    ASSERT_TRUE(waitForStillRow("Send the PIN")) << shownRows();
  }

  // On a desktop that can neither send text messages nor open links in a browser: every tab its own
  // icon, the Challenges tab's badge counting what its page lists, the Friends page without the
  // text message, a long row's text whole, Game Center's sync and the links leaving the game each
  // saying what happened.
  void everyRowAnswers() {
    host::ui::MessageComposeViewController::setSender(host::ui::MessageComposeViewController::Sender::NONE);
    writeOpener(3);
    ASSERT_NO_FATAL_FAILURE(open());

    LMSkinnedView* bar = homeBar();
    ASSERT_TRUE(bar);
    const char* const tabs[] = {"profiletab", "leaderboardtab", "challengestab", "giftingtab"};
    std::vector<std::vector<bool>> icons;
    for (const char* tab : tabs) icons.push_back(tabMarks(*bar, tab));
    for (size_t i = 0; i < icons.size(); ++i) {
      for (size_t j = i + 1; j < icons.size(); ++j) {
        size_t differ = 0;
        for (size_t k = 0; k < icons[i].size() && k < icons[j].size(); ++k)
          differ += icons[i][k] != icons[j][k];
        EXPECT_GT(differ, 8u) << tabs[i] << " looks like " << tabs[j];
      }
    }
    ASSERT_NO_FATAL_FAILURE(openFromHome("Friends"));
    EXPECT_EQ(shownRow("Invite Moss by text message"), nullptr) << "no text message can be sent";
    ASSERT_NO_FATAL_FAILURE(followRow("Find friends in your contacts"));
    ASSERT_TRUE(waitForStillRow("Send my contacts"));
    const LMSkinnedView* note = shownRow("Your contacts stay on your device until you send them");
    ASSERT_TRUE(note);
    EXPECT_GE(shownTextHeight(*note), 1.5f * shownTextHeight(*shownRow("Send my contacts")))
        << "not on two lines";
    savePicture(name() + "-contacts");

    ASSERT_NO_FATAL_FAILURE(openFromHome("Game Center"));
    ASSERT_NO_FATAL_FAILURE(tapAndExpectLetGo("Sync with Game Center", [this] {
      return shownWith("body", "Game Center is not available") != nullptr;
    }));
    savePicture(name() + "-sync");

    ASSERT_NO_FATAL_FAILURE(openFromHome("Elsewhere"));
    for (const char* link : {"Our website", "Partner offer"}) {
      ASSERT_NO_FATAL_FAILURE(waitAndTapRow(link));
      host::ui::AlertView* alert = nullptr;
      ASSERT_TRUE(runUntil([&] { return (alert = host::ui::AlertView::frontmost()) && onScreen(*alert); }))
          << link;
      std::istringstream urls(opened());
      std::string url;
      while (std::getline(urls, url) && urls.peek() != EOF) {
      }
      EXPECT_NE(alert->message().find(url), std::string::npos) << alert->message() << " for " << url;
      savePicture(name() + "-no-browser");
      pressKey(SDLK_RETURN);
      ASSERT_TRUE(runUntil([] { return !host::ui::AlertView::frontmost(); }));
    }

    // Last, as the pages shown before stay in the tree beneath the tab's.
    bar = homeBar();
    ASSERT_TRUE(bar);
    const int badge = std::atoi(host::Value::lookup(bar->uiElement(), "challengestab").stringValue().c_str());
    tapItem(*bar, "challengestab");
    const auto challengeRows = [this] {
      std::vector<LMSkinnedView*> rows;
      for (LMSkinnedView* row : shownSkinnedViews())
        if (const LMUIDescription* page = pageOf(row);
            page && host::contains(page->_url(), "challengestab.cuid"))
          rows.push_back(row);
      return rows;
    };
    ASSERT_TRUE(runUntil([&] { return !challengeRows().empty() && stillScreen(); })) << shownRows();
    int challenges = 0;
    for (LMSkinnedView* row : challengeRows())
      challenges += host::startsWith(host::Value::lookup(row->uiElement(), "href").stringValue(),
                                     "lumen://startchallenge");
    EXPECT_EQ(badge, challenges) << shownRows();
  }

 private:
  std::string m_path;
};

class FriendsWalkPhone : public FriendsWalk {
 protected:
  LMSkinnedView* homeBar() override {
    auto* nav = dynamic_cast<LMGlobalNavController*>(GameLumen::client().screens().rootViewController());
    return nav ? nav->_landscapeNavBarView() : nullptr;
  }
};

TEST_F(FriendsWalkPhone, EveryFlowFromFriends) {
  runFrames(10);
  walk();
}

TEST_F(FriendsWalkPhone, TheSocialPagesStandUprightAndReadable) {
  runFrames(10);
  socialPages();
}

TEST_F(FriendsWalkPhone, SigningOutLeavesNoFacebookBehind) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(open());
  signOutLeavesFacebook();
}

TEST_F(FriendsWalkPhone, EveryRowAnswersOnADesktopWithoutBrowserOrTextMessages) {
  runFrames(10);
  everyRowAnswers();
}

TEST_F(FriendsWalkPhone, AnotherPlayerTakesOver) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(open());
  anotherPlayer();
}

TEST_F(FriendsWalkPhone, TheServicesPagesFollowThePlayer) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(open());
  servicePagesFollowThePlayer();
}

TEST_F(FriendsWalkPhone, AWrongPasswordIsToldAndSignsNoOneIn) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(open());
  for (const char* network : {"Facebook", "Twitter"}) ASSERT_NO_FATAL_FAILURE(wrongPassword(network));
}

TEST_F(FriendsWalkPhone, TheSignInPagesFieldsTakeTheEditingKeys) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(open());
  editingKeysOnTheSignInPages();
}

TEST_F(FriendsWalkPhone, FacebooksDialogsLieAsTwittersPage) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(open());
  facebookDialogsCentred();
}

// The game as installed, with no service named in its settings.
class FriendsWithoutService : public FriendsWalkPhone {
 protected:
  void configure(host::Options& options) override {
    FriendsWalkPhone::configure(options);
    GameLumen::setClientSettings(LMClientSettings());
  }
};

// FRIENDS says in the theme's dialog, in a player's words, that no service is set up for the game;
// its OK closes the dialog.
TEST_F(FriendsWithoutService, FriendsSaysNoServiceIsSetUp) {
  runFrames(10);
  clickFriends();
  LMSkinnedView* dialog = nullptr;
  ASSERT_TRUE(runUntil([&] {
    dialog = host::ui::Window::main() ? shownWith("title", "No Service") : nullptr;  // made with the screens
    return dialog && dialog->presentation().alpha == 1 && stillScreen();
  })) << shownRows();
  EXPECT_EQ(
      host::Value::lookup(dialog->uiElement(), "body"),
      host::Value("\nNo service is set up for this game.\n\nFriends and leaderboards are not available."));
  ASSERT_NO_FATAL_FAILURE(expectPopupWhole(*dialog));
  savePicture(name() + "-no-service");
  tapItem(*dialog, "button1");
  EXPECT_TRUE(runUntil([this] { return shownWith("title", "No Service") == nullptr; }));
}

class FriendsWalkTablet : public FriendsWalk {
 protected:
  void configure(host::Options& options) override {
    FriendsWalk::configure(options);
    options.screenWidth = host::Options::TABLET_WIDTH;
    options.screenHeight = host::Options::TABLET_HEIGHT;
  }
  LMSkinnedView* homeBar() override {
    auto* pad = dynamic_cast<LMPadTabController*>(GameLumen::client().screens().rootViewController());
    return pad ? pad->_leftBarView() : nullptr;
  }
  // The popover's back bar, pressed until the home page shows (the home tab, pressed while its
  // own popover is open, does nothing).
  void goHome() override {
    for (int page = 0; page < 5 && !shownRow(homeRow()); ++page) {
      ASSERT_TRUE(runUntil([this] {
        LMSkinnedView* back = shownWith("backtext", "Back");
        return back && stillScreen() && reachable(*back, back->popoverRectForSkinItem("backbutton", 0, 0));
      })) << shownRows();
      const host::ui::Ref<LMSkinnedView> back(shownWith("backtext", "Back"));
      tapItem(*back, "backbutton");
      ASSERT_TRUE(runUntil([&] { return !onScreen(*back) && stillScreen(); })) << shownRows();
    }
    ASSERT_TRUE(waitForStillRow(homeRow())) << shownRows();
  }
  // The side bar alone: its home tab opens the home page in a popover beside it.
  void showFirstPage() override {
    LMSkinnedView* bar = nullptr;
    ASSERT_TRUE(runUntil([&] { return (bar = homeBar()) && onScreen(*bar) && stillScreen(); }));
    tapItem(*bar, "profiletab");
    ASSERT_TRUE(waitForStillRow(homeRow())) << shownRows();
  }
};

TEST_F(FriendsWalkTablet, EveryFlowFromFriends) {
  runFrames(10);
  walk();
}

TEST_F(FriendsWalkTablet, SigningOutLeavesNoFacebookBehind) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(open());
  signOutLeavesFacebook();
}

TEST_F(FriendsWalkTablet, TheSocialPagesStandUprightAndReadable) {
  runFrames(10);
  socialPages();
}

// The overlay as the UI toolkit's demonstration opens it over the running game: closed on the
// bottom edge, its tab pressed to pull it in.
class FriendsWalkOverlay : public FriendsWalk {
 protected:
  LMPullTabViewController* overlay() {
    auto* link =
        dynamic_cast<LMPullTabSessionLink*>(GameLumen::client().sessionPullTab().pullTabController());
    return link ? &link->controller() : nullptr;
  }
  LMSkinnedView* homeBar() override {
    LMPullTabViewController* pull = overlay();
    if (!pull) return nullptr;
    for (LMSkinnedView* strip : {pull->_landscapePullTabView(), pull->_portraitPullTabView()})
      if (strip && onScreen(*strip)) return strip;
    return nullptr;
  }
  std::string homeRow() const override { return "Your games"; }
  // Over the open strip, a popup lies in it.
  std::pair<host::Point, host::Point> popupRoom() override {
    LMSkinnedView* strip = homeBar();
    if (!strip) return FriendsWalk::popupRoom();
    const Upright box = upright(*strip);
    return {box.first, box.last};
  }
  // The demonstration turns the client's Game Center support on as it starts.
  void configure(host::Options& options) override {
    FriendsWalk::configure(options);
    GameLumen::setGameCenterSupport(true);
  }
  void turnOnGameCenter() override {}
  // The demonstration's row: the overlay comes closed, and its tab pulls it in.
  void open() override {
    GameLumen::activatePullTab();
    LMSkinnedView* strip = nullptr;
    // Its tab opens it once it lies closed on its edge, its move there over, and no popup lies over
    // the tab (the first opening's Game Center sync says so in one).
    ASSERT_TRUE(runUntil([&] {
      return (strip = homeBar()) != nullptr &&
             overlay()->_state() == LMPullTabViewController::STATE_CONTRACTED &&
             !showing<LMModalPopupController>() && stillScreen();
    }));
    tapItem(*strip, "profiletab");
    ASSERT_TRUE(runUntil([this] { return overlay()->_state() == LMPullTabViewController::STATE_EXPANDED; }));
    ASSERT_TRUE(waitForStillRow(homeRow())) << shownRows();
  }
  // The open strip's own tab would push it out: another tab first, then the home tab.
  void goHome() override {
    if (shownRow(homeRow())) return;
    // Pressed again, the leaderboard's own tab would push the strip out.
    if (!shownRow(LEADERBOARD_ROW)) {
      ASSERT_NO_FATAL_FAILURE(openLeaderboard());
    }
    tapItem(*homeBar(), "profiletab");
    ASSERT_TRUE(waitForStillRow(homeRow())) << shownRows();
  }
  static constexpr const char* LEADERBOARD_ROW = "1.  Moss    18 250";
  void openLeaderboard() override { ASSERT_NO_FATAL_FAILURE(openTab("leaderboardstab", LEADERBOARD_ROW)); }
  // A tab of the open strip, once its page shows the row with that text.
  void openTab(const std::string& tab, const std::string& row) {
    LMSkinnedView* strip = homeBar();
    ASSERT_TRUE(strip);
    tapItem(*strip, tab);
    ASSERT_TRUE(waitForStillRow(row)) << shownRows();
  }
  // A change of player opens the strip's first page anew.
  std::string rowAfterPlayerChanged() const override { return homeRow(); }
  bool profileFromHome() const override { return true; }
};

TEST_F(FriendsWalkOverlay, EveryFlowFromTheDemonstrationsRow) {
  runFrames(10);
  walk();
}

TEST_F(FriendsWalkOverlay, SigningOutLeavesNoFacebookBehind) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(open());
  signOutLeavesFacebook();
}

TEST_F(FriendsWalkOverlay, TheSocialPagesStandUprightAndReadable) {
  runFrames(10);
  socialPages();
}

TEST_F(FriendsWalkOverlay, AnotherPlayerTakesOver) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(open());
  anotherPlayer();
}

TEST_F(FriendsWalkOverlay, TheServicesPagesFollowThePlayer) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(open());
  servicePagesFollowThePlayer();
}

// The overlay's own rows and tabs: each of the player's games leads to its page, the player's
// friends to theirs, and the News tab to the news.
TEST_F(FriendsWalkOverlay, ItsRowsAndTabsLeadToTheirPages) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(followRow("Your games"));
  ASSERT_NO_FATAL_FAILURE(followRow("Reef"));
  EXPECT_TRUE(waitForStillRow("Your best score: 15 250")) << shownRows();
  ASSERT_NO_FATAL_FAILURE(goHome());
  ASSERT_NO_FATAL_FAILURE(followRow("Your friends"));
  EXPECT_TRUE(waitForStillRow("Moss plays Pond and Reef")) << shownRows();
  ASSERT_NO_FATAL_FAILURE(openTab("newstab", "Tarn beat your best score"));
  EXPECT_EQ(shownWith("title", "Page Unavailable"), nullptr);
}

}  // namespace

namespace {

// The colours a picture of the window (RGBA, bottom row first) shows at places (0 to 1 from the
// top left of what it shows).
using Colours = std::vector<std::array<uint8_t, 3>>;
Colours coloursAt(const std::vector<host::Point>& places, const std::vector<uint8_t>& pixels, int width,
                  int height) {
  Colours colours;
  for (const host::Point at : places) {
    const size_t x = size_t(at.x * float(width)), y = size_t(height - 1 - int(at.y * float(height)));
    const uint8_t* pixel = &pixels.at((y * size_t(width) + x) * 4);
    colours.push_back({pixel[0], pixel[1], pixel[2]});
  }
  return colours;
}

// What the window shows now, to compare places with later.
struct WindowPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels = host::Window::main()->shownPixels(width, height);
  Colours at(const std::vector<host::Point>& places) const {
    return coloursAt(places, pixels, width, height);
  }
};

// A walk's screens as a player meets them again and again: each opening drawn, one click one
// action, Escape wherever something can be backed out of; what the window shows compared place
// by place.
template <class Walk>
class Seen : public Walk {
 protected:
  // A grid of places over a view, where the window shows them.
  static std::vector<host::Point> placesOver(const host::ui::View& view) {
    std::vector<host::Point> places;
    const host::Rect box = view.bounds();
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 8; ++column)
        places.push_back(Walk::windowPlace(
            view, host::Rect{box.x + box.width * float(column) / 8, box.y + box.height * float(row) / 3,
                             box.width / 8, box.height / 3}));
    return places;
  }
  static Colours shownAt(const std::vector<host::Point>& places) { return WindowPicture().at(places); }
  static Colours shownOver(const host::ui::View& view) { return shownAt(placesOver(view)); }
  // Whether the window shows the row as it was seen.
  bool shows(const std::string& row, const Colours& seen) {
    const LMSkinnedView* view = this->shownRow(row);
    return view && shownOver(*view) == seen;
  }
  // Each network's sign-in page closes with Escape also while its field has the keyboard: the page
  // goes, and the window shows again where it lay what it showed before the page came.
  void escapeClosesTheSignInPages() {
    ASSERT_NO_FATAL_FAILURE(this->open());
    for (const std::string network : {"Facebook", "Twitter"}) {
      SCOPED_TRACE(network);
      ASSERT_NO_FATAL_FAILURE(this->openFromHome("Friends"));
      ASSERT_NO_FATAL_FAILURE(this->followRow(network));
      ASSERT_TRUE(this->waitForStillRow("Sign in with " + network)) << this->shownRows();
      const WindowPicture before;
      this->tapRow("Sign in with " + network);
      const host::ui::Ref<WebViewHost> page(this->pageShowing("document.forms.length", "1"));
      ASSERT_TRUE(page);
      const std::vector<host::Point> places = placesOver(*page);
      ASSERT_NO_FATAL_FAILURE(this->typeIntoField(*page, "username", "quill"));
      this->pressKey(SDLK_ESCAPE);
      EXPECT_TRUE(this->runUntil([&] { return !onScreen(*page); }));
      EXPECT_TRUE(this->runUntil([&] { return this->stillScreen() && shownAt(places) == before.at(places); }))
          << "the page's place does not show the screens as before";
    }
  }
  // Moves the held clock on by a frame's time (1/60 s), a millisecond a turn.
  void advanceAFrame() {
    for (int millisecond = 0; millisecond <= 1000 / 60; ++millisecond) this->advanceHeld(1000);
  }
};

class ScreensSeen : public Seen<FriendsWalkPhone> {
 protected:
  // Escape, or the bar's close button; the game's title screen then runs again.
  void close(bool byKey) {
    if (byKey)
      pressKey(SDLK_ESCAPE);
    else
      tapItem(*homeBar(), "closebutton");
    ASSERT_TRUE(runUntil([this] { return !session().isLumenUIActive() && m_controller.isUpdating(); }));
    runFrames(2);
  }
};

// The screens open in a frame of the game, which shows it before they are drawn, and the game's
// frames then stop. The clock is held while they open and then moved on by a millisecond a turn:
// the screens show once a frame's time has passed, whether or not the UI changes again. FRIENDS
// is held down while they open and let go over them: one press opens them, and presses nothing
// on them.
TEST_F(ScreensSeen, EachOpeningIsDrawnAndOnePressOpensThemOnly) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(open());
  const auto firstSeen = shownOver(*shownRow(homeRow()));
  const host::Point friends{0.875f, 0.37f};
  for (const bool byKey : {true, false}) {
    SCOPED_TRACE(byKey ? "closed by Escape" : "closed by its button");
    ASSERT_NO_FATAL_FAILURE(close(byKey));
    m_clock.hold();
    mouse(SDL_MOUSEBUTTONDOWN, friends);
    ASSERT_TRUE(runUntil([this] { return session().isLumenUIActive() && shownRow(homeRow()); }));
    advanceAFrame();
    EXPECT_TRUE(runUntil([&] { return shows(homeRow(), firstSeen); }));
    mouse(SDL_MOUSEBUTTONUP, friends);
    m_clock.release();
    EXPECT_TRUE(runUntil([&] { return stillScreen() && shows(homeRow(), firstSeen); })) << shownRows();
  }
}

// Cancelled with Escape, the picture picker leaves nothing behind: once it has slid away the page
// shows as before (the clock held, so that it does not go later), and the next click acts.
TEST_F(ScreensSeen, ThePickerCancelledLeavesThePageAsItWas) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(openFromHome("Friends"));
  ASSERT_NO_FATAL_FAILURE(followRow("Your picture"));
  ASSERT_TRUE(waitForStillRow("Choose from the album")) << shownRows();
  const auto before = shownOver(*shownRow("Choose from the album"));
  const auto pressedBefore = shownOver(*shownRow("Choose a picture"));
  tapRow("Choose a picture");
  const host::ui::Ref<host::ui::View> picker(standInShowing<host::ui::ImagePickerController>());
  ASSERT_TRUE(picker);
  ASSERT_TRUE(runUntil([this] { return stillScreen(); }));
  pressKey(SDLK_ESCAPE);
  ASSERT_TRUE(runUntil([&] { return picker->window() == nullptr; }));
  m_clock.hold();
  advanceAFrame();
  EXPECT_TRUE(runUntil([&] { return shows("Choose from the album", before); }));
  m_clock.release();
  EXPECT_TRUE(runUntil([&] { return shows("Choose a picture", pressedBefore); })) << "the row stays pressed";
  tapRow("Choose from the album");
  EXPECT_TRUE(standInShowing<host::ui::ImagePickerController>());
}

// The text message's answer page leads back to the Friends page in its place: the way back from
// there is the home page.
TEST_F(ScreensSeen, BackToYourFriendsLeadsBackToThePageBefore) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_NO_FATAL_FAILURE(textMessage());
  ASSERT_NO_FATAL_FAILURE(followRow("Back to your friends"));
  ASSERT_TRUE(waitForStillRow("Your picture")) << shownRows();
  pressKey(SDLK_ESCAPE);
  EXPECT_TRUE(waitForStillRow(homeRow())) << shownRows();
}

// "How to play", a page of the game's bundle over its title screen: a click on the title while
// the page comes does nothing (it would open the level select), and Escape closes the page: the
// title screen shows again where the page lay.
TEST_F(ScreensSeen, HowToPlayKeepsTheTitleAndClosesWithEscape) {
  runFrames(10);
  const WindowPicture title;
  const host::Point howToPlay{0.165f, 0.37f}, titleGround{0.5f, 0.5f};
  mouse(SDL_MOUSEBUTTONDOWN, howToPlay);
  mouse(SDL_MOUSEBUTTONUP, howToPlay);
  const auto madePage = [this] {
    std::vector<WebViewHost*> pages;
    if (host::ui::Window::main()) collect(window(), pages);  // made with the page
    return pages.empty() ? nullptr : pages.back();
  };
  WebViewHost* page = nullptr;
  ASSERT_TRUE(runUntil([&] { return (page = madePage()) != nullptr; }));
  mouse(SDL_MOUSEBUTTONDOWN, titleGround);
  mouse(SDL_MOUSEBUTTONUP, titleGround);
  ASSERT_TRUE(runUntil([&] { return onScreen(*page); }));
  const std::vector<host::Point> places = placesOver(*page);
  ASSERT_TRUE(runUntil([&] { return shownAt(places) != title.at(places); })) << "the page is not seen";
  pressKey(SDLK_ESCAPE);
  EXPECT_TRUE(runUntil([&] { return shownAt(places) == title.at(places); }));
}

TEST_F(ScreensSeen, EscapeClosesTheSignInPagesWhileTheyHaveTheKeyboard) {
  runFrames(10);
  escapeClosesTheSignInPages();
}

// The Challenges tab's badge stands at its icon's corner: every pixel of the icon's glyph (the
// theme's ink) shows as it does without the badge.
TEST_F(ScreensSeen, ATabsBadgeLeavesItsIconsGlyphSeen) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(open());
  LMSkinnedView* bar = homeBar();
  ASSERT_TRUE(bar);
  ASSERT_NE(host::Value::lookup(bar->uiElement(), "challengestab").stringValue(), "");
  const host::Rect tab = bar->popoverRectForSkinItem("challengestab", 0, 0);
  std::vector<host::Point> places;
  for (float y = tab.y + 0.25f; y < tab.y + tab.height; y += 0.5f)
    for (float x = tab.x + 0.25f; x < tab.x + tab.width; x += 0.5f)
      places.push_back(windowPlace(*bar, host::Rect{x, y, 0, 0}));
  ASSERT_TRUE(runUntil([this] { return stillScreen(); }));
  const Colours badged = shownAt(places);
  bar->set_badgesEnabled(false);
  bar->setNeedsDisplay();
  ASSERT_TRUE(runUntil([&] { return shownAt(places) != badged; })) << "no badge was shown";
  const Colours plain = shownAt(places);
  size_t ink = 0, covered = 0;
  for (size_t i = 0; i < places.size(); ++i) {
    if (std::min({plain[i][0], plain[i][1], plain[i][2]}) < 0xe0) continue;
    ++ink;
    covered += badged[i] != plain[i];
  }
  EXPECT_GT(ink, 20u) << "the icon shows no glyph";
  EXPECT_EQ(covered, 0u) << "the badge lies on the icon's glyph";
}

class TabletSeen : public Seen<FriendsWalkTablet> {};

// The side bar runs down the window's whole left edge: the window shows the bar's panel at its
// bottom as it does beside the first tab.
TEST_F(TabletSeen, TheSideBarReachesTheWindowsBottom) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(open());
  LMSkinnedView* bar = nullptr;
  ASSERT_TRUE(runUntil([&] { return (bar = homeBar()) && onScreen(*bar) && stillScreen(); }));
  const host::Rect tab = bar->popoverRectForSkinItem("profiletab", 0, 0);
  const host::Point besideTab = windowPlace(*bar, host::Rect{tab.x / 2, tab.midY(), 0, 0});
  const WindowPicture window;
  const host::Point bottom{besideTab.x, 1 - 0.5f / float(window.height)};
  EXPECT_EQ(window.at({bottom}), window.at({besideTab}));
}

TEST_F(TabletSeen, EscapeClosesTheSignInPagesWhileTheyHaveTheKeyboard) {
  runFrames(10);
  escapeClosesTheSignInPages();
}

class OverlaySeen : public Seen<FriendsWalkOverlay> {
 protected:
  // Once the screens are at rest, the window shows them so in its next frame.
  void seenAtRest() {
    ASSERT_TRUE(runUntil([this] { return stillScreen(); }));
    ASSERT_NO_FATAL_FAILURE(runFrames(2));
  }
};

// The strip's row of tabs, its back button the last, lies whole in the strip: the window shows
// each item where it lies (its middle unlike the game there).
TEST_F(OverlaySeen, TheStripsTabsAndBackButtonShowWhole) {
  runFrames(10);
  const WindowPicture game;
  ASSERT_NO_FATAL_FAILURE(open());
  ASSERT_TRUE(runUntil([this] { return stillScreen(); }));
  LMSkinnedView* strip = homeBar();
  ASSERT_TRUE(strip);
  const host::Rect bounds = strip->bounds();
  for (const char* item : {"profiletab", "leaderboardstab", "achievementstab", "newstab", "backbutton"}) {
    SCOPED_TRACE(item);
    const host::Rect place = strip->popoverRectForSkinItem(item, 0, 0);
    EXPECT_TRUE(place.x >= bounds.x && place.y >= bounds.y &&
                place.x + place.width <= bounds.x + bounds.width &&
                place.y + place.height <= bounds.y + bounds.height)
        << place.x << ", " << place.y << " " << place.width << " x " << place.height;
    const std::vector<host::Point> middle{windowPlace(*strip, place)};
    EXPECT_NE(shownAt(middle), game.at(middle));
  }
}

// Back on the strip's first page by Escape, the window shows the row of tabs as it did when the
// strip opened, for the rest of the run, and the row's back button goes back a page from one opened
// later. Each look is taken once the window shows that page as it was first seen; the tabs' badges
// are left out, as they come when the service's counts do.
TEST_F(OverlaySeen, GoingBackByEscapeLeavesTheRowOfTabsWhole) {
  runFrames(10);
  ASSERT_NO_FATAL_FAILURE(open());
  // The first opening's Game Center sync says so in a popup, which would take the key.
  ASSERT_TRUE(runUntil([this] { return !showing<LMModalPopupController>(); }));
  for (LMSkinnedView* strip : {overlay()->_portraitPullTabView(), overlay()->_landscapePullTabView()}) {
    strip->set_badgesEnabled(false);
    strip->setNeedsDisplay();
  }
  ASSERT_NO_FATAL_FAILURE(seenAtRest());
  // Each item of the row: a line of places across its middle, through its border and its picture.
  const char* const items[] = {"profiletab", "leaderboardstab", "achievementstab", "newstab", "backbutton"};
  std::vector<std::vector<host::Point>> row;
  for (const char* item : items) {
    const host::Rect place = homeBar()->popoverRectForSkinItem(item, 0, 0);
    std::vector<host::Point> across;
    for (float x = place.x + 0.25f; x < place.x + place.width; x += 0.5f)
      across.push_back(windowPlace(*homeBar(), host::Rect{x, place.midY(), 0, 0}));
    row.push_back(across);
  }
  // The items the window shows otherwise than it did when the strip opened.
  const auto lookOf = [&row] {
    const WindowPicture now;
    std::vector<Colours> look;
    for (const std::vector<host::Point>& across : row) look.push_back(now.at(across));
    return look;
  };
  const std::vector<Colours> opened = lookOf();
  const auto itemsChanged = [&] {
    const std::vector<Colours> now = lookOf();
    std::string changed;
    for (size_t i = 0; i < row.size(); ++i)
      if (now[i] != opened[i]) changed += std::string(items[i]) + " ";
    return changed;
  };
  const Colours home = shownOver(*shownRow("Your friends"));
  ASSERT_NO_FATAL_FAILURE(followRow("Your games"));
  ASSERT_TRUE(waitForStillRow("Reef")) << shownRows();
  ASSERT_NO_FATAL_FAILURE(seenAtRest());
  const Colours games = shownOver(*shownRow("Reef"));

  pressKey(SDLK_ESCAPE);
  ASSERT_TRUE(runUntil([&] { return shows("Your friends", home); })) << shownRows();
  EXPECT_EQ(itemsChanged(), "") << "back on the first page";
  ASSERT_NO_FATAL_FAILURE(followRow("Your games"));
  ASSERT_TRUE(runUntil([&] { return shows("Reef", games); })) << shownRows();
  EXPECT_EQ(itemsChanged(), "") << "on a page opened later";
  tapItem(*homeBar(), "backbutton");
  EXPECT_TRUE(runUntil([&] { return shows("Your friends", home); })) << shownRows();
}

TEST_F(OverlaySeen, EscapeClosesTheSignInPagesWhileTheyHaveTheKeyboard) {
  runFrames(10);
  escapeClosesTheSignInPages();
}

// Escape on the overlay's pages goes back a page, and on its first page closes the strip to its
// tabs: the game shows again where the page lay, and hears the key from then on.
TEST_F(OverlaySeen, EscapeGoesBackAPageAndClosesTheStrip) {
  runFrames(10);
  const WindowPicture game;
  ASSERT_NO_FATAL_FAILURE(open());
  const std::vector<host::Point> places = placesOver(*shownRow(homeRow()));
  ASSERT_NO_FATAL_FAILURE(followRow("Game Center"));
  pressKey(SDLK_ESCAPE);
  ASSERT_TRUE(waitForStillRow(homeRow())) << shownRows();
  pressKey(SDLK_ESCAPE);
  EXPECT_TRUE(runUntil([&] {
    return overlay()->_state() == LMPullTabViewController::STATE_CONTRACTED && stillScreen() &&
           shownAt(places) == game.at(places);
  }));
  // Closed, the strip leaves the key to the game.
  pressKey(SDLK_ESCAPE);
  EXPECT_EQ(overlay()->_state(), LMPullTabViewController::STATE_CONTRACTED);
}

}  // namespace
