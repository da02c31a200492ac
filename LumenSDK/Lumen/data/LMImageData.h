#ifndef LMIMAGEDATA_H
#define LMIMAGEDATA_H

#include "LMAbstractServerData.h"

// An image the screens show: its received bytes, decoded on first use.
class LMImageData : public LMAbstractServerData {
 public:
  explicit LMImageData(std::string url = "");

  // Decodes the received bytes with images when they are complete; an undecodable body leaves no
  // image.
  void convertToImageDataIfAble(const LMImageDecoding& images);
  // The image, decoding it when there is none yet; null when the bytes are no image.
  const host::Value& imageDataAsUIImage(const LMImageDecoding& images);
};

#endif
