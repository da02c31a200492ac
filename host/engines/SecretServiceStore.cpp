#include "EngineModules.h"
#include "SecretService.h"

#include <host/SystemLog.h>

#include <libsecret/secret.h>

namespace host {

namespace {

const char* const SERVICE_NAME = "org.freedesktop.secrets";
const char* const SERVICE_PATH = "/org/freedesktop/secrets";
const char* const SERVICE_INTERFACE = "org.freedesktop.Secret.Service";
const char* const COLLECTION_INTERFACE = "org.freedesktop.Secret.Collection";
// The longest a call to the service waits for its answer (the desktop's other services' bound).
const int CALL_TIMEOUT_MILLIS = 5000;

const SecretSchema* schema() {
  static const SecretSchema credentials = {"ve.host.Credential",
                                           SECRET_SCHEMA_NONE,
                                           {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, {}}},
                                           0,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr,
                                           nullptr};
  return &credentials;
}

// Takes the error's message for the log, and frees it.
std::string consume(GError* error) {
  const std::string message = error->message ? error->message : "unknown error";
  g_error_free(error);
  return message;
}

// A service object of the store's own (a session of its own with the service), on GLib's shared
// connection to the session bus, which libsecret always takes.
::SecretService* openService(std::string& whyNot) {
  GError* error = nullptr;
  // Opening a session for the secrets' transfer tells whether a service answers.
  ::SecretService* service =
      secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!service) {
    whyNot = consume(error);
    return nullptr;
  }
  g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service), CALL_TIMEOUT_MILLIS);
  return service;
}

// A locked keyring is never unlocked from here: that asks the user for its password through the
// desktop's prompt, which a game cannot wait for on its main thread.
class SecretServiceStore : public CredentialStore {
 public:
  SecretServiceStore(::SecretService* service, std::string application)
      : m_service(service),
        m_connection(g_dbus_proxy_get_connection(G_DBUS_PROXY(service))),
        m_application(std::move(application)) {}

  ~SecretServiceStore() override { g_object_unref(m_service); }

  // Why the default keyring cannot take secrets now (it is locked, or there is none); empty when it can.
  std::string whyDefaultKeyringUnusable() {
    GError* error = nullptr;
    GVariant* alias =
        g_dbus_connection_call_sync(m_connection, SERVICE_NAME, SERVICE_PATH, SERVICE_INTERFACE, "ReadAlias",
                                    g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"),
                                    G_DBUS_CALL_FLAGS_NONE, CALL_TIMEOUT_MILLIS, nullptr, &error);
    if (!alias) return consume(error);
    const gchar* path = nullptr;
    g_variant_get(alias, "(&o)", &path);
    const std::string collection = path;
    g_variant_unref(alias);
    if (collection == "/") return "it has no default keyring";
    GVariant* locked = g_dbus_connection_call_sync(
        m_connection, SERVICE_NAME, collection.c_str(), "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", COLLECTION_INTERFACE, "Locked"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        CALL_TIMEOUT_MILLIS, nullptr, &error);
    if (!locked) return consume(error);
    GVariant* value = nullptr;
    g_variant_get(locked, "(v)", &value);
    const bool isLocked = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(locked);
    return isLocked ? "its default keyring is locked" : "";
  }

  io::ReadResult<std::string> read(const std::string& name) override {
    GHashTable* attributes = attributesOf(name);
    GError* error = nullptr;
    GList* items = secret_service_search_sync(m_service, schema(), attributes, SECRET_SEARCH_LOAD_SECRETS,
                                              nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) return notRead(name, consume(error));
    if (!items) return io::ReadResult<std::string>::notRead(io::ReadFailure::MISSING, {});
    // A locked item comes without its secret, which is there all the same.
    SecretValue* secret = secret_item_get_secret(SECRET_ITEM(items->data));
    g_list_free_full(items, g_object_unref);
    if (!secret) return notRead(name, "its item is locked");
    const gchar* text = secret_value_get_text(secret);
    io::ReadResult<std::string> found =
        text ? io::ReadResult<std::string>::of(text) : notRead(name, "it is no text");
    secret_value_unref(secret);
    return found;
  }

  bool write(const std::string& name, const std::string& secret) override {
    const std::string unusable = whyDefaultKeyringUnusable();
    if (!unusable.empty()) {
      SystemLog::write("Credential store: cannot write " + name + ": " + unusable);
      return false;
    }
    GHashTable* attributes = attributesOf(name);
    SecretValue* value = secret_value_new(secret.c_str(), -1, "text/plain");
    const std::string label = m_application + " " + name;
    GError* error = nullptr;
    secret_service_store_sync(m_service, schema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(),
                              value, nullptr, &error);
    secret_value_unref(value);
    g_hash_table_unref(attributes);
    if (!error) return true;
    SystemLog::write("Credential store: cannot write " + name + ": " + consume(error));
    return false;
  }

  bool remove(const std::string& name) override {
    GHashTable* attributes = attributesOf(name);
    GError* error = nullptr;
    secret_service_clear_sync(m_service, schema(), attributes, nullptr, &error);
    g_hash_table_unref(attributes);
    if (!error) return true;
    SystemLog::write("Credential store: cannot remove " + name + ": " + consume(error));
    return false;
  }

 private:
  ::SecretService* const m_service;
  GDBusConnection* const m_connection;  // the service's
  const std::string m_application;

  // A secret that is there but could not be read, with one line.
  static io::ReadResult<std::string> notRead(const std::string& name, const std::string& why) {
    SystemLog::write("Credential store: cannot read " + name + ": " + why);
    return io::ReadResult<std::string>::notRead(io::ReadFailure::FAILED, why);
  }

  GHashTable* attributesOf(const std::string& name) const {
    return secret_attributes_build(schema(), "application", m_application.c_str(), "name", name.c_str(),
                                   nullptr);
  }
};

class LibsecretService final : public engines::SecretService {
 public:
  std::unique_ptr<CredentialStore> connect(const std::string& applicationName) override {
    std::string whyNot;
    ::SecretService* service = openService(whyNot);
    if (!service) {
      SystemLog::write("Credential store: no Secret Service (" + whyNot + ")");
      return nullptr;
    }
    auto store = std::make_unique<SecretServiceStore>(service, applicationName);
    whyNot = store->whyDefaultKeyringUnusable();
    if (!whyNot.empty()) {
      SystemLog::write("Credential store: the Secret Service is not used (" + whyNot + ")");
      return nullptr;
    }
    return store;
  }
};

}  // namespace

}  // namespace host

VE_ENGINE_ENTRY void* ve_secret_service_1() {
  static host::LibsecretService service;
  return static_cast<host::engines::SecretService*>(&service);
}
