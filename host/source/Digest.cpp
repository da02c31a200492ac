/*
 * Computes SHA-1, MD5 and HMAC-SHA1 digests, Base64 text and random bytes through OpenSSL. The two
 * plain digests share one template, which compares the length OpenSSL reports with the size of the
 * digest type. A failed digest or random request ends in std::runtime_error, so a caller gets no
 * half-filled result. The functions keep no state between calls.
 */
#include <host/Digest.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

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

Sha1Digest hmacSha1(const std::string& key, const std::string& message) {
  Sha1Digest digest;
  unsigned int length = 0;
  if (!HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
            message.size(), digest.data(), &length) ||
      length != digest.size())
    throw std::runtime_error("HMAC-SHA1 failed");
  return digest;
}

std::string base64Encode(const void* data, size_t size) {
  // Each group of 3 bytes, the last one even if incomplete, becomes 4 characters: 4 bytes give 4 *
  // (6 / 3) = 8, so 9 are reserved and the resize below keeps 8.
  std::string text(4 * ((size + 2) / 3) + 1, '\0');  // and the terminator EVP writes
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]),
                                     static_cast<const unsigned char*>(data), int(size));
  text.resize(size_t(length));
  return text;
}

void secureRandomBytes(void* data, size_t size) {
  if (RAND_bytes(static_cast<unsigned char*>(data), int(size)) != 1)
    throw std::runtime_error("No cryptographic random source");
}

}  // namespace host
