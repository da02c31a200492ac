#ifndef LMIMAGEDATA_H
#define LMIMAGEDATA_H

#include "LMAbstractServerData.h"

// An image the screens show: its received bytes, decoded on first use.
class LMImageData : public LMAbstractServerData {
 public:
  explicit LMImageData(std::string url = "");

  // Decodes the received bytes when they are complete; an undecodable body leaves no image.
  void convertToImageDataIfAble();
  // The image, decoding it when there is none yet; null when the bytes are no image.
  const host::Value& imageDataAsUIImage();

  std::shared_ptr<LMAbstractServerData> serverDataFromUpdatedData() override;
};

#endif
