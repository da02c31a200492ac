/*
 * Builds a see-through cover with a spinner on first use of its view and takes both down again
 * when the controller is destroyed.
 */
#include "LMBlockUIViewController.h"

#include <host/Screen.h>

using host::ui::ActivityIndicator;
using host::ui::View;

LMBlockUIViewController::~LMBlockUIViewController() {
  if (m_activityIndicator) m_activityIndicator->removeFromSuperview();
  // Taken down on every system: a cover left on the window would keep every touch from the game.
  if (isViewLoaded()) view()->removeFromSuperview();
}

void LMBlockUIViewController::loadView() {
  auto cover = host::ui::make<View>(host::Screen::main().applicationFrame());
  cover->setAutoresizingMask(View::FLEXIBLE_WIDTH | View::FLEXIBLE_HEIGHT);
  cover->setBackgroundColor(host::ui::Color::black());
  // At alpha 0.7 the window beneath shows through, so the view must not claim to be opaque.
  cover->setOpaque(false);
  cover->setAlpha(0.7f);
  // A view with interaction off would let touches through to what lies under it.
  cover->setUserInteractionEnabled(true);
  m_activityIndicator = host::ui::make<ActivityIndicator>(ActivityIndicator::WHITE_LARGE);
  m_activityIndicator->setFrame(host::Rect{0, 0, 40, 40});
  m_activityIndicator->setCenter(cover->center());
  m_activityIndicator->startAnimating();
  cover->addSubview(m_activityIndicator);
  setView(cover);
}
