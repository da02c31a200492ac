#ifndef HOST_UI_VIEW_H
#define HOST_UI_VIEW_H

#include <host/AffineTransform.h>
#include <host/Geometry.h>
#include <host/ui/Color.h>
#include <host/ui/Responder.h>
#include <host/ui/Touch.h>

#include <memory>
#include <vector>

namespace host::ui {

class BackingStore;
class GestureRecognizer;
class GraphicsContext;
class View;
class Window;

// The values of a view that animations move, as the model holds them or as they are shown.
struct ViewState {
  Point center;
  Rect bounds;
  AffineTransform transform;
  float alpha = 1;
  Color backgroundColor = Color::clear();
};

// The view's animatable properties.
enum class ViewProperty { CENTER, BOUNDS, TRANSFORM, ALPHA, BACKGROUND_COLOR };

// Told of every change to an animatable property before it is made (the animator).
class ViewChangeObserver {
 public:
  virtual ~ViewChangeObserver() = default;
  virtual void viewWillChange(View& view, ViewProperty property) = 0;
};

// A rectangle of the UI, in a tree of views over the game's picture. The geometry is the phone's:
// the centre (in the superview's coordinates) and the bounds are stored, the transform turns the
// bounds about their middle, and the frame is the box of the transformed bounds around the centre.
// Values read are the model's, even while an animation shows others. A view draws itself in
// drawRect when the display pass finds it marked, into a cached picture; its subviews are drawn
// over it in order. What it cannot do: layers, masks, group opacity (alpha multiplies down the
// tree), content stretching.
class View : public Responder {
 public:
  enum Autoresizing : unsigned {
    FLEXIBLE_NONE = 0,
    FLEXIBLE_LEFT_MARGIN = 1 << 0,
    FLEXIBLE_WIDTH = 1 << 1,
    FLEXIBLE_RIGHT_MARGIN = 1 << 2,
    FLEXIBLE_TOP_MARGIN = 1 << 3,
    FLEXIBLE_HEIGHT = 1 << 4,
    FLEXIBLE_BOTTOM_MARGIN = 1 << 5,
  };
  // Only the content modes that matter here: whether a size change redraws.
  enum ContentMode { CONTENT_MODE_SCALE_TO_FILL = 0, CONTENT_MODE_REDRAW = 3 };

  explicit View(const Rect& frame = Rect{});
  ~View() override;

  // Geometry (model values).
  Rect frame() const;
  // With an identity transform, the frame's size becomes the bounds' size and its middle the
  // centre; otherwise the transform and the bounds stay and the centre moves by as much as the
  // frame's origin.
  void setFrame(const Rect& frame);
  Rect bounds() const { return m_model.bounds; }
  // Keeps the centre.
  void setBounds(const Rect& bounds);
  Point center() const { return m_model.center; }
  void setCenter(Point center);
  const AffineTransform& transform() const { return m_model.transform; }
  // Keeps the centre and the bounds.
  void setTransform(const AffineTransform& transform);
  const ViewState& model() const { return m_model; }

  // What is shown: the model, or the animator's values while an animation runs.
  const ViewState& presentation() const { return m_presentation ? *m_presentation : m_model; }
  void setPresentation(const ViewState* state);

  // Flags.
  float alpha() const { return m_model.alpha; }
  void setAlpha(float alpha);
  const Color& backgroundColor() const { return m_model.backgroundColor; }
  void setBackgroundColor(const Color& color);
  bool isHidden() const { return m_hidden; }
  void setHidden(bool hidden);
  // A hint only: nothing is drawn differently.
  bool isOpaque() const { return m_opaque; }
  void setOpaque(bool opaque) { m_opaque = opaque; }
  bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
  void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
  bool clipsToBounds() const { return m_clipsToBounds; }
  void setClipsToBounds(bool clips);
  int tag() const { return m_tag; }
  void setTag(int tag) { m_tag = tag; }
  unsigned autoresizingMask() const { return m_autoresizingMask; }
  void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
  bool autoresizesSubviews() const { return m_autoresizesSubviews; }
  void setAutoresizesSubviews(bool autoresizes) { m_autoresizesSubviews = autoresizes; }
  ContentMode contentMode() const { return m_contentMode; }
  void setContentMode(ContentMode mode) { m_contentMode = mode; }

  // Hierarchy. The superview owns its subviews; the last subview is in front.
  View* superview() const { return m_superview; }
  const std::vector<Ref<View>>& subviews() const { return m_subviews; }
  Window* window() const { return m_window; }
  void addSubview(Ref<View> view);
  // index is clamped to the number of subviews.
  void insertSubview(Ref<View> view, size_t index);
  // Added in front when sibling is not a subview.
  void insertSubviewBelow(Ref<View> view, View* sibling);
  void insertSubviewAbove(Ref<View> view, View* sibling);
  void bringSubviewToFront(View* view);
  void sendSubviewToBack(View* view);
  void removeFromSuperview();
  bool isDescendantOf(const View* view) const;
  // This view or the first of its descendants (depth first, in order) with tag.
  View* viewWithTag(int tag);

  // Hit testing, in this view's coordinates (model geometry). A hidden view, one with alpha below
  // 0.01 or without user interaction answers nothing; so does one the point is not inside, even
  // if a subview would be hit. Subviews are asked front to back.
  virtual View* hitTest(Point point, const Event* event);
  virtual bool pointInside(Point point, const Event* event) const;
  // Sees each phase of the touches that began in its subviews before the view they began in, the
  // nearest such ancestor first (a scroll view holds back its content's touches); answers true to
  // keep that phase from the view, which this one then handles itself.
  virtual bool interceptTouch(Touch& /*touch*/, Touch::Phase /*phase*/) { return false; }
  // Recognizers see the touches of this view's subtree before any view does.
  void addGestureRecognizer(Ref<GestureRecognizer> recognizer);
  void removeGestureRecognizer(GestureRecognizer* recognizer);
  const std::vector<Ref<GestureRecognizer>>& gestureRecognizers() const { return m_gestureRecognizers; }

  // Conversion between this view's coordinates and another view's; a null view means the
  // window's coordinates.
  Point convertPoint(Point point, const View* to) const;
  Point convertPointFrom(Point point, const View* from) const;
  Rect convertRect(const Rect& rect, const View* to) const;
  Rect convertRectFrom(const Rect& rect, const View* from) const;

  // Layout: marked views get layoutSubviews in the next pass, superviews first.
  void setNeedsLayout();
  bool needsLayout() const { return m_needsLayout; }
  void layoutIfNeeded();
  virtual void layoutSubviews() {}

  // Display: a marked view is drawn by the next display pass in which it is in a window, shown
  // and not empty; never inside setNeedsDisplay.
  void setNeedsDisplay();
  bool needsDisplay() const { return m_needsDisplay; }
  // Draws the view's own content; rect is the whole bounds. The default draws nothing (the
  // background colour is filled for every view by the compositor).
  virtual void drawRect(GraphicsContext& context, const Rect& rect);
  // Runs drawRect into the view's cached picture now (the display pass's work); a view that draws
  // nothing keeps no picture.
  void display();
  // The cached picture; null before the first display or when the view draws nothing.
  const BackingStore* backingStore() const { return m_backingStore.get(); }

  virtual Size sizeThatFits(Size size) const;
  void sizeToFit();

  // A view controller whose view this is: it comes between the view and its superview on the
  // responder chain. Not owned.
  void setViewController(Responder* controller) { m_controller = controller; }
  Responder* nextResponder() const override;

  static void setChangeObserver(ViewChangeObserver* observer) { sm_changeObserver = observer; }

 protected:
  // Told after the view moved into or out of a window or superview.
  virtual void didMoveToWindow() {}
  virtual void didMoveToSuperview() {}

 private:
  ViewState m_model;
  std::unique_ptr<ViewState> m_presentation;
  bool m_hidden = false;
  bool m_opaque = true;
  bool m_userInteractionEnabled = true;
  bool m_clipsToBounds = false;
  bool m_autoresizesSubviews = true;
  bool m_needsLayout = false;
  bool m_needsDisplay = true;
  int m_tag = 0;
  unsigned m_autoresizingMask = FLEXIBLE_NONE;
  ContentMode m_contentMode = CONTENT_MODE_SCALE_TO_FILL;
  View* m_superview = nullptr;
  Window* m_window = nullptr;
  Responder* m_controller = nullptr;
  std::vector<Ref<View>> m_subviews;
  std::vector<Ref<GestureRecognizer>> m_gestureRecognizers;
  std::unique_ptr<BackingStore> m_backingStore;

  static ViewChangeObserver* sm_changeObserver;

  friend class Window;  // the root: its own window

  void willChange(ViewProperty property);
  void changed();
  void boundsSizeChanged(Size oldSize);
  void resizeSubviews(Size oldSize);
  void resizeWithOldSuperviewSize(Size oldSize);
  void detach();
  void setWindow(Window* window);
  size_t indexOf(const View* view) const;
  // Between this view's coordinates and its superview's.
  Point toSuperview(Point point) const;
  Point fromSuperview(Point point) const;
  Point toWindow(Point point) const;
  Point fromWindow(Point point) const;
};

}  // namespace host::ui

#endif
