#ifndef LUMENVIRTUALGOODS_H
#define LUMENVIRTUALGOODS_H

#include "LMReaderSupport.h"
#include "LumenPlayer.h"

#include <host/Value.h>

#include <optional>

class LMDataStore;

// Told of each finished update of the player record, with the goods and balances it holds.
class LumenVirtualGoodsDelegate {
 public:
  virtual ~LumenVirtualGoodsDelegate() = default;
  virtual void lumenVirtualGoodsInfoUpdatedWithSuccess(bool success, const std::optional<host::Value>& goods,
                                                       const std::optional<host::Value>& balances) {
    (void)success, (void)goods, (void)balances;
  }
};

// The player's virtual goods and currency balances: the "goods" and "balances" of LumenPlayer's
// record, read and posted through it (their form is the service's). The client hands it the player
// reader and the data store. Main thread, apart from sharedInstance.
class LumenVirtualGoods final : public LumenPlayerUpdateListener {
 public:
  // Makes LumenPlayer's instance too.
  static LumenVirtualGoods& sharedInstance();
  static void releaseSharedInstance();
  static bool checkForSharedInstance();
  // The reader exists and the player record is up to date.
  static bool virtualGoodsInfoIsUpToDate();

  ~LumenVirtualGoods() = default;
  LumenVirtualGoods(const LumenVirtualGoods&) = delete;
  LumenVirtualGoods& operator=(const LumenVirtualGoods&) = delete;

  // LumenPlayer's startUpdating and updatePlayerInfo.
  void startUpdating();
  void updateNow();
  // Posts a record holding what is given (none: left out).
  void postGoods(const host::Value& goods);
  void postBalances(const host::Value& balances);
  void postGoods(const std::optional<host::Value>& goods, const std::optional<host::Value>& balances);
  // The goods whose images stay locked: the data store's image activation list.
  void setLockedGoods(const std::optional<host::Array>& goods);

  // The record's goods or balances; none when the record has none (or is not there yet), and then
  // a download starts.
  std::optional<host::Value> goods();
  std::optional<host::Value> balances();

  // LumenPlayer's word that an update ended: the delegate hears it with the goods and balances.
  void lumenPlayerUpdateFinishedWithSuccess(bool success) override;

  LumenVirtualGoodsDelegate* delegate() const { return m_delegate; }
  // Not owned.
  void setDelegate(LumenVirtualGoodsDelegate* delegate) { m_delegate = delegate; }

 private:
  friend class LumenClient;
  // Makes the player reader.
  LumenVirtualGoods(LMPartHandle<LumenPlayer> player, LMPartHandle<LMDataStore> dataStore);

  // Goods or balances of the record, through the given reading.
  template <typename Reading>
  std::optional<host::Value> fromRecord(Reading read);

  const LMPartHandle<LumenPlayer> m_player;
  const LMPartHandle<LMDataStore> m_dataStore;
  LumenVirtualGoodsDelegate* m_delegate = nullptr;
};

#endif
