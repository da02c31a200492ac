#include <host/FileChooser.h>
#include <host/Log.h>
#include <host/RunLoop.h>

#include "SessionService.h"

#include <map>
#include <utility>
#include <vector>

namespace host {

namespace {

const char PORTAL[] = "org.freedesktop.portal.Desktop";
const char PORTAL_PATH[] = "/org/freedesktop/portal/desktop";
const char FILE_CHOOSER_INTERFACE[] = "org.freedesktop.portal.FileChooser";
const char REQUEST_INTERFACE[] = "org.freedesktop.portal.Request";
const char RESPONSE[] = "Response";
// The Request's answers: the user chose, or cancelled; anything else ended it otherwise.
const guint32 RESPONSE_SUCCESS = 0;
const guint32 RESPONSE_CANCELLED = 1;

void endOpenRequests();

// Never destroyed: its connection ends with the process.
dbus::SessionService& portal() {
  static auto* service = [] {
    auto* made = new dbus::SessionService(PORTAL, dbus::ServiceClient::Activation::START_SERVICE,
                                          "file chooser", "the program's own picker serves");
    made->setLeftHandler(endOpenRequests);
    return made;
  }();
  return *service;
}

// The portal's answers go to the open requests by their objects' paths.
std::map<std::string, std::weak_ptr<FileChooser::Request>>& openRequests() {
  static std::map<std::string, std::weak_ptr<FileChooser::Request>> requests;
  return requests;
}

// The filter of the pictures the program reads: a(sa(us)), each pattern a MIME type (kind 1).
GVariant* pictureFilter() {
  return g_variant_new_parsed("('Pictures', [(uint32 1, 'image/png'), (uint32 1, 'image/jpeg')])");
}

// The path the portal gives the Request object of handleToken asked by the client's connection.
std::string requestPath(const std::string& uniqueName, const std::string& handleToken) {
  std::string sender = uniqueName.substr(uniqueName.rfind(':') + 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(PORTAL_PATH) + "/request/" + sender + "/" + handleToken;
}

// The file a file: URI names on this machine (no host, or "localhost"); empty for any other.
std::string localPath(const char* uri) {
  gchar* host = nullptr;
  gchar* file = g_filename_from_uri(uri, &host, nullptr);
  const bool local = file && (!host || g_ascii_strcasecmp(host, "localhost") == 0);
  std::string path = local ? file : "";
  g_free(host);
  g_free(file);
  return path;
}

}  // namespace

struct FileChooser::Request {
  FileChooser* owner;
  Answer answer;
  std::string path;  // the Request object's, once asked
  bool finished = false;

  void forget() {
    if (!path.empty()) openRequests().erase(path);
  }

  // Once, on a later turn, and only while the chooser keeps this request.
  void finish(Outcome outcome, const std::string& chosen = "") {
    if (std::exchange(finished, true)) return;
    forget();
    FileChooser* chooser = owner;
    RunLoop::main().perform(
        [chooser, outcome, chosen, answer = answer] {
          chooser->m_request.reset();
          answer(outcome, chosen);
        },
        chooser);
  }

  void responded(GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
      log("file chooser: the portal answered %s, which is no answer of its",
          g_variant_get_type_string(parameters));
      finish(Outcome::FAILED);
      return;
    }
    guint32 response = 0;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response, &results);
    std::string chosen;
    const gchar** uris = nullptr;
    if (response == RESPONSE_SUCCESS && g_variant_lookup(results, "uris", "^a&s", &uris) && uris[0]) {
      chosen = localPath(uris[0]);
      if (chosen.empty()) log("file chooser: the portal chose %s, which is not a local file", uris[0]);
    }
    g_free(uris);
    g_variant_unref(results);
    if (response == RESPONSE_CANCELLED)
      finish(Outcome::CANCELLED);
    else if (!chosen.empty())
      finish(Outcome::CHOSEN, chosen);
    else
      finish(Outcome::FAILED);
  }
};

namespace {

// A portal that goes answers none of its open requests: each ends as without a portal, so that the
// program's own picker serves it.
void endOpenRequests() {
  std::vector<std::shared_ptr<FileChooser::Request>> open;
  for (const auto& [path, request] : openRequests())
    if (auto alive = request.lock()) open.push_back(alive);
  for (const auto& request : open) request->finish(FileChooser::Outcome::NO_PORTAL);
}

void deliverResponse(const char* objectPath, GVariant* parameters) {
  const auto found = openRequests().find(objectPath);
  if (found == openRequests().end()) return;
  if (auto request = found->second.lock()) request->responded(parameters);
}

// Asks the portal for the dialog of request on client's connection. The Response signal may come
// before OpenFile's reply, so the client listens from before the call, at the path the portal
// makes from the client's name and the request's token.
void openDialog(dbus::ServiceClient& client, const std::shared_ptr<FileChooser::Request>& request,
                const std::string& title) {
  static unsigned s_tokens = 0;
  const std::string token = "ve_picture_" + std::to_string(++s_tokens);
  request->path = requestPath(client.uniqueName(), token);
  openRequests()[request->path] = request;
  if (!client.isSubscribed(REQUEST_INTERFACE, RESPONSE, nullptr))
    client.subscribe(REQUEST_INTERFACE, RESPONSE, nullptr, deliverResponse);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
  GVariant* filter = g_variant_ref_sink(pictureFilter());
  g_variant_builder_add(&options, "{sv}", "filters", g_variant_new_array(nullptr, &filter, 1));
  g_variant_builder_add(&options, "{sv}", "current_filter", filter);
  g_variant_unref(filter);
  std::weak_ptr<FileChooser::Request> asked = request;
  client.call(PORTAL_PATH, FILE_CHOOSER_INTERFACE, "OpenFile",
              g_variant_new("(ssa{sv})", "", title.c_str(), &options), "(o)",
              [asked](GVariant* reply, const GError* error) {
                auto request = asked.lock();
                if (!request) return;
                if (!reply) {
                  log("file chooser: the portal did not open its dialog (%s)", dbus::reason(error).c_str());
                  request->finish(FileChooser::Outcome::FAILED);
                  return;
                }
                // A portal older than the tokens names the request another way.
                const gchar* path = nullptr;
                g_variant_get(reply, "(&o)", &path);
                if (request->path != path) {
                  request->forget();
                  request->path = path;
                  openRequests()[request->path] = request;
                }
              });
}

}  // namespace

bool FileChooser::isAvailable() {
  return portal().presence().value_or(false);
}

FileChooser::FileChooser() = default;

FileChooser::~FileChooser() {
  close();
}

void FileChooser::choosePicture(const std::string& title, Answer answer) {
  close();
  m_request = std::make_shared<Request>(Request{this, std::move(answer), ""});
  std::weak_ptr<Request> asked = m_request;
  portal().use([asked, title](dbus::ServiceClient* client) {
    auto request = asked.lock();
    if (!request) return;
    if (client)
      openDialog(*client, request, title);
    else
      request->finish(Outcome::NO_PORTAL);
  });
}

// The dialog of a request still open goes (the portal's Close; it answers nothing more).
void FileChooser::close() {
  RunLoop::main().cancelPerforms(this);
  if (!m_request) return;
  const std::string path = m_request->path;
  m_request->forget();
  m_request.reset();
  if (path.empty()) return;
  portal().use([path](dbus::ServiceClient* client) {
    if (client)
      client->call(path.c_str(), REQUEST_INTERFACE, "Close", nullptr, "()", [](GVariant*, const GError*) {});
  });
}

}  // namespace host
