/*
 * Picks the fetch manager at each call, so one installed later in links is used from the next call
 * on.
 */
#include "LMScreensFetching.h"

namespace {

class NoFetchManager : public LMFetchManagerLink {
 public:
  const void* noticeSender() const override { return this; }
  LMServerDataPtr serverDataForURL(const std::string&) const override { return nullptr; }
  int32_t queueServerData(LMServerDataPtr, int32_t, int32_t) override { return 0; }
  void clearUrlFromCache(const std::string&) override {}
  LMServerDataPtr findInTemporaryCache(const Picker&) const override { return nullptr; }
  void removeFromTemporaryCache(const Picker&) override {}
};

}  // namespace

LMFetchManagerLink& LMScreensFetching::fetchManager(const LMSessionLinks& links) {
  // Made at the first call and kept for the run, so the returned reference stays good.
  static NoFetchManager none;
  LMFetchManagerLink* fetchManager = links.fetchManager;
  return fetchManager ? *fetchManager : none;
}
