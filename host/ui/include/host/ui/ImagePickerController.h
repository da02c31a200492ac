#ifndef HOST_UI_IMAGEPICKERCONTROLLER_H
#define HOST_UI_IMAGEPICKERCONTROLLER_H

// Stand-in for the phone's image picker. The photo library and the saved photos album are one
// folder of PNG and JPEG files, given by a setting (none by default: then neither is available);
// there is never a camera. Its screen lists the folder's files by name: pressing one picks its
// image, "Cancel" cancels. pick and cancel are the same answers for tests and callers without a
// pointer. What it cannot do: take photos, crop or otherwise edit (the edited image is the whole
// picked image when editing is allowed), videos, thumbnails, albums.

#include <host/ui/Image.h>
#include <host/ui/ViewController.h>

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

  // The library and the album while the library folder is set and is a folder; the camera never.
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

  // The library's picture files (".png", ".jpg", ".jpeg", any case), sorted by name.
  static std::vector<std::string> libraryFiles();
  // Picks image as the user's choice would.
  void pick(Ref<Image> image);
  // Picks the library file of that name; a file that is not a readable picture is logged and
  // picks nothing (answers false).
  bool pickFile(const std::string& name);
  void cancel();
  void cancelPresentation() override { cancel(); }

  void loadView() override;

 private:
  SourceType m_sourceType = SOURCE_PHOTO_LIBRARY;
  bool m_allowsEditing = false;
  std::vector<std::string> m_mediaTypes{"public.image"};
  ImagePickerControllerDelegate* m_delegate = nullptr;
};

}  // namespace host::ui

#endif
