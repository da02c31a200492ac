#include <host/Digest.h>

#include <openssl/evp.h>

#include <stdexcept>

namespace host {

Sha1Digest sha1(const void* data, size_t size) {
  Sha1Digest digest;
  unsigned int length = 0;
  if (!EVP_Digest(data, size, digest.data(), &length, EVP_sha1(), nullptr) || length != digest.size())
    throw std::runtime_error("SHA-1 digest failed");
  return digest;
}

}  // namespace host
