#ifndef HOST_SOURCE_SECRETSERVICE_H
#define HOST_SOURCE_SECRETSERVICE_H

// The desktop's Secret Service behind host::CredentialStore, private to host/: libsecret in a
// module loaded when the credential store is first chosen on a session bus
// (host/engines/SecretServiceStore.cpp; see EngineModules.h).

#include <host/CredentialStore.h>

#include <memory>
#include <string>

namespace host::engines {

// The module's entry point.
class SecretService {
 public:
  // As connectSecretService, once a session bus is known to be there.
  virtual std::unique_ptr<CredentialStore> connect(const std::string& applicationName) = 0;

 protected:
  ~SecretService() = default;
};

}  // namespace host::engines

#endif
