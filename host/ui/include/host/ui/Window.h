#ifndef HOST_UI_WINDOW_H
#define HOST_UI_WINDOW_H

#include <host/RunLoop.h>
#include <host/ui/Touch.h>
#include <host/ui/View.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace host {
class View;
}

namespace host::ui {

class GameView;

// The UI's window: the root of the view tree, in portrait points that never turn (views put here
// carry their own turning transform). The game's GL view is its subview 0 and every UI view
// stacks above it. Touches come in window points: the UI gets them first, and the game only those
// that hit no UI view. At the end of each main run-loop turn the window releases the turn's
// autoreleased objects, runs the layout pass and the display pass over its tree and samples the
// running animations.
// It needs no SDL: the desktop window hands it its input and shows its picture. What it cannot do:
// window levels or several windows shown at once (the first is the application's), a status bar
// of its own.
class Window : public View {
 public:
  explicit Window(const Rect& frame);
  ~Window() override;

  // The first window made and not yet gone (the application's top window).
  static Window* main();
  static const std::vector<Window*>& windows();
  static Window* keyWindow() { return sm_keyWindow; }
  // Where a dialog goes: the key window, else the application's top window.
  static Window* keyOrMain() { return sm_keyWindow ? sm_keyWindow : main(); }
  void makeKeyAndVisible();
  bool isKeyWindow() const { return sm_keyWindow == this; }

  // The game's view (not owned) as subview 0, receiving the touches no UI view takes.
  void setGameView(host::View* view);
  View* gameView() const;

  // A touch of the finger identity (the desktop's small touch number) at a point of the window.
  // A beginning that no UI view takes goes to the game's view; every later phase goes where the
  // touch began.
  void sendTouch(Touch::Phase phase, int identity, Point windowLocation);
  // Cancels every touch down (the window lost the input).
  void cancelTouches();

  // The end-of-turn work: drain the turn's pool, lay out, display, move the animations on.
  void endTurn();

  // Told by the views of the window of changes to what they show.
  void viewChanged(View& view);
  void viewWillLeave(View& view);
  // The part of the window (points) whose picture changed since the last call: the old and new
  // places of every view that moved, changed or left; null when nothing changed.
  Rect takeDamage();

  Responder* nextResponder() const override { return nullptr; }

 private:
  RunLoop::ObserverId m_endOfTurnObserver;
  Ref<GameView> m_gameView;
  std::vector<Ref<Touch>> m_touches;  // down now, oldest first
  std::unordered_set<const View*> m_changed;
  std::unordered_map<const View*, Rect> m_shownBoxes;  // where each view was when damage was last taken
  Rect m_damage = Rect::null();

  static Window* sm_keyWindow;

  void displayPass(View& view);
  void addSubtreeDamage(const View& view);
  std::unordered_set<const Touch*> m_touchesTakenByGestures;

  // Gesture recognizers of the touch's view and its ancestors first, then the view (through the
  // ancestors that intercept its touches).
  void deliver(Touch& touch, Touch::Phase phase);
  // Answers whether a recognizer that cancels the view's touches recognized its gesture.
  bool recognizeGesture(Touch& touch, Touch::Phase phase, View& view);
  void deliverToView(Touch& touch, Touch::Phase phase, View& view);
};

}  // namespace host::ui

#endif
