#ifndef HOST_DIGEST_H
#define HOST_DIGEST_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace host {

using Sha1Digest = std::array<uint8_t, 20>;
using Md5Digest = std::array<uint8_t, 16>;

// The SHA-1 digest of size bytes at data.
Sha1Digest sha1(const void* data, size_t size);
// The MD5 digest of size bytes at data (for the peers that ask for it; not for security).
Md5Digest md5(const void* data, size_t size);

}  // namespace host

#endif
