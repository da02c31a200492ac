#ifndef GR_CUBETEXTURE_H
#define GR_CUBETEXTURE_H

#include <gr/BaseTexture.h>

namespace gr {

// A texture of six square faces. The OpenGL ES back end has none: creating one always fails.
class CubeTexture : public BaseTexture {
 public:
  CubeTexture() : BaseTexture(CLASSID_TEXTURE) {}
};

}  // namespace gr

#endif
