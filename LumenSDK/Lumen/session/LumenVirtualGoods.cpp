/*
 * Gives the host the goods and balances of the player record and posts new ones, keeping no copy
 * of its own. Reads go through fromRecord to LumenPlayer's current record, and a missing value
 * starts a download. When the player reports the end of an update, the delegate is handed both
 * values as they then stand. Locked goods take another path, straight to the data store.
 */
#include "LumenVirtualGoods.h"

#include "LMDataStore.h"
#include "LMSessionLog.h"
#include "LumenPlayer.h"

namespace {

// A value left out is described as a null host::Value, so the log line keeps its form.
std::string describe(const std::optional<host::Value>& value) {
  return LMSessionLog::describe(value.value_or(host::Value()));
}

}  // namespace

LumenVirtualGoods& LumenVirtualGoods::sharedInstance() {
  return LMClientPart<LumenVirtualGoods>::current().get();
}

void LumenVirtualGoods::releaseSharedInstance() {
  LMClientPart<LumenVirtualGoods>::current().release();
}

bool LumenVirtualGoods::checkForSharedInstance() {
  return LMClientPart<LumenVirtualGoods>::madeOrNull() != nullptr;
}

bool LumenVirtualGoods::virtualGoodsInfoIsUpToDate() {
  LMSessionLog::api("LumenVirtualGoods virtualGoodsInfoIsUpToDate");
  // The existence check comes first so that merely asking does not make the instance, and with it
  // the player.
  return checkForSharedInstance() && sharedInstance().m_player->updateState() == LumenPlayer::UPDATE_DONE;
}

LumenVirtualGoods::LumenVirtualGoods(LMPartHandle<LumenPlayer> player, LMPartHandle<LMDataStore> dataStore)
    : m_player(player), m_dataStore(dataStore) {
  // The result is unused: the call has the handle make the player now instead of at the first read
  // or post.
  m_player.get();
}

void LumenVirtualGoods::startUpdating() {
  LMSessionLog::api("LumenVirtualGoods startUpdating");
  m_player->startUpdating();
}

void LumenVirtualGoods::updateNow() {
  LMSessionLog::api("LumenVirtualGoods updateNow");
  m_player->updatePlayerInfo();
}

void LumenVirtualGoods::postGoods(const host::Value& goods) {
  LMSessionLog::api("LumenVirtualGoods postGoods: %s", LMSessionLog::describe(goods).c_str());
  // Passing nullopt selects the overload with two optionals, which does the posting and logs a
  // line of its own, so one call here writes two lines.
  postGoods(goods, std::nullopt);
}

void LumenVirtualGoods::postBalances(const host::Value& balances) {
  LMSessionLog::api("LumenVirtualGoods postBalances: %s", LMSessionLog::describe(balances).c_str());
  postGoods(std::nullopt, balances);
}

void LumenVirtualGoods::postGoods(const std::optional<host::Value>& goods,
                                  const std::optional<host::Value>& balances) {
  LMSessionLog::api("LumenVirtualGoods postGoods: %s andBalances: %s", describe(goods).c_str(),
                    describe(balances).c_str());
  auto record = std::make_shared<LMPlayerData>();
  if (goods) record->setGoods(*goods);
  if (balances) record->setBalances(*balances);
  m_player->postPlayerData(std::move(record));
}

void LumenVirtualGoods::setLockedGoods(const std::optional<host::Array>& goods) {
  LMSessionLog::api("LumenVirtualGoods setLockedGoods: %s",
                    describe(goods ? std::optional<host::Value>(*goods) : std::nullopt).c_str());
  m_dataStore->setImageActivationList(goods);
}

template <typename Reading>
std::optional<host::Value> LumenVirtualGoods::fromRecord(Reading read) {
  const std::shared_ptr<LMPlayerData>& record = m_player->playerData();
  host::Value value = record ? read(*record) : host::Value();
  // A missing record and a record with a null field are treated alike. Each read that finds
  // nothing calls startUpdating again, so a caller polling goods() repeats the request and its log
  // line.
  if (!value.isNull()) return value;
  startUpdating();
  return std::nullopt;
}

std::optional<host::Value> LumenVirtualGoods::goods() {
  return fromRecord([](const LMPlayerData& record) { return record.goods(); });
}

std::optional<host::Value> LumenVirtualGoods::balances() {
  return fromRecord([](const LMPlayerData& record) { return record.balances(); });
}

void LumenVirtualGoods::lumenPlayerUpdateFinishedWithSuccess(bool success) {
  if (m_delegate) m_delegate->lumenVirtualGoodsInfoUpdatedWithSuccess(success, goods(), balances());
}
