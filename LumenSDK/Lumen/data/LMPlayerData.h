#ifndef LMPLAYERDATA_H
#define LMPLAYERDATA_H

#include "LMAbstractServerData.h"

// The player's data as the service reports it, and the goods and balances the game posts.
class LMPlayerData : public LMAbstractServerData {
 public:
  explicit LMPlayerData(std::string url = "");

  const host::Value& lumenUser() const { return dataValue("lumenuser"); }
  bool facebookUser() const { return dataValue("facebookuser").boolValue(); }
  bool twitterUser() const { return dataValue("twitteruser").boolValue(); }
  // -1 when absent.
  int32_t lumenFriends() const { return integerOr("lumenfriends", -1); }
  int32_t gameFriends() const { return integerOr("gamefriends", -1); }
  const host::Value& gifts() const { return dataValue("gifts"); }
  const host::Value& giftsLeft() const { return dataValue("giftsLeft"); }
  int32_t badge() const { return integerOr("badge", 0); }
  // The id printed as a decimal integer; none when absent.
  std::optional<std::string> lumenplayerid() const;
  const host::Value& lumenfriendids() const { return dataValue("lumenfriendids"); }
  // Null when absent or empty.
  host::Value goods() const { return nonEmpty("goods"); }
  host::Value balances() const { return nonEmpty("balances"); }

  // Store the value and make the POST body the JSON text of the whole data dictionary.
  void setGoods(host::Value goods) { setForPost("goods", std::move(goods)); }
  void setBalances(host::Value balances) { setForPost("balances", std::move(balances)); }

 private:
  int32_t integerOr(const std::string& key, int32_t fallback) const;
  host::Value nonEmpty(const std::string& key) const;
  void setForPost(const std::string& key, host::Value value);
};

#endif
