#include "EngineModules.h"
#include "SecretService.h"

#include <host/SystemLog.h>

#include <libsecret/secret.h>

namespace host {

namespace {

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

class SecretServiceStore : public CredentialStore {
 public:
  explicit SecretServiceStore(std::string application) : m_application(std::move(application)) {}

  // Whether a service answers a look-up.
  bool answers() {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "application",
                                                m_application.c_str(), "name", "", nullptr);
    secret_password_free(secret);
    if (!error) return true;
    SystemLog::write("Credential store: no Secret Service (" + consume(error) + ")");
    return false;
  }

  std::optional<std::string> read(const std::string& name) override {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "application",
                                                m_application.c_str(), "name", name.c_str(), nullptr);
    if (error) {
      SystemLog::write("Credential store: cannot read " + name + ": " + consume(error));
      return std::nullopt;
    }
    if (!secret) return std::nullopt;
    std::string value = secret;
    secret_password_free(secret);
    return value;
  }

  bool write(const std::string& name, const std::string& secret) override {
    GError* error = nullptr;
    const std::string label = m_application + " " + name;
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                               &error, "application", m_application.c_str(), "name", name.c_str(), nullptr);
    if (!error) return true;
    SystemLog::write("Credential store: cannot write " + name + ": " + consume(error));
    return false;
  }

  bool remove(const std::string& name) override {
    GError* error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "application", m_application.c_str(), "name",
                               name.c_str(), nullptr);
    if (!error) return true;
    SystemLog::write("Credential store: cannot remove " + name + ": " + consume(error));
    return false;
  }

 private:
  const std::string m_application;
};

class LibsecretService final : public engines::SecretService {
 public:
  std::unique_ptr<CredentialStore> connect(const std::string& applicationName) override {
    auto store = std::make_unique<SecretServiceStore>(applicationName);
    if (!store->answers()) return nullptr;
    return store;
  }
};

}  // namespace

}  // namespace host

VE_ENGINE_ENTRY void* ve_secret_service_1() {
  static host::LibsecretService service;
  return static_cast<host::engines::SecretService*>(&service);
}
