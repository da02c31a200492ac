#ifndef HOST_SOURCE_PRESENTER_H
#define HOST_SOURCE_PRESENTER_H

#include <host/Geometry.h>
#include <host/Letterbox.h>

#include <SDL.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace host {

namespace ui {
class LayerPublisher;
}

// Shows what the current context drew into window. Without a display the swap waits for nothing, and
// the driver's threads would fall ever further behind unpaced frames, holding each frame's memory
// until they catch up: there it waits for the driver to finish the frame instead. Nothing once the
// display is lost, which it looks for first.
void swapWindow(SDL_Window* window);

// Draws into the window with an OpenGL ES context of its own, so that nothing of the application
// context's GL state changes: the UI layer (a premultiplied texture, updated by its damaged part
// only) over the frame the application drew into the window itself, the last frame again while the
// application draws none, frames given as pixels, and movies. Its context shares textures with the
// context current when it is made (the application's), which keeps the last drawn frame in one.
// Frames may come from two threads (the game's frames, the UI's while the game shows none): one at
// a time.
class Presenter {
 public:
  // Throws std::runtime_error when SDL makes no context for the window.
  explicit Presenter(SDL_Window* window);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Draws width by height RGBA pixels (bottom row first, portrait) turned for orientation, as large
  // as the window holds it whole and black around it, then ui's layer over it when it shows
  // anything, and swaps; the context current before is current again afterwards.
  void show(const uint8_t* pixels, int width, int height, InterfaceOrientation orientation,
            ui::LayerPublisher* ui = nullptr);
  // As show, with the last frame shown again (black before the first).
  void showAgain(InterfaceOrientation orientation, ui::LayerPublisher* ui);
  // Called with the application's context current: keeps the box (GL pixels, rows from the bottom)
  // of what it drew into the window as the last frame, already turned as the window shows it.
  void keepDrawnFrame(const Letterbox& box);
  // Draws ui's layer, turned for orientation, over the box of the window that the application drew
  // into (GL pixels, rows from the bottom), without swapping.
  void drawUiOver(const Letterbox& box, InterfaceOrientation orientation, ui::LayerPublisher& ui);
  // Draws a movie's picture of width by height RGBA pixels (top row first) upright over the whole
  // window, as large as it fits whole, black around it, and swaps; null pixels draw the last one
  // again.
  void showMoviePicture(const uint8_t* pixels, int width, int height);
  // The window's pixels as last drawn (RGBA, bottom row first), for tests.
  std::vector<uint8_t> readBack(int& width, int& height);

 private:
  SDL_Window* m_window;
  SDL_GLContext m_context;
  std::mutex m_mutex;
  // A picture of width by height pixels in the corner of a power-of-two texture.
  struct Texture {
    unsigned int name = 0;
    int textureWidth = 0;
    int textureHeight = 0;
    int width = 0;
    int height = 0;
    unsigned int format = 0;
    bool turned = false;  // already turned as the window shows it
  };
  Texture m_game;
  Texture m_ui;
  Texture m_movie;

  void setUpState();
  void upload(const uint8_t* pixels, int width, int height);
  void uploadUi(ui::LayerPublisher& ui);
  void draw(InterfaceOrientation orientation, ui::LayerPublisher* ui);
  // Clears the window black and sets the viewport to the letterbox of a picture of that size.
  void clearAndFit(float pictureWidth, float pictureHeight);
  void drawUi(InterfaceOrientation orientation, ui::LayerPublisher& ui);
  // rowsFromBottom: the texture's first row is the picture's bottom one.
  void drawTurned(const Texture& texture, bool rowsFromBottom, InterfaceOrientation orientation);
  void drawFitted(const Texture& texture);
  void drawQuad(const Texture& texture, const float* positions, const float* texCoords);
};

}  // namespace host

#endif
