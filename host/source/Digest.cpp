#include <host/Digest.h>

#include <openssl/evp.h>

#include <stdexcept>
#include <string>

namespace host {

namespace {

template <typename Digest>
Digest evpDigest(const void* data, size_t size, const EVP_MD* kind, const char* name) {
  Digest digest;
  unsigned int length = 0;
  if (!EVP_Digest(data, size, digest.data(), &length, kind, nullptr) || length != digest.size())
    throw std::runtime_error(std::string(name) + " digest failed");
  return digest;
}

}  // namespace

Sha1Digest sha1(const void* data, size_t size) {
  return evpDigest<Sha1Digest>(data, size, EVP_sha1(), "SHA-1");
}

Md5Digest md5(const void* data, size_t size) {
  return evpDigest<Md5Digest>(data, size, EVP_md5(), "MD5");
}

}  // namespace host
