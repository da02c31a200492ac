#ifndef LMSERVERDATADECODER_H
#define LMSERVERDATADECODER_H

#include "LMAbstractServerData.h"

#include <host/Value.h>

#include <string_view>

// Makes server data objects of the kind their envelope names ("meta" -> "type"): from the
// service's JSON, from a keyed archive, and from the bytes a transfer received. It knows every kind
// of server data; the kinds know only their common base.
class LMServerDataDecoder {
 public:
  LMServerDataDecoder() = delete;

  // The object the envelope describes, of the class its type names; null for an envelope without
  // "meta" or of an unknown type. Throws LMServerDataException: "No data supplied to
  // initFromJSONData" for empty text, "Unable to decode data" for text that is not a JSON object
  // or holds a value of the wrong kind where the envelope names one.
  static LMServerDataPtr serverDataFromJSONData(std::string_view json);
  // The object an archive (LMAbstractServerData::encodeWithCoder) describes, an image decoded by
  // images; an empty object of type 0 (found by no URL) when it does not decode.
  static LMServerDataPtr initWithCoder(const host::Dictionary& archive, const LMImageDecoding& images);
  // The object data's received bytes describe: an image converts itself with images; other kinds
  // decode a new object that takes data's URL. data itself when they do not decode.
  static LMServerDataPtr serverDataFromUpdatedData(LMAbstractServerData& data, const LMImageDecoding& images);
};

#endif
