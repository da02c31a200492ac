#ifndef HOST_UI_ANIMATOR_H
#define HOST_UI_ANIMATOR_H

#include <host/RunLoop.h>
#include <host/ui/Animation.h>
#include <host/ui/View.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace host::ui {

// The engine behind Animation: the open blocks, the running property animations and the values
// they show. The window ticks it once per run-loop turn; while anything runs, a 60 Hz timer keeps
// the turns coming.
class Animator : public ViewChangeObserver {
 public:
  static Animator& shared();

  void begin(const std::string& name, void* context);
  void commit();
  void setDuration(double seconds);
  void setDelay(double seconds);
  void setCurve(AnimationCurve curve);
  void setBeginsFromCurrentState(bool fromCurrent);
  void setDelegate(AnimationDelegate* delegate);
  void setEnabled(bool enabled);
  bool isEnabled() const { return m_enabled; }

  // Samples every running animation at nowMicros into the views' shown values and queues the
  // stop messages of the blocks that ended.
  void tick(int64_t nowMicros);
  bool isAnimating() const { return !m_blocks.empty(); }

  void viewWillChange(View& view, ViewProperty property) override;

 private:
  struct Block;
  struct Change {
    Ref<View> view;
    ViewProperty property;
    ViewState from;
  };
  struct PropertyAnimation {
    Ref<View> view;
    ViewProperty property;
    ViewState from;
    ViewState to;
    std::shared_ptr<Block> block;
  };

  Animator();

  std::vector<std::shared_ptr<Block>> m_open;    // innermost last
  std::vector<std::shared_ptr<Block>> m_blocks;  // committed, not yet reported
  std::vector<PropertyAnimation> m_running;
  std::vector<Ref<View>> m_shown;  // views showing animated values
  bool m_enabled = true;
  RunLoop::TimerId m_displayLink = 0;

  ViewState shownNow(View& view, int64_t nowMicros) const;
  void replaceRunning(View& view, ViewProperty property);
  void report(const std::shared_ptr<Block>& block, bool finished);
  void reportEndedBlocks(int64_t nowMicros);
  void showSampledValues(int64_t nowMicros);
  void updateDisplayLink();
};

}  // namespace host::ui

#endif
