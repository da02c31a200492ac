// A folder of the process's own in the temporary folder, removed when the process ends, for the
// targets that hand each input to a reader as a file.
#ifndef VE_FUZZ_FUZZFOLDER_H
#define VE_FUZZ_FUZZFOLDER_H

#include <cstdlib>
#include <filesystem>
#include <string>

class FuzzFolder {
 public:
  explicit FuzzFolder(const std::string& target) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("fuzz-" + target + "-XXXXXX")).string();
    if (mkdtemp(pattern.data())) m_path = pattern;
  }
  ~FuzzFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  FuzzFolder(const FuzzFolder&) = delete;
  FuzzFolder& operator=(const FuzzFolder&) = delete;

  // Empty when the folder could not be made.
  const std::string& path() const { return m_path; }
  // Leaves the folder empty for the next input, files the reader set aside included.
  void clear() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(m_path, ignored))
      std::filesystem::remove_all(entry.path(), ignored);
  }

 private:
  std::string m_path;
};

#endif
