// Runs a fuzz target's entry point over every file in the folders given, so that seeds and
// inputs that once crashed stay tested in the ordinary (non-clang) build.
//
//   replay-<name> <seed folder> <regression folder>
//
// Every folder given must exist, and the seed folder must hold at least one input: a renamed or
// lost folder fails the test instead of replaying nothing. Names starting with '.' are skipped,
// so that a regression folder without inputs yet can be kept by a placeholder (.keep).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Replays the inputs of folder; -1 when the folder or one of its files cannot be opened.
int replayFolder(const char* folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) {
    std::fprintf(stderr, "replay: cannot read folder %s: %s\n", folder, error.message().c_str());
    return -1;
  }
  int count = 0;
  for (const auto& entry : entries) {
    if (entry.path().filename().string().rfind('.', 0) == 0 || !entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "replay: cannot open %s\n", entry.path().c_str());
      return -1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: replay <seed folder> [<regression folder> ...]\n");
    return 2;
  }
  int total = 0;
  for (int i = 1; i < argc; ++i) {
    int count = replayFolder(argv[i]);
    if (count < 0) return 1;
    if (i == 1 && count == 0) {
      std::fprintf(stderr, "replay: no seeds in %s\n", argv[i]);
      return 1;
    }
    std::printf("replayed %d inputs of %s\n", count, argv[i]);
    total += count;
  }
  std::printf("replayed %d inputs\n", total);
  return 0;
}
