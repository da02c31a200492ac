// Server-data envelopes: any text must decode into an object, nothing, or the decoding failure;
// every object decoded must encode again and answer its page readers.
#include "LMAbstractServerData.h"
#include "LMServerDataDecoder.h"
#include "LMUIDescription.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  try {
    LMServerDataPtr object =
        LMServerDataDecoder::serverDataFromJSONData(std::string(reinterpret_cast<const char*>(data), size));
    if (!object) return 0;
    object->JSONRepresentationWithInternal(true);
    if (auto* page = dynamic_cast<LMUIDescription*>(object.get())) {
      for (int group = -1; group <= page->numberOfGroups(); ++group) {
        page->titleForGroup(group);
        for (int item = -1; item <= page->itemsInGroup(group); ++item) page->elementTypeForItem(item, group);
      }
      page->containsActivateUi();
      page->uiElementForRedirect();
      page->isCacheControlMutable();
      page->uiType();
    }
  } catch (const LMServerDataException&) {
  }
  return 0;
}
