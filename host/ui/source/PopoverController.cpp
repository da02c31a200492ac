/*
 * Presents a content controller's view in a box beside an anchor rectangle, on a cover that
 * catches the touches around it, and takes it away again. Touches outside the box and the back key
 * both go to dismissedByUser, which asks the delegate first; dismissPopoverAnimated does not ask.
 * Showing and dismissing both pass through fade and end in faded. The cover and box live until a
 * dismissal is complete, so during a fade out m_visible is already false while m_fadingOut is
 * true.
 */
#include <host/ui/BackKey.h>
#include <host/ui/PopoverController.h>
#include <host/ui/ScreenCover.h>
#include <host/ui/Touch.h>
#include <host/ui/Window.h>

#include <algorithm>

namespace host::ui {

namespace {
const float BORDER = 8;
const float SCREEN_MARGIN = 10;
const double FADE_DURATION = 0.2;
const Color CHROME_COLOR{0.05f, 0.09f, 0.18f, 0.96f};
const char* const PRESENTING = "presentPopover";
const char* const DISMISSING = "dismissPopover";
const char* const RESIZING = "resizePopover";

float clamp(float value, float low, float high) {
  return std::max(low, std::min(value, high));
}
}  // namespace

// The popover's cover: it lets touches through to the passthrough views and turns the others
// outside the box into the dismissal question.
class PopoverCover : public ScreenCover {
 public:
  explicit PopoverCover(PopoverController& controller) : m_controller(controller) {}

  View* hitTest(Point point, const Event* event) override {
    View* hit = ScreenCover::hitTest(point, event);
    if (hit != this) return hit;
    // The passthrough views may lie anywhere in the window, so the point is handed over in window
    // coordinates. Without a hit there the cover keeps the touch, which touchesBegan then takes as
    // one outside the box.
    View* through = m_controller.passthroughViewAt(convertPoint(point, nullptr), event);
    return through ? through : this;
  }
  // Touches the box's own views pass up here too: only those that began on the cover are outside.
  void touchesBegan(const TouchSet& touches, Event*) override {
    if (touches.front()->view() == this) m_controller.dismissedByUser();
  }
  void touchesMoved(const TouchSet&, Event*) override {}
  void touchesEnded(const TouchSet&, Event*) override {}
  void touchesCancelled(const TouchSet&, Event*) override {}

 private:
  PopoverController& m_controller;
};

PopoverView::PopoverView() : m_container(make<View>()) {
  setBackgroundColor(CHROME_COLOR);
  m_container->setClipsToBounds(true);
  addSubview(m_container);
}

void PopoverView::layoutSubviews() {
  const Rect inside = bounds();
  // A box of 120 by 100 leaves 104 by 84 for the content.
  m_container->setFrame({BORDER, BORDER, inside.width - 2 * BORDER, inside.height - 2 * BORDER});
  for (const Ref<View>& content : m_container->subviews()) content->setFrame(m_container->bounds());
}

PopoverController::PopoverController(Ref<ViewController> content) : m_content(std::move(content)) {}

PopoverController::~PopoverController() {
  // The back key's handler and the cover both refer to this controller without keeping it alive,
  // so they are withdrawn before it goes.
  BackKey::release(this);
  if (m_cover) m_cover->removeFromSuperview();
}

void PopoverController::setContentViewController(Ref<ViewController> content, bool) {
  if (!content || content == m_content.get()) return;
  Ref<ViewController> old = std::exchange(m_content, std::move(content));
  // With no box on screen the new content is only stored; its view joins the box at the next
  // presentation.
  if (!m_popoverView) return;
  if (m_visible) old->viewWillDisappear(false);
  old->view()->removeFromSuperview();
  if (m_visible) old->viewDidDisappear(false);
  View* view = m_content->view();
  if (m_visible) m_content->viewWillAppear(false);
  m_popoverView->container().addSubview(view);
  m_popoverView->setBounds(Rect::make({}, boxSize()));
  m_popoverView->layoutSubviews();
  if (m_visible) m_content->viewDidAppear(false);
}

Size PopoverController::popoverContentSize() const {
  // A size once set wins over the content's own wish from then on, even if it is zero.
  return m_contentSizeSet ? m_contentSize : m_content->contentSizeForViewInPopover();
}

void PopoverController::setPopoverContentSize(Size size, bool animated) {
  m_contentSizeSet = true;
  m_contentSize = size;
  if (!m_popoverView) return;
  // The box grows or shrinks from its top left corner.
  Rect frame = m_popoverView->frame();
  const Size box = boxSize();
  frame.width = box.width;
  frame.height = box.height;
  if (animated) {
    Animation::begin(RESIZING);
    Animation::setDuration(FADE_DURATION);
  }
  m_popoverView->setFrame(frame);
  m_popoverView->layoutSubviews();
  if (animated) Animation::commit();
}

Size PopoverController::boxSize() const {
  const Size content = popoverContentSize();
  const Size screen = m_cover ? m_cover->bounds().size() : Size{content.width, content.height};
  // The borders are added, then the box is held within the screen's margins: content 300 wide on a
  // screen of 320 asks for 316 and gets 300.
  return {std::min(content.width + 2 * BORDER, screen.width - 2 * SCREEN_MARGIN),
          std::min(content.height + 2 * BORDER, screen.height - 2 * SCREEN_MARGIN)};
}

void PopoverController::presentPopoverFromRect(const Rect& rect, View* view, unsigned arrowDirections,
                                               bool animated) {
  Window* window = view && view->window() ? view->window() : Window::main();
  if (!window || m_visible) return;
  // A fade out still running is completed now, so that the old cover, box and extra reference are
  // let go before new ones take their place.
  if (m_fadingOut) faded(DISMISSING, true);
  m_cover = make<PopoverCover>(*this);
  m_popoverView = make<PopoverView>();
  m_popoverView->container().addSubview(m_content->view());
  m_cover->addSubview(m_popoverView);
  // The cover has to be in the window before the anchor is converted and the box placed, since
  // both depend on the cover's geometry.
  m_cover->showIn(*window);
  // Without a view or a rectangle the anchor is an empty one at the origin, and placeBeside moves
  // the box inside the margins.
  const Rect anchor = view && !rect.isNull() ? view->convertRect(rect, m_cover.get()) : Rect{};
  m_popoverView->setFrame(placeBeside(anchor, arrowDirections ? arrowDirections : POPOVER_ARROW_ANY));
  m_popoverView->layoutSubviews();
  m_visible = true;
  BackKey::take(this, [this] { return dismissedByUser(); });
  m_content->viewWillAppear(animated);
  fade(PRESENTING, 1, animated);
}

// Goes through the allowed sides in the order of the table, where an arrow pointing up means a box
// below the anchor, and takes the first with enough room along its own axis. If none has it, the
// first allowed side is used. The other axis is not tested, only clamped at the end.
Rect PopoverController::placeBeside(const Rect& anchor, unsigned arrowDirections) {
  const Size box = boxSize();
  const Size screen = m_cover->bounds().size();
  const float middleX = anchor.x + anchor.width / 2 - box.width / 2;
  const float middleY = anchor.y + anchor.height / 2 - box.height / 2;
  struct Side {
    PopoverArrowDirection direction;
    Point origin;
  };
  const Side sides[] = {{POPOVER_ARROW_UP, {middleX, anchor.y + anchor.height}},
                        {POPOVER_ARROW_DOWN, {middleX, anchor.y - box.height}},
                        {POPOVER_ARROW_LEFT, {anchor.x + anchor.width, middleY}},
                        {POPOVER_ARROW_RIGHT, {anchor.x - box.width, middleY}}};
  const Rect room{SCREEN_MARGIN, SCREEN_MARGIN, screen.width - 2 * SCREEN_MARGIN,
                  screen.height - 2 * SCREEN_MARGIN};
  const Side* chosen = nullptr;
  for (const Side& side : sides) {
    if (!(arrowDirections & side.direction)) continue;
    if (!chosen) chosen = &side;
    const bool vertical = side.direction == POPOVER_ARROW_UP || side.direction == POPOVER_ARROW_DOWN;
    const float along = vertical ? side.origin.y : side.origin.x;
    const float length = vertical ? box.height : box.width;
    const float start = vertical ? room.y : room.x;
    const float end = vertical ? room.y + room.height : room.x + room.width;
    // On a screen 480 high, with an anchor 40 high at y 300 and a box 216 high, the place below
    // would end at 556, past 470; the place above runs from 84 to 300 and fits.
    if (along >= start && along + length <= end) {
      chosen = &side;
      break;
    }
  }
  // Reached when the mask holds none of the four directions.
  if (!chosen) chosen = &sides[0];
  m_arrowDirection = chosen->direction;
  // boxSize keeps the box no larger than the room, so the upper limits here do not fall below the
  // lower ones.
  return {clamp(chosen->origin.x, room.x, room.x + room.width - box.width),
          clamp(chosen->origin.y, room.y, room.y + room.height - box.height), box.width, box.height};
}

void PopoverController::dismissPopoverAnimated(bool animated) {
  if (!m_visible) return;
  // Cleared before the callbacks, so that a second dismissal from one of them, or during the fade,
  // returns at once.
  m_visible = false;
  BackKey::release(this);
  // On its way out it takes no touch: they reach what lies below, as they will once it has gone.
  m_cover->setUserInteractionEnabled(false);
  m_fadingOut = true;
  retain();  // until faded out
  m_content->viewWillDisappear(animated);
  fade(DISMISSING, 0, animated);
}

View* PopoverController::passthroughViewAt(Point windowPoint, const Event* event) const {
  // The first view with a hit wins; views that are in no window are passed over.
  for (const Ref<View>& view : m_passthroughViews) {
    if (!view->window()) continue;
    if (View* hit = view->hitTest(view->convertPointFrom(windowPoint, nullptr), event)) return hit;
  }
  return nullptr;
}

// Returns false if nothing is shown or the delegate refuses. The delegate is told of the dismissal
// here, as soon as the fade has begun, and not when the code calls dismissPopoverAnimated itself.
bool PopoverController::dismissedByUser() {
  if (!m_visible) return false;
  if (m_delegate && !m_delegate->popoverControllerShouldDismissPopover(*this)) return false;
  // The delegate may drop its reference to the controller in the callback; this one lasts until
  // the method returns.
  const Ref<PopoverController> keep(this);
  dismissPopoverAnimated(true);
  if (m_delegate) m_delegate->popoverControllerDidDismissPopover(*this);
  return true;
}

void PopoverController::fade(const char* step, float alpha, bool animated) {
  // Without animation the step is completed before this call returns.
  if (!animated) return faded(step, false);
  // This compares pointers, not text, so callers must pass the constants defined above.
  if (step == PRESENTING) m_popoverView->setAlpha(0);
  retain();  // the animation's delegate
  Animation::begin(step);
  Animation::setDuration(FADE_DURATION);
  Animation::setDelegate(this);
  m_popoverView->setAlpha(alpha);
  Animation::commit();
}

void PopoverController::animationDidStop(const std::string& name, bool, void*) {
  // The release below gives back the reference taken in fade, which may be the last one, so
  // another is held while the method still uses members.
  const Ref<PopoverController> keep(this);
  release();
  // A fade in cut short by the dismissal ends nothing: the dismissal's own callbacks follow.
  if (name == PRESENTING ? !m_visible : !m_fadingOut) return;
  faded(name, true);
}

void PopoverController::faded(const std::string& step, bool animated) {
  if (step == PRESENTING) return m_content->viewDidAppear(animated);
  m_fadingOut = false;
  m_popoverView->setAlpha(1);
  m_content->view()->removeFromSuperview();
  m_cover->removeFromSuperview();
  m_cover = nullptr;
  m_popoverView = nullptr;
  m_content->viewDidDisappear(animated);
  // Pairs with the retain in dismissPopoverAnimated and has to come last, as the controller may be
  // destroyed by it.
  release();
}

}  // namespace host::ui
