#ifndef HOST_UI_GAMEVIEW_H
#define HOST_UI_GAMEVIEW_H

#include <host/View.h>
#include <host/ui/View.h>

namespace host::ui {

// The game's GL view in the UI tree: it draws nothing itself (the compositor shows the game's
// frame beneath the UI) and hands its touches to the game view's touch handler, in the game
// view's points; only the first touch at a time unless the game view takes several.
class GameView : public View {
 public:
  GameView(host::View& view, const Rect& frame) : View(frame), m_view(view) {}

  host::View& glView() const { return m_view; }

  void touchesBegan(const TouchSet& touches, Event* event) override;
  void touchesMoved(const TouchSet& touches, Event* event) override;
  void touchesEnded(const TouchSet& touches, Event* event) override;
  void touchesCancelled(const TouchSet& touches, Event* event) override;

 private:
  host::View& m_view;
  int m_onlyTouch = 0;  // the one touch a game view without multiple touches follows

  // The touches the game view takes, in its points; began says whether they begin.
  std::vector<host::Touch> gameTouches(const TouchSet& touches, bool began);
  void touchesGone(const TouchSet& touches);
};

}  // namespace host::ui

#endif
