// A player's walk through every flow of the client's screens, once on each kind of screen (the
// phone's, the tablet's and the pull-in overlay's): the game in a window on an X server of the
// test's own, the client against its local test service, FRIENDS clicked and each flow the
// sample pages offer followed by clicks and typing through the window's own input handling. At
// each step the test checks what the service received (its record of requests) and what the
// screens show (their views, and pixels where a picture is the point).

#include "GameOnTheShell.h"

#include <DesktopAddressBooks.h>
#include <XDisplay.h>

#include <LMGenericTableViewController.h>
#include <LMGlobalNavController.h>
#include <LMPadTabController.h>
#include <LMPullTabSessionLink.h>
#include <LMPullTabViewController.h>
#include <LMRedirectViewController.h>
#include <LMScreens.h>
#include <LumenSession.h>

#include <host/ui/BitmapContext.h>
#include <host/ui/GameCenterViewControllers.h>
#include <host/ui/ImagePickerController.h>
#include <host/ui/MessageComposeViewController.h>
#include <host/ui/TableView.h>
#include <host/ui/WebViewHost.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using gametest::collect;
using gametest::GameLumenOnTheShellTest;
using gametest::onScreen;
using host::ui::WebViewHost;
using hosttest::DesktopAddressBooks;

// The password and PIN the local service accepts (its throw-away test credentials).
const char* const PASSWORD = "quill-password";
const char* const PIN = "7654321";
const int GAME_CENTER_SETTING = 5;

class FriendsWalk : public GameLumenOnTheShellTest {
 protected:
  void SetUp() override {
    if (!hosttest::XDisplay::toolsInstalled())
      GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/setup-deps installs them)";
    m_display = std::make_unique<hosttest::XDisplay>("1280x1024x24");
    ASSERT_FALSE(m_display->display().empty()) << "Xvfb did not start";
    if (DesktopAddressBooks::installed()) DesktopAddressBooks::running();
    writeLibraryAndOpener();
    ASSERT_NO_FATAL_FAILURE(GameLumenOnTheShellTest::SetUp());
  }
  void TearDown() override {
    if (!m_display) return;
    GameLumenOnTheShellTest::TearDown();
    setenv("PATH", m_path.c_str(), 1);
    host::ui::ImagePickerController::setLibraryFolder("");
    host::ui::MessageComposeViewController::setSender(host::ui::MessageComposeViewController::Sender::NONE);
    m_display.reset();
  }

  void configure(host::Options& options) override {
    // The settings the service wrote for its clients, as scripts/run hands them to the game: every
    // host of the client (Facebook's and Twitter's too) is the service.
    GameLumen::setClientSettings(LMClientSettings::load(folder + "/lumen-settings.json"));
    options.headless = false;
    options.gameCenterError = 0;  // the game service's sign-in succeeds
    options.photoLibrary = folder + "/pictures";
    options.textMessages = true;
  }

  // The screens' home tab: the bar that holds it, on the screen.
  virtual LMSkinnedView* homeBar() = 0;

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
    const std::string opener = folder + "/bin/xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << openedFile() << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (folder + "/bin:" + m_path).c_str(), 1);
  }
  std::string openedFile() const { return folder + "/opened.txt"; }
  // The URLs handed to the browser, one a line.
  std::string opened() const {
    std::ifstream in(openedFile());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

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
  static void pressKey(SDL_Keycode key) {
    for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event event{};
      event.type = type;
      event.key.keysym.sym = key;
      host::Window::main()->handleEvent(event);
    }
  }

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
  // Signs in on the service's sign-in page: each of its two fields is clicked, and typed into once
  // the page has it in focus; the form is sent with Return once the page holds both.
  void signInOnPage(const std::string& user) {
    WebViewHost* page = pageShowing("document.forms.length", "1");
    ASSERT_TRUE(page);
    const auto answers = [page](const std::string& script, const std::string& answer) {
      return page->page().evaluateJavaScript(script) == std::optional<std::string>(answer);
    };
    const struct {
      const char* id;
      std::string text;
    } fields[] = {{"username", user}, {"password", PASSWORD}};
    for (const auto& field : fields) {
      tap(*page, placeOnPage(*page, std::string("document.getElementById('") + field.id + "')"));
      ASSERT_TRUE(runUntil([&] { return answers("document.activeElement.id", field.id); })) << field.id;
      type(field.text);
      ASSERT_TRUE(runUntil([&] {
        return answers(std::string("document.getElementById('") + field.id + "').value", field.text);
      })) << field.id;
    }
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

  // The colour the window shows in the middle of a place of a view.
  std::array<uint8_t, 3> shownColour(const host::ui::View& view, host::Rect place) {
    const host::Point at = windowPlace(view, place);
    int width = 0, height = 0;
    const std::vector<uint8_t> shown = host::Window::main()->shownPixels(width, height);
    const size_t x = size_t(at.x * float(width)), y = size_t(height - 1 - int(at.y * float(height)));
    const uint8_t* pixel = &shown.at((y * size_t(width) + x) * 4);
    return {pixel[0], pixel[1], pixel[2]};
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

  // --- The flows -----------------------------------------------------------------------------------

  // Opens the screens: FRIENDS on the title screen (the window shows the game's landscape screen as
  // it is).
  virtual void open() {
    GameLumen::client().loginHandler().setIsFirstUiActivationToday(false);
    const host::Point friends{0.875f, 0.37f};
    mouse(SDL_MOUSEBUTTONDOWN, friends);
    mouse(SDL_MOUSEBUTTONUP, friends);
    ASSERT_TRUE(runUntil([this] { return session().isLumenUIActive(); }));
    ASSERT_NO_FATAL_FAILURE(showFirstPage());
  }
  // The screens just opened show their first page: the home page.
  virtual void showFirstPage() { ASSERT_TRUE(waitForStillRow(homeRow())) << shownRows(); }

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
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/lumen/twitter_settings.cuid", "twitterToken=access-"));
    ASSERT_TRUE(waitForStillRow("Sign out of Twitter")) << shownRows();
    savePicture(name() + "-twitter");

    const size_t from = requestCount();
    tapRow("Sign out of Twitter");
    ASSERT_NO_FATAL_FAILURE(waitForRequest("/lumen/twitter_settings.cuid", "logout=1", from));
    ASSERT_TRUE(waitForStillRow("Sign in with Twitter")) << shownRows();
  }

  // The desktop's address books' contacts, sent and shown back with their pictures.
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
  }

  // The library's picture picked, posted, and shown back from the service.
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

  // Signed out of the game service (as its settings on the device would), the player signs in from
  // the page, which then leads to the service's screens, each closed by its Done button, and to the
  // history's sync. The client's Game Center support is its setting 5, which the game does not turn
  // on (yet).
  void gameCenter() {
    LumenSession::activateLumenSetting(GAME_CENTER_SETTING, "YES");
    host::GameKit::shared().signOut();
    ASSERT_NO_FATAL_FAILURE(openFromHome("Game Center"));
    ASSERT_NO_FATAL_FAILURE(waitAndTapRow("Sign in to Game Center"));
    ASSERT_TRUE(runUntil([] { return host::GameKit::shared().isAuthenticated(); }));
    // The page shown again offers what a signed-in player may do.
    ASSERT_NO_FATAL_FAILURE(goHome());
    ASSERT_NO_FATAL_FAILURE(openFromHome("Game Center"));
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
    for (const char* history : {"/lumen/game_center_leaderboards", "/lumen/game_center_achievements"}) {
      nlohmann::json request;
      ASSERT_NO_FATAL_FAILURE(request = waitForRequest(history));
      EXPECT_TRUE(request["headers"].contains("x-lumen-gcid")) << request.dump();
    }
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

  // The basic screens and back as a guest.
  void guestAndBasic() {
    ASSERT_NO_FATAL_FAILURE(openFromHome("Start over"));
    ASSERT_NO_FATAL_FAILURE(followRow("Sign out"));
    ASSERT_NO_FATAL_FAILURE(followRow("Play as a guest"));
    ASSERT_TRUE(waitForStillRow(homeRow())) << shownRows();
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

  std::string name() const {
    return ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
  }

 private:
  std::unique_ptr<hosttest::XDisplay> m_display;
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

// The overlay as the UI toolkit's demonstration opens it over the running game: closed on the
// bottom edge, its tab pressed to pull it in.
class FriendsWalkOverlay : public FriendsWalk {
 protected:
  LMPullTabViewController* overlay() {
    auto* link = dynamic_cast<LMPullTabSessionLink*>(session().pullTabController());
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
  // The demonstration's row: the overlay comes closed, and its tab pulls it in.
  void open() override {
    GameLumen::activatePullTab();
    LMSkinnedView* strip = nullptr;
    ASSERT_TRUE(runUntil([&] { return (strip = homeBar()) != nullptr && stillScreen(); }));
    tapItem(*strip, "profiletab");
    ASSERT_TRUE(runUntil([this] { return overlay()->_state() == LMPullTabViewController::STATE_EXPANDED; }));
    ASSERT_TRUE(waitForStillRow(homeRow())) << shownRows();
  }
  // The open strip's own tab would push it out: another tab first, then the home tab.
  void goHome() override {
    if (shownRow(homeRow())) return;
    LMSkinnedView* strip = homeBar();
    ASSERT_TRUE(strip);
    tapItem(*strip, "leaderboardstab");
    ASSERT_TRUE(waitForStillRow("1.  Moss    18 250")) << shownRows();
    tapItem(*strip, "profiletab");
    ASSERT_TRUE(waitForStillRow(homeRow())) << shownRows();
  }
};

TEST_F(FriendsWalkOverlay, EveryFlowFromTheDemonstrationsRow) {
  runFrames(10);
  walk();
}

}  // namespace
