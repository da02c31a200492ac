#ifndef GR_OGLES_EGL_STATE_H
#define GR_OGLES_EGL_STATE_H

#include <gr/Rect.h>
#include <lang/Hash.h>
#include <lang/Hashtable.h>
#include <math/float4x4.h>

namespace gr {

// The back end's record of the OpenGL ES state. The record is trusted, never checked against GL: a GL state
// call is made only when the wanted value differs from the recorded one, after the record is updated. So
// nothing may change recorded GL state behind it.
struct EGL_State {
  enum { TEXTURE_UNITS = 8, MATRIX_SLOTS = 2 + TEXTURE_UNITS };

  lang::Hashtable<unsigned int, bool, lang::Hash<unsigned int> > m_capabilities;
  math::float4x4 m_matrices[MATRIX_SLOTS];
  gr::Rect m_viewport;
  gr::Rect m_scissor;
  int m_clientActiveTexture;
  int m_activeTexture;
  unsigned int m_boundTexture[TEXTURE_UNITS];
  int m_blendSrc;
  int m_blendDst;
  int m_depthFunc;
  int m_frontFace;
  int m_matrixMode;
  int m_selectedMatrixMode;
  bool m_vertexArray;
  bool m_normalArray;
  bool m_colorArray;
  bool m_pointSizeArray;
  bool m_texCoordArray[TEXTURE_UNITS];
  unsigned int m_arrayBuffer;
  unsigned int m_elementArrayBuffer;
  float m_clearColor[4];
  float m_lineWidth;
  bool m_depthMask;

  // The state of a fresh OpenGL ES 1.1 context.
  EGL_State();

  static EGL_State sm_current;
  static EGL_State sm_defaults;
  static const math::float4x4 IDENTITY;

  // Both records back to a fresh context's state, for a new GL context.
  static void resetAll();

  // Enabled; a capability not yet recorded reads as off and is recorded so.
  bool isEnabled(unsigned int capability);
  void setEnabled(unsigned int capability, bool enabled);
  // GL_TEXTURE_2D of the active texture unit.
  void setTexture2DEnabled(bool enabled);
  // After the rendering context goes: every capability reads as off again.
  void forgetCapabilities();

  void setActiveTexture(int unit);
  void setClientActiveTexture(int unit);
  // GL_TEXTURE_2D binding of the active unit.
  void bindTexture(unsigned int texture);
  void setBlendFunc(int source, int destination);
  void setDepthFunc(int function);
  void setDepthMask(bool enabled);
  void setFrontFace(int winding);
  void setLineWidth(float width);
  void setClearColor(const float rgba[4]);
  void setViewport(int x, int y, int width, int height);
  // Negative sizes are sent as 0.
  void setScissor(int x, int y, int width, int height);
  void bindArrayBuffer(unsigned int buffer);
  void bindElementArrayBuffer(unsigned int buffer);
  // GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_POINT_SIZE_ARRAY_OES, or GL_TEXTURE_COORD_ARRAY of
  // the client active unit.
  void setClientArrayEnabled(unsigned int array, bool enabled);

  // Chooses the matrix stack that loadMatrix addresses, without a GL call.
  void selectMatrixMode(int mode) { m_selectedMatrixMode = mode; }
  // Loads a row-major matrix into the selected stack unless it holds an equal one.
  void loadMatrix(const math::float4x4& matrix);

 private:
  void switchCapability(unsigned int key, unsigned int capability, bool enabled);
  bool* clientArrayFlag(unsigned int array);
  math::float4x4& selectedMatrixSlot();
};

}  // namespace gr

#endif
