#ifndef HOST_UI_ANIMATION_H
#define HOST_UI_ANIMATION_H

#include <string>

namespace host::ui {

// Told when an animation block ended: finished is false when it was cut short (another animation
// of the same property took over, or animations were switched off).
class AnimationDelegate {
 public:
  virtual ~AnimationDelegate() = default;
  virtual void animationDidStop(const std::string& name, bool finished, void* context) = 0;
};

enum class AnimationCurve { EASE_IN_OUT, EASE_IN, EASE_OUT, LINEAR };

// The phone's named view animation blocks. Between begin and commit, changes to the frame, bounds,
// centre, transform, alpha and background colour of views take effect in the model at once (read
// values are final), while what is shown moves from the old values to the new ones over the
// block's duration, after its delay, by Clock::now(). Each committed block tells its delegate
// once, on a later run-loop turn than its commit, when delay and duration have passed. Blocks may
// nest; the settings apply to the innermost one. Main thread only. What it cannot do: keyframes,
// repeats, reversal, transitions; rotations interpolate by their angles.
class Animation {
 public:
  static void begin(const std::string& name = "", void* context = nullptr);
  static void commit();
  static void setDuration(double seconds);     // default 0.2
  static void setDelay(double seconds);        // default 0
  static void setCurve(AnimationCurve curve);  // default ease-in-out
  // Start from what is shown now instead of from the model's old value.
  static void setBeginsFromCurrentState(bool fromCurrent);
  // Not owned.
  static void setDelegate(AnimationDelegate* delegate);
  // Switching off ends every running block at once: views show their model values and the
  // delegates hear finished = false on a later turn. While off, changes are not animated.
  static void setEnabled(bool enabled);
  static bool areEnabled();
};

}  // namespace host::ui

#endif
