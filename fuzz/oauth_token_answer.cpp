// Twitter's token answers ("name=value&..."): any body reads as granted pairs or as a refusal, and
// granted pairs always hold a token and its secret.
#include "OAuth.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  for (const long status : {200L, 401L}) {
    host::HttpResponse answer;
    answer.status = status;
    answer.body.assign(reinterpret_cast<const char*>(data), size);
    const std::optional<OAuth::Pairs> pairs = OAuth::grantedPairs(&answer);
    if (!pairs) continue;
    if (status != 200 || pairs->at(OAuth::TOKEN_KEY).empty() || pairs->at(OAuth::TOKEN_SECRET_KEY).empty())
      std::abort();
    for (const auto& [name, value] : *pairs)
      if (name.find('&') != std::string::npos || value.find('&') != std::string::npos) std::abort();
  }
  return 0;
}
