#include "StandInSheet.h"

#include <host/Application.h>
#include <host/Log.h>
#include <host/Screen.h>
#include <host/ui/ImagePickerController.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace host::ui {

namespace {

std::string s_libraryFolder;
// --photo-library names the folder.
[[maybe_unused]] const bool s_takesOptions = Application::addOptionsTaker(
    [](const Options& options) { ImagePickerController::setLibraryFolder(options.photoLibrary); });

bool isPictureFile(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

Ref<Image> readImage(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return file.bad() ? nullptr : Image::fromData(bytes);
}

}  // namespace

bool ImagePickerController::isSourceTypeAvailable(SourceType type) {
  if (type == SOURCE_CAMERA || s_libraryFolder.empty()) return false;
  std::error_code error;
  return std::filesystem::is_directory(s_libraryFolder, error);
}

void ImagePickerController::setLibraryFolder(std::string folder) {
  s_libraryFolder = std::move(folder);
}

const std::string& ImagePickerController::libraryFolder() {
  return s_libraryFolder;
}

std::vector<std::string> ImagePickerController::libraryFiles() {
  std::vector<std::string> names;
  if (!isSourceTypeAvailable(SOURCE_PHOTO_LIBRARY)) return names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(s_libraryFolder, error))
    if (entry.is_regular_file(error) && isPictureFile(entry.path()))
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void ImagePickerController::pick(Ref<Image> image) {
  if (!image || !m_delegate) return;
  ImagePickerInfo info;
  info.originalImage = image;
  if (m_allowsEditing) info.editedImage = image;
  m_delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
}

bool ImagePickerController::pickFile(const std::string& name) {
  const std::vector<std::string> files = libraryFiles();
  if (std::find(files.begin(), files.end(), name) == files.end()) return false;
  Ref<Image> image = readImage(std::filesystem::path(s_libraryFolder) / name);
  if (!image) {
    log("image picker: %s is not a readable PNG or JPEG picture", name.c_str());
    return false;
  }
  pick(image);
  return true;
}

void ImagePickerController::cancel() {
  if (m_delegate) m_delegate->imagePickerControllerDidCancel(*this);
}

void ImagePickerController::loadView() {
  Ref<StandInSheet> sheet =
      make<StandInSheet>(Screen::main().applicationFrame(), "Photos", "Cancel", [this] { cancel(); });
  for (const std::string& name : libraryFiles()) sheet->addRow(name, [this, name] { pickFile(name); });
  setView(sheet);
}

}  // namespace host::ui
