#ifndef HOST_UI_IMAGEPICKERCONTROLLER_H
#define HOST_UI_IMAGEPICKERCONTROLLER_H

// The phone's image picker on the desktop. The photo library and the saved photos album are one
// source: the desktop's own file chooser (host/FileChooser.h), whose dialog the picker's screen
// waits behind; without one, the picker's screen lists the PNG and JPEG files of the user's
// Pictures folder by name. A library folder given by a setting (--photo-library) replaces both.
// The camera is the machine's first video capture device (host/Camera.h): "Take Photo" takes one
// picture. Pressing a listed file picks its image, "Cancel" cancels; a choice cancelled or failed
// in the desktop's dialog, a file that is no readable picture and a failed photo end the pick as
// "Cancel" does. pick and cancel are the same answers for tests and callers without a pointer.
// What it cannot do: crop or otherwise edit (the edited image is the whole picked image when editing
// is allowed), a camera preview, videos, thumbnails, albums.

#include <host/FileChooser.h>
#include <host/ui/Image.h>
#include <host/ui/ViewController.h>

#include <memory>
#include <string>
#include <vector>

namespace host::ui {

class ImagePickerController;

// What a pick hands over.
struct ImagePickerInfo {
  std::string mediaType = "public.image";
  Ref<Image> originalImage;
  Ref<Image> editedImage;  // null unless editing is allowed
};

// Not owned by the picker.
class ImagePickerControllerDelegate {
 public:
  virtual ~ImagePickerControllerDelegate() = default;
  virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&,
                                                                  const ImagePickerInfo&) {}
  virtual void imagePickerControllerDidCancel(ImagePickerController&) {}
};

class ImagePickerController : public ViewController {
 public:
  enum SourceType { SOURCE_PHOTO_LIBRARY = 0, SOURCE_CAMERA = 1, SOURCE_SAVED_PHOTOS_ALBUM = 2 };

  // The library and the album: while the library folder is set, while it is a folder; otherwise
  // while the desktop's file chooser is there or the Pictures folder is. The camera while the
  // machine has a video capture device.
  static bool isSourceTypeAvailable(SourceType type);
  static void setLibraryFolder(std::string folder);
  static const std::string& libraryFolder();

  SourceType sourceType() const { return m_sourceType; }
  void setSourceType(SourceType type) { m_sourceType = type; }
  bool allowsEditing() const { return m_allowsEditing; }
  void setAllowsEditing(bool allows) { m_allowsEditing = allows; }
  const std::vector<std::string>& mediaTypes() const { return m_mediaTypes; }
  void setMediaTypes(std::vector<std::string> types) { m_mediaTypes = std::move(types); }
  ImagePickerControllerDelegate* delegate() const { return m_delegate; }
  void setDelegate(ImagePickerControllerDelegate* delegate) { m_delegate = delegate; }

  // The library folder's picture files (".png", ".jpg", ".jpeg", any case), sorted by name.
  static std::vector<std::string> libraryFiles();
  // Picks image as the user's choice would.
  void pick(Ref<Image> image);
  // Picks the listed file of that name; a file that is not a readable picture is logged and
  // picks nothing (answers false).
  bool pickFile(const std::string& name);
  void cancel();
  void cancelPresentation() override { cancel(); }

  void loadView() override;
  // The source is asked when the picker first appears.
  void viewWillAppear(bool animated) override;

 private:
  struct Shot;

  SourceType m_sourceType = SOURCE_PHOTO_LIBRARY;
  bool m_allowsEditing = false;
  std::vector<std::string> m_mediaTypes{"public.image"};
  ImagePickerControllerDelegate* m_delegate = nullptr;
  bool m_asked = false;
  std::string m_folder;  // the folder listed, once known
  host::FileChooser m_chooser;
  std::shared_ptr<Shot> m_shot;  // while a photo is being taken

  void list(const std::string& folder);
  void chosen(host::FileChooser::Outcome outcome, const std::string& path);
  void takePhoto();
  void took(const Ref<Image>& photo, const std::string& error);
};

}  // namespace host::ui

#endif
