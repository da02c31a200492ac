/*
 * Shows a frame by uploading it to a texture and drawing that texture as one window-filling strip
 * in a separate GL context. The constructor sets the fixed GL state once, and it stays in that
 * context from frame to frame. For each frame the context is made current, the pixels are
 * uploaded, the turned quad is drawn and the window is swapped, in that order. The texture size
 * kept by the upload also scales the texture coordinates of the draw.
 */
#include "Presenter.h"

#include <GLES/gl.h>

#include <stdexcept>
#include <string>

namespace host {

namespace {

// Doubles from 1, so 320 and 480 both give 512, 512 stays 512, and 0 gives 1.
int powerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Runs the scope with context current, and makes the previous context current again.
class CurrentContext {
 public:
  CurrentContext(SDL_Window* window, SDL_GLContext context)
      : m_window(window), m_previous(SDL_GL_GetCurrentContext()) {
    SDL_GL_MakeCurrent(window, context);
  }
  ~CurrentContext() { SDL_GL_MakeCurrent(m_window, m_previous); }

 private:
  SDL_Window* m_window;
  SDL_GLContext m_previous;
};

}  // namespace

Presenter::Presenter(SDL_Window* window) : m_window(window) {
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  // SDL makes the new context current as it creates it, so setUpState() works on it without a
  // further call.
  m_context = SDL_GL_CreateContext(window);
  if (!m_context)
    throw std::runtime_error(std::string("cannot create the presenting GL context: ") + SDL_GetError());
  setUpState();
  SDL_GL_MakeCurrent(window, previous);
}

Presenter::~Presenter() {
  SDL_GL_DeleteContext(m_context);
}

void Presenter::setUpState() {
  glGenTextures(1, &m_texture);
  glBindTexture(GL_TEXTURE_2D, m_texture);
  // The default minifying filter expects mipmaps; with only level 0 uploaded, the texture would be
  // incomplete and not be drawn.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glClearColor(0, 0, 0, 1);
}

void Presenter::show(const uint8_t* pixels, int width, int height, InterfaceOrientation orientation) {
  CurrentContext current(m_window, m_context);
  upload(pixels, width, height);
  drawTurned(width, height, orientation);
  SDL_GL_SwapWindow(m_window);
}

void Presenter::upload(const uint8_t* pixels, int width, int height) {
  // Power-of-two storage, which every OpenGL ES 1.1 driver accepts; the frame fills a corner.
  const int textureWidth = powerOfTwoAtLeast(width);
  const int textureHeight = powerOfTwoAtLeast(height);
  // Storage is made anew only when a rounded size changes: 320x480 and 480x320 both use 512x512.
  if (textureWidth != m_textureWidth || textureHeight != m_textureHeight) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, textureWidth, textureHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    m_textureWidth = textureWidth;
    m_textureHeight = textureHeight;
  }
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

void Presenter::drawTurned(int width, int height, InterfaceOrientation orientation) {
  // The window's corners as a strip: top left, bottom left, top right, bottom right.
  static const Point corners[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  GLfloat positions[8];
  GLfloat texCoords[8];
  for (int i = 0; i < 4; ++i) {
    positions[2 * i] = corners[i].x * 2 - 1;
    // GL's y axis points up, so the window's top left (0, 0) becomes (-1, 1).
    positions[2 * i + 1] = 1 - corners[i].y * 2;
    const Point portrait = portraitFromWindow(corners[i], orientation);
    // Only the part the frame fills is sampled: a width of 320 in 512 ends at 0.625. upload() must
    // have set the texture size before this division.
    texCoords[2 * i] = portrait.x * width / m_textureWidth;
    texCoords[2 * i + 1] = (1 - portrait.y) * height / m_textureHeight;  // rows are bottom first
  }
  int drawableWidth, drawableHeight;
  SDL_GL_GetDrawableSize(m_window, &drawableWidth, &drawableHeight);
  glViewport(0, 0, drawableWidth, drawableHeight);
  glClear(GL_COLOR_BUFFER_BIT);
  // GL reads these local arrays during glDrawArrays, so they need to live only until it returns.
  glVertexPointer(2, GL_FLOAT, 0, positions);
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

}  // namespace host
