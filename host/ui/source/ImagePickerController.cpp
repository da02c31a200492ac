#include "StandInSheet.h"

#include <host/Application.h>
#include <host/Camera.h>
#include <host/Log.h>
#include <host/Paths.h>
#include <host/RunLoop.h>
#include <host/Screen.h>
#include <host/ui/ImageCodec.h>
#include <host/ui/ImagePickerController.h>

#include <io/RegularFile.h>

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>
#include <utility>

namespace host::ui {

namespace {

std::string s_libraryFolder;
// --photo-library names the folder; without one the desktop's file chooser is looked for at once,
// so that its dialog need not wait for the bus when the player first asks for a picture.
[[maybe_unused]] const bool s_takesOptions = Application::addOptionsTaker([](const Options& options) {
  ImagePickerController::setLibraryFolder(options.photoLibrary);
  if (options.photoLibrary.empty()) FileChooser::isAvailable();
});

bool isPictureFile(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

bool isFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

// The picture files in folder, sorted by name: those among the folder's first MAX_FOLDER_ENTRIES
// entries, with one line on the log for a folder that has more.
std::vector<std::string> picturesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (!isFolder(folder)) return names;
  std::error_code error;
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (++entries > ImagePickerController::MAX_FOLDER_ENTRIES) {
      log("image picker: %s has more than %zu entries; the pictures among the first %zu are listed",
          folder.c_str(), ImagePickerController::MAX_FOLDER_ENTRIES,
          ImagePickerController::MAX_FOLDER_ENTRIES);
      break;
    }
    if (entry.is_regular_file(error) && isPictureFile(entry.path()))
      names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The picture in the file at path, decoded within the image decoder's limits (a new surface), or
// null with the reason after the file's name ("cannot be read (...)", "is too large: ...", "is
// not ...").
cairo_surface_t* readPicture(const std::string& path, std::string& whyNot) {
  const io::ReadResult<std::string> bytes = io::readRegularFile(path, ImagePickerController::MAX_FILE_BYTES);
  if (!bytes.value) {
    whyNot = "cannot be read (" + bytes.whyNot + ")";
    return nullptr;
  }
  cairo_surface_t* surface = ImageCodec::decode(reinterpret_cast<const uint8_t*>(bytes.value->data()),
                                                bytes.value->size(), Image::MAX_PIXELS, &whyNot);
  if (!surface) whyNot = "is " + whyNot;
  return surface;
}

// A camera's picture is opaque: its RGBA becomes the toolkit's ARGB as it is. A new surface, or null.
cairo_surface_t* surfaceOf(const MoviePicture& picture) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width, picture.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_surface_flush(surface);
  unsigned char* rows = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < picture.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(rows + size_t(y) * stride);
    const uint8_t* rgba = &picture.rgba[size_t(y) * picture.width * 4];
    for (int x = 0; x < picture.width; ++x, rgba += 4)
      row[x] = 0xff000000u | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// A photo from the first capture device (a new surface), or null with the reason.
cairo_surface_t* takePicture(std::string& whyNot) {
  try {
    const std::string device = camera::firstCaptureDevice();
    if (device.empty()) throw MovieError("there is no camera");
    cairo_surface_t* surface = surfaceOf(camera::grabPicture(device));
    if (!surface) whyNot = "no picture";
    return surface;
  } catch (const MovieError& e) {
    whyNot = e.what();
    return nullptr;
  }
}

// What the player is told where there is no picture to list; given: the folder is --photo-library's.
std::string nothingToList(const std::string& folder, bool given) {
  if (isFolder(folder)) return "There are no PNG or JPEG pictures in " + folder + ".";
  if (given) return "No pictures to choose from: " + folder + ", given by --photo-library, is not a folder.";
  return "No pictures to choose from: the desktop's file chooser (its XDG desktop portal) is not "
         "running, and there is no Pictures folder" +
         (folder.empty() ? std::string() : " at " + folder) +
         ". Start the game with --photo-library DIR to choose from the pictures in DIR.";
}

}  // namespace

// A picture being read or taken, on a thread of its own: its answer reaches the picker only while
// the picker still waits for it.
struct ImagePickerController::Pending {
  ImagePickerController* picker;
};

// The library and the album are always offered: without a picture to choose, the picker's screen
// says what is missing.
bool ImagePickerController::isSourceTypeAvailable(SourceType type) {
  return type != SOURCE_CAMERA || !camera::firstCaptureDevice().empty();
}

void ImagePickerController::setLibraryFolder(std::string folder) {
  s_libraryFolder = std::move(folder);
}

const std::string& ImagePickerController::libraryFolder() {
  return s_libraryFolder;
}

std::vector<std::string> ImagePickerController::libraryFiles() {
  return picturesIn(s_libraryFolder);
}

void ImagePickerController::pick(Ref<Image> image) {
  if (!image || !m_delegate) return;
  ImagePickerInfo info;
  info.originalImage = image;
  if (m_allowsEditing) info.editedImage = image;
  m_delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
}

bool ImagePickerController::pickFile(const std::string& name) {
  if (m_pending || !std::binary_search(m_files.begin(), m_files.end(), name)) return false;
  const std::string path = (std::filesystem::path(m_folder) / name).string();
  inBackground([path](std::string& whyNot) { return readPicture(path, whyNot); },
               [this, name](const Ref<Image>& image, const std::string& whyNot) {
                 if (image) return pick(image);
                 log("image picker: %s %s", name.c_str(), whyNot.c_str());
               });
  return true;
}

void ImagePickerController::cancel() {
  m_pending.reset();
  if (m_delegate) m_delegate->imagePickerControllerDidCancel(*this);
}

void ImagePickerController::loadView() {
  const char* title = m_sourceType == SOURCE_CAMERA ? "Camera" : "Photos";
  setView(make<StandInSheet>(Screen::main().applicationFrame(), title, "Cancel", [this] { cancel(); }));
}

void ImagePickerController::viewWillAppear(bool) {
  if (std::exchange(m_asked, true)) return;
  if (m_sourceType == SOURCE_CAMERA) {
    static_cast<StandInSheet&>(*view()).addRow("Take Photo", [this] { takePhoto(); });
  } else if (!s_libraryFolder.empty()) {
    list(s_libraryFolder, true);
  } else {
    m_chooser.choosePicture(
        m_sourceType == SOURCE_PHOTO_LIBRARY ? "Photos" : "Saved Photos",
        [this](FileChooser::Outcome outcome, const std::string& path) { chosen(outcome, path); });
  }
}

void ImagePickerController::list(const std::string& folder, bool given) {
  m_folder = folder;
  m_files = picturesIn(folder);
  auto& sheet = static_cast<StandInSheet&>(*view());
  if (m_files.empty())
    sheet.setNote(nothingToList(folder, given));
  else
    sheet.setList(
        m_files.size(), [this](size_t row) { return m_files[row]; },
        [this](size_t row) { pickFile(m_files[row]); });
}

void ImagePickerController::chosen(FileChooser::Outcome outcome, const std::string& path) {
  switch (outcome) {
    case FileChooser::Outcome::NO_PORTAL:
      list(Paths::picturesDirectory(), false);
      return;
    case FileChooser::Outcome::CHOSEN:
      return inBackground([path](std::string& whyNot) { return readPicture(path, whyNot); },
                          [this](const Ref<Image>& image, const std::string& whyNot) {
                            if (image) return pick(image);
                            log("image picker: the chosen file %s", whyNot.c_str());
                            cancel();
                          });
    case FileChooser::Outcome::CANCELLED:
    case FileChooser::Outcome::FAILED:
      break;
  }
  cancel();
}

void ImagePickerController::takePhoto() {
  if (m_pending) return;
  inBackground(takePicture, [this](const Ref<Image>& photo, const std::string& whyNot) {
    if (photo) return pick(photo);
    log("image picker: no photo from the camera: %s", whyNot.c_str());
    cancel();
  });
}

// The surface crosses to the main thread in a shared pointer (the run loop's work is copied), and
// becomes an Image there: the toolkit's objects are the main thread's alone.
void ImagePickerController::inBackground(std::function<cairo_surface_t*(std::string& whyNot)> work,
                                         Answer answer) {
  m_pending = std::make_shared<Pending>(Pending{this});
  std::weak_ptr<Pending> waiting = m_pending;
  std::thread([waiting, work = std::move(work), answer = std::move(answer)] {
    std::string whyNot;
    const std::shared_ptr<cairo_surface_t> surface(work(whyNot), [](cairo_surface_t* made) {
      if (made) cairo_surface_destroy(made);
    });
    RunLoop::main().perform([waiting, surface, whyNot, answer] {
      const auto pending = waiting.lock();
      if (!pending) return;
      pending->picker->m_pending.reset();
      answer(surface ? make<Image>(cairo_surface_reference(surface.get()), 1.0f) : nullptr, whyNot);
    });
  }).detach();
}

}  // namespace host::ui
