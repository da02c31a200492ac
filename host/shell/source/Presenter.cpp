#include "Presenter.h"

#include <host/Letterbox.h>
#include <host/Video.h>
#include <host/ui/LayerPublisher.h>

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <stdexcept>
#include <string>

namespace host {

namespace {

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

// (Re)allocates texture's power-of-two storage when a picture of width by height needs another.
template <class Texture>
void reserve(Texture& texture, int width, int height, GLenum format) {
  const int textureWidth = powerOfTwoAtLeast(width);
  const int textureHeight = powerOfTwoAtLeast(height);
  glBindTexture(GL_TEXTURE_2D, texture.name);
  if (textureWidth != texture.textureWidth || textureHeight != texture.textureHeight ||
      format != texture.format) {
    glTexImage2D(GL_TEXTURE_2D, 0, format, textureWidth, textureHeight, 0, format, GL_UNSIGNED_BYTE, nullptr);
    texture.textureWidth = textureWidth;
    texture.textureHeight = textureHeight;
    texture.format = format;
  }
  texture.width = width;
  texture.height = height;
}

void setUpTexture(unsigned int& name) {
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

void swapWindow(SDL_Window* window) {
  // The last look is right before the swap: the drawing may have met the broken connection, and the
  // swap itself asks nothing of it before it spins.
  if (!video::checkDisplay()) return;
  SDL_GL_SwapWindow(window);
  if (video::isOffscreen()) glFinish();
}

Presenter::Presenter(SDL_Window* window) : m_window(window) {
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, previous ? 1 : 0);
  m_context = SDL_GL_CreateContext(window);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  if (!m_context)
    throw std::runtime_error(std::string("cannot create the presenting GL context: ") + SDL_GetError());
  setUpState();
  SDL_GL_MakeCurrent(window, previous);
}

Presenter::~Presenter() {
  SDL_GL_DeleteContext(m_context);
}

void Presenter::setUpState() {
  setUpTexture(m_game.name);
  setUpTexture(m_ui.name);
  setUpTexture(m_movie.name);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // The UI layer's pixels are premultiplied.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glClearColor(0, 0, 0, 1);
}

void Presenter::show(const uint8_t* pixels, int width, int height, InterfaceOrientation orientation,
                     ui::LayerPublisher* ui) {
  if (video::isDisplayLost()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  CurrentContext current(m_window, m_context);
  upload(pixels, width, height);
  draw(orientation, ui);
  swapWindow(m_window);
}

void Presenter::showAgain(InterfaceOrientation orientation, ui::LayerPublisher* ui) {
  if (video::isDisplayLost()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  CurrentContext current(m_window, m_context);
  draw(orientation, ui);
  swapWindow(m_window);
}

void Presenter::showMoviePicture(const uint8_t* pixels, int width, int height) {
  if (video::isDisplayLost()) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  CurrentContext current(m_window, m_context);
  if (pixels) {
    reserve(m_movie, width, height, GL_RGBA);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  }
  drawFitted(m_movie);
  swapWindow(m_window);
}

void Presenter::keepDrawnFrame(const Letterbox& box) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The application's context: its texture unit and binding stay as they were.
  GLint unit = 0, binding = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
  // The window's framebuffer has no alpha to copy.
  reserve(m_game, box.width, box.height, GL_RGB);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, box.x, box.y, box.width, box.height);
  m_game.turned = true;
  glBindTexture(GL_TEXTURE_2D, GLuint(binding));
  glActiveTexture(GLenum(unit));
}

void Presenter::drawUiOver(const Letterbox& box, InterfaceOrientation orientation, ui::LayerPublisher& ui) {
  std::lock_guard<std::mutex> lock(m_mutex);
  CurrentContext current(m_window, m_context);
  glViewport(box.x, box.y, box.width, box.height);
  drawUi(orientation, ui);
}

void Presenter::upload(const uint8_t* pixels, int width, int height) {
  reserve(m_game, width, height, GL_RGBA);
  m_game.turned = false;
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

void Presenter::uploadUi(ui::LayerPublisher& ui) {
  reserve(m_ui, ui.width(), ui.height(), GL_BGRA_EXT);
  ui.takeDamage([](const uint8_t* pixels, int x, int y, int width, int height) {
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_BGRA_EXT, GL_UNSIGNED_BYTE, pixels);
  });
}

// The window is cleared black, then the picture drawn into its letterbox: the game's frame when there
// is one, else the UI layer's, turned with the status bar.
void Presenter::draw(InterfaceOrientation orientation, ui::LayerPublisher* ui) {
  const bool game = m_game.width > 0 || !ui;
  const float width = float(game ? m_game.width : ui->width());
  const float height = float(game ? m_game.height : ui->height());
  const bool turn = isLandscape(orientation) && !(game && m_game.turned);
  clearAndFit(turn ? height : width, turn ? width : height);
  if (m_game.width > 0) drawTurned(m_game, true, m_game.turned ? INTERFACE_PORTRAIT : orientation);
  if (ui) drawUi(orientation, *ui);
}

void Presenter::drawUi(InterfaceOrientation orientation, ui::LayerPublisher& ui) {
  // Kept up to date even while it shows nothing, so that it is whole when it shows again.
  uploadUi(ui);
  if (!ui.hasContent()) return;
  glEnable(GL_BLEND);
  drawTurned(m_ui, false, orientation);
  glDisable(GL_BLEND);
}

void Presenter::drawTurned(const Texture& texture, bool rowsFromBottom, InterfaceOrientation orientation) {
  // The picture's corners as a strip: top left, bottom left, top right, bottom right.
  static const Point corners[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  GLfloat positions[8];
  GLfloat texCoords[8];
  for (int i = 0; i < 4; ++i) {
    positions[2 * i] = corners[i].x * 2 - 1;
    positions[2 * i + 1] = 1 - corners[i].y * 2;
    const Point portrait = portraitFromWindow(corners[i], orientation);
    texCoords[2 * i] = portrait.x * texture.width / texture.textureWidth;
    texCoords[2 * i + 1] =
        (rowsFromBottom ? 1 - portrait.y : portrait.y) * texture.height / texture.textureHeight;
  }
  drawQuad(texture, positions, texCoords);
}

void Presenter::clearAndFit(float pictureWidth, float pictureHeight) {
  int drawableWidth, drawableHeight;
  SDL_GL_GetDrawableSize(m_window, &drawableWidth, &drawableHeight);
  glViewport(0, 0, drawableWidth, drawableHeight);
  glClear(GL_COLOR_BUFFER_BIT);
  const Letterbox box = Letterbox::fit(drawableWidth, drawableHeight, pictureWidth, pictureHeight);
  // GL counts rows from the bottom.
  glViewport(box.x, drawableHeight - box.y - box.height, box.width, box.height);
}

void Presenter::drawFitted(const Texture& texture) {
  clearAndFit(float(texture.width), float(texture.height));
  if (texture.width <= 0) return;
  const float right = float(texture.width) / float(texture.textureWidth);
  const float bottom = float(texture.height) / float(texture.textureHeight);
  // Top left, bottom left, top right, bottom right; the texture's first row is the top one.
  const GLfloat positions[8] = {-1, 1, -1, -1, 1, 1, 1, -1};
  const GLfloat texCoords[8] = {0, 0, 0, bottom, right, 0, right, bottom};
  drawQuad(texture, positions, texCoords);
}

void Presenter::drawQuad(const Texture& texture, const float* positions, const float* texCoords) {
  glBindTexture(GL_TEXTURE_2D, texture.name);
  glVertexPointer(2, GL_FLOAT, 0, positions);
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

std::vector<uint8_t> Presenter::readBack(int& width, int& height) {
  std::lock_guard<std::mutex> lock(m_mutex);
  CurrentContext current(m_window, m_context);
  SDL_GL_GetDrawableSize(m_window, &width, &height);
  std::vector<uint8_t> pixels(size_t(width) * height * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

}  // namespace host
