// Pictures of skinned views drawn from the client's own theme, as the UI layer shows them (subviews
// included), saved under the build folder's "LumenSDK/test-work/skinned-views" for people to look at.

#include "SkinTestSupport.h"

#include <host/ui/Picture.h>
#include <host/ui/Renderer.h>

#include <gtest/gtest.h>

using host::Dictionary;
using host::Rect;
using host::ui::Picture;
using namespace skintest;

namespace {

// One picture to take: element is the data shown through the named skin, and name becomes the
// PNG's file name, so two shots with one name would overwrite each other.
struct Shot {
  const char* name;
  const char* skin;
  Dictionary element;
  Rect frame;
  // Counted from the frame's origin, not the window's: the dialog's {5, 100} in a frame at (20,
  // 150) is sampled at window pixel (25, 250).
  host::Point backgroundAt;  // a point that shows the skin's background colour
  const char* background;
  // Turns on the view's tab badges and, with them, the check of the application's badge number.
  bool badges = false;
};

class LMSkinnedViewPicturesTest : public SkinTest {};

TEST_F(LMSkinnedViewPicturesTest, SavesPicturesOfTheThemesViews) {
  const Shot shots[] = {
      {"dialog_twobutton",
       "dialog_twobutton",
       {{"title", "Leave the game?"},
        {"body", "Your progress in this level is kept until you come back to it."},
        {"buttontext1", "Stay"},
        {"buttontext2", "Leave"}},
       {20, 150, 280, 180},
       {5, 100},
       PANEL},
      {"globalnav_portrait_badges",
       "globalnav_portrait",
       {{"profiletab", 2}, {"challengestab", "4"}, {"depressedbutton", "leaderboardtab"}},
       {0, 320, 320, 160},
       {300, 150},
       PANEL,
       true},
      {"form_switchpicturetwoline_on",
       "form_switchpicturetwoline_disc",
       {{"type", "form_switchpicturetwoline_disc"},
        {"formid", "share"},
        {"formdefault", 1},
        {"text", "Share my scores"},
        {"subtext", "Friends see your best levels"}},
       {0, 0, 320, 44},
       {245, 40},
       PANEL},
      {"form_textinput",
       "form_textinput",
       {{"type", "form_textinput"}, {"formid", "name"}, {"text", "Name"}},
       {0, 0, 320, 44},
       {100, 40},
       PANEL},
      {"popup",
       "popup",
       {{"title", "Achievement"}, {"body", "Three stars on every level"}},
       {20, 60, 280, 60},
       {275, 55},
       PANEL},
      {"progress_indicator_big",
       "progress_indicator_big",
       {{"backtext", "Back"}},
       {0, 0, 320, 480},
       {10, 470},
       PANEL},
  };
  const std::string folder = std::string(VE_TEST_WORK_DIR) + "/skinned-views";
  std::filesystem::create_directories(folder);
  // One form model serves all the shots and is handed over by pointer, so it has to outlive the
  // views. The text input's formid "name" finds "Ann" here.
  Dictionary form{{"name", "Ann"}};
  for (const Shot& shot : shots) {
    const auto view =
        host::ui::make<LMSkinnedView>(client(), shot.element, skin(shot.skin), shot.frame, &form, false);
    view->set_badgesEnabled(shot.badges);
    m_window->addSubview(view);
    turn();
    Picture picture(320, 480);
    // Drawing the window rather than the view brings in subviews such as text fields and spinners.
    // At scale 1 a window point is a picture pixel, which the sampling below relies on.
    host::ui::Renderer::render(*m_window, picture, 1);
    const std::string path = folder + "/" + shot.name + ".png";
    // A failed write ends the test at once, so the shots after it are not saved.
    ASSERT_EQ(cairo_surface_write_to_png(picture.surface(), path.c_str()), CAIRO_STATUS_SUCCESS) << path;
    const host::Point at{shot.frame.x + shot.backgroundAt.x, shot.frame.y + shot.backgroundAt.y};
    EXPECT_TRUE(near(picture.pixel(int(at.x), int(at.y)), opaque(shot.background))) << shot.name;
    // The tabs' counts are the number 2 and the string "4", which add up to 6.
    if (shot.badges) {
      EXPECT_EQ(host::Application::shared().applicationIconBadgeNumber(), 6);
    }
    // The window is shared by all shots, so a view left in it would show in the next picture.
    view->removeFromSuperview();
  }
}

}  // namespace
