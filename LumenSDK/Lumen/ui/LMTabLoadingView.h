#ifndef LMTABLOADINGVIEW_H
#define LMTABLOADINGVIEW_H

#include <host/ui/ActivityIndicator.h>
#include <host/ui/View.h>

class LMTheming;

// Covers a page while its description is fetched: the theme's table background with a large
// spinner around the point (160, 160), whatever the view's size. The spinner goes with the view.
class LMTabLoadingView : public host::ui::View {
 public:
  LMTabLoadingView(LMTheming& theme, const host::Rect& frame);

  host::ui::ActivityIndicator* spinner() const { return m_spinner; }

 private:
  host::ui::ActivityIndicator* m_spinner;  // owned as a subview
};

#endif
