#ifndef LMOFFERSBUFFER_H
#define LMOFFERSBUFFER_H

#include "LMBufferPosting.h"
#include "LMDataStore.h"
#include "LMStoredDictionary.h"

#include <string>

// Posts each offer install to the service once ever (until the buffer is cleared), remembering
// the offers posted in the data store. Main thread.
class LMOffersBuffer {
 public:
  // Loads the saved dictionary.
  explicit LMOffersBuffer(LMBufferParts parts) : m_parts(parts) { loadFromFile(); }

  void loadFromFile() { m_offersDict.loadFromStore(); }
  // Stores the dictionary in the data store and writes its file.
  void writeToFile();

  void postOffer(const std::string& offerId);
  // The service's post, replacing a waiting post of the same offer; true when scheduled.
  bool doPostOffer(const std::string& offerId);
  void clearPostQueueForOfferId(const std::string& offerId);
  void clearBuffer();

  const LMStoredDictionary& _offersDict() const { return m_offersDict; }

 private:
  const LMBufferParts m_parts;
  LMStoredDictionary m_offersDict{m_parts.dataStore, LMDataStore::OFFERS_BUFFER};  // offer id -> true
};

#endif
