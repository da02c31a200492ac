/*
 * Tests a skinned view from the outside: a skin's list of items says what to draw and where, an
 * element supplies the values by item id, and an optional form model keeps what the user enters.
 * The fixture's show() puts such a view into a window, inside a parent that logs touches. The
 * tests then draw the view and sample pixels, or tap window points and look at the delegate, the
 * posted notifications, the touch log and the form. Images and pages come from fakes, so a test
 * fills the fetch manager's cache itself and sends the arrival notice afterwards. Logs, presses
 * and queued fetches add up within a test, so later expectations include what earlier steps left.
 */
#include "DesktopAddressBooks.h"
#include "LMDataStore.h"
#include "LMImageData.h"
#include "LMSkinnedItemRenderer.h"
#include "LMSkinnedView.h"
#include "SkinTestSupport.h"

#include <host/AddressBook.h>
#include <host/NotificationCenter.h>
#include <host/ui/GraphicsContext.h>
#include <host/ui/TextInput.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

using host::Array;
using host::Dictionary;
using host::Rect;
using host::Value;
using host::ui::Ref;
using namespace skintest;

namespace {

// The tests recognise these images by the colour at a sampled pixel, so changing a picture's
// inside colour breaks the expectations that name it.
const char* const ROW_IMAGE = "theme://images/global_components/row.png";
const char* const BUTTON_IMAGE = "theme://images/global_components/button.png";
const char* const BUTTON_DOWN_IMAGE = "theme://images/global_components/button_down.png";
const char* const PICTURE_IMAGE = "theme://images/global_components/picture.png";
const char* const SWITCH_ON_IMAGE = "theme://images/global_components/switch_on.png";

// Builds one skin item. A null id or type leaves that key out altogether, which is how the tests
// make items without one. The extra keys are inserted last and do not replace an entry already
// there, so a "type" in keys loses to the type argument.
Dictionary item(const char* id, const char* type, Rect frame, Dictionary keys = {}) {
  Dictionary entry{{"x", frame.x}, {"y", frame.y}, {"w", frame.width}, {"h", frame.height}};
  if (id) entry["id"] = id;
  if (type) entry["type"] = type;
  entry.insert(keys.begin(), keys.end());
  return entry;
}

Dictionary skinOf(Array items) {
  return {{"items", std::move(items)}};
}

// Notifications of one name, as posted.
struct Listener {
  std::vector<host::Notification> heard;
  // The callback captures this and the observer is registered under the same address, so a
  // Listener must stay where it was made and must not be copied.
  explicit Listener(const std::string& name) {
    host::NotificationCenter::defaultCenter().addObserver(
        this, name, nullptr, [this](const host::Notification& notice) { heard.push_back(notice); });
  }
  // Without this the centre would go on calling a callback that writes into a destroyed vector.
  ~Listener() { host::NotificationCenter::defaultCenter().removeObserver(this); }
};

class LMSkinnedViewTest : public SkinTest {
 protected:
  host::ScriptedPagesScope m_scriptedPages;
  // Shared by the views that show() makes, so its presses pile up over a test until they are
  // cleared.
  RecordingSkinDelegate m_delegate;
  // Grows with each touch the parent is handed. Expected strings therefore hold the whole history
  // of the test, not just the last tap.
  std::string m_log;
  Ref<uitest::LoggingView> m_parent;

  // A view of skin over element, in the window inside a parent that logs the touches it is handed.
  Ref<LMSkinnedView> show(Dictionary element, std::optional<Dictionary> skinDescription,
                          Rect frame = {0, 0, 320, 44}, Dictionary* formModel = nullptr) {
    // Each call adds a new parent over the whole window and leaves earlier ones in place, so taps
    // meet the view shown last. m_parent then refers to that newest parent.
    m_parent = host::ui::make<uitest::LoggingView>("parent", Rect{0, 0, 320, 480}, m_log);
    m_window->addSubview(m_parent);
    // The form model goes in as a pointer and the view writes its values there, so the caller's
    // Dictionary has to live as long as the view uses it.
    const auto view = host::ui::make<LMSkinnedView>(client(), std::move(element), std::move(skinDescription),
                                                    frame, formModel, false);
    // Set after construction, so nothing the view does while it is being made reaches m_delegate.
    view->setDelegate(&m_delegate);
    m_parent->addSubview(view);
    return view;
  }
};

// --- drawing --------------------------------------------------------------------------------

TEST_F(LMSkinnedViewTest, AnEmptyImageValueDrawsItsThemeSourceAndTheBackgroundFillsTheView) {
  // The background item is given as just 10 by 10. A sample at (300, 30) is far outside that, so
  // finding the row's colour there shows that the item's own size was not used.
  const Dictionary skin = skinOf({item("background", "image", {0, 0, 10, 10}, {{"themesrc", ROW_IMAGE}}),
                                  item("picture", "image", {100, 2, 40, 40}, {{"themesrc", PICTURE_IMAGE}})});
  const auto view = show({{"picture", ""}}, skin, {0, 0, 320, 44});
  const auto image = drawn(*view);
  // The row image is PANEL with a DIM_INK top line: the background covers the whole view.
  EXPECT_TRUE(near(pixel(*image, 300, 30), opaque(PANEL)));
  // The middle of the picture item, which spans x 100 to 140 and y 2 to 42.
  EXPECT_TRUE(near(pixel(*image, 120, 22), opaque("A8B0C0")));
  // A value that is no string draws the theme source too.
  view->updateWithUIElement({{"picture", 7}}, nullptr, false);
  EXPECT_TRUE(near(pixel(*drawn(*view), 120, 22), opaque("A8B0C0")));
}

// Four ways for an item to be left out or kept are checked at once: disabling by id, deactivation
// by token, a rule that does not parse, and an item lacking an id or a type.
TEST_F(LMSkinnedViewTest, DisabledAndDeactivatedItemsAreNotDrawnAndADiscDeactivationDropsTheLink) {
  LMDataStore::sharedInstance()->setImageActivationList(Array{"gone", "shown"});
  const Dictionary skin = skinOf({item("a", "image", {0, 0, 10, 10}, {{"themesrc", PICTURE_IMAGE}}),
                                  item("b", "image", {10, 0, 10, 10}, {{"themesrc", PICTURE_IMAGE}}),
                                  item("c", "image", {20, 0, 10, 10}, {{"themesrc", PICTURE_IMAGE}}),
                                  item("d", "image", {30, 0, 10, 10}, {{"themesrc", PICTURE_IMAGE}}),
                                  item(nullptr, "image", {40, 0, 10, 10}, {{"themesrc", PICTURE_IMAGE}}),
                                  item("f", nullptr, {50, 0, 10, 10}, {{"themesrc", PICTURE_IMAGE}})});
  // With "gone" and "shown" set, the first rule turns off b. "unset" is not in the list, so c
  // stays. "gone->x->d" has two arrows and counts for neither x nor d. "shown->disc" names the
  // disc, which costs the element its href and its yesnoconfirm.
  const Dictionary element{{"deactivate", "gone->b|unset->c|gone->x->d|shown->disc"},
                           {"href", "page.cuid"},
                           {"yesnoconfirm", "Sure?"}};
  const auto view = show(element, skin, {0, 0, 60, 10});
  view->setDisabledItem(std::string("a"));
  EXPECT_EQ(view->uiDeactivations(), (std::set<std::string>{"b", "disc"}));
  EXPECT_FALSE(view->uiElement().count("href"));
  EXPECT_FALSE(view->uiElement().count("yesnoconfirm"));

  const auto image = drawn(*view);
  // In item order: a is disabled, b is deactivated, c and d stay, the item without an id is drawn,
  // and f is not, because it has no type.
  const bool shown[] = {false, false, true, true, true, false};
  // Item i covers x from i * 10 to i * 10 + 10, so this samples its middle. A pixel of 0 is one
  // that nothing was drawn on.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(pixel(*image, i * 10 + 5, 5) != 0, shown[i]) << i;
}

TEST_F(LMSkinnedViewTest, ActivationsReplaceAnImageOnlyForASetTokenAndStayAsMadeAtCreation) {
  LMDataStore::sharedInstance()->setImageActivationList(Array{"on"});
  // Neither item has a themesrc, so any ink on them must come from an activation.
  const Dictionary skin = skinOf({item("a", "image", {0, 0, 10, 10}), item("b", "image", {10, 0, 10, 10})});
  // Rules are split at "|", then into token, image and item id. "on" is set, so a gets the
  // picture; "off" is not, so b gets none. "x@y@b" has one "@" too many and is dropped. "q@" is
  // kept with an empty item id, hence the "" key expected below.
  const Dictionary element{{"activate", std::string("on->") + PICTURE_IMAGE + "@a|off->" + PICTURE_IMAGE +
                                            "@b|on->x@y@b|on->" + "q@"}};
  const auto view = show(element, skin, {0, 0, 20, 10});
  EXPECT_EQ(view->uiActivations(), (std::map<std::string, std::string>{{"a", PICTURE_IMAGE}, {"", "q"}}));
  EXPECT_NE(pixel(*drawn(*view), 5, 5), 0u);
  EXPECT_EQ(pixel(*drawn(*view), 15, 5), 0u);

  // Even with the tokens cleared and the same element handed in again, a keeps its activation:
  // updating does not work the rules out anew.
  LMDataStore::sharedInstance()->setImageActivationList(std::nullopt);
  view->updateWithUIElement(element, nullptr, false);
  EXPECT_EQ(view->uiActivations().count("a"), 1u);
}

TEST_F(LMSkinnedViewTest, TextComesFromTheElementOrATokenReplacement) {
  LMDataStore::sharedInstance()->setTextForToken("Replaced", "tok");
  const Dictionary line = item("title", "onelinetext", {0, 0, 200, 20}, {{"size", 14}, {"color", "0000FF"}});
  const Dictionary skin = skinOf({line});
  // The reference is drawn by the item renderer itself with the same item and text, so the
  // comparison does not depend on the font at hand. The item starts at (0, 0) and the view has its
  // size, which lets the two pictures be compared pixel by pixel.
  const auto expected = [&](const std::string& text) {
    return picture({200, 20}, [&](host::ui::GraphicsContext& c) {
      LMSkinnedItemRenderer(client().theming()).renderOneLineTextItem(c, line, text, {});
    });
  };
  const auto view = show({{"title", "Original"}}, skin, {0, 0, 200, 20});
  EXPECT_EQ(differingPixels(*drawn(*view), *expected("Original")), 0);
  // "tok" has a text and replaces the title. "none" has no text and does not undo that, though it
  // comes later and names the same item. "bad" has no arrow and is passed over.
  view->updateWithUIElement({{"title", "Original"}, {"replace", "tok->title|none->title|bad"}}, nullptr,
                            false);
  EXPECT_EQ(differingPixels(*drawn(*view), *expected("Replaced")), 0);
  // A value that is not text draws nothing.
  view->updateWithUIElement({{"title", 12}}, nullptr, false);
  // An ink box of width 0 means that no pixel was drawn.
  EXPECT_EQ(inkBox(*drawn(*view)).width, 0);
}

TEST_F(LMSkinnedViewTest, AButtonShowsItsDepressedImageOnlyWhileDepressedAndWhenItLoads) {
  const Dictionary skin =
      skinOf({item("ok", "button", {0, 0, 120, 36},
                   {{"image", BUTTON_IMAGE}, {"depressedimage", BUTTON_DOWN_IMAGE}}),
              item("bad", "button", {0, 40, 120, 36},
                   {{"image", BUTTON_IMAGE}, {"depressedimage", "theme://images/missing.png"}})});
  const auto view = show({}, skin, {0, 0, 120, 80});
  // button.png is ACCENT inside, button_down.png PANEL.
  EXPECT_TRUE(near(pixel(*drawn(*view), 60, 18), opaque(ACCENT)));
  view->setDepressedButton(std::string("ok"));
  EXPECT_TRUE(near(pixel(*drawn(*view), 60, 18), opaque(PANEL)));
  // Two draws have passed without a complaint about the missing file, since "bad" was not
  // depressed yet: its depressed image is looked up when it is needed.
  EXPECT_FALSE(logHas("missing.png"));
  view->setDepressedButton(std::string("bad"));
  const auto image = drawn(*view);
  // One button is depressed at a time, so choosing "bad" puts "ok" back to its normal image.
  EXPECT_TRUE(near(pixel(*image, 60, 18), opaque(ACCENT)));
  // The middle of "bad", whose item spans y 40 to 76. It is the depressed one, yet it shows its
  // normal image because the other cannot be loaded.
  EXPECT_TRUE(near(pixel(*image, 60, 58), opaque(ACCENT)));
  // A missing image is logged, and the item goes on without it.
  EXPECT_TRUE(
      logHas("Lumen Error: [LMSkinnedItemRenderer] no theme image for path theme://images/missing.png"));
}

// The delegate's answers take the place of the skin's images, and an empty answer is not a request
// to use the skin's own.
TEST_F(LMSkinnedViewTest, TheDelegateMayChooseAButtonsImages) {
  struct Choosing : RecordingSkinDelegate {
    // With no depressed image from the delegate, the depressed "ok" falls back to the delegate's
    // normal image, not to the skin's depressedimage.
    std::optional<std::string> depressedImageForTabOrButton(const Dictionary&, const std::string&) override {
      return std::nullopt;
    }
    std::optional<std::string> normalImageForTabOrButton(const Dictionary&, const std::string& id) override {
      return id == "ok" ? std::optional<std::string>(PICTURE_IMAGE) : std::nullopt;
    }
  } choosing;
  const Dictionary skin = skinOf(
      {item("ok", "button", {0, 0, 40, 40}, {{"image", BUTTON_IMAGE}, {"depressedimage", BUTTON_DOWN_IMAGE}}),
       item("other", "button", {40, 0, 40, 40}, {{"image", BUTTON_IMAGE}})});
  // The element can name the depressed button itself, with no call to setDepressedButton.
  const auto view = show({{"depressedbutton", "ok"}}, skin, {0, 0, 80, 40});
  view->setDelegate(&choosing);
  const auto image = drawn(*view);
  EXPECT_TRUE(near(pixel(*image, 20, 20), opaque("A8B0C0")));  // picture.png's inside
  // The skin gives "other" an image, but the delegate answered with none, so nothing is drawn
  // there.
  EXPECT_EQ(pixel(*image, 60, 20), 0u);
}

TEST_F(LMSkinnedViewTest, OnlineStatusFollowsReachability) {
  const auto view = show({}, skin("form_switchpicturetwoline_disc"), {0, 0, 320, 44});
  EXPECT_TRUE(near(pixel(*drawn(*view), 305, 22), opaque(ACCENT)));
  // The view gets no update between the two draws, so the state must be read while drawing.
  host::Reachability::setState(host::Reachability::OFFLINE);
  EXPECT_TRUE(near(pixel(*drawn(*view), 305, 22), opaque("A8B0C0")));
}

TEST_F(LMSkinnedViewTest, TabBadgesAddUpToTheApplicationBadgeUnlessSetting7IsYes) {
  const auto tab = [](const char* id, float x) { return item(id, "tab", {x, 0, 60, 49}); };
  const Dictionary skin = skinOf({tab("t1", 0), tab("t2", 60), tab("t3", 120), tab("t4", 180)});
  // A string of digits and a number both count, so the sum is 3 + 2 + 0 = 5. The array is no
  // count: it adds nothing and gets no badge.
  const Dictionary element{{"t1", "3"}, {"t2", 2}, {"t3", 0}, {"t4", Array{}}};
  const auto view = show(element, skin, {0, 0, 240, 49});
  drawn(*view);
  // Badges are off until they are asked for, and until then a draw leaves the application's number
  // alone.
  EXPECT_EQ(host::Application::shared().applicationIconBadgeNumber(), 0);

  // The application's number is set as a side effect of drawing, so it changes at the draw below
  // and not necessarily here.
  view->set_badgesEnabled(true);
  const auto image = drawn(*view);
  EXPECT_EQ(host::Application::shared().applicationIconBadgeNumber(), 5);
  // A badge for "3", 2 and 0, none for the array.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pixel(*image, i * 60 + 50, 10) != 0, i < 3) << i;

  // A number the tabs cannot add up to, so that a draw which still wrote its sum of 5 would be
  // noticed.
  host::Application::shared().setApplicationIconBadgeNumber(9);
  LMPrivateSession::sharedInstance().activateLumenSetting(LMWorkaroundSettings::NO_ICON_BADGE, "YES");
  drawn(*view);
  EXPECT_EQ(host::Application::shared().applicationIconBadgeNumber(), 9);
}

// Counts whose sum passes the badge's range stop at its end instead of wrapping to the other.
TEST_F(LMSkinnedViewTest, TabBadgesAddUpToAtMostTheLargestBadge) {
  const auto tab = [](const char* id, float x) { return item(id, "tab", {x, 0, 60, 49}); };
  const Dictionary skin = skinOf({tab("t1", 0), tab("t2", 60)});
  // The first pair passes the top by one, and -2 with -2147483647 passes the bottom by one. The
  // pairs with 64-bit ends would wrap even in a 64-bit sum, so widening the type is not enough.
  // The last pair stays in range and must come out exact, as 2147483646.
  const struct {
    Value first, second;
    int badge;
  } cases[] = {{"2147483647", 1, INT_MAX},
               {INT64_MAX, "9223372036854775807", INT_MAX},
               {-2, "-2147483647", INT_MIN},
               {INT64_MIN, -1, INT_MIN},
               {"2147483647", -1, INT_MAX - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.badge);
    const auto view = show({{"t1", c.first}, {"t2", c.second}}, skin, {0, 0, 120, 49});
    view->set_badgesEnabled(true);
    drawn(*view);
    EXPECT_EQ(host::Application::shared().applicationIconBadgeNumber(), c.badge);
  }
}

// Editing suppresses the drawing for as long as it lasts, and the same view draws again
// afterwards. A view without a skin has no items at all, so it also has no size of its own and
// takes no touches.
TEST_F(LMSkinnedViewTest, AnEditingViewOrOneWithoutSkinDrawsNothing) {
  const auto view = show({}, skin("row"));
  view->setEditing(true);
  EXPECT_EQ(inkBox(*drawn(*view)).width, 0);
  view->setEditing(false);
  EXPECT_GT(inkBox(*drawn(*view)).width, 0);

  const auto bare = show({}, std::nullopt);
  EXPECT_EQ(inkBox(*drawn(*bare)).width, 0);
  EXPECT_EQ(bare->sizeThatFits({}), (host::Size{0, 0}));
  tap({10, 10});
  // Both halves of the touch reach the parent. When an item takes a touch, the parent sees the end
  // but not the beginning, which is how the touch tests tell the two apart.
  EXPECT_EQ(m_log, "parent:began parent:ended ");
}

TEST_F(LMSkinnedViewTest, ASpinnerIsMadeOnceAtItsItem) {
  const auto view = show({}, skin("progress_indicator_big_noback"), {0, 0, 320, 480});
  // Drawing is what makes the spinner, so the view is drawn twice to see that the second draw does
  // not add another.
  drawn(*view);
  drawn(*view);
  ASSERT_TRUE(view->spinner());
  EXPECT_TRUE(view->spinner()->isAnimating());
  EXPECT_EQ(view->spinner()->frame(), (Rect{142, 200, 37, 37}));
  // spinner() can return just one, so a second indicator would show up only by counting the
  // subviews.
  int spinners = 0;
  for (const auto& subview : view->subviews())
    spinners += dynamic_cast<host::ui::ActivityIndicator*>(subview.get()) ? 1 : 0;
  EXPECT_EQ(spinners, 1);
}

// --- remote images --------------------------------------------------------------------------

TEST_F(LMSkinnedViewTest, ARemoteImageIsFetchedOnceWithItsPlaceholderAndRedrawsWhenItArrives) {
  // The picture has a theme source to stand in while its URL loads. "blank" has one as well, but
  // its value is the word "blank", which asks for an empty place instead.
  const Dictionary skin = skinOf({item("a", "onelinetext", {0, 0, 1, 1}),
                                  item("picture", "image", {0, 0, 40, 40}, {{"themesrc", PICTURE_IMAGE}}),
                                  item("blank", "image", {40, 0, 40, 40}, {{"themesrc", PICTURE_IMAGE}})});
  const std::string url = "https://images.test/p.png";
  const auto view = show({{"picture", url}, {"blank", "blank"}}, skin, {0, 0, 80, 40});
  view->updateWithUIElement({{"picture", url}, {"blank", "blank"}}, nullptr, true);
  // This draw is what asks for the image: the two updates before it add no fetches of their own.
  const auto image = drawn(*view);
  // One fetch for each draw while nothing is cached (the fetch manager keeps one per URL).
  ASSERT_EQ(m_fetchManager.queued.size(), 1u);
  const auto& queued = m_fetchManager.queued[0];
  EXPECT_EQ(queued.data->_url(), url);
  EXPECT_EQ(queued.data->_dataType(), LMAbstractServerData::IMAGE);
  EXPECT_TRUE(queued.data->_placeInPermanentCache());
  EXPECT_EQ(queued.priority, 400);
  EXPECT_EQ(queued.subPriority, 1);
  EXPECT_TRUE(near(pixel(*image, 20, 20), opaque("A8B0C0")));  // the placeholder
  EXPECT_EQ(pixel(*image, 60, 20), 0u);                        // "blank": nothing

  // Cached and decoded: drawn, and the delegate hears of it.
  LMSkinnedView::installImageDecoder(client().sessionLinks().imageDecoding);
  const auto arrived = std::make_shared<LMImageData>(url);
  const auto badge =
      LMTheming::sharedInstance().getImageFromPath("theme://images/global_components/badge.png");
  arrived->set_receivedData(badge->pngData());
  // The view is drawn once more here while the cache is still empty, which accounts for the second
  // queued fetch counted below.
  turn();
  EXPECT_FALSE(view->needsDisplay());
  EXPECT_EQ(m_fetchManager.queued.size(), 2u);
  // The cache must hold the image before the notice goes out, because the redraw that follows
  // takes the image from there.
  m_fetchManager.cache[url] = arrived;
  m_fetchManager.notify(url, 1);
  // The notice marks the view for display and leaves the drawing to the next draw.
  EXPECT_TRUE(view->needsDisplay());
  const auto shown = drawn(*view);
  EXPECT_TRUE(near(pixel(*shown, 20, 20), opaque(WARNING), 6));
  EXPECT_EQ(m_delegate.rowsReady, 1);
  // Still two: with the image in the cache, a draw asks for nothing.
  EXPECT_EQ(m_fetchManager.queued.size(), 2u);
}

// A cached object counts as an answer even when its bytes are no picture. The theme source is a
// placeholder for an image still to come, so it is not drawn here, and the delegate is not told
// that a row is ready.
TEST_F(LMSkinnedViewTest, ACachedObjectWithoutAnImageDrawsNothing) {
  const Dictionary skin = skinOf({item("picture", "image", {0, 0, 40, 40}, {{"themesrc", PICTURE_IMAGE}})});
  const std::string url = "https://images.test/broken.png";
  const auto broken = std::make_shared<LMImageData>(url);
  // Two letters, which no image decoder can read as a picture.
  broken->set_receivedData({'n', 'o'});
  m_fetchManager.cache[url] = broken;
  LMSkinnedView::installImageDecoder(client().sessionLinks().imageDecoding);
  const auto view = show({{"picture", url}}, skin, {0, 0, 40, 40});
  EXPECT_EQ(inkBox(*drawn(*view)).width, 0);
  EXPECT_EQ(m_delegate.rowsReady, 0);
}

TEST_F(LMSkinnedViewTest, AContactImageIsThePersonsPictureOrElseItsThemeSource) {
  // The address book is replaced for the whole process, so it has to be put back however the test
  // ends, or later tests would see these people.
  struct Restore {
    ~Restore() { host::AddressBook::useDesktopBooks(); }
  } restore;
  host::AddressBook::setPeople({{12, "Ann", "Lee", {}, {}, hosttest::DesktopAddressBooks::redPicture()},
                                {13, "Bob", {}, {}, {}, {}},
                                {14, "Gil", {}, {}, {}, hosttest::DesktopAddressBooks::garbagePicture()},
                                {15, "Hal", {}, {}, {}, hosttest::DesktopAddressBooks::hugePicture()}});
  // Covers each way from a contact URL to a drawing. A readable picture wins whatever the theme
  // source is, so "x" does no harm to person 12. Otherwise the theme source is drawn, and for
  // person 13 with "x" there is nothing left to draw. "x12" and an empty id name nobody, just as
  // 99 does.
  const struct {
    const char* value;
    const char* themeSource;
    std::optional<uint32_t> drawn;  // the middle pixel; none: nothing drawn
  } cases[] = {
      {"lumen-contactimage://12", PICTURE_IMAGE, opaque("FF0000")},
      {"lumen-contactimage://12", "x", opaque("FF0000")},
      {"lumen-contactimage://13", PICTURE_IMAGE, opaque("A8B0C0")},  // no picture
      {"lumen-contactimage://13", "x", std::nullopt},                // nor a theme source
      {"lumen-contactimage://14", PICTURE_IMAGE, opaque("A8B0C0")},  // a picture that does not decode
      {"lumen-contactimage://15", PICTURE_IMAGE, opaque("A8B0C0")},  // nor one over the screens' limits
      {"lumen-contactimage://99", PICTURE_IMAGE, opaque("A8B0C0")},  // nobody
      {"lumen-contactimage://x12", PICTURE_IMAGE, opaque("A8B0C0")},
      {"lumen-contactimage://", PICTURE_IMAGE, opaque("A8B0C0")},
  };
  for (const auto& contactCase : cases) {
    SCOPED_TRACE(std::string(contactCase.value) + " " + contactCase.themeSource);
    const Dictionary skin =
        skinOf({item("p", "image", {0, 0, 40, 40}, {{"themesrc", contactCase.themeSource}})});
    const auto view = show({{"p", contactCase.value}}, skin, {0, 0, 40, 40});
    const auto image = drawn(*view);
    if (contactCase.drawn)
      EXPECT_TRUE(near(pixel(*image, 20, 20), *contactCase.drawn));
    else
      EXPECT_EQ(inkBox(*image).width, 0);
  }
  // Contact pictures come from the address book, so none of these URLs may reach the fetch
  // manager.
  EXPECT_TRUE(m_fetchManager.queued.empty());
}

// --- touches --------------------------------------------------------------------------------

TEST_F(LMSkinnedViewTest, ATabOrButtonWithAPageUrlPostsATableLink) {
  Listener links(LMSkinnedView::TABLE_LINK_NOTIFICATION);
  const Dictionary skin =
      skinOf({item("tab", "tab", {0, 0, 50, 44}), item("button", "button", {50, 0, 50, 44})});
  // The view sits at (10, 20) while taps are in window points. (20, 40) is (10, 20) in the view
  // and hits the tab; (80, 40) is (70, 20) and hits the button.
  const auto view = show({{"tab", "tab.cuid"}, {"button", "button.cuid"}}, skin, {10, 20, 100, 44});
  tap({20, 40});
  tap({80, 40});
  ASSERT_EQ(links.heard.size(), 2u);
  const host::Notification& tab = links.heard[0];
  EXPECT_EQ(tab.sender, view.get());
  EXPECT_EQ(tab.userInfo.at("url"), Value("tab.cuid"));
  // The rect is the bounds of the whole view in its own coordinates, not the item that was tapped,
  // and it travels as a string.
  EXPECT_EQ(host::rectFromString(tab.userInfo.at("rect").stringValue()), (Rect{0, 0, 100, 44}));
  EXPECT_EQ(tab.userInfo.at("view").object<LMSkinnedView>(), view.get());
  // Set for a tab's link and absent from a button's, so receivers should test for the key before
  // reading it.
  EXPECT_EQ(tab.userInfo.at("nostackpush"), Value(1));
  EXPECT_EQ(links.heard[1].userInfo.at("url"), Value("button.cuid"));
  EXPECT_FALSE(links.heard[1].userInfo.count("nostackpush"));
  // A link takes the place of a press: the delegate hears nothing, and the tab does not become the
  // depressed button.
  EXPECT_TRUE(m_delegate.presses.empty());
  EXPECT_EQ(view->depressedButton(), std::nullopt);
  EXPECT_EQ(m_log, "parent:ended parent:ended ");
}

TEST_F(LMSkinnedViewTest, ATabWithoutAUrlBecomesDepressedAndTellsTheDelegate) {
  // The tab's href in the skin is not followed as a link. It goes to the delegate with the press,
  // while the item without an id has nothing to report a press under.
  const Dictionary skin = skinOf(
      {item("tab", "tab", {0, 0, 50, 44}, {{"href", "theme-tab"}}), item("button", "button", {50, 0, 50, 44}),
       item(nullptr, "button", {100, 0, 50, 44}), item("x", "image", {150, 0, 50, 44})});
  const auto view = show({{"tab", 3}}, skin, {0, 0, 200, 44});
  tap({10, 10});
  EXPECT_EQ(view->depressedButton(), "tab");
  tap({60, 10});
  // Pressing a button reports it but leaves the depressed tab as it was, since a button does not
  // stay down.
  EXPECT_EQ(view->depressedButton(), "tab");
  // Without an id the press is swallowed; an image passes the touch on.
  tap({110, 10});
  tap({160, 10});
  // Each entry holds the item's id, its type and its href, with "nil" where the skin gives none.
  // Four taps make just two entries.
  EXPECT_EQ(m_delegate.presses, (std::vector<std::string>{"tab tab theme-tab", "button button nil"}));
  // The first three taps were taken, the swallowed one among them, so the parent saw only their
  // ends. The image's tap came through whole.
  EXPECT_EQ(m_log, "parent:ended parent:ended parent:ended parent:began parent:ended ");
}

// A tab's badge count, as a number or a string of digits, is no page URL: a touch presses the tab.
// Any other string links, and so does a button's string of digits (buttons have no badge).
TEST_F(LMSkinnedViewTest, ATabWhoseValueIsItsBadgeCountIsPressedNotLinked) {
  struct Case {
    const char* type;
    Value value;
    bool links;
  };
  // The test is whether the whole string is digits: "12" is a count, but "1a" is a link. The empty
  // string has no digits and links too, so the notification then carries an empty url.
  const Case cases[] = {
      {"tab", "1", false}, {"tab", "12", false}, {"tab", 2, false},    {"tab", "challenges.cuid", true},
      {"tab", "1a", true}, {"tab", "", true},    {"button", "1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " '" + c.value.stringValue() + "'");
    // Made anew for each case, so it hears that case's links and no earlier ones.
    Listener links(LMSkinnedView::TABLE_LINK_NOTIFICATION);
    // The delegate belongs to the fixture and would otherwise still hold the presses of the case
    // before.
    m_delegate.presses.clear();
    const auto view =
        show({{"item", c.value}}, skinOf({item("item", c.type, {0, 0, 50, 44}, {{"href", "t.cuid"}})}),
             {0, 0, 50, 44});
    tap({10, 10});
    if (c.links) {
      ASSERT_EQ(links.heard.size(), 1u);
      EXPECT_EQ(links.heard[0].userInfo.at("url"), c.value);
      EXPECT_TRUE(m_delegate.presses.empty());
    } else {
      EXPECT_TRUE(links.heard.empty());
      EXPECT_EQ(m_delegate.presses, std::vector<std::string>{"item tab t.cuid"});
      EXPECT_EQ(view->depressedButton(), "item");
    }
    // Takes this case's view out of the window, so the next case starts without it.
    m_parent->removeFromSuperview();
  }
}

// The touch area is wider than the drawn switch, by twelve points on each side. In the view that
// is x 238 to 322 and y -3 to 47, and a touch there flips the form value between 0 and 1.
TEST_F(LMSkinnedViewTest, ASwitchAnswersTwelvePointsAroundItsFrameAndKeepsItsFormValue) {
  Dictionary form;
  const auto view =
      show({{"type", "form_switch"}, {"formid", "notify"}}, skin("form_switch"), {0, 100, 320, 44}, &form);
  // Making the view has already written a 0 for the missing value, though the element has no
  // formdefault.
  EXPECT_EQ(form.at("notify"), Value(0));
  // The switch item is at (250, 9, 60, 26) in the view at y 100.
  tap({250 - 10, 100 + 20});
  EXPECT_EQ(form.at("notify"), Value(1));
  // A switch that is on is the view's depressed button, and one that is off leaves none. That ties
  // the image drawn to the form value.
  EXPECT_EQ(view->depressedButton(), "switch");
  EXPECT_TRUE(near(pixel(*drawn(*view), 280, 22), opaque(ACCENT)));
  // This is y 43 in the view: eight points below the switch, whose bottom edge is at 35, and still
  // inside the view's height of 44.
  tap({280, 100 + 9 + 26 + 8});
  EXPECT_EQ(form.at("notify"), Value(0));
  EXPECT_EQ(view->depressedButton(), std::nullopt);
  EXPECT_TRUE(near(pixel(*drawn(*view), 280, 22), opaque(PANEL)));  // the row under it
  EXPECT_EQ(m_log, "parent:ended parent:ended ");
  // Thirteen points to the left is one too many, so the value stays and the parent gets the whole
  // touch.
  tap({250 - 13, 100 + 20});
  EXPECT_EQ(form.at("notify"), Value(0));
  EXPECT_EQ(m_log, "parent:ended parent:ended parent:began parent:ended ");
  // x 238 is exactly twelve points from the edge and still counts, so the left limit is inclusive.
  tap({250 - 12, 100 + 20});
  EXPECT_EQ(form.at("notify"), Value(1));
}

TEST_F(LMSkinnedViewTest, ASwitchFormDrawsItsSwitchFromTheFormValue) {
  // The form's 1 and the default's 0 disagree on purpose: the switch is drawn on because a value
  // already there beats the default.
  Dictionary form{{"notify", 1}};
  const auto view = show({{"type", "form_switch"}, {"formid", "notify"}, {"formdefault", 0}},
                         skin("form_switch"), {0, 0, 320, 44}, &form);
  EXPECT_TRUE(near(pixel(*drawn(*view), 280, 22), opaque(ACCENT)));
  // Changed behind the view's back, with no update. The next draw and modelData() both follow, so
  // the view reads the form itself and keeps no copy of the value.
  form["notify"] = 0;
  EXPECT_TRUE(near(pixel(*drawn(*view), 280, 22), opaque(PANEL)));
  EXPECT_EQ(view->modelData(), Value(0));
  // Defaults fill a missing value only.
  Dictionary fresh;
  // The views themselves are not looked at, because being made is enough to write the defaults.
  // The switch takes its formdefault, the text input starts as an empty string, and the plain row
  // writes nothing, so "c" must not appear in the form.
  show({{"type", "form_switch"}, {"formid", "a"}, {"formdefault", 1}}, skin("form_switch"), {}, &fresh);
  show({{"type", "form_textinput"}, {"formid", "b"}}, skin("form_textinput"), {}, &fresh);
  show({{"type", "row"}, {"formid", "c"}}, skin("row"), {}, &fresh);
  EXPECT_EQ(fresh, (Dictionary{{"a", 1}, {"b", ""}}));
}

TEST_F(LMSkinnedViewTest, TouchesOnTextFireTheVideosPlayButtonOnceThePageHasLoaded) {
  // The button covers the whole view, so it would take any tap that the video's play button does
  // not get.
  const Dictionary skin =
      skinOf({item("body", "multilinetext", {0, 0, 10, 10}), item("video", "image", {0, 50, 200, 100}),
              item("b", "button", {0, 0, 320, 200})});
  // The "&" and the quotes are there to see the URL escaped when it is written into the page's src
  // attribute, where a bare quote would end the attribute early.
  const auto view = show({{"video", "lumen-uiwebview://videos.test/v?a=1&b=\"2\""}}, skin, {0, 0, 320, 200});
  // The web view is made by drawing, so it does not exist before this.
  drawn(*view);
  ASSERT_TRUE(view->webView());
  const host::WebView& page = view->webView()->page();
  EXPECT_EQ(view->webView()->frame(), (Rect{0, 50, 200, 100}));
  EXPECT_EQ(page.delegate(), view.get());
  // Before the page has loaded the button item takes the press.
  tap({300, 190});
  EXPECT_EQ(m_delegate.presses.size(), 1u);

  // The play button sits one level down inside a holder, so finding it takes a search through
  // nested subviews, not just the web view's direct children.
  auto play = host::ui::make<host::ui::Button>(Rect{0, 0, 20, 20});
  int played = 0;
  play->addTarget(
      this, [&played](host::ui::Control&, host::ui::Event*) { ++played; },
      host::ui::Control::TOUCH_UP_INSIDE);
  auto holder = host::ui::make<host::ui::View>(Rect{0, 0, 50, 50});
  holder->addSubview(play);
  view->webView()->addSubview(holder);
  // The button is put in place before this, because the view has to have found it once the page is
  // loaded.
  turn();
  EXPECT_EQ(view->youtubeButton(), play.get());
  // The custom scheme has become http, "&" is written as &amp; and each quote as &quot;.
  EXPECT_NE(page.html().find("src=\"http://videos.test/v?a=1&amp;b=&quot;2&quot;\""), std::string::npos);
  EXPECT_NE(page.html().find("width=\"200\" height=\"100\""), std::string::npos);
  // The same point as before, outside the video's frame. This tap plays the video, and the
  // delegate's count stays at 1 because the button item no longer gets the press.
  tap({300, 190});
  EXPECT_EQ(played, 1);
  EXPECT_EQ(m_delegate.presses.size(), 1u);
  // Made once.
  host::ui::WebViewHost* webView = view->webView();
  drawn(*view);
  EXPECT_EQ(view->webView(), webView);
}

// --- form text ------------------------------------------------------------------------------

TEST_F(LMSkinnedViewTest, APasswordFieldStartsEmptyAndEmptiesItsFormValue) {
  // Both fields start with a stored value, so the test can show that the password is dropped while
  // the name is kept.
  Dictionary form{{"pw", "secret"}, {"name", "Ann"}};
  const auto password = show({{"type", "form_passwordinput"}, {"formid", "pw"}}, skin("form_passwordinput"),
                             {0, 0, 320, 44}, &form);
  ASSERT_TRUE(password->textField());
  EXPECT_EQ(password->textField()->text(), "");
  EXPECT_TRUE(password->textField()->isSecureTextEntry());
  // The stored password is cleared in the caller's form as well as in the field, so making the
  // view changes the model.
  EXPECT_EQ(form.at("pw"), Value(""));

  // The flags are a comma-separated list, and "x", which means nothing here, does not keep the one
  // after it from working.
  const auto name = show({{"type", "form_textinput"}, {"formid", "name"}, {"flags", "x,emailkeyboard"}},
                         skin("form_textinput"), {0, 0, 320, 44}, &form);
  host::ui::TextField& field = *name->textField();
  EXPECT_EQ(field.text(), "Ann");
  EXPECT_FALSE(field.isSecureTextEntry());
  EXPECT_EQ(field.keyboardType(), host::ui::TextField::KEYBOARD_EMAIL);
  EXPECT_EQ(field.returnKeyType(), host::ui::TextField::RETURN_DONE);
  EXPECT_FALSE(field.autocapitalizes());
  EXPECT_FALSE(field.autocorrects());
  EXPECT_EQ(field.frame(), (Rect{115, 12, 190, 20}));
  EXPECT_EQ(field.font().pointSize(), 14);
  EXPECT_FALSE(field.font().isBold());
  EXPECT_EQ(field.textColor(), LMTheming::uiColorFromString("1E2A3AFF"));
  // A later form value shows at the next update; the field is not made again.
  form["name"] = "Bo";
  name->updateWithUIElement(name->uiElement(), &form, false);
  // Comparing addresses shows that it is the same field object. A new one would lose the focus and
  // whatever the user was typing.
  EXPECT_EQ(name->textField(), &field);
  EXPECT_EQ(field.text(), "Bo");
}

TEST_F(LMSkinnedViewTest, EditingKeepsTheFormValueAndAnnouncesTheKeyboard) {
  Listener appear(LMSkinnedView::KEYBOARD_WILL_APPEAR_NOTIFICATION);
  Listener disappear(LMSkinnedView::KEYBOARD_WILL_DISAPPEAR_NOTIFICATION);
  Dictionary form;
  const auto view =
      show({{"type", "form_textinput"}, {"formid", "name"}}, skin("form_textinput"), {0, 0, 320, 44}, &form);
  // Section first, then row: the path {2, 5} comes back in the notices as section 2 and row 5.
  view->setTableIndexPath(host::ui::IndexPath{2, 5});
  // A tap in the row starts the editing, and that posts the notice that the keyboard is about to
  // appear.
  tap({150, 20});
  host::ui::TextField& field = *view->textField();
  ASSERT_TRUE(field.isEditing());
  ASSERT_EQ(appear.heard.size(), 1u);
  EXPECT_EQ(appear.heard[0].sender, view.get());
  EXPECT_EQ(appear.heard[0].userInfo, (Dictionary{{"row", 5}, {"section", 2}}));
  // Counted during editing, to compare with the count afterwards. The view has one reference more
  // while its field is being edited, which keeps it alive until the editing is over.
  const int references = view->retainCount();

  field.insertText("Al");
  // The form has the text as soon as it is inserted, before Return is pressed or the editing ends.
  EXPECT_EQ(form.at("name"), Value("Al"));
  field.pressKey(host::ui::KeyInput::Key::RETURN, {});
  EXPECT_FALSE(field.isEditing());
  ASSERT_EQ(disappear.heard.size(), 1u);
  EXPECT_EQ(disappear.heard[0].userInfo, (Dictionary{{"row", 5}, {"section", 2}}));
  // The extra reference is checked after a turn of the loop, so it may be let go after the notice
  // rather than along with it.
  turn();
  EXPECT_EQ(view->retainCount(), references - 1);

  // Without a table index path the notices say row 0 of section 0.
  view->setTableIndexPath(std::nullopt);
  tap({150, 20});
  EXPECT_EQ(appear.heard.back().userInfo, (Dictionary{{"row", 0}, {"section", 0}}));
  // Ends the second editing too, so the test does not finish with a field still holding the
  // keyboard.
  field.resignFirstResponder();
}

// --- size and layout ------------------------------------------------------------------------

TEST_F(LMSkinnedViewTest, StretchyTextGrowsTheViewFromItsBackground) {
  const std::string text = "A banner text long enough to need a few lines in its narrow item";
  const Dictionary stretchy = item("text", "stretchytext", {10, 8, 120, 20}, {{"size", 14}});
  // The background gives the view its natural size of 320 by 44, whatever frame it was made with.
  // The text item adds to that height as far as its text outgrows its own 20 points.
  const Dictionary skin = skinOf({item("background", "image", {0, 0, 320, 44}), stretchy});
  const auto view = show({{"text", text}}, skin, {5, 5, 100, 100});
  EXPECT_EQ(view->sizeThatFits({}), (host::Size{320, 44}));
  view->updateFrameForContent();
  ASSERT_TRUE(view->stretchyLabel());
  // The height is measured through the renderer's own label for the same item, text and width of
  // 120, so no font size needs to be written into the test.
  const float needed = LMSkinnedItemRenderer(client().theming())
                           .createLabelForStretchyItem(stretchy, text, {10, 8, 120, 20})
                           ->frame()
                           .height;
  // Makes sure the text really wraps. If it fitted in the item's 20 points, the next check would
  // pass without any growth.
  EXPECT_GT(needed, 40);
  // The item's 20 points are swapped for the height the text needs: with 68 needed, the view would
  // be 44 - 20 + 68 = 92 high. The origin moves from (5, 5) to (0, 0), so a caller that cares for
  // the position has to set it afterwards.
  EXPECT_EQ(view->frame(), (Rect{0, 0, 320, 44 - 20 + needed}));
  EXPECT_EQ(view->stretchyLabel()->text(), text);
  // Made once: a new element keeps the label.
  view->updateWithUIElement({{"text", "short"}}, nullptr, false);
  view->updateFrameForContent();
  EXPECT_EQ(view->stretchyLabel()->text(), text);
}

// The highlighted state and its overlay are separate: the state is kept either way, and the
// overlay is added as a subview when shouldHighlightOnTouch is on.
TEST_F(LMSkinnedViewTest, HighlightingShowsAWhiteOverlayOnlyWhenAskedFor) {
  const auto view = show({}, skin("row"));
  view->setHighlighted(true);
  EXPECT_TRUE(view->isHighlighted());
  EXPECT_TRUE(view->subviews().empty());
  view->set_shouldHighlightOnTouch(true);
  // Asked again although the view is highlighted already, so a repeated call must not be skipped
  // as no change.
  view->setHighlighted(true);
  ASSERT_EQ(view->subviews().size(), 1u);
  host::ui::View* overlay = view->subviews()[0].get();
  EXPECT_EQ(overlay->frame(), view->bounds());
  EXPECT_FLOAT_EQ(overlay->alpha(), 0.4f);
  EXPECT_EQ(overlay->backgroundColor(), host::ui::Color::white());
  view->setHighlighted(false);
  EXPECT_TRUE(view->subviews().empty());
  view->setHighlighted(true);
  // The overlay was taken out of the view but not thrown away, and the next highlight puts the
  // same object back.
  EXPECT_EQ(view->subviews()[0].get(), overlay);
}

TEST_F(LMSkinnedViewTest, APopoverRectIsTheItemNarrowedByTheShift) {
  const auto view = show({}, skin("globalnav_portrait"));
  EXPECT_EQ(view->popoverRectForSkinItem("profiletab", 4, 10), (Rect{10, 10, 34, 40}));
  // An unknown id gives the null rect, not a zero one at the origin, so callers can tell that
  // there is no such item.
  EXPECT_EQ(view->popoverRectForSkinItem("nothing", 4, 0), Rect::null());
}

}  // namespace
