#include <host/Application.h>
#include <host/Device.h>
#include <host/Screen.h>
#include <host/ui/Animation.h>
#include <host/ui/BackKey.h>
#include <host/ui/InterfaceTurn.h>
#include <host/ui/ScreenCover.h>
#include <host/ui/ViewController.h>
#include <host/ui/Window.h>

namespace host::ui {

namespace {
const double SLIDE_DURATION = 0.3;
const Size FORM_SHEET_SIZE{540, 620};
const Color DIMMED{0, 0, 0, 0.4f};
const char* const PRESENTING = "presentModal";
const char* const DISMISSING = "dismissModal";
}  // namespace

// One controller presented by another: the turned cover it sits on in the window, the slide in
// and out, and the appearance callbacks of both. It keeps the presenter, and itself while
// sliding, until the dismissal ended.
class ModalPresentation : public Object, private AnimationDelegate {
 public:
  ModalPresentation(ViewController& presenter, Ref<ViewController> presented)
      : m_presenter(&presenter), m_presented(std::move(presented)) {
    m_fullScreen = m_presented->modalPresentationStyle() == ViewController::MODAL_FULL_SCREEN ||
                   Device::userInterfaceIdiom() != USER_INTERFACE_IDIOM_PAD;
    m_presented->m_presenter = &presenter;
  }
  ~ModalPresentation() override { BackKey::release(m_presented.get()); }

  ViewController& presented() const { return *m_presented; }

  void show(Window* window, bool animated) {
    const Ref<ModalPresentation> keep(this);  // a callback may dismiss it at once
    m_presented->viewWillAppear(animated);
    if (m_fullScreen) m_presenter->viewWillDisappear(animated);
    if (window) {
      m_cover = make<ScreenCover>();
      m_cover->setBackgroundColor(m_fullScreen ? Color::clear() : DIMMED);
      m_cover->addSubview(m_presented->view());
      m_cover->setTurnHandler([this] { place(); });
      m_cover->showIn(*window);
    }
    BackKey::take(m_presented.get(), [presented = m_presented.get()] {
      presented->cancelPresentation();
      return true;
    });
    slide(PRESENTING, animated);
  }

  void hide(bool animated) {
    BackKey::release(m_presented.get());
    m_dismissing = true;
    m_presented->viewWillDisappear(animated);
    if (m_fullScreen) m_presenter->viewWillAppear(animated);
    slide(DISMISSING, animated);
  }

 private:
  Ref<ViewController> m_presenter;  // kept until the dismissal ended
  Ref<ViewController> m_presented;
  Ref<ScreenCover> m_cover;
  bool m_fullScreen;  // else a form sheet over the presenter's view, which stays in sight
  bool m_dismissing = false;

  // The presented view fills the application frame on the cover, or sits as a sheet in its middle.
  void place() { m_presented->view()->setFrame(shownFrame(Application::shared().statusBarOrientation())); }

  Rect shownFrame(InterfaceOrientation orientation) const {
    const Rect screen = m_cover->bounds();
    if (!m_fullScreen)
      return {(screen.width - FORM_SHEET_SIZE.width) / 2, (screen.height - FORM_SHEET_SIZE.height) / 2,
              FORM_SHEET_SIZE.width, FORM_SHEET_SIZE.height};
    const Size application = interfaceSize(Screen::main().applicationFrame().size(), orientation);
    return {0, screen.height - application.height, application.width, application.height};
  }

  // Moves the presented view in (from below the cover) or out; the callbacks that end the step
  // come when the slide ended, or at once without animation.
  void slide(const char* step, bool animated) {
    if (!m_cover || !animated) return ended(step, false);
    View& view = *m_presented->view();
    const Point shown = view.center();
    const Point below{shown.x, shown.y + m_cover->bounds().height};
    if (step == PRESENTING) view.setCenter(below);
    retain();  // the animation's delegate
    Animation::begin(step);
    Animation::setDuration(SLIDE_DURATION);
    Animation::setDelegate(this);
    view.setCenter(step == PRESENTING ? shown : below);
    Animation::commit();
  }

  void animationDidStop(const std::string& name, bool, void*) override {
    const Ref<ModalPresentation> keep(this);
    release();
    // A slide in cut short by the dismissal ends nothing: the dismissal's own callbacks follow.
    if (name == PRESENTING && m_dismissing) return;
    ended(name == PRESENTING ? PRESENTING : DISMISSING, true);
  }

  void ended(const char* step, bool animated) {
    if (step == PRESENTING) {
      m_presented->viewDidAppear(animated);
      if (m_fullScreen) m_presenter->viewDidDisappear(animated);
      return;
    }
    if (m_cover) {
      m_cover->removeFromSuperview();
      m_presented->view()->removeFromSuperview();
    }
    m_presented->viewDidDisappear(animated);
    if (m_fullScreen) m_presenter->viewDidAppear(animated);
    m_presented->m_presenter = nullptr;
    m_presenter = nullptr;
  }
};

ViewController::ViewController() = default;

ViewController::~ViewController() {
  if (m_view) m_view->setViewController(nullptr);
}

View* ViewController::view() {
  if (!m_view) {
    loadView();
    if (!m_view) ViewController::loadView();
    viewDidLoad();
  }
  return m_view.get();
}

void ViewController::setView(Ref<View> view) {
  if (m_view) m_view->setViewController(nullptr);
  m_view = std::move(view);
  if (m_view) m_view->setViewController(this);
}

void ViewController::loadView() {
  setView(make<View>(Screen::main().applicationFrame()));
}

InterfaceOrientation ViewController::interfaceOrientation() const {
  return Application::shared().statusBarOrientation();
}

void ViewController::presentModalViewController(Ref<ViewController> controller, bool animated) {
  if (!controller || controller.get() == this) return;
  if (m_presentation)
    return m_presentation->presented().presentModalViewController(std::move(controller), animated);
  Window* window = m_view && m_view->window() ? m_view->window() : Window::keyWindow();
  if (!window) window = Window::main();
  m_presentation = make<ModalPresentation>(*this, std::move(controller));
  m_presentation->show(window, animated);
}

void ViewController::dismissModalViewControllerAnimated(bool animated) {
  if (!m_presentation) {
    if (m_presenter) m_presenter->dismissModalViewControllerAnimated(animated);
    return;
  }
  Ref<ModalPresentation> presentation = std::move(m_presentation);
  // What the presented one presents goes first, at once.
  if (presentation->presented().m_presentation)
    presentation->presented().dismissModalViewControllerAnimated(false);
  presentation->hide(animated);
}

ViewController* ViewController::modalViewController() const {
  return m_presentation ? &m_presentation->presented() : nullptr;
}

Responder* ViewController::nextResponder() const {
  return m_view ? m_view->superview() : nullptr;
}

}  // namespace host::ui
