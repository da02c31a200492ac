#ifndef HOST_TESTS_SMSHANDLER_H
#define HOST_TESTS_SMSHANDLER_H

// The desktop's program for sms: URIs, for a test: a desktop entry in the test's own XDG data
// folder, chosen in its mimeapps.list, whose program writes the arguments it is given into a file.
// GLib reads the XDG folders once per process, so a test that asks GIO does so in a process started
// afresh: a death test's child (EXPECT_EXIT with the "threadsafe" style runs the test again from its
// start in a new process of the test program, the handler set up again there).

#include "HostTestSupport.h"
#include "IoTestSupport.h"
#include "XvfbServer.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace hosttest {

class SmsHandler {
 public:
  static constexpr const char* DESKTOP_ID = "ve-test-sms.desktop";

  // Makes folder's the only XDG data and configuration folders, so that no installed program counts.
  explicit SmsHandler(std::string folder) : m_folder(std::move(folder)) {
    setenv("XDG_DATA_HOME", (m_folder + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_folder + "/config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (m_folder + "/system-data").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (m_folder + "/system-config").c_str(), 1);
  }

  // The desktop entry, its choice as the default for the scheme, and its program.
  void install() const {
    host::Paths::makeDirectories(m_folder + "/data/applications");
    host::Paths::makeDirectories(m_folder + "/config");
    std::ofstream(program()) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << handedFile() << ".part' && mv '"
                             << handedFile() << ".part' '" << handedFile() << "'\n";
    chmod(program().c_str(), 0755);
    std::ofstream(m_folder + "/data/applications/" + DESKTOP_ID)
        << "[Desktop Entry]\nType=Application\nName=Test messages\nNoDisplay=true\nExec=" << program()
        << " %u\nMimeType=x-scheme-handler/sms;\n";
    std::ofstream(m_folder + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/sms=" << DESKTOP_ID << "\n";
  }

  // The desktop entry stays, its program goes (uninstalled since).
  void removeProgram() const { std::remove(program().c_str()); }

  // The arguments the program was given, one a line, once it ran; "" when it did not within the bound.
  std::string handed() const {
    std::string text;
    waitFor([&] { return !(text = iotest::readFile(handedFile())).empty(); });
    return text;
  }

 private:
  std::string m_folder;

  std::string program() const { return m_folder + "/record-sms"; }
  std::string handedFile() const { return m_folder + "/handed"; }
};

}  // namespace hosttest

#endif
