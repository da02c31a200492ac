/*
 * Holds the parameters and passes a primitive is drawn with. Values are set by ParamType id or by
 * name, with PARAM_NAMES giving the ids their names. Drawing is bracketed: begin() tells how many
 * passes there are, beginPass() and endPass() enclose each, and end() closes the sequence.
 */
#ifndef GR_SHADER_H
#define GR_SHADER_H

#include <gr/ContextObject.h>
#include <lang/String.h>
#include <math/float4.h>
#include <math/float4x4.h>

namespace gr {

class BaseTexture;

class Shader : public ContextObject {
 public:
  // The values index PARAM_NAMES, so a new id goes before PARAM_COUNT and needs its name at the
  // same position. The light ids are consecutive: PARAM_LIGHTP0 + 3 is PARAM_LIGHTP3.
  enum ParamType {
    PARAM_NONE,
    PARAM_CAMERAP,
    PARAM_WORLDTM,
    PARAM_VIEWTM,
    PARAM_VIEWTMINV,
    PARAM_VIEWPROJTM,
    PARAM_PROJTM,
    PARAM_TOTALTM,
    PARAM_BONEWORLDTM,
    PARAM_TIME,
    PARAM_LIGHTP0,
    PARAM_LIGHTP1,
    PARAM_LIGHTP2,
    PARAM_LIGHTP3,
    PARAM_LIGHTP4,
    PARAM_LIGHTP5,
    PARAM_LIGHTP6,
    PARAM_LIGHTP7,
    PARAM_LIGHTC0,
    PARAM_LIGHTC1,
    PARAM_LIGHTC2,
    PARAM_LIGHTC3,
    PARAM_LIGHTC4,
    PARAM_LIGHTC5,
    PARAM_LIGHTC6,
    PARAM_LIGHTC7,
    PARAM_COUNT
  };

  // How a triangle list drawn with the shader is reordered before drawing.
  enum SortType { SORT_NONE, SORT_BACKTOFRONT, SORT_FRONTTOBACK, SORT_INSIDEOUT, SORT_OUTSIDEIN };

  Shader() : ContextObject(CLASSID_SHADER) {}

  // The parameter's name; id must be in 0 to PARAM_COUNT - 1.
  static const char* toString(ParamType id);

  virtual Shader* clone() const = 0;
  virtual void setTechnique(const char* name) = 0;
  virtual bool hasTechnique(const char* name) = 0;
  virtual void setTexture(ParamType id, BaseTexture* texture) = 0;
  virtual void setTexture(const char* name, BaseTexture* texture) = 0;
  virtual void setMatrix(ParamType id, const math::float4x4& m) = 0;
  virtual void setMatrix(const char* name, const math::float4x4& m) = 0;
  // Takes an array of pointers to matrices, unlike the contiguous bone array that DIPrimitive's
  // sorting reads.
  virtual void setMatrixArray(ParamType id, math::float4x4** matrices, int count) = 0;
  virtual void setVector(ParamType id, const math::float4& v) = 0;
  virtual void setVector(const char* name, const math::float4& v) = 0;
  virtual void setFloat(ParamType id, float value) = 0;
  virtual void setFloat(const char* name, float value) = 0;
  virtual BaseTexture* getTexture(const char* name) = 0;
  virtual math::float4x4 getMatrix(const char* name) = 0;
  virtual math::float4 getVector(const char* name) = 0;
  virtual float getFloat(const char* name) = 0;
  // Prepares drawing; returns the number of passes.
  virtual int begin() = 0;
  virtual void beginPass(int pass) = 0;
  virtual void endPass() = 0;
  virtual void end() = 0;
  virtual void setName(const lang::String& name) = 0;
  virtual void setSort(SortType sort) = 0;
  virtual int priority() const = 0;
  virtual SortType sort() const = 0;
  virtual bool enabled() const = 0;
  virtual const lang::String& name() const = 0;
};

// Declared with PARAM_COUNT entries, so PARAM_COUNT itself is already past the end.
extern const char* const PARAM_NAMES[Shader::PARAM_COUNT];

}  // namespace gr

#endif
