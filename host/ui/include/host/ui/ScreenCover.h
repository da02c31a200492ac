#ifndef HOST_UI_SCREENCOVER_H
#define HOST_UI_SCREENCOVER_H

#include <host/ui/View.h>

#include <functional>

namespace host::ui {

class Window;

// A view over the whole window in the interface's orientation: its bounds are the screen as the
// interface sees it (1024 wide on a tablet in landscape), and it turns again whenever the status
// bar does. What is presented over everything (modal controllers, alerts, popovers) sits on one;
// the touches none of its subviews take stop at it.
class ScreenCover : public View {
 public:
  ScreenCover();
  ~ScreenCover() override;

  // Puts the cover in front of everything in window.
  void showIn(Window& window);
  // Called after each turn, to place the subviews anew.
  void setTurnHandler(std::function<void()> handler) { m_turnHandler = std::move(handler); }

 private:
  std::function<void()> m_turnHandler;

  void turn();
};

}  // namespace host::ui

#endif
