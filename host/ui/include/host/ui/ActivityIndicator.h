#ifndef HOST_UI_ACTIVITYINDICATOR_H
#define HOST_UI_ACTIVITYINDICATOR_H

#include <host/RunLoop.h>
#include <host/ui/View.h>

namespace host::ui {

// A spinner: twelve spokes, one of them bright, that turn while it animates. Large white is 37
// points square, the small styles 20; sizeToFit takes the style's size. A stopped indicator hides
// itself unless told otherwise. It turns by a run-loop timer about twelve steps a second, read
// against Clock::now(). What it cannot do: custom colours.
class ActivityIndicator : public View {
 public:
  enum Style { WHITE_LARGE = 0, WHITE = 1, GRAY = 2 };

  explicit ActivityIndicator(Style style);
  ~ActivityIndicator() override;

  Style style() const { return m_style; }
  void setStyle(Style style);
  bool isAnimating() const { return m_timer != 0; }
  void startAnimating();
  void stopAnimating();
  bool hidesWhenStopped() const { return m_hidesWhenStopped; }
  void setHidesWhenStopped(bool hides);

  // The bright spoke now (0 to 11), by the clock since animating began.
  int step() const;

  void drawRect(GraphicsContext& context, const Rect& rect) override;
  Size sizeThatFits(Size size) const override;

 private:
  Style m_style;
  bool m_hidesWhenStopped = true;
  RunLoop::TimerId m_timer = 0;
  int64_t m_startMicros = 0;
};

}  // namespace host::ui

#endif
