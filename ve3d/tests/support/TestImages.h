#ifndef VE3D_TESTS_TESTIMAGES_H
#define VE3D_TESTS_TESTIMAGES_H

#include <gr/SurfaceFormat.h>

#include <cstdint>
#include <string>
#include <vector>

// Small image files written at test time into the module's scratch folder. Pixels are 0xAARRGGBB words, top
// row first.
namespace testimages {

// A path in the scratch folder for the running test's file name; the folder is made when missing.
std::string workPath(const std::string& name);

// Pixels as format stores them, rows packed (format neither paletted nor compressed).
std::vector<uint8_t> storedPixels(const std::vector<uint32_t>& pixels, gr::SurfaceFormat format);

// Bottom-up BMP with pixels stored in format: P4 or P8 (indices into a colour map of the distinct colours),
// R5G5B5, R8G8B8 (alpha dropped) or A8R8G8B8 (a 32-bit BMP keeping alpha in the byte readers leave unused).
std::string writeBmp(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels,
                     gr::SurfaceFormat format = gr::SurfaceFormat::R8G8B8);
// Uncompressed TGA with its origin at the bottom left, pixels stored in format: P8 (indices into a colour
// map of the distinct colours, entries stored in entryFormat: R5G5B5, R8G8B8 or A8R8G8B8), L8 (grey levels,
// no colour map), R5G5B5, R8G8B8 or A8R8G8B8.
std::string writeTga(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels,
                     gr::SurfaceFormat format = gr::SurfaceFormat::A8R8G8B8,
                     gr::SurfaceFormat entryFormat = gr::SurfaceFormat::R8G8B8);
// Unpacked NTX with pixels stored in format, or, indexed, as indices into a colour map of the distinct
// colours in format.
std::string writeNtx(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels,
                     gr::SurfaceFormat format, bool indexed);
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
