// Extracting every entry of a ~4 MB solid 7z archive through io::ZipFileInputStream, beside
// libarchive reading the same bytes from memory directly. The archive is packed with 7zz at start.
#include "RatioReporter.h"

#include <archive.h>
#include <archive_entry.h>
#include <io/ByteArrayInputStream.h>
#include <io/ZipFileInputStream.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Packs generated text files into one 7z archive, holds its bytes in memory and times two ways of
// unpacking every entry. Both sides open the archive afresh in each iteration, so parsing its
// headers counts along with decompression. Throughput is reported in unpacked bytes, 16 x 256 KiB
// = 4 MiB per iteration, which relies on every file having exactly the set size.
const int kFiles = 16;
const size_t kFileSize = 256 * 1024;

// Compressible but not trivial: words of a random vocabulary, with some random binary runs.
std::string makeFile(std::mt19937& random) {
  std::vector<std::string> words(400);
  // Words have 2 to 9 letters from 'a' to 't'. The generator is the caller's and moves on with
  // each draw, so successive files differ.
  for (std::string& word : words)
    for (int n = 2 + random() % 8; n > 0; --n) word += static_cast<char>('a' + random() % 20);
  std::string data;
  while (data.size() < kFileSize) {
    if (random() % 50 == 0) {
      for (int n = 0; n < 64; ++n) data += static_cast<char>(random());
    } else {
      data += words[random() % words.size()];
      data += random() % 10 == 0 ? '\n' : ' ';
    }
  }
  // The last word or binary run can overshoot, so the data is cut to the exact size.
  data.resize(kFileSize);
  return data;
}

void run7zz(const std::filesystem::path& dir, std::vector<std::string> args) {
  std::vector<char*> argv;
  // The pointers refer to this function's own copy of the arguments, which outlives the spawn; the
  // list must end in a null pointer.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the child changes folder, so the relative file names work while this process stays where
  // it was.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid;
  int status = 0;
  const int spawned = posix_spawnp(&pid, "7zz", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The checks run from left to right: waiting happens only if the spawn succeeded, and the status
  // is read only once the wait has filled it.
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("7zz failed");
}

// The packed archive, made once.
const std::vector<char>& archiveBytes() {
  static const std::vector<char> bytes = [] {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/ve-bench-7z-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    std::mt19937 random(42);
    // -ms=on makes the archive solid, so entries are compressed together; the -bso0 and -bsp0
    // switches silence the tool's output and progress.
    std::vector<std::string> args = {"7zz", "a", "-t7z", "-ms=on", "-bso0", "-bsp0", "bench.7z"};
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "file" + std::to_string(i) + ".txt";
      // The temporary stream closes with this statement, so each file is complete on disk before
      // 7zz reads it.
      std::ofstream(dir / name, std::ios::binary) << makeFile(random);
      args.push_back(name);
    }
    run7zz(dir, args);
    std::ifstream in(dir / "bench.7z", std::ios::binary);
    std::vector<char> packed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    return packed;
  }();
  return bytes;
}

void BM_ZipFileInputStream(benchmark::State& state) {
  const std::vector<char>& bytes = archiveBytes();
  io::ByteArrayInputStream in(bytes.data(), static_cast<int>(bytes.size()));
  for (auto _ : state) {
    in.seek(0, io::InputStream::SEEKMODE_BEGIN);
    io::ZipFileInputStream zip(in, io::ZipFileInputStream::FORMAT_7ZIP);
    for (int i = 0; i < zip.getEntryCount(); ++i) {
      std::unique_ptr<io::ZipEntryInputStream> entry(zip.getEntryStream(i));
      // Keeps the compiler from dropping the result as unused.
      benchmark::DoNotOptimize(entry->data());
    }
  }
  state.SetBytesProcessed(state.iterations() * kFiles * kFileSize);
}

// The same work done with libarchive alone: every entry read whole into its own buffer.
void BM_LibarchiveDirect(benchmark::State& state) {
  const std::vector<char>& bytes = archiveBytes();
  for (auto _ : state) {
    archive* a = archive_read_new();
    archive_read_support_format_7zip(a);
    if (archive_read_open_memory(a, bytes.data(), bytes.size()) != ARCHIVE_OK)
      throw std::runtime_error("open");
    archive_entry* entry;
    while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
      std::vector<char> data(archive_entry_size(entry));
      // A short read and a negative error code both differ from the expected size, so either one
      // throws.
      if (archive_read_data(a, data.data(), data.size()) != static_cast<la_ssize_t>(data.size()))
        throw std::runtime_error("read");
      benchmark::DoNotOptimize(data.data());
    }
    // Also releases the entry, which belongs to the archive and must not be freed separately.
    archive_read_free(a);
  }
  state.SetBytesProcessed(state.iterations() * kFiles * kFileSize);
}

}  // namespace

int main(int argc, char** argv) {
  bench::RatioReporter::registerPair("7z_solid_16_entries", BM_ZipFileInputStream, BM_LibarchiveDirect);
  // Asking for the size here packs the archive before any benchmark starts.
  std::printf("archive: %zu bytes packed, %d entries of %zu bytes\n", archiveBytes().size(), kFiles,
              kFileSize);
  return bench::runBenchmarks(argc, argv, bench::Clock::REAL_TIME);
}
