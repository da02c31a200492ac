/*
 * Derives a printable hash from the device's unique identifier: its SHA-1 digest, written in the
 * URL-safe base64 alphabet without padding characters.
 */
#include <pf/common/DeviceID.h>

#include <host/Device.h>
#include <host/Digest.h>

#include <algorithm>
#include <vector>

namespace pf {

const char* const base64Codes = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

class DeviceIDImpl : public lang::Object {
 public:
  lang::String getDeviceIDHash() { return DeviceID::hashOf(host::Device::uniqueIdentifier().c_str()); }
};

DeviceID::DeviceID() : m_impl(new DeviceIDImpl) {}

DeviceID::~DeviceID() = default;

lang::String DeviceID::getDeviceIDHash() {
  return m_impl->getDeviceIDHash();
}

lang::String DeviceID::hashOf(const lang::String& identifier) {
  const int n = identifier.length();
  // Rounds n up to a multiple of three, so that each pass below has three bytes: 40 gives 42,
  // hence 56 characters.
  const int m = (n + 2) / 3 * 3;
  // The zero fill follows the identifier's length, not the digest's: the digest may be cut short
  // or followed by zeros.
  std::vector<unsigned char> bytes(std::max(m, 20), 0);
  const host::Sha1Digest digest = host::sha1(identifier.c_str(), size_t(n));
  std::copy(digest.begin(), digest.end(), bytes.begin());
  lang::String hash;
  for (int i = 0; i < m; i += 3) {
    const unsigned b0 = bytes[i], b1 = bytes[i + 1], b2 = bytes[i + 2];
    // Three bytes become four 6-bit indexes: 255, 0, 0 give 63, 48, 0, 0, which reads "_wAA".
    hash += base64Codes[b0 >> 2];
    hash += base64Codes[((b0 & 3) << 4) | (b1 >> 4)];
    hash += base64Codes[((b1 & 15) << 2) | (b2 >> 6)];
    hash += base64Codes[b2 & 63];
  }
  return hash;
}

}  // namespace pf
