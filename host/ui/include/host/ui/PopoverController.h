#ifndef HOST_UI_POPOVERCONTROLLER_H
#define HOST_UI_POPOVERCONTROLLER_H

#include <host/ui/Animation.h>
#include <host/ui/ViewController.h>

#include <vector>

namespace host::ui {

class PopoverController;
class ScreenCover;

// Asked and told about dismissals the user makes by touching outside the popover; never about
// dismissPopoverAnimated. Not owned.
class PopoverControllerDelegate {
 public:
  virtual ~PopoverControllerDelegate() = default;
  virtual bool popoverControllerShouldDismissPopover(PopoverController&) { return true; }
  virtual void popoverControllerDidDismissPopover(PopoverController&) {}
};

// The view that draws a popover. The content controller's view sits in a clipping container
// inside it, so this view is two levels above the content's view. Its frame is in the screen's
// interface-oriented coordinates.
class PopoverView : public View {
 public:
  PopoverView();
  View& container() const { return *m_container; }
  void layoutSubviews() override;

 private:
  Ref<View> m_container;
};

enum PopoverArrowDirection : unsigned {
  POPOVER_ARROW_UP = 1,
  POPOVER_ARROW_DOWN = 2,
  POPOVER_ARROW_LEFT = 4,
  POPOVER_ARROW_RIGHT = 8,
  POPOVER_ARROW_ANY = 15,
};

// Shows a controller's view in a floating box next to a rectangle, over everything in the window
// (a tablet's popover). While it shows, a touch outside the box goes to the first passthrough view
// whose own hit test takes it, whatever lies above that view; any other touch outside asks the
// delegate whether to dismiss, and a yes dismisses it (animated) and tells the delegate; the
// touch itself reaches nothing. The content controller hears the appearance callbacks. The owner
// keeps the controller while it shows; one that goes takes its popover with it. Any number of
// popovers may show at once, the latest in front. What it cannot do: draw an arrow, move out of
// the way of a keyboard, turn with the status bar by placing itself anew (it keeps its place in
// interface coordinates).
class PopoverController : public Object, private AnimationDelegate {
 public:
  explicit PopoverController(Ref<ViewController> content);
  ~PopoverController() override;

  ViewController* contentViewController() const { return m_content.get(); }
  // The new content takes the old one's place in the box (and its appearance callbacks while the
  // popover shows).
  void setContentViewController(Ref<ViewController> content, bool animated = false);

  // The content's contentSizeForViewInPopover until set.
  Size popoverContentSize() const;
  void setPopoverContentSize(Size size, bool animated);

  const std::vector<Ref<View>>& passthroughViews() const { return m_passthroughViews; }
  void setPassthroughViews(std::vector<Ref<View>> views) { m_passthroughViews = std::move(views); }

  PopoverControllerDelegate* delegate() const { return m_delegate; }
  void setDelegate(PopoverControllerDelegate* delegate) { m_delegate = delegate; }

  bool isPopoverVisible() const { return m_visible; }
  // The side of the box the arrow would point from (one of the directions), 0 before presenting.
  unsigned popoverArrowDirection() const { return m_arrowDirection; }
  // Null until presented.
  PopoverView* popoverView() const { return m_popoverView.get(); }

  // Shows the box beside rect (in view's coordinates), on the first of the allowed sides (up =
  // below the rect, down = above it, left = right of it, right = left of it, in that order) where
  // it fits, else on the first allowed side, kept inside the screen (a null rect counts as the
  // screen's top left corner).
  // While the box shows, the Back key asks the delegate as a touch outside does.
  void presentPopoverFromRect(const Rect& rect, View* view, unsigned arrowDirections, bool animated);
  void dismissPopoverAnimated(bool animated);

 private:
  Ref<ViewController> m_content;
  bool m_contentSizeSet = false;
  Size m_contentSize;
  std::vector<Ref<View>> m_passthroughViews;
  PopoverControllerDelegate* m_delegate = nullptr;
  bool m_visible = false;
  bool m_fadingOut = false;
  unsigned m_arrowDirection = 0;
  Ref<ScreenCover> m_cover;
  Ref<PopoverView> m_popoverView;

  friend class PopoverCover;

  View* passthroughViewAt(Point windowPoint, const Event* event) const;
  // A touch outside or the Back key: the delegate may keep the box; answers whether it went.
  bool dismissedByUser();
  Size boxSize() const;
  Rect placeBeside(const Rect& anchor, unsigned arrowDirections);
  void fade(const char* step, float alpha, bool animated);
  void animationDidStop(const std::string& name, bool finished, void* context) override;
  void faded(const std::string& step, bool animated);
};

}  // namespace host::ui

#endif
