#ifndef HOST_TESTS_DESKTOPKEYRING_H
#define HOST_TESTS_DESKTOPKEYRING_H

// The desktop's keyring for the tests: Debian's gnome-keyring-daemon offering the Secret Service
// (org.freedesktop.secrets) on a private session bus, with home, data and runtime folders of its
// own, so that no keyring of the user is touched. Started with a password its login keyring is
// made and unlocked with it (as a desktop log-in does); started without one it stays locked. The
// keyring's files stay in the folder across restarts. Every wait is bounded.
//
// libsecret always talks over GLib's shared connection to the session bus, which a process makes
// once and keeps while anything holds it: so the bus is the process's, started on first use and
// named by its DBUS_SESSION_BUS_ADDRESS from then on, as DesktopAddressBooks' is; each keyring
// is a daemon of its own on it.

#include "DBusTestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hosttest {

class DesktopKeyring {
 public:
  static constexpr const char* DAEMON = "/usr/bin/gnome-keyring-daemon";
  static constexpr const char* BUS_NAME = "org.freedesktop.secrets";
  static constexpr const char* LOGIN_KEYRING = "/org/freedesktop/secrets/collection/login";

  static bool installed() { return access(DAEMON, X_OK) == 0; }

  // The daemon's folders under folder; its runtime folder under /tmp, as its sockets' paths are short.
  explicit DesktopKeyring(const std::string& folder) : m_bus(processBus()), m_folder(folder) {
    char runtime[] = "/tmp/ve-keyring-XXXXXX";
    if (mkdtemp(runtime)) m_runtime = runtime;
    std::filesystem::create_directories(m_folder + "/home");
    std::filesystem::create_directories(m_folder + "/data");
  }
  ~DesktopKeyring() {
    stop();
    std::error_code ignored;
    if (!m_runtime.empty()) std::filesystem::remove_all(m_runtime, ignored);
  }
  DesktopKeyring(const DesktopKeyring&) = delete;
  DesktopKeyring& operator=(const DesktopKeyring&) = delete;

  // Starts the daemon, unlocking (or first making) the login keyring with password unless it is
  // empty; fails the test when it does not come on the bus.
  void start(const std::string& password) {
    const std::string passwordFile = m_folder + "/password";
    std::ofstream(passwordFile) << password;
    std::vector<std::string> args{"/usr/bin/env",
                                  "HOME=" + m_folder + "/home",
                                  "XDG_DATA_HOME=" + m_folder + "/data",
                                  "XDG_RUNTIME_DIR=" + m_runtime,
                                  "DBUS_SESSION_BUS_ADDRESS=" + m_bus.address(),
                                  DAEMON,
                                  "--foreground",
                                  "--components=secrets"};
    if (!password.empty()) args.push_back("--unlock");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, passwordFile.c_str(), O_RDONLY, 0);
    const std::string log = m_folder + "/keyring.log";
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_GT(m_pid, 0) << "cannot start " << DAEMON;
    m_service = std::make_unique<Connection>(m_bus);
    ASSERT_TRUE(waitFor([this] {
                  if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) m_pid = -1;
                  return m_pid <= 0 || m_service->hasOwner(BUS_NAME);
                }) &&
                m_pid > 0)
        << "the keyring did not start: " << iotest::readFile(log);
  }

  // The daemon ends, and leaves the bus; the bus stays.
  void stop() {
    dbustest::end(m_pid);
    if (m_service) {
      EXPECT_TRUE(waitFor([this] { return !m_service->hasOwner(BUS_NAME); }));
    }
    m_service.reset();
  }

  // The Secret Service's own Lock call, as a screen lock makes it.
  void lockLoginKeyring() {
    GVariant* reply = m_service->call(
        "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
        g_variant_new("(@ao)", g_variant_new_objv(std::array<const char*, 1>{LOGIN_KEYRING}.data(), 1)));
    if (reply) g_variant_unref(reply);
  }

  // The secret the credential store keeps for application under name, as another program on the
  // bus reads it (tests/data/read_secret.py); empty when there is none.
  std::string readByAnotherProgram(const std::string& application, const std::string& name) {
    const std::string output = m_folder + "/read-secret.out";
    const pid_t pid =
        hosttest::spawn({dbustest::PYTHON, VE_TEST_DATA_DIR "/read_secret.py", application, name}, "",
                        m_folder + "/read-secret.log", output);
    EXPECT_EQ(0, pid > 0 ? finish(pid) : -1) << iotest::readFile(m_folder + "/read-secret.log");
    return iotest::readFile(output);
  }

  // How many items of the login keyring hold these attributes.
  size_t itemsWith(const std::map<std::string, std::string>& attributes) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ss}"));
    for (const auto& [name, value] : attributes)
      g_variant_builder_add(&builder, "{ss}", name.c_str(), value.c_str());
    GVariant* reply = m_service->call(LOGIN_KEYRING, "org.freedesktop.Secret.Collection", "SearchItems",
                                      g_variant_new("(a{ss})", &builder));
    if (!reply) return 0;
    GVariant* items = g_variant_get_child_value(reply, 0);
    const size_t count = g_variant_n_children(items);
    g_variant_unref(items);
    g_variant_unref(reply);
    return count;
  }

 private:
  // The tests' own connection to the bus, for calls to the keyring.
  class Connection {
   public:
    explicit Connection(const PrivateBus& bus) {
      m_connection = g_dbus_connection_new_for_address_sync(
          bus.address().c_str(),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      EXPECT_TRUE(m_connection) << "cannot connect to the private bus";
    }
    ~Connection() {
      if (m_connection) g_object_unref(m_connection);
    }
    GVariant* call(const char* path, const char* interface, const char* method, GVariant* parameters,
                   const char* service = BUS_NAME) {
      GError* error = nullptr;
      GVariant* reply = m_connection
                            ? g_dbus_connection_call_sync(m_connection, service, path, interface, method,
                                                          parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                          dbustest::CALL_TIMEOUT_MILLIS, nullptr, &error)
                            : nullptr;
      if (error) {
        ADD_FAILURE() << method << ": " << error->message;
        g_error_free(error);
      }
      return reply;
    }
    bool hasOwner(const char* name) {
      GVariant* reply = call("/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                             g_variant_new("(s)", name), "org.freedesktop.DBus");
      gboolean owned = FALSE;
      if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
      }
      return owned;
    }

   private:
    GDBusConnection* m_connection = nullptr;
  };

  static const PrivateBus& processBus() {
    static const std::string folder = [] {
      char name[] = "/tmp/ve-keyring-bus-XXXXXX";
      return std::string(mkdtemp(name) ? name : "/tmp");
    }();
    static const PrivateSessionBus bus(folder);
    return bus;
  }

  const PrivateBus& m_bus;
  const std::string m_folder;
  std::string m_runtime;
  pid_t m_pid = -1;
  std::unique_ptr<Connection> m_service;
};

}  // namespace hosttest

#endif
