/*
 * Decodes received image bytes on demand and keeps the result; while the stored image is null,
 * each request tries the decoding again.
 */
#include "LMImageData.h"

LMImageData::LMImageData(std::string url) {
  set_dataType(IMAGE);
  set_url(std::move(url));
}

void LMImageData::convertToImageDataIfAble(const LMImageDecoding& images) {
  if (updatedDataAvailable()) set_image(images.decode(_receivedData()));
}

const host::Value& LMImageData::imageDataAsUIImage(const LMImageDecoding& images) {
  if (_image().isNull()) convertToImageDataIfAble(images);
  return _image();
}
