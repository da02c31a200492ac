#ifndef LUMEN_TESTS_SERVERDATATESTSUPPORT_H
#define LUMEN_TESTS_SERVERDATATESTSUPPORT_H

// A transfer delegate that keeps each status a transfer ended with, in order.

#include "LMAbstractServerData.h"

#include <cstdint>
#include <vector>

namespace lumentest {

struct StatusRecorder : LMServerDataHTTPDelegate {
  std::vector<int32_t> statuses;
  void serverDataFinishedNetworkOpWithStatus(LMAbstractServerData&, int32_t status) override {
    statuses.push_back(status);
  }
};

}  // namespace lumentest

#endif
