#ifndef GR_OGLES_EGL_SHADER_DEFAULT_H
#define GR_OGLES_EGL_SHADER_DEFAULT_H

#include <gr/ogles/EGL_Shader.h>
#include <lang/Ptr.h>
#include <lang/String.h>
#include <math/float4.h>

namespace gr {

class EGL_Context;

// A fixed-function pipeline configuration: a flag word and a blend factor pair shared by a template and its
// clones, plus the clone's own parameters (textures, light, material, scale-bias, line width, name).
class EGL_Shader_Default : public EGL_Shader {
 public:
  // Flag word bits.
  enum Flags {
    COLOR_MATERIAL = 0x1000,  // GL_COLOR_MATERIAL on, current colour = diffuse colour
    LIGHTING = 0x2000,        // GL_LIGHTING and GL_LIGHT0 on
    TEXTURE = 0x4000,         // base map on unit 0, second map on unit 1
    NO_DEPTH = 0x8000,        // no depth test, no depth writes
    NO_CULLING = 0x10000      // no face culling
  };

  EGL_Shader_Default(EGL_Context* context, const lang::String& name, int flags);

  using EGL_Shader::setFloat;
  using EGL_Shader::setMatrix;
  using EGL_Shader::setTexture;
  using EGL_Shader::setVector;

  // The GL blend factors of the template and all its clones; (GL_ONE, GL_ZERO) is blending off.
  void setBlend(int source, int destination);

  Shader* clone() const override;
  void setTexture(const char* name, BaseTexture* texture) override;
  void setMatrix(ParamType id, const math::float4x4& m) override;
  void setVector(ParamType id, const math::float4& v) override;
  void setVector(const char* name, const math::float4& v) override;
  void setFloat(const char* name, float value) override;
  int begin() override;
  void beginPass(int pass) override;
  void endPass() override {}
  void end() override;
  void setName(const lang::String& name) override { m_name = name; }
  void setSort(SortType sort) override;
  int priority() const override;
  SortType sort() const override;
  const lang::String& name() const override { return m_name; }
  int flags() const override;
  bool blends() const override;

 private:
  // What a template shares with its clones.
  struct Shared : lang::Object {
    EGL_Context* context;
    int flags;
    int priority;
    int blendSource;
    int blendDestination;
    SortType sort;
    bool begun;
    Shared(EGL_Context* context, int flags);
  };

  lang::Ptr<Shared> m_shared;
  BaseTexture* m_baseMap;
  BaseTexture* m_secondMap;
  math::float4 m_lightPosition;
  math::float4 m_lightColor;
  math::float4 m_ambientColor;
  math::float4 m_diffuseColor;
  math::float4 m_specularColor;
  math::float4 m_scaleBias;
  float m_lineWidth;
  lang::String m_name;

  bool hasFlag(int flag) const { return (m_shared->flags & flag) != 0; }
  void applyColorMaterial() const;
  void applyTextureUnit(int unit, BaseTexture* map) const;
  void applyCombinerOfSecondMap() const;
  void applyBlending() const;
  void applyDepth() const;
  void applyLighting() const;
};

// Registers the built-in fixed-function templates on the context, in the order createShader searches them.
void createShaders(EGL_Context* context);

}  // namespace gr

#endif
