#ifndef LMIMAGEPICKERUNDERLAY_H
#define LMIMAGEPICKERUNDERLAY_H

#include <host/ui/ImagePickerController.h>
#include <host/ui/ViewController.h>

// A half-dark cover on the top window that hosts the platform's image picker while the player
// chooses a picture to upload. Its creator adds the view to the window and sets its frame, and
// drops the underlay some time after the picker was dismissed. Main thread.
class LMImagePickerUnderlay : public host::ui::ViewController {
 public:
  LMImagePickerUnderlay() = default;
  ~LMImagePickerUnderlay() override;

  // A view of the null rectangle, taking touches, black at alpha 0.5.
  void loadView() override;
  // The picker it presented has gone: the cover leaves the window with it, so that nothing stays
  // dimmed and the next touch reaches the screens while the underlay waits to be dropped.
  void viewDidAppear(bool animated) override;

  // Presents a picker (sourceType: 0 photo library, 1 camera, 2 saved photos album) with editing
  // allowed over the underlay, animated. The delegate (not owned) dismisses it through the
  // underlay's dismissModalViewControllerAnimated.
  void initiateImagePickerWithType(unsigned sourceType, host::ui::ImagePickerControllerDelegate* delegate);
};

#endif
