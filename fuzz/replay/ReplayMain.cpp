// Runs a fuzz target's entry point over every file in the folders given, so that seeds and
// inputs that once crashed stay tested in the ordinary (non-clang) build. One program holds every
// target's entry point (each compiled under the name fuzz_<target>, listed in FuzzTargets.inc).
//
//   fuzz-replay <target> <seed folder> <regression folder>
//
// Every folder given must exist, and the seed folder must hold at least one input: a renamed or
// lost folder fails the test instead of replaying nothing. Names starting with '.' are skipped,
// so that a regression folder without inputs yet can be kept by a placeholder (.keep).
// The readers' memory bound holds here too: the replay fails when an input took the process's peak
// resident size past MAX_RESIDENT_MB. Under a sanitizer, whose shadow and quarantine count in
// the resident size, the bound is on the heap instead: the most bytes the input held at once.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VE_REPLAY_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VE_REPLAY_SANITIZED 1
#endif
#endif

#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#ifdef VE_REPLAY_SANITIZED
// The sanitizers' allocator interface (GCC installs no header for it).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#endif

#define FUZZ_TARGET(name) extern "C" int fuzz_##name(const uint8_t* data, size_t size);
#include "FuzzTargets.inc"
#undef FUZZ_TARGET

namespace {

using EntryPoint = int (*)(const uint8_t* data, size_t size);

struct Target {
  const char* name;
  EntryPoint run;
};

#define FUZZ_TARGET(name) {#name, fuzz_##name},
const Target TARGETS[] = {
#include "FuzzTargets.inc"
};
#undef FUZZ_TARGET

const long MAX_RESIDENT_MB = 256;

#ifdef VE_REPLAY_SANITIZED
// Bytes the heap holds (from when the hooks went in) and the most it held since the last reset.
std::atomic<int64_t> sm_heldBytes{0};
std::atomic<int64_t> sm_peakBytes{0};

void countAllocation(const volatile void*, size_t size) {
  const int64_t held = sm_heldBytes.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
  int64_t peak = sm_peakBytes.load(std::memory_order_relaxed);
  while (held > peak && !sm_peakBytes.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
  }
}

// Runs before the block is let go, so its size is still known.
void countRelease(const volatile void* block) {
  sm_heldBytes.fetch_sub(int64_t(__sanitizer_get_allocated_size(block)), std::memory_order_relaxed);
}

// Measures what an input makes the process hold: the heap's peak above what it held before.
class MemoryGauge {
 public:
  MemoryGauge() { __sanitizer_install_malloc_and_free_hooks(countAllocation, countRelease); }
  void startInput() {
    m_start = sm_heldBytes.load();
    sm_peakBytes.store(m_start);
  }
  long inputPeakMb() const { return long((sm_peakBytes.load() - m_start) >> 20); }
  const char* what() const { return "held a heap of"; }

 private:
  int64_t m_start = 0;
};
#else
// Measures what an input makes the process hold: the process's peak resident size so far.
class MemoryGauge {
 public:
  void startInput() {}
  long inputPeakMb() const {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
  }
  const char* what() const { return "took the process to"; }
};
#endif

// Replays the inputs of folder; -1 when the folder or one of its files cannot be opened, or an
// input took the process past its memory bound.
int replayFolder(EntryPoint run, const char* folder, MemoryGauge& memory) {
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
    memory.startInput();
    run(bytes.data(), bytes.size());
    ++count;
    if (memory.inputPeakMb() > MAX_RESIDENT_MB) {
      std::fprintf(stderr, "replay: %s %s %ld MB (at most %ld)\n", entry.path().c_str(), memory.what(),
                   memory.inputPeakMb(), MAX_RESIDENT_MB);
      return -1;
    }
  }
  return count;
}

const Target* findTarget(const char* name) {
  for (const Target& target : TARGETS)
    if (std::strcmp(target.name, name) == 0) return &target;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fuzz-replay <target> <seed folder> [<regression folder> ...]\n");
    return 2;
  }
  const Target* target = findTarget(argv[1]);
  if (!target) {
    std::fprintf(stderr, "replay: no fuzz target %s\n", argv[1]);
    return 2;
  }
  MemoryGauge memory;
  int total = 0;
  for (int i = 2; i < argc; ++i) {
    int count = replayFolder(target->run, argv[i], memory);
    if (count < 0) return 1;
    if (i == 2 && count == 0) {
      std::fprintf(stderr, "replay: no seeds in %s\n", argv[i]);
      return 1;
    }
    std::printf("replayed %d inputs of %s\n", count, argv[i]);
    total += count;
  }
  std::printf("replayed %d inputs\n", total);
  return 0;
}
