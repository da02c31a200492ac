/*
 * Forwards every call to the shared Animator and keeps no state of its own. Settings belong
 * between begin and commit: apart from setEnabled, the setters change the innermost open block and
 * do nothing when none is open.
 */
#include <host/ui/Animation.h>
#include <host/ui/Animator.h>

namespace host::ui {

void Animation::begin(const std::string& name, void* context) {
  Animator::shared().begin(name, context);
}
void Animation::commit() {
  Animator::shared().commit();
}
void Animation::setDuration(double seconds) {
  Animator::shared().setDuration(seconds);
}
void Animation::setDelay(double seconds) {
  Animator::shared().setDelay(seconds);
}
void Animation::setCurve(AnimationCurve curve) {
  Animator::shared().setCurve(curve);
}
void Animation::setBeginsFromCurrentState(bool fromCurrent) {
  Animator::shared().setBeginsFromCurrentState(fromCurrent);
}
void Animation::setDelegate(AnimationDelegate* delegate) {
  Animator::shared().setDelegate(delegate);
}
void Animation::setEnabled(bool enabled) {
  Animator::shared().setEnabled(enabled);
}
bool Animation::areEnabled() {
  return Animator::shared().isEnabled();
}

}  // namespace host::ui
