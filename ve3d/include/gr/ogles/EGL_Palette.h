#ifndef GR_OGLES_EGL_PALETTE_H
#define GR_OGLES_EGL_PALETTE_H

#include <gr/Palette.h>
#include <lang/Array.h>

namespace gr {

// A palette in system memory, entries stored as A8R8G8B8; textures do not use palettes.
class EGL_Palette : public Palette {
 public:
  explicit EGL_Palette(int entries);

  void setEntries(int first, const void* data, const SurfaceFormat& format, int count) override;
  void getEntries(int first, void* data, const SurfaceFormat& format, int count) override;
  int entries() const override { return m_entries.size(); }

 private:
  lang::Array<unsigned int> m_entries;
};

}  // namespace gr

#endif
