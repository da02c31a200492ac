// The client of a desktop service when its bus goes away under it.
#include "DBusTestSupport.h"
#include "HostTestSupport.h"

#include "../source/DBusClient.h"

#include <gtest/gtest.h>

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

}  // namespace
