#ifndef HOST_UI_IMAGEPICKERCONTROLLER_H
#define HOST_UI_IMAGEPICKERCONTROLLER_H

// The phone's image picker on the desktop. The photo library and the saved photos album are one
// source: the desktop's own file chooser (host/FileChooser.h), whose dialog the picker's screen
// waits behind; without one (or once it left), the picker's screen lists the PNG and JPEG files of
// the user's Pictures folder by name, in a table that scrolls. A library folder given by a setting
// (--photo-library) replaces both. Where there is nothing to list, the screen says what is missing:
// the library and the album are always offered, as a desktop has files. The camera is the
// machine's first video capture device (host/Camera.h): "Take Photo" takes one picture. A file is
// read (at most MAX_FILE_BYTES) and decoded on a thread of its own, as a photo is taken, so that
// the frames go on. Pressing a listed file picks its image, "Cancel" cancels; a choice cancelled or
// failed in the desktop's dialog, a chosen file that is no readable picture and a failed photo end
// the pick as "Cancel" does, a listed one is logged and picks nothing. pick and cancel are the same
// answers for tests and callers without a pointer. What it cannot do: crop or otherwise edit (the
// edited image is the whole picked image when editing is allowed), a camera preview, videos,
// thumbnails, albums.

#include <host/FileChooser.h>
#include <host/ui/Image.h>
#include <host/ui/ViewController.h>

#include <functional>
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

  // The most bytes of a picture file: a camera's JPEG takes 0.2 to 0.5 bytes a pixel, so a photo of
  // 50 megapixels fits with room, as does a PNG photo of 12; a larger file is refused unread.
  static constexpr size_t MAX_FILE_BYTES = size_t(32) << 20;
  // The most entries of a folder looked at for its pictures.
  static constexpr size_t MAX_FOLDER_ENTRIES = 100000;

  // The library and the album always; the camera while the machine has a video capture device.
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
  // Picks the listed file of that name once it is read (on a later turn); a file that is not a
  // readable picture is logged and picks nothing. Answers false, doing nothing, when no such file
  // is listed or another is being read.
  bool pickFile(const std::string& name);
  void cancel();
  void cancelPresentation() override { cancel(); }

  void loadView() override;
  // The source is asked when the picker first appears.
  void viewWillAppear(bool animated) override;

 private:
  struct Pending;

  SourceType m_sourceType = SOURCE_PHOTO_LIBRARY;
  bool m_allowsEditing = false;
  std::vector<std::string> m_mediaTypes{"public.image"};
  ImagePickerControllerDelegate* m_delegate = nullptr;
  bool m_asked = false;
  std::string m_folder;              // the folder listed, once known
  std::vector<std::string> m_files;  // its pictures' names, sorted
  host::FileChooser m_chooser;
  std::shared_ptr<Pending> m_pending;  // while a picture is being read or taken

  // given: the folder is the library folder of the setting.
  void list(const std::string& folder, bool given);
  void chosen(host::FileChooser::Outcome outcome, const std::string& path);
  void takePhoto();
  // Runs work on a thread of its own; its picture (a new surface), or the reason there is none,
  // reaches answer on the main thread while the picker waits for it, which it does until cancelled.
  using Answer = std::function<void(const Ref<Image>& image, const std::string& whyNot)>;
  void inBackground(std::function<cairo_surface_t*(std::string& whyNot)> work, Answer answer);
};

}  // namespace host::ui

#endif
