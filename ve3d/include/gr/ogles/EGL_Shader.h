#ifndef GR_OGLES_EGL_SHADER_H
#define GR_OGLES_EGL_SHADER_H

#include <gr/Shader.h>

namespace gr {

// Base of the back end's fixed-function shaders: the parameters that have no fixed-function meaning are
// accepted and ignored, and the by-id forms reach the by-name ones.
class EGL_Shader : public Shader {
 public:
  using Shader::setFloat;
  using Shader::setMatrix;
  using Shader::setTexture;

  void setTechnique(const char*) override {}
  bool hasTechnique(const char*) override { return true; }
  void setTexture(ParamType id, BaseTexture* texture) override { setTexture(toString(id), texture); }
  void setMatrix(const char*, const math::float4x4&) override {}
  void setMatrixArray(ParamType, math::float4x4**, int) override {}
  void setFloat(ParamType id, float value) override { setFloat(toString(id), value); }
  BaseTexture* getTexture(const char*) override { return nullptr; }
  math::float4x4 getMatrix(const char*) override { return math::float4x4(); }
  math::float4 getVector(const char*) override { return math::float4(); }
  float getFloat(const char*) override { return 0.f; }
  bool enabled() const override { return true; }

  // The pipeline configuration flag word.
  virtual int flags() const = 0;
  // Whether drawing blends with what lies under it.
  virtual bool blends() const = 0;
};

}  // namespace gr

#endif
