/*
 * Keeps a tree of views with their geometry, touch targets, layout and pictures. m_model holds
 * centre, bounds and transform; the frame is worked out from them, and setFrame writes back to
 * them. The model's setters tell the shared observer before a change and the window after it, and
 * a new bounds size goes on to layout, redrawing and the subviews' autoresizing. A superview holds
 * references to its subviews, which point back to it without owning it; list and pointer have to
 * change together. Later subviews are in front of earlier ones.
 */
#include <host/Screen.h>
#include <host/ui/BackingStore.h>
#include <host/ui/GestureRecognizer.h>
#include <host/ui/GraphicsContext.h>
#include <host/ui/View.h>
#include <host/ui/Window.h>

#include <algorithm>

namespace host::ui {

ViewChangeObserver* View::sm_changeObserver = nullptr;

namespace {

// Views are at least this opaque to be hit.
const float MIN_HIT_ALPHA = 0.01f;

// The box of a rectangle's corners after convert.
template <class Convert>
Rect convertedBox(const Rect& rect, Convert convert) {
  if (rect.isNull()) return rect;
  const Rect r = rect.standardized();
  const Point corners[] = {convert(Point{r.x, r.y}), convert(Point{r.maxX(), r.y}),
                           convert(Point{r.x, r.maxY()}), convert(Point{r.maxX(), r.maxY()})};
  // Starts at a corner, since starting from an empty Rect at the origin would draw (0, 0) into the
  // box. A 10 by 10 square turned by 45 degrees gets a box about 14.1 wide.
  Rect box{corners[0].x, corners[0].y, 0, 0};
  for (const Point& p : corners) box = box.unionWith(Rect{p.x, p.y, 0, 0});
  return box;
}

// Springs and struts along one axis: the superview's size change is shared among the flexible
// parts (margin before, size, margin after) in proportion to their sizes, or equally when those
// are all zero.
void resizeAxis(bool flexibleBefore, bool flexibleSize, bool flexibleAfter, float oldSuperSize,
                float newSuperSize, float& position, float& size) {
  // With all three parts flexible, a superview growing from 100 to 200 and a view at 10 with size
  // 30, the parts 10, 30 and 60 get 10, 30 and 60 more: position 20, size 60. The margin after
  // needs no write, as it is what remains.
  const float delta = newSuperSize - oldSuperSize;
  const int flexibleCount = int(flexibleBefore) + int(flexibleSize) + int(flexibleAfter);
  if (delta == 0 || flexibleCount == 0) return;
  const float before = position, after = oldSuperSize - position - size;
  const float total = (flexibleBefore ? before : 0) + (flexibleSize ? size : 0) + (flexibleAfter ? after : 0);
  auto share = [&](bool flexible, float part) {
    if (!flexible) return 0.0f;
    return total != 0 ? delta * part / total : delta / float(flexibleCount);
  };
  const float moveBy = share(flexibleBefore, before);
  const float growBy = share(flexibleSize, size);
  position += moveBy;
  size += growBy;
}

}  // namespace

View::View(const Rect& frame) {
  const Rect f = frame.standardized();
  // A frame of {10, 20, 100, 40} becomes centre (60, 40) and bounds {0, 0, 100, 40}.
  m_model.center = {f.x + f.width / 2, f.y + f.height / 2};
  m_model.bounds = {0, 0, f.width, f.height};
}

View::~View() {
  // Subviews and recognizers may be held elsewhere and live on, so their pointers back here are
  // cleared.
  for (const Ref<View>& subview : m_subviews) subview->m_superview = nullptr;
  for (const Ref<GestureRecognizer>& recognizer : m_gestureRecognizers) recognizer->setView(nullptr);
}

Rect View::frame() const {
  const Rect& b = m_model.bounds;
  // The transform works about the view's middle, so the rectangle is laid around (0, 0) before it
  // is applied. The bounds' origin has no part in the frame.
  return m_model.transform.apply(Rect{-b.width / 2, -b.height / 2, b.width, b.height})
      .offset(m_model.center.x, m_model.center.y);
}

void View::setFrame(const Rect& frame) {
  const Rect f = frame.standardized();
  // Under a transform the bounds' size is not simply the frame's, so the view is only moved, by
  // the distance between the old and new origins.
  if (!m_model.transform.isIdentity()) {
    const Rect current = this->frame();
    setCenter({m_model.center.x + (f.x - current.x), m_model.center.y + (f.y - current.y)});
    return;
  }
  setCenter({f.x + f.width / 2, f.y + f.height / 2});
  setBounds({m_model.bounds.x, m_model.bounds.y, f.width, f.height});
}

void View::setBounds(const Rect& bounds) {
  if (bounds == m_model.bounds) return;
  willChange(ViewProperty::BOUNDS);
  const Size oldSize = m_model.bounds.size();
  m_model.bounds = bounds;
  changed();
  // Comes last, because subviews read the new size from this view while the old one is passed
  // along. A change of origin alone asks for no layout.
  if (bounds.size() != oldSize) boundsSizeChanged(oldSize);
}

void View::setCenter(Point center) {
  if (center == m_model.center) return;
  willChange(ViewProperty::CENTER);
  m_model.center = center;
  changed();
}

void View::setTransform(const AffineTransform& transform) {
  if (transform == m_model.transform) return;
  willChange(ViewProperty::TRANSFORM);
  m_model.transform = transform;
  changed();
}

void View::setAlpha(float alpha) {
  if (alpha == m_model.alpha) return;
  willChange(ViewProperty::ALPHA);
  m_model.alpha = alpha;
  changed();
}

void View::setBackgroundColor(const Color& color) {
  if (color == m_model.backgroundColor) return;
  willChange(ViewProperty::BACKGROUND_COLOR);
  m_model.backgroundColor = color;
  changed();
}

void View::setPresentation(const ViewState* state) {
  // The view keeps its own copy; m_model, which hit testing and conversion use, is left alone.
  if (state)
    m_presentation.reset(new ViewState(*state));
  else
    m_presentation.reset();
  changed();
}

void View::setHidden(bool hidden) {
  if (hidden == m_hidden) return;
  m_hidden = hidden;
  changed();
}

void View::setClipsToBounds(bool clips) {
  m_clipsToBounds = clips;
  changed();
}

void View::willChange(ViewProperty property) {
  // Called before the new value is written, so the observer can still read the old one from the
  // view.
  if (sm_changeObserver) sm_changeObserver->viewWillChange(*this, property);
}

void View::changed() {
  if (m_window) m_window->viewChanged(*this);
}

void View::boundsSizeChanged(Size oldSize) {
  setNeedsLayout();
  if (m_contentMode == CONTENT_MODE_REDRAW) setNeedsDisplay();
  if (m_autoresizesSubviews) resizeSubviews(oldSize);
}

void View::resizeSubviews(Size oldSize) {
  // A copy, as setFrame calls the observer and the window, which may change the list.
  const std::vector<Ref<View>> subviews = m_subviews;
  for (const Ref<View>& subview : subviews) subview->resizeWithOldSuperviewSize(oldSize);
}

void View::resizeWithOldSuperviewSize(Size oldSize) {
  const unsigned mask = m_autoresizingMask;
  if (mask == FLEXIBLE_NONE || !m_superview) return;
  // The superview's bounds already have their new size here, so the former one has to come in as
  // oldSize.
  const Size newSize = m_superview->bounds().size();
  Rect f = frame();
  resizeAxis(mask & FLEXIBLE_LEFT_MARGIN, mask & FLEXIBLE_WIDTH, mask & FLEXIBLE_RIGHT_MARGIN, oldSize.width,
             newSize.width, f.x, f.width);
  resizeAxis(mask & FLEXIBLE_TOP_MARGIN, mask & FLEXIBLE_HEIGHT, mask & FLEXIBLE_BOTTOM_MARGIN,
             oldSize.height, newSize.height, f.y, f.height);
  setFrame(f);
}

// Hierarchy

void View::addSubview(Ref<View> view) {
  insertSubview(std::move(view), m_subviews.size());
}

void View::insertSubview(Ref<View> view, size_t index) {
  if (!view || view.get() == this) return;
  if (view->m_superview == this) {
    // A move among the subviews: the view keeps its window.
    m_subviews.erase(m_subviews.begin() + indexOf(view.get()));
    // index counts places after the view was taken out, and one past the end means the front.
    m_subviews.insert(m_subviews.begin() + std::min(index, m_subviews.size()), view);
    changed();
    return;
  }
  // The order matters: leaving the old superview first keeps the view in one list only, and the
  // hooks run when superview and window are both set. A view moved within one window does not
  // leave it, since setWindow then returns at once.
  view->detach();
  view->m_superview = this;
  m_subviews.insert(m_subviews.begin() + std::min(index, m_subviews.size()), view);
  view->setWindow(m_window);
  view->didMoveToSuperview();
  view->changed();
}

void View::insertSubviewBelow(Ref<View> view, View* sibling) {
  const size_t index = indexOf(sibling);
  insertSubview(std::move(view), index);
}

void View::insertSubviewAbove(Ref<View> view, View* sibling) {
  const size_t index = indexOf(sibling);
  insertSubview(std::move(view), index == m_subviews.size() ? index : index + 1);
}

void View::bringSubviewToFront(View* view) {
  if (view && view->m_superview == this) insertSubview(view, m_subviews.size());
}

void View::sendSubviewToBack(View* view) {
  if (view && view->m_superview == this) insertSubview(view, 0);
}

void View::removeFromSuperview() {
  if (!m_superview) return;
  const Ref<View> keep(this);  // the superview's reference may be the last
  // Told while the view still has its window; afterwards changed() would reach nobody.
  changed();
  detach();
  setWindow(nullptr);
  didMoveToSuperview();
}

void View::detach() {
  if (!m_superview) return;
  View* superview = m_superview;
  m_superview = nullptr;
  // Comes last: the erased reference may be the last one to this view, so callers hold their own.
  superview->m_subviews.erase(superview->m_subviews.begin() + superview->indexOf(this));
}

void View::setWindow(Window* window) {
  if (window == m_window) return;
  // Each view of the subtree reports to the old window while still pointing to it; didMoveToWindow
  // then runs for subviews before their superview.
  if (m_window) m_window->viewWillLeave(*this);
  m_window = window;
  for (const Ref<View>& subview : m_subviews) subview->setWindow(window);
  didMoveToWindow();
}

size_t View::indexOf(const View* view) const {
  for (size_t i = 0; i < m_subviews.size(); ++i) {
    if (m_subviews[i].get() == view) return i;
  }
  return m_subviews.size();
}

bool View::isDescendantOf(const View* view) const {
  for (const View* v = this; v; v = v->m_superview) {
    if (v == view) return true;
  }
  return false;
}

View* View::viewWithTag(int tag) {
  if (m_tag == tag) return this;
  for (const Ref<View>& subview : m_subviews) {
    if (View* found = subview->viewWithTag(tag)) return found;
  }
  return nullptr;
}

// Touches

View* View::hitTest(Point point, const Event* event) {
  if (m_hidden || !m_userInteractionEnabled || m_model.alpha < MIN_HIT_ALPHA) return nullptr;
  if (!pointInside(point, event)) return nullptr;
  for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
    // Goes from front to back, so the frontmost view wins. A point that pointInside refused above
    // is not offered to subviews, even where they stick out of this view.
    const Ref<View> subview = *it;
    if (View* hit = subview->hitTest(subview->fromSuperview(point), event)) return hit;
  }
  return this;
}

bool View::pointInside(Point point, const Event*) const {
  return m_model.bounds.contains(point);
}

Responder* View::nextResponder() const {
  if (m_controller) return m_controller;
  return m_superview;
}

// Conversion

Point View::toSuperview(Point point) const {
  const Rect& b = m_model.bounds;
  // Measured from the bounds' middle, transformed, then placed at the centre: with bounds {0, 50,
  // 100, 100}, centre (50, 50) and no transform, (10, 60) becomes (-40, -40) and then (10, 10).
  const Point turned =
      m_model.transform.apply(Point{point.x - b.x - b.width / 2, point.y - b.y - b.height / 2});
  return {turned.x + m_model.center.x, turned.y + m_model.center.y};
}

Point View::fromSuperview(Point point) const {
  const Rect& b = m_model.bounds;
  const Point local =
      m_model.transform.inverted().apply(Point{point.x - m_model.center.x, point.y - m_model.center.y});
  return {local.x + b.x + b.width / 2, local.y + b.y + b.height / 2};
}

// Window coordinates are those of the topmost view (the window itself when the view is in one).
Point View::toWindow(Point point) const {
  for (const View* v = this; v->m_superview; v = v->m_superview) point = v->toSuperview(point);
  return point;
}

Point View::fromWindow(Point point) const {
  if (!m_superview) return point;
  return fromSuperview(m_superview->fromWindow(point));
}

Point View::convertPoint(Point point, const View* to) const {
  // Both views must share a topmost view for window coordinates to mean the same to them.
  const Point inWindow = toWindow(point);
  return to ? to->fromWindow(inWindow) : inWindow;
}

Point View::convertPointFrom(Point point, const View* from) const {
  return fromWindow(from ? from->toWindow(point) : point);
}

Rect View::convertRect(const Rect& rect, const View* to) const {
  return convertedBox(rect, [&](Point p) { return convertPoint(p, to); });
}

Rect View::convertRectFrom(const Rect& rect, const View* from) const {
  return convertedBox(rect, [&](Point p) { return convertPointFrom(p, from); });
}

// Layout and display

void View::setNeedsLayout() {
  m_needsLayout = true;
}

void View::layoutIfNeeded() {
  if (m_needsLayout) {
    // Cleared first, so that a setNeedsLayout made during layoutSubviews holds for the next pass.
    m_needsLayout = false;
    layoutSubviews();
  }
  // Follows the view's own layout, which may resize, add or remove subviews; the copy keeps the
  // walk steady if the list changes meanwhile.
  const std::vector<Ref<View>> subviews = m_subviews;
  for (const Ref<View>& subview : subviews) subview->layoutIfNeeded();
}

void View::setNeedsDisplay() {
  m_needsDisplay = true;
}

void View::drawRect(GraphicsContext&, const Rect&) {}

void View::display() {
  m_needsDisplay = false;
  const Rect& b = m_model.bounds;
  auto store = std::make_unique<BackingStore>(b.size(), Screen::main().scale());
  GraphicsContext context(*store, b.origin());
  drawRect(context, b);
  // A view that drew nothing keeps no picture: only its background shows.
  m_backingStore = context.hasDrawn() ? std::move(store) : nullptr;
  changed();
}

void View::addGestureRecognizer(Ref<GestureRecognizer> recognizer) {
  recognizer->setView(this);
  m_gestureRecognizers.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(GestureRecognizer* recognizer) {
  const auto found = std::find(m_gestureRecognizers.begin(), m_gestureRecognizers.end(), recognizer);
  if (found == m_gestureRecognizers.end()) return;
  // Done before the erase, which may free the recognizer.
  recognizer->setView(nullptr);
  m_gestureRecognizers.erase(found);
}

Size View::sizeThatFits(Size) const {
  return m_model.bounds.size();
}

void View::sizeToFit() {
  const Size size = sizeThatFits(m_model.bounds.size());
  const Rect f = frame();
  setFrame({f.x, f.y, size.width, size.height});
}

}  // namespace host::ui
