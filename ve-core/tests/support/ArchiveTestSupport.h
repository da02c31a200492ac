/*
 * Supplies archive tests with data, with outside programs to process it and with streams that fail
 * on demand. Text from makeText can go to disk through writeFile, be worked on by a program
 * started with run, and come back through readFile. readAll drains an engine stream, and
 * FaultyStream serves bytes from memory until a chosen point. run switches the working directory
 * of the whole process for a moment, so no other thread should be using relative paths meanwhile.
 */
#ifndef VE_TESTS_ARCHIVETESTSUPPORT_H
#define VE_TESTS_ARCHIVETESTSUPPORT_H

#include <io/ByteArrayInputStream.h>
#include <io/IOException.h>

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace archivetest {

using Bytes = std::vector<char>;

// Runs a program without a shell, in dir, with a UTF-8 locale so that file names pass unchanged.
inline void run(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  // The pointers borrow the strings in args and envText, which outlive the spawn; both arrays must
  // end in a null pointer.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // This is the child's entire environment; it inherits none of the caller's variables.
  std::vector<std::string> envText = {"LC_ALL=C.UTF-8", "PATH=/usr/local/bin:/usr/bin:/bin"};
  std::vector<char*> env;
  for (std::string& e : envText) env.push_back(e.data());
  env.push_back(nullptr);
  const std::filesystem::path previous = std::filesystem::current_path();
  // The child starts in the directory current at the spawn, so the change wraps just that call and
  // is undone before waiting.
  std::filesystem::current_path(dir);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), env.data());
  std::filesystem::current_path(previous);
  int status = 0;
  // The order matters: pid is set only if the spawn succeeded. Death by a signal counts as
  // failure, like a non-zero exit code.
  if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("failed to run " + args[0]);
}

inline Bytes readFile(const std::filesystem::path& path) {
  // A file that cannot be opened comes back as empty bytes, not as an error.
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Compressible but not trivial: words drawn from a small random vocabulary.
inline Bytes makeText(unsigned seed, size_t size) {
  // The generator is used directly, without a library distribution, so a given seed and size yield
  // the same text on each run.
  std::mt19937 random(seed);
  std::vector<std::string> words;
  for (int w = 0; w < 300; ++w) {
    std::string word;
    // Words have 2 to 8 letters from a to p.
    for (int n = 2 + random() % 7; n > 0; --n) word += static_cast<char>('a' + random() % 16);
    words.push_back(word);
  }
  Bytes text;
  while (text.size() < size) {
    const std::string& word = words[random() % words.size()];
    text.insert(text.end(), word.begin(), word.end());
    text.push_back(random() % 12 == 0 ? '\n' : ' ');
  }
  // The loop stops after the word that reaches size, so the excess is cut off here, perhaps in
  // mid-word.
  text.resize(size);
  return text;
}

inline std::string readAll(io::InputStream& in) {
  std::string text;
  char buffer[4096];
  // Zero and negative results both end the loop, so a stream answering -1 looks like a shorter
  // one; an exception passes through to the caller.
  for (int n; (n = in.read(buffer, sizeof(buffer))) > 0;) text.append(buffer, n);
  return text;
}

// A memory stream that counts what it delivers and can be made to fail: from a given byte on, a
// read throws io::IOException or answers -1; seeks can be refused.
class FaultyStream : public io::ByteArrayInputStream {
 public:
  enum Fault { NONE, THROW, NEGATIVE };

  explicit FaultyStream(const Bytes& bytes)
      : io::ByteArrayInputStream(bytes.data(), static_cast<int>(bytes.size())) {}

  void failFrom(long long byte, Fault fault) {
    m_failFrom = byte;
    m_fault = fault;
  }
  void refuseSeeks() { m_refuseSeeks = true; }
  long long bytesRead() const { return m_bytesRead; }

  bool seek(int offset, SeekMode mode) override {
    return !m_refuseSeeks && io::ByteArrayInputStream::seek(offset, mode);
  }

  int read(void* data, int size) override {
    // Judged by the size asked for, and the failing read delivers nothing. With failFrom(100) and
    // 96 bytes read, a request for 4 passes and one for 5 fails. The count is of bytes delivered,
    // not the position, so seeking back does not lower it.
    if (m_fault != NONE && m_bytesRead + size > m_failFrom) {
      if (m_fault == THROW) throw io::IOException(lang::Format("stream broke"));
      return -1;
    }
    const int count = io::ByteArrayInputStream::read(data, size);
    m_bytesRead += count;
    return count;
  }

 private:
  Fault m_fault = NONE;
  long long m_failFrom = 0;
  long long m_bytesRead = 0;
  bool m_refuseSeeks = false;
};

}  // namespace archivetest

#endif
