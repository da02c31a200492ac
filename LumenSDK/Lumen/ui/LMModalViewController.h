#ifndef LMMODALVIEWCONTROLLER_H
#define LMMODALVIEWCONTROLLER_H

#include "LMAnimationHold.h"
#include "LMSkinnedView.h"
#include "LMUIDescription.h"

#include <host/NotificationCenter.h>
#include <host/RunLoop.h>
#include <host/ui/Animation.h>
#include <host/ui/ViewController.h>

#include <memory>
#include <optional>
#include <string>

class LMModalViewController;

// Told which button closed a dialog, once the dialog's closing animation has ended. The dialog
// does not take itself away: the delegate removes its view and lets it go.
class LMModalViewDelegate {
 public:
  virtual ~LMModalViewDelegate() = default;
  virtual void modalViewControllerButtonPressedWithId(LMModalViewController& dialog,
                                                      const std::string& buttonId) = 0;
};

// A themed dialog over a dimmed background: the description's element drawn by a skinned view,
// grown in from a fifth of its size; any button pressed shrinks it away and is then reported to
// the delegate. It lies over a page (the parent's bounds) or straight on the top window, which
// never turns: there, with workarounds, it turns itself with the session's transform for the
// current device orientation. Main thread only.
class LMModalViewController : public host::ui::ViewController,
                              public LMSkinnedViewDelegate,
                              public host::ui::AnimationDelegate {
 public:
  // Animation names, which the end callback tells apart.
  static constexpr const char* OPENING_ANIMATION = "step_1";
  static constexpr const char* SETTLING_ANIMATION = "step_2";
  static constexpr const char* BUTTON_PRESS_ANIMATION = "buttonpress";
  // The size of a dialog that does not fill the screen.
  static constexpr float DIALOG_SIZE = 280;

  // The dialog, added to parentView (not owned) and built there; null when the description holds
  // no data. A scrolling parent stops scrolling until a button is pressed. The client's parts must
  // outlive the dialog.
  static host::ui::Ref<LMModalViewController> create(LMScreenParts& parts,
                                                     std::shared_ptr<LMUIDescription> description,
                                                     host::ui::View* parentView, bool workarounds,
                                                     bool fullScreen, bool inPopover);
  ~LMModalViewController() override;

  // The dialog's box for a device orientation (3 and 4 are landscape): the screen when full
  // screen (a tablet's or a phone's), else only its size counts (the dialog is centred).
  static host::Rect rectForDeviceOrientation(int orientation, bool fullScreen, bool tablet);

  void loadView() override;
  bool shouldAutorotateToInterfaceOrientation(host::InterfaceOrientation) override { return false; }

  // A press on any item of the skinned view closes the dialog.
  void skinnedViewButtonPressedWithId(LMSkinnedView& view, const std::string& itemId,
                                      const std::string& itemType,
                                      const std::optional<std::string>& themeUrl) override;
  void animationDidStop(const std::string& name, bool finished, void* context) override;
  // The Back key, which the dialog takes until it is answered: a press of its second button (a
  // two-button dialog's No or Cancel), else of its only one. A dialog without buttons lets the key
  // go on.
  bool cancel();

  // The session's orientation notices. Only a dialog inside a tablet's popover on a system before
  // 5 follows the turn: half a second later it fits itself to the popover again.
  void willRotate(const host::Notification&) {}
  void didRotate(const host::Notification& notification);
  void resizeViewInsidePopoverPostRotation();

  const std::shared_ptr<LMUIDescription>& currentUIDescription() const { return m_currentUIDescription; }
  LMSkinnedView* skinnedView() const { return m_skinnedView.get(); }
  const std::optional<std::string>& pendingButtonId() const { return m_pendingButtonId; }
  LMModalViewDelegate* delegate() const { return m_delegate; }
  // Not owned.
  void setDelegate(LMModalViewDelegate* delegate) { m_delegate = delegate; }
  host::ui::View* parentView() const { return m_parentView; }
  bool useWorkarounds() const { return m_useWorkarounds; }
  bool isFullScreen() const { return m_isFullScreen; }
  bool isInPopover() const { return m_isInPopover; }
  bool isAttachedToMainWindow() const { return m_isAttachedToMainWindow; }

 private:
  LMModalViewController(LMScreenParts& parts, std::shared_ptr<LMUIDescription> description,
                        host::ui::View* parentView, bool workarounds, bool fullScreen, bool inPopover);

  LMScreenParts& m_parts;
  std::shared_ptr<LMUIDescription> m_currentUIDescription;
  host::ui::Ref<LMSkinnedView> m_skinnedView;
  std::optional<std::string> m_pendingButtonId;
  LMModalViewDelegate* m_delegate = nullptr;
  host::ui::View* m_parentView;
  bool m_useWorkarounds;
  bool m_isFullScreen;
  bool m_isInPopover;
  bool m_isAttachedToMainWindow;
  host::RunLoop::TimerId m_popoverResizeTimer = 0;
  LMAnimationHold m_animationHold{*this};

  void attachToParent();
  void setParentScrolling(bool enabled);
  // The skinned view goes to scale and alpha, the dimmed background to backgroundAlpha.
  void animateStep(const char* name, float scale, float alpha, float backgroundAlpha);
};

#endif
