#include "LMImageData.h"

LMImageData::LMImageData(std::string url) {
  set_dataType(IMAGE);
  set_url(std::move(url));
}

void LMImageData::convertToImageDataIfAble() {
  if (updatedDataAvailable()) set_image(decodeImage(_receivedData()));
}

const host::Value& LMImageData::imageDataAsUIImage() {
  if (_image().isNull()) convertToImageDataIfAble();
  return _image();
}

std::shared_ptr<LMAbstractServerData> LMImageData::serverDataFromUpdatedData() {
  convertToImageDataIfAble();
  return shared_from_this();
}
