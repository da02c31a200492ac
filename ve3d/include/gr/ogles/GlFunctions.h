#ifndef GR_OGLES_GLFUNCTIONS_H
#define GR_OGLES_GLFUNCTIONS_H

#include <GLES/gl.h>
#include <GLES/glext.h>

// The core entry points the back end calls: X(member, driver function).
#define GR_GL_CORE_FUNCTIONS(X)                   \
  X(activeTexture, glActiveTexture)               \
  X(bindBuffer, glBindBuffer)                     \
  X(bindTexture, glBindTexture)                   \
  X(blendFunc, glBlendFunc)                       \
  X(bufferData, glBufferData)                     \
  X(clear, glClear)                               \
  X(clearColor, glClearColor)                     \
  X(clientActiveTexture, glClientActiveTexture)   \
  X(color4f, glColor4f)                           \
  X(colorPointer, glColorPointer)                 \
  X(compressedTexImage2D, glCompressedTexImage2D) \
  X(deleteBuffers, glDeleteBuffers)               \
  X(deleteTextures, glDeleteTextures)             \
  X(depthFunc, glDepthFunc)                       \
  X(depthMask, glDepthMask)                       \
  X(disable, glDisable)                           \
  X(disableClientState, glDisableClientState)     \
  X(drawArrays, glDrawArrays)                     \
  X(drawElements, glDrawElements)                 \
  X(enable, glEnable)                             \
  X(enableClientState, glEnableClientState)       \
  X(finish, glFinish)                             \
  X(frontFace, glFrontFace)                       \
  X(genBuffers, glGenBuffers)                     \
  X(genTextures, glGenTextures)                   \
  X(getIntegerv, glGetIntegerv)                   \
  X(getString, glGetString)                       \
  X(lightfv, glLightfv)                           \
  X(lineWidth, glLineWidth)                       \
  X(loadMatrixf, glLoadMatrixf)                   \
  X(materialfv, glMaterialfv)                     \
  X(matrixMode, glMatrixMode)                     \
  X(normalPointer, glNormalPointer)               \
  X(pixelStorei, glPixelStorei)                   \
  X(scissor, glScissor)                           \
  X(texCoordPointer, glTexCoordPointer)           \
  X(texEnvi, glTexEnvi)                           \
  X(texImage2D, glTexImage2D)                     \
  X(texParameteri, glTexParameteri)               \
  X(texSubImage2D, glTexSubImage2D)               \
  X(vertexPointer, glVertexPointer)               \
  X(viewport, glViewport)

// The OES framebuffer entry points, which libGLESv1_CM does not export: X(member, name, type).
#define GR_GL_OES_FUNCTIONS(X)                                                                     \
  X(bindFramebufferOES, glBindFramebufferOES, PFNGLBINDFRAMEBUFFEROESPROC)                         \
  X(bindRenderbufferOES, glBindRenderbufferOES, PFNGLBINDRENDERBUFFEROESPROC)                      \
  X(checkFramebufferStatusOES, glCheckFramebufferStatusOES, PFNGLCHECKFRAMEBUFFERSTATUSOESPROC)    \
  X(deleteFramebuffersOES, glDeleteFramebuffersOES, PFNGLDELETEFRAMEBUFFERSOESPROC)                \
  X(deleteRenderbuffersOES, glDeleteRenderbuffersOES, PFNGLDELETERENDERBUFFERSOESPROC)             \
  X(framebufferRenderbufferOES, glFramebufferRenderbufferOES, PFNGLFRAMEBUFFERRENDERBUFFEROESPROC) \
  X(framebufferTexture2DOES, glFramebufferTexture2DOES, PFNGLFRAMEBUFFERTEXTURE2DOESPROC)          \
  X(genFramebuffersOES, glGenFramebuffersOES, PFNGLGENFRAMEBUFFERSOESPROC)                         \
  X(genRenderbuffersOES, glGenRenderbuffersOES, PFNGLGENRENDERBUFFERSOESPROC)                      \
  X(renderbufferStorageOES, glRenderbufferStorageOES, PFNGLRENDERBUFFERSTORAGEOESPROC)

namespace gr {

// Every OpenGL ES entry point of the back end, in one table, so that tests can count or intercept calls while
// still drawing through the real driver.
struct GlFunctions {
#define GR_GL_CORE_MEMBER(member, function) decltype(&::function) member;
#define GR_GL_OES_MEMBER(member, function, type) type member;
  GR_GL_CORE_FUNCTIONS(GR_GL_CORE_MEMBER)
  GR_GL_OES_FUNCTIONS(GR_GL_OES_MEMBER)
#undef GR_GL_CORE_MEMBER
#undef GR_GL_OES_MEMBER

  // The driver's own entry points: the core ones as libGLESv1_CM exports them, the OES ones through
  // eglGetProcAddress.
  static GlFunctions system();
};

// The table that the back end calls through; the driver's until replaced.
const GlFunctions& gl();

// Replaces the table; setGlFunctions(GlFunctions::system()) restores the driver's.
void setGlFunctions(const GlFunctions& functions);

}  // namespace gr

#endif
