#ifndef HOST_UI_VIEWCONTROLLER_H
#define HOST_UI_VIEWCONTROLLER_H

#include <host/Geometry.h>
#include <host/ui/View.h>

#include <string>

namespace host::ui {

class ModalPresentation;

// Looks after one view, built on first use: view() runs loadView (a plain view of the
// application frame unless overridden), then viewDidLoad, inside the first call. The controller
// comes between its view and the view's superview on the responder chain.
// Appearance callbacks come from modal presentation and popovers only, never from adding the view
// to a superview. The rotation callbacks are for the application to call: nothing here turns a
// controller by itself. What it cannot do: unload its view on memory warnings, child controllers,
// navigation or tab bars.
class ViewController : public Responder {
 public:
  enum ModalPresentationStyle { MODAL_FULL_SCREEN = 0, MODAL_PAGE_SHEET = 1, MODAL_FORM_SHEET = 2 };

  ViewController();
  ~ViewController() override;

  // Builds the view when it is not loaded yet.
  View* view();
  bool isViewLoaded() const { return bool(m_view); }
  void setView(Ref<View> view);

  // Kept, never shown.
  const std::string& title() const { return m_title; }
  void setTitle(std::string title) { m_title = std::move(title); }

  // Makes the view and sets it (setView); the default is a plain view of the application frame.
  virtual void loadView();
  virtual void viewDidLoad() {}
  // Never called here (views are not unloaded); for subclasses to share their clean-up.
  virtual void viewDidUnload() {}
  virtual void didReceiveMemoryWarning() {}

  virtual void viewWillAppear(bool /*animated*/) {}
  virtual void viewDidAppear(bool /*animated*/) {}
  virtual void viewWillDisappear(bool /*animated*/) {}
  virtual void viewDidDisappear(bool /*animated*/) {}

  // Portrait only unless overridden.
  virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    return orientation == INTERFACE_PORTRAIT;
  }
  virtual void willRotateToInterfaceOrientation(InterfaceOrientation /*to*/, double /*duration*/) {}
  virtual void didRotateFromInterfaceOrientation(InterfaceOrientation /*from*/) {}
  // The status bar's orientation.
  InterfaceOrientation interfaceOrientation() const;

  // The size a popover showing this controller gives it unless the popover is told another.
  Size contentSizeForViewInPopover() const { return m_contentSizeInPopover; }
  void setContentSizeForViewInPopover(Size size) { m_contentSizeInPopover = size; }

  // Modal presentation: the presented controller's view covers the screen (or, on a tablet and
  // in the form sheet style, a 540 x 620 sheet over a dimmed screen) in the window of this
  // controller's view, turned with the status bar and kept turned with it; animated, it slides
  // up from the bottom and down again. Touches outside it reach nothing below. A controller that
  // already presents one hands the new one on to it.
  ModalPresentationStyle modalPresentationStyle() const { return m_modalPresentationStyle; }
  void setModalPresentationStyle(ModalPresentationStyle style) { m_modalPresentationStyle = style; }
  void presentModalViewController(Ref<ViewController> controller, bool animated);
  // Dismisses the controller this one presents (and any that one presents); asked of the
  // presented controller itself, it goes to its presenter. modalViewController() is null at once.
  void dismissModalViewControllerAnimated(bool animated);
  ViewController* modalViewController() const;
  // The Back key while this controller is presented modally: it is dismissed, as a Cancel would
  // dismiss it. Controllers whose delegate waits for an answer give that answer instead.
  virtual void cancelPresentation() { dismissModalViewControllerAnimated(true); }
  // The controller presenting this one, if any.
  ViewController* parentViewController() const { return m_presenter; }

  Responder* nextResponder() const override;

 private:
  Ref<View> m_view;
  std::string m_title;
  Size m_contentSizeInPopover{320, 1100};
  ModalPresentationStyle m_modalPresentationStyle = MODAL_FULL_SCREEN;
  Ref<ModalPresentation> m_presentation;  // of the controller presented by this one
  ViewController* m_presenter = nullptr;

  friend class ModalPresentation;
};

}  // namespace host::ui

#endif
