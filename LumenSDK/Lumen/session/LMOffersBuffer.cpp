#include "LMOffersBuffer.h"

#include "LMBufferPosting.h"
#include "LMPrivateSession.h"

void LMOffersBuffer::writeToFile() {
  m_offersDict.putInStore();
  m_parts.dataStore->writeToFile();
}

// Recorded only once on its way: an offer that found no post queue is posted at the next call.
void LMOffersBuffer::postOffer(const std::string& offerId) {
  if (m_offersDict.contains(offerId) || !doPostOffer(offerId)) return;
  m_offersDict.set(offerId, true);
  writeToFile();
}

bool LMOffersBuffer::doPostOffer(const std::string& offerId) {
  clearPostQueueForOfferId(offerId);
  LMPrivateSession& session = *m_parts.session;
  return LMBufferPosting::scheduleNullPost(session, session.requestHeaders().offerInstallUrl(offerId));
}

void LMOffersBuffer::clearPostQueueForOfferId(const std::string& offerId) {
  LMBufferPosting::clearWaitingPosts(*m_parts.session, "offerID", offerId);
}

void LMOffersBuffer::clearBuffer() {
  m_offersDict.clear();
  writeToFile();
}
