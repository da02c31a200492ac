#include <host/Log.h>
#include <host/PercentEncoding.h>
#include <host/TextMessages.h>

#include "SessionBus.h"

#include <gio/gio.h>

namespace host {

namespace {

const char* const SCHEME = "sms";
// What RFC 3966 lets a phone number keep besides the unreserved characters: its leading plus and
// the brackets around an area code.
const char* const PHONE_NUMBER_MARKS = "+()";

}  // namespace

bool TextMessages::canSend() {
  GAppInfo* handler = g_app_info_get_default_for_uri_scheme(SCHEME);
  if (!handler) return false;
  g_object_unref(handler);
  return true;
}

std::string TextMessages::uri(const std::vector<std::string>& recipients, const std::string& body) {
  std::string uri = std::string(SCHEME) + ":";
  for (size_t i = 0; i < recipients.size(); ++i)
    uri += (i ? "," : "") + percentEncodeComponent(recipients[i], PHONE_NUMBER_MARKS);
  if (!body.empty()) uri += "?body=" + percentEncodeComponent(body);
  return uri;
}

bool TextMessages::send(const std::vector<std::string>& recipients, const std::string& body) {
  // GIO tells the session bus of each start on GLib's shared connection, which would end the
  // process when that bus goes away.
  GDBusConnection* session =
      dbus::hasSessionBus() ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) : nullptr;
  if (session) {
    g_dbus_connection_set_exit_on_close(session, FALSE);
    g_object_unref(session);
  }
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri(recipients, body).c_str(), nullptr, &error)) return true;
  log("text message not sent: no program for sms: URIs could be started (%s)", error->message);
  g_error_free(error);
  return false;
}

}  // namespace host
