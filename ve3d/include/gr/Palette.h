#ifndef GR_PALETTE_H
#define GR_PALETTE_H

#include <gr/ContextObject.h>
#include <gr/SurfaceFormat.h>

namespace gr {

class Palette : public ContextObject {
 public:
  Palette() : ContextObject(CLASSID_PALETTE) {}

  // Converts count colours from format into entries first onward.
  virtual void setEntries(int first, const void* data, const SurfaceFormat& format, int count) = 0;
  // Converts count entries from first onward out into format.
  virtual void getEntries(int first, void* data, const SurfaceFormat& format, int count) = 0;
  virtual int entries() const = 0;
};

}  // namespace gr

#endif
