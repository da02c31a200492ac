#ifndef HOST_UI_LAYERPUBLISHER_H
#define HOST_UI_LAYERPUBLISHER_H

#include <host/Geometry.h>
#include <host/ui/Picture.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace host::ui {

class Window;

// Hands the UI layer from the main thread, which renders it, to the thread that presents frames:
// the main thread renders the damaged part into its own picture and copies it into the published
// one under a lock; the presenting thread takes the part published since it last looked.
class LayerPublisher {
 public:
  // A layer of the window's size in points times scale.
  LayerPublisher(const Window& window, float scale);

  // Main thread: renders what changed in window and publishes it. Answers whether anything did.
  bool update(Window& window);
  // Whether the layer shows anything: some view above the game's. Any thread.
  bool hasContent() const;

  // Presenting thread: upload gets the part published since the last call (everything at first)
  // as rows of premultiplied BGRA pixels (cairo's ARGB32 in memory order), tightly packed; not
  // called when nothing changed.
  using Upload = std::function<void(const uint8_t* pixels, int x, int y, int width, int height)>;
  void takeDamage(const Upload& upload);
  int width() const { return m_width; }
  int height() const { return m_height; }

  // Blends the published layer over an RGBA frame (bottom row first) of any size, for
  // screenshots that show what the window shows.
  void compositeOver(uint8_t* rgba, int width, int height) const;

 private:
  int m_width;
  int m_height;
  float m_scale;
  Picture m_back;
  mutable std::mutex m_mutex;
  std::vector<uint8_t> m_front;  // width * 4 bytes a row
  Rect m_unsent;                 // pixels
  bool m_hasContent = false;
  std::vector<uint8_t> m_scratch;
};

}  // namespace host::ui

#endif
