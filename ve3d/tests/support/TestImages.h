#ifndef VE3D_TESTS_TESTIMAGES_H
#define VE3D_TESTS_TESTIMAGES_H

#include <cstdint>
#include <string>
#include <vector>

// Small image files written at test time into the module's scratch folder. Pixels are 0xAARRGGBB words, top
// row first.
namespace testimages {

// A path in the scratch folder for the running test's file name; the folder is made when missing.
std::string workPath(const std::string& name);

// 24-bit bottom-up BMP (alpha dropped).
std::string writeBmp(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels);
// 32-bit uncompressed TGA with its origin at the bottom left.
std::string writeTga(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels);
// 8-bit RGBA PNG.
std::string writePng(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels);
// 8-bit palette PNG with a transparency chunk: the palette holds the distinct colours.
std::string writePalettePng(const std::string& name, int width, int height,
                            const std::vector<uint32_t>& pixels);
// PVR (version 2 header) of the given pixel type code, mipLevels levels stored one after another.
std::string writePvr(const std::string& name, int width, int height, unsigned pixelType, int mipLevels,
                     const std::vector<uint8_t>& data);

// width x height pixels in four quadrants: top left, top right, bottom left, bottom right.
std::vector<uint32_t> quadrants(int width, int height, const uint32_t colors[4]);

}  // namespace testimages

#endif
