/*
 * Checks how engines are reached through modules loaded from the program's own folder, and what
 * callers get when a module is missing or damaged. Whole modules are called in this process. The
 * failures that need another folder run as DISABLED_ tests in a copy of the program, placed in a
 * test folder with no modules or with damaged ones, and the enabled tests here pass only if those
 * runs do. The copy also starts with none of the engines that this process may already have
 * loaded.
 */
#include "HostTestSupport.h"
#include "MovieTestSupport.h"

#include <host/AddressBook.h>
#include <host/Camera.h>
#include <host/CredentialStore.h>
#include <host/HttpClient.h>
#include <host/MovieDecoder.h>
#include <host/WebView.h>

#include "../source/EngineModules.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace engines = host::engines;

std::string programFolder() {
  return std::filesystem::path(hosttest::programPath()).parent_path().string();
}

// Whether a library whose file name holds name is mapped into this process.
bool isMapped(const std::string& name) {
  // Each line of maps that belongs to a file ends with its path, so part of a library's name is
  // enough, whatever version follows it.
  std::ifstream maps("/proc/self/maps");
  const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  return text.find(name) != std::string::npos;
}

TEST(EngineModulesTest, EachModuleBesideTheProgramAnswersItsEngineOnceLoaded) {
  for (const auto& [module, entry] : {std::pair{engines::WEB_MODULE, engines::WEB_ENTRY},
                                      {engines::MOVIE_MODULE, engines::MOVIE_ENTRY},
                                      {engines::ADDRESS_BOOK_MODULE, engines::ADDRESS_BOOK_ENTRY},
                                      {engines::HTTP_MODULE, engines::HTTP_ENTRY},
                                      {engines::SECRET_MODULE, engines::SECRET_ENTRY},
                                      {engines::CAMERA_MODULE, engines::CAMERA_ENTRY}}) {
    // The second call must answer the same engine as the first, so that callers in one process
    // share it.
    const engines::Entry first = engines::callEntry(module, entry);
    EXPECT_NE(first.engine, nullptr) << module << ": " << first.failure;
    EXPECT_EQ(engines::callEntry(module, entry).engine, first.engine) << module;
  }
}

// The reason names the file looked for, beside the program and nowhere else, with the loader's
// own words.
TEST(EngineModulesTest, AMissingModuleOrEntryFailsWithTheLoadersReason) {
  // The first row fails at opening the file and the second at finding the symbol in a module that
  // does load, so both steps are seen to pass on the loader's words.
  const struct {
    const char* module;
    const char* entry;
    std::string reason;
  } cases[] = {
      {"libve-no-such-engine.so", engines::WEB_ENTRY,
       programFolder() + "/libve-no-such-engine.so: cannot open shared object file"},
      {engines::MOVIE_MODULE, "ve_no_such_entry", "undefined symbol: ve_no_such_entry"},
  };
  for (const auto& c : cases) {
    const engines::Entry answer = engines::callEntry(c.module, c.entry);
    EXPECT_EQ(answer.engine, nullptr) << c.module;
    EXPECT_NE(answer.failure.find(c.reason), std::string::npos) << answer.failure;
  }
}

// Run by the test below in a copy of this program that has no modules beside it.
TEST(EngineModulesAbsentTest, DISABLED_PagesMoviesRequestsAndSecretsFailAndNoEngineLibraryIsMapped) {
  // Asked for in the ordinary program, where the modules load, the failures expected below would
  // not come.
  if (std::filesystem::exists(programFolder() + "/" + engines::WEB_MODULE))
    GTEST_SKIP() << "the modules are beside this program";
  struct Delegate : host::WebViewDelegate {
    std::vector<host::URLError> failures;
    bool shouldStartLoad(host::WebView&, const std::string&, host::NavigationType) override { return true; }
    void didFinishLoad(host::WebView&) override {}
    void didFailLoad(host::WebView&, const host::URLError& error) override { failures.push_back(error); }
  } delegate;
  host::WebView view({0, 0, 50, 50});
  view.setDelegate(&delegate);
  view.loadHTMLString("<title>t</title>");
  // The failure reaches the delegate through the run loop, not from within loadHTMLString, so the
  // loop has to turn before failures can be read.
  ASSERT_TRUE(hosttest::runUntil([&] { return !delegate.failures.empty(); }));
  EXPECT_EQ(delegate.failures[0].code, host::URL_ERROR_UNKNOWN);
  EXPECT_NE(
      delegate.failures[0].reason.find("the browser engine cannot start: its module cannot be loaded: " +
                                       programFolder() + "/" + engines::WEB_MODULE),
      std::string::npos)
      << delegate.failures[0].reason;
  EXPECT_FALSE(view.evaluateJavaScript("1"));
  try {
    host::MovieDecoder decoder(movietest::clip("colours.mp4"), 0);
    ADD_FAILURE() << "a movie opened without its module";
  } catch (const host::MovieError& e) {
    EXPECT_NE(std::string(e.what()).find("the movie decoders cannot be loaded: "), std::string::npos)
        << e.what();
  }
  try {
    host::camera::grabPicture("/dev/video0");
    ADD_FAILURE() << "a photo taken without its module";
  } catch (const host::MovieError& e) {
    EXPECT_NE(std::string(e.what()).find("the camera's capture cannot be loaded: "), std::string::npos)
        << e.what();
  }
  host::AddressBook::useDesktopBooks();
  EXPECT_TRUE(host::AddressBook::people().empty());
  struct Unheard : host::HttpConnectionDelegate {
    void didReceiveResponse(long, const std::string&) override { ADD_FAILURE(); }
    void didReceiveData(const char*, size_t) override { ADD_FAILURE(); }
    void didFinishLoading() override { ADD_FAILURE(); }
    void didFailWithError(const std::string&) override { ADD_FAILURE(); }
  } unheard;
  host::RunLoop loop;
  host::HttpClient client(loop);
  host::HttpRequest request;
  request.url = "https://127.0.0.1:1/";
  // Id 0 stands for a request that did not start. Its delegate must then hear nothing at all, not
  // even a failure, and running the loop once more below would bring out a callback that was still
  // queued.
  EXPECT_EQ(client.start(request, &unheard), host::HttpClient::ConnectionId(0));
  EXPECT_TRUE(client.cookies().empty());
  loop.runPending();
  // With a session bus named, the store would be the Secret Service's.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  EXPECT_EQ(host::connectSecretService("test-app"), nullptr);
  // Looked at last, after each engine has been asked for, so that a library pulled in by any of
  // the failed attempts would show here.
  EXPECT_FALSE(isMapped("libWPEWebKit"));
  EXPECT_FALSE(isMapped("libavcodec"));
  EXPECT_FALSE(isMapped("libavdevice"));
  EXPECT_FALSE(isMapped("libcurl"));  // (libsecret comes with the test support's libebook)
}

// A copy of this program in folder, which has no modules beside it; answers its path.
std::string copyOfThisProgram(const std::string& folder) {
  const std::string copy = folder + "/host-tests";
  std::error_code linked;
  // A hard link spares copying the program but cannot cross file systems; the error code keeps
  // that from throwing, and the bytes are copied instead.
  std::filesystem::create_hard_link(hosttest::programPath(), copy, linked);
  if (linked) std::filesystem::copy_file(hosttest::programPath(), copy);
  return copy;
}

TEST(EngineModulesTest, WithoutTheModulesPagesMoviesRequestsAndSecretsFailAndTheirLibrariesStayOut) {
  EXPECT_TRUE(
      hosttest::passesDisabledTests(copyOfThisProgram(hosttest::testFolder()), "EngineModulesAbsentTest"))
      << "the copy without modules failed its test";
}

// The ELF machine this program's file is for, and another one.
uint16_t elfMachineOf(const std::string& path) {
  // The header starts zeroed, so a file that cannot be read gives machine 0 (EM_NONE) rather than
  // stray bytes.
  Elf64_Ehdr header{};
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(&header), sizeof header);
  return header.e_machine;
}
// These two must stay above DAMAGED_MODULES: its last reason is built from them as the program
// starts, and objects in one source file are initialised in the order they are written.
const uint16_t THIS_MACHINE = elfMachineOf(hosttest::programPath());
const uint16_t OTHER_MACHINE = THIS_MACHINE == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;

// Damaged modules in place of each of the six: what the loader would wait on, map past the file's
// end or call missing never reaches it, and each fails as a missing module does, with what is
// wrong.
enum class Damage { CUT_TO_4_KIB, FIFO, ELF_HEADER_ALONE, TEXT, FOLDER, OTHER_MACHINE };
// One kind of damage for each module, with the reason expected after the file's path and ": ". The
// sizes in the reasons are those makeDamaged leaves: 4096 bytes for the cut file and 64 for the
// header alone.
const struct DamagedModule {
  const char* module;
  const char* entry;
  Damage damage;
  std::string reason;
} DAMAGED_MODULES[] = {
    {engines::WEB_MODULE, engines::WEB_ENTRY, Damage::CUT_TO_4_KIB,
     "cut short: its loadable parts end past its 4096 bytes"},
    {engines::MOVIE_MODULE, engines::MOVIE_ENTRY, Damage::FIFO, "not a regular file"},
    {engines::ADDRESS_BOOK_MODULE, engines::ADDRESS_BOOK_ENTRY, Damage::ELF_HEADER_ALONE,
     "cut short: its loadable parts end past its 64 bytes"},
    {engines::HTTP_MODULE, engines::HTTP_ENTRY, Damage::TEXT, "not an ELF file of this machine"},
    {engines::SECRET_MODULE, engines::SECRET_ENTRY, Damage::FOLDER, "not a regular file"},
    {engines::CAMERA_MODULE, engines::CAMERA_ENTRY, Damage::OTHER_MACHINE,
     "an ELF file of another machine (e_machine " + std::to_string(OTHER_MACHINE) + ", this machine's " +
         std::to_string(THIS_MACHINE) + ")"},
};

// Makes the damaged module at path from a whole one.
void makeDamaged(const std::string& path, Damage damage, const std::string& whole) {
  // whole must be longer than 4096 bytes, or the first case would write an undamaged module; the
  // calling test asserts it.
  switch (damage) {
    case Damage::CUT_TO_4_KIB:
      std::ofstream(path, std::ios::binary) << whole.substr(0, 4096);
      break;
    case Damage::FIFO:
      // Opening a FIFO to read waits until something opens it to write, and nothing here does, so
      // a loader that reached it would hang.
      EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
      break;
    case Damage::ELF_HEADER_ALONE:
      // 64 bytes is exactly an Elf64_Ehdr: the header can be read, but the program headers it
      // points to are gone.
      std::ofstream(path, std::ios::binary) << whole.substr(0, 64);
      break;
    case Damage::TEXT:
      std::ofstream(path) << "not a module";
      break;
    case Damage::FOLDER:
      std::filesystem::create_directory(path);
      break;
    case Damage::OTHER_MACHINE: {
      std::string other = whole;
      // Only the two bytes of e_machine change, so the file is a whole module in every other
      // respect and must be turned down for its machine alone.
      std::memcpy(&other[offsetof(Elf64_Ehdr, e_machine)], &OTHER_MACHINE, sizeof OTHER_MACHINE);
      std::ofstream(path, std::ios::binary) << other;
      break;
    }
  }
}

// Run by the test below in a copy of this program with damaged modules beside it. A loader that
// waits for good is ended by the alarm.
TEST(EngineModulesDamagedTest, DISABLED_EachFailsAsAMissingModuleWithoutBeingLoaded) {
  // SIGALRM is not handled here, so after 60 seconds it ends the copy, and the test that started
  // it fails instead of hanging.
  alarm(60);
  for (const DamagedModule& damaged : DAMAGED_MODULES) {
    const engines::Entry answer = engines::callEntry(damaged.module, damaged.entry);
    EXPECT_EQ(answer.engine, nullptr) << damaged.module;
    // The whole text is compared, not searched as for a missing module: nothing from the loader
    // may be added to the reason.
    EXPECT_EQ(answer.failure, programFolder() + "/" + damaged.module + ": " + damaged.reason);
  }
}

TEST(EngineModulesTest, ADamagedModuleFailsAsAMissingOneWithoutReachingTheLoader) {
  const std::string folder = hosttest::testFolder();
  // The web module's bytes serve for every row, whichever module's name the file is given, since
  // each kind of damage has to be noticed before the entry is looked up.
  std::ifstream whole(programFolder() + "/" + engines::WEB_MODULE, std::ios::binary);
  const std::string module((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  ASSERT_GT(module.size(), 4096u);
  for (const DamagedModule& damaged : DAMAGED_MODULES)
    makeDamaged(folder + "/" + damaged.module, damaged.damage, module);
  EXPECT_TRUE(hosttest::passesDisabledTests(copyOfThisProgram(folder), "EngineModulesDamagedTest"))
      << "the copy with damaged modules failed its test";
}

}  // namespace
