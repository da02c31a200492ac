#ifndef LMANALYTICDATA_H
#define LMANALYTICDATA_H

#include "LMAbstractServerData.h"

class LMDataStore;

// The analytic report of a run, posted once per run: device, session and the previous run's
// usage log.
class LMAnalyticData : public LMAbstractServerData {
 public:
  // What the session knows of itself when it posts the report.
  struct SessionFacts {
    std::optional<std::string> appId;
    double appVersion = 0;
    int64_t lastSessionLength = 0;  // minutes
    int64_t minsSinceLast = 0;
    std::string connection = "none";                // "cell", "wifi" or "none"
    std::optional<std::string> gameCenterPlayerId;  // only while Game Center support is on
  };

  // With an empty data dictionary.
  LMAnalyticData();

  // Fills the data dictionary from the device, the session and the store's ready usage log.
  void populateWithCurrentData(const SessionFacts& session, const LMDataStore& store);
};

#endif
