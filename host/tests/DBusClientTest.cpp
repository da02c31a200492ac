// The client of a desktop service when its bus goes away under it, and the session bus it finds.
#include "DBusTestSupport.h"
#include "HostTestSupport.h"

#include "../source/DBusClient.h"
#include "../source/SessionBus.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

using host::dbus::ServiceClient;

// Counts GIO's criticals while it lives: GDBus's complaints about a misused connection.
class GioCriticals {
 public:
  GioCriticals()
      : m_handler(g_log_set_handler(
            "GLib-GIO", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
            [](const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
              static_cast<std::vector<std::string>*>(data)->push_back(message);
            },
            &m_messages)) {}
  ~GioCriticals() { g_log_remove_handler("GLib-GIO", m_handler); }
  const std::vector<std::string>& messages() const { return m_messages; }

 private:
  std::vector<std::string> m_messages;
  guint m_handler;
};

// The bus itself is always on the bus while the connection is open.
const char BUS_NAME[] = "org.freedesktop.DBus";

TEST(ServiceClientTest, TheServiceGoesWithItsBusAndLaterSubscriptionsAskTheClosedConnectionNothing) {
  GioCriticals criticals;
  auto bus = std::make_unique<hosttest::PrivateSessionBus>(hosttest::testFolder());
  std::vector<bool> presence;
  ServiceClient client(G_BUS_TYPE_SESSION, BUS_NAME, ServiceClient::Activation::NONE,
                       [&presence](bool present) { presence.push_back(present); });
  ASSERT_TRUE(hosttest::runUntil([&] { return !presence.empty(); }));
  bus.reset();
  ASSERT_TRUE(hosttest::runUntil([&] { return presence.size() == 2; }));
  EXPECT_EQ(presence, (std::vector<bool>{true, false}));
  client.subscribe(BUS_NAME, "NameOwnerChanged", nullptr, [](const char*, GVariant*) {});
  EXPECT_EQ(criticals.messages(), std::vector<std::string>());
}

// The session bus is where GLib and libdbus look for it: at the address named, else at the socket
// in the user's runtime folder. Where there is none the program names none ("disabled:", which
// then counts as none), so that neither library starts a bus of its own.
TEST(SessionBusTest, IsWhereTheLibrariesLookAndNamedAbsentWhereThereIsNone) {
  // Short enough for a socket's name, unlike the test's folder.
  char made[] = "/tmp/ve-session-bus-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string folder = made;
  const std::unique_ptr<const std::string, void (*)(const std::string*)> removed(
      &folder, [](const std::string* path) { std::filesystem::remove_all(*path); });
  const std::string withSocket = folder + "/run,time", withoutSocket = folder + "/empty";
  std::filesystem::create_directories(withSocket);
  std::filesystem::create_directories(withoutSocket);
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = withSocket + "/bus";
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const struct {
    const char* named;
    std::string runtime;
    std::string found;
  } cases[] = {
      {"unix:path=/elsewhere", withSocket, "unix:path=/elsewhere"},
      {nullptr, withSocket, "unix:path=" + folder + "/run%2Ctime/bus"},
      {"", withSocket, "unix:path=" + folder + "/run%2Ctime/bus"},
      {nullptr, withoutSocket, ""},
      {"disabled:", withSocket, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.named ? c.named : "(none)") + " " + c.runtime);
    const hosttest::ScopedVariable named("DBUS_SESSION_BUS_ADDRESS", c.named);
    const hosttest::ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtime.c_str());
    EXPECT_EQ(host::dbus::sessionBusAddress(), c.found);
    host::dbus::keepAbsentSessionBusAbsent();
    const char* kept = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(std::string(kept ? kept : "(none)"), c.found.empty() ? "disabled:"
                                                   : c.named       ? c.named
                                                                   : "(none)");
  }
  close(listening);
}

}  // namespace
