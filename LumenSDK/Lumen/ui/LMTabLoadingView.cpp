/*
 * Builds the whole loading cover in its constructor: the view takes its colour from the theme, and
 * the spinner is sized, centred and already turning when the constructor returns.
 */
#include "LMTabLoadingView.h"

#include "LMTheming.h"

namespace {
// The spinner is made this big, then takes its own size, centred here.
const float SPINNER_START_SIZE = 320;
const host::Point SPINNER_CENTRE{160, 160};
}  // namespace

LMTabLoadingView::LMTabLoadingView(LMTheming& theme, const host::Rect& frame) : View(frame) {
  setAutoresizingMask(FLEXIBLE_WIDTH | FLEXIBLE_HEIGHT);
  setBackgroundColor(theme.getMasterConfigTableBackgroundColour());
  setOpaque(true);
  setAlpha(1);
  const host::ui::Ref<host::ui::ActivityIndicator> spinner =
      host::ui::make<host::ui::ActivityIndicator>(host::ui::ActivityIndicator::WHITE_LARGE);
  spinner->setFrame({0, 0, SPINNER_START_SIZE, SPINNER_START_SIZE});
  spinner->sizeToFit();
  // Set after sizeToFit, since a later change of size could shift the centre.
  spinner->setCenter(SPINNER_CENTRE);
  m_spinner = spinner.get();
  addSubview(spinner);
  m_spinner->startAnimating();
}
