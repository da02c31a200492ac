#ifndef HOST_DIGEST_H
#define HOST_DIGEST_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace host {

using Sha1Digest = std::array<uint8_t, 20>;

// The SHA-1 digest of size bytes at data.
Sha1Digest sha1(const void* data, size_t size);

}  // namespace host

#endif
