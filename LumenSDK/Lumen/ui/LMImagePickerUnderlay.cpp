/*
 * Dims the screen under the platform's image picker and swallows touches beside it, then takes its
 * view out of the window when it appears again or is destroyed.
 */
#include "LMImagePickerUnderlay.h"

#include <host/Geometry.h>

using host::ui::ImagePickerController;

LMImagePickerUnderlay::~LMImagePickerUnderlay() {
  // Taken down on every system: a cover left on the window would keep every touch from the game.
  if (isViewLoaded()) view()->removeFromSuperview();
}

void LMImagePickerUnderlay::loadView() {
  // The null rectangle covers nothing until the creator sets a frame.
  auto underlay = host::ui::make<host::ui::View>(host::Rect::null());
  underlay->setUserInteractionEnabled(true);
  underlay->setBackgroundColor(host::ui::Color::black());
  underlay->setAlpha(0.5f);
  setView(underlay);
}

void LMImagePickerUnderlay::viewDidAppear(bool) {
  view()->removeFromSuperview();
}

void LMImagePickerUnderlay::initiateImagePickerWithType(unsigned sourceType,
                                                        host::ui::ImagePickerControllerDelegate* delegate) {
  auto picker = host::ui::make<ImagePickerController>();
  picker->setDelegate(delegate);
  // A plain cast without a range check: callers keep to the enum's values.
  picker->setSourceType(static_cast<ImagePickerController::SourceType>(sourceType));
  picker->setAllowsEditing(true);
  presentModalViewController(picker, true);
}
