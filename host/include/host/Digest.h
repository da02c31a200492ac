#ifndef HOST_DIGEST_H
#define HOST_DIGEST_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

using Sha1Digest = std::array<uint8_t, 20>;
using Md5Digest = std::array<uint8_t, 16>;

// The SHA-1 digest of size bytes at data.
Sha1Digest sha1(const void* data, size_t size);
// The MD5 digest of size bytes at data (for the peers that ask for it; not for security).
Md5Digest md5(const void* data, size_t size);
// The HMAC-SHA1 of message's bytes under key's bytes (RFC 2104).
Sha1Digest hmacSha1(const std::string& key, const std::string& message);
// The bytes (a digest, a token) as lower-case hexadecimal digits.
template <class Bytes>
std::string hexDigits(const Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// Base64 (RFC 4648, with padding) of size bytes at data.
std::string base64Encode(const void* data, size_t size);

// Fills size bytes at data from the system's cryptographic random source; throws when it has none.
void secureRandomBytes(void* data, size_t size);

}  // namespace host

#endif
