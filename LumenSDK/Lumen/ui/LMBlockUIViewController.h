#ifndef LMBLOCKUIVIEWCONTROLLER_H
#define LMBLOCKUIVIEWCONTROLLER_H

#include <host/ui/ActivityIndicator.h>
#include <host/ui/ViewController.h>

// A dark cover with a spinner that swallows every touch while it is on the window: the navigation
// controllers' blockUserInput. Its owner adds the view to the top window; dropping the controller
// takes the cover away. Main thread.
class LMBlockUIViewController : public host::ui::ViewController {
 public:
  LMBlockUIViewController() = default;
  ~LMBlockUIViewController() override;

  // The application frame, flexible in width and height, black at alpha 0.7, with a large white
  // spinner turning in its centre.
  void loadView() override;

  host::ui::ActivityIndicator* activityIndicator() const { return m_activityIndicator.get(); }

 private:
  host::ui::Ref<host::ui::ActivityIndicator> m_activityIndicator;
};

#endif
