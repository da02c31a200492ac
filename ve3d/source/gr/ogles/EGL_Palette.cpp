/*
 * Keeps palette entries in one fixed storage format and converts from or to the caller's format on
 * each access, after cutting the range to the palette's size.
 */
#include <gr/ogles/EGL_Palette.h>

namespace gr {

namespace {

const SurfaceFormat STORAGE_FORMAT(SurfaceFormat::A8R8G8B8);

// The part of [first, first + count) that lies inside a palette of `entries` entries.
int clampedCount(int first, int count, int entries) {
  if (first < 0 || first >= entries || count <= 0) return 0;
  // With 256 entries, first 250 and count 10 give 6. Comparing with the remainder avoids overflow
  // in first + count.
  return count < entries - first ? count : entries - first;
}

}  // namespace

EGL_Palette::EGL_Palette(int entries) {
  m_entries.resize(entries > 0 ? entries : 0);
}

void EGL_Palette::setEntries(int first, const void* data, const SurfaceFormat& format, int count) {
  count = clampedCount(first, count, m_entries.size());
  // Must precede the indexing below, as first may be out of range here.
  if (count == 0) return;
  STORAGE_FORMAT.copyPixels(&m_entries[first], SurfaceFormat(), nullptr, format, data, SurfaceFormat(),
                            nullptr, count);
}

void EGL_Palette::getEntries(int first, void* data, const SurfaceFormat& format, int count) {
  count = clampedCount(first, count, m_entries.size());
  if (count == 0) return;
  format.copyPixels(data, SurfaceFormat(), nullptr, STORAGE_FORMAT, &m_entries[first], SurfaceFormat(),
                    nullptr, count);
}

}  // namespace gr
