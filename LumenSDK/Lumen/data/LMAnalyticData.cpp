/*
 * Builds the analytic report in the object's data dictionary, leaving out the keys whose facts are
 * not known.
 */
#include "LMAnalyticData.h"

#include "LMDataStore.h"

#include <host/Device.h>
#include <host/Locale.h>

LMAnalyticData::LMAnalyticData() {
  set_dataType(ANALYTIC);
  // Installed at once, so dataAvailable() is true even before the report is filled.
  ensureMainDataDictionary();
}

// Writes over what is there and removes nothing: on a second call, a fact that is now missing
// keeps its earlier value.
void LMAnalyticData::populateWithCurrentData(const SessionFacts& session, const LMDataStore& store) {
  host::Dictionary& data = ensureMainDataDictionary();
  data["osversion"] = host::Device::operatingSystemVersionString();
  data["devicemodel"] = host::Device::model();
  data["deviceuname"] = host::Device::machine();
  const std::vector<std::string> languages = host::preferredLanguages();
  if (!languages.empty()) data["preferredlang"] = languages.front();
  if (session.appId) data["appid"] = *session.appId;
  data["appversion"] = session.appVersion;
  data["lastsessionlength"] = session.lastSessionLength;
  data["minssincelast"] = session.minsSinceLast;
  data["connection"] = session.connection;
  host::Value usage = store.readyToGoUsageData();
  if (!usage.isNull()) data["usage"] = std::move(usage);
  if (session.gameCenterPlayerId) data["gkplayerid"] = *session.gameCenterPlayerId;
}
