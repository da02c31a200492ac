#include "StandInSheet.h"

#include <host/Application.h>
#include <host/Camera.h>
#include <host/Log.h>
#include <host/Paths.h>
#include <host/RunLoop.h>
#include <host/Screen.h>
#include <host/ui/ImagePickerController.h>

#include <io/RegularFile.h>

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <utility>

namespace host::ui {

namespace {

std::string s_libraryFolder;
// --photo-library names the folder; without one the desktop's file chooser is looked for at once,
// so that the pages know whether it is there by the time they come.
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

// The picture files in folder, sorted by name.
std::vector<std::string> picturesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (!isFolder(folder)) return names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.is_regular_file(error) && isPictureFile(entry.path()))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A regular file only (a FIFO would hang the read), decoded within the image decoder's limits.
Ref<Image> readImage(const std::string& path) {
  FILE* file = io::openRegularFile(path);
  if (!file) return nullptr;
  std::vector<uint8_t> bytes;
  uint8_t buffer[64 * 1024];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  const bool failed = ferror(file);
  fclose(file);
  return failed ? nullptr : Image::fromData(bytes);
}

// A camera's picture is opaque: its RGBA becomes the toolkit's ARGB as it is.
Ref<Image> imageOf(const MoviePicture& picture) {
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
  return make<Image>(surface, 1.0f);
}

}  // namespace

// A photo being taken, on a thread of its own: its answer reaches the picker only while the
// picker still waits for it.
struct ImagePickerController::Shot {
  ImagePickerController* picker;
};

bool ImagePickerController::isSourceTypeAvailable(SourceType type) {
  if (type == SOURCE_CAMERA) return !camera::firstCaptureDevice().empty();
  if (!s_libraryFolder.empty()) return isFolder(s_libraryFolder);
  return FileChooser::isAvailable() || isFolder(Paths::picturesDirectory());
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
  const std::vector<std::string> files = picturesIn(m_folder);
  if (std::find(files.begin(), files.end(), name) == files.end()) return false;
  Ref<Image> image = readImage((std::filesystem::path(m_folder) / name).string());
  if (!image) {
    log("image picker: %s is not a readable PNG or JPEG picture", name.c_str());
    return false;
  }
  pick(image);
  return true;
}

void ImagePickerController::cancel() {
  m_shot.reset();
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
    list(s_libraryFolder);
  } else {
    m_chooser.choosePicture(
        m_sourceType == SOURCE_PHOTO_LIBRARY ? "Photos" : "Saved Photos",
        [this](FileChooser::Outcome outcome, const std::string& path) { chosen(outcome, path); });
  }
}

void ImagePickerController::list(const std::string& folder) {
  m_folder = folder;
  auto& sheet = static_cast<StandInSheet&>(*view());
  for (const std::string& name : picturesIn(folder)) sheet.addRow(name, [this, name] { pickFile(name); });
}

void ImagePickerController::chosen(FileChooser::Outcome outcome, const std::string& path) {
  switch (outcome) {
    case FileChooser::Outcome::NO_PORTAL:
      list(Paths::picturesDirectory());
      return;
    case FileChooser::Outcome::CHOSEN:
      if (Ref<Image> image = readImage(path)) return pick(image);
      log("image picker: the chosen file is not a readable PNG or JPEG picture");
      break;
    case FileChooser::Outcome::CANCELLED:
    case FileChooser::Outcome::FAILED:
      break;
  }
  cancel();
}

void ImagePickerController::takePhoto() {
  if (m_shot) return;
  m_shot = std::make_shared<Shot>(Shot{this});
  std::weak_ptr<Shot> waiting = m_shot;
  std::thread([waiting] {
    MoviePicture picture;
    std::string error;
    try {
      const std::string device = camera::firstCaptureDevice();
      if (device.empty()) throw MovieError("there is no camera");
      picture = camera::grabPicture(device);
    } catch (const MovieError& e) {
      error = e.what();
    }
    RunLoop::main().perform([waiting, picture = std::move(picture), error] {
      if (auto shot = waiting.lock())
        shot->picker->took(error.empty() ? imageOf(picture) : nullptr, error.empty() ? "no picture" : error);
    });
  }).detach();
}

void ImagePickerController::took(const Ref<Image>& photo, const std::string& error) {
  m_shot.reset();
  if (photo) return pick(photo);
  log("image picker: no photo from the camera: %s", error.c_str());
  cancel();
}

}  // namespace host::ui
