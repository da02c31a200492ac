/*
 * Renders a window's damaged parts into a back picture and copies them to a front buffer, from
 * which they are uploaded or blended over other pixels. Damage gathers in m_unsent until
 * takeDamage hands it over. The mutex guards the front buffer, the unsent area and the content
 * flag, but rendering happens outside it, so update must not run on two threads at once.
 */
#include <host/ui/LayerPublisher.h>
#include <host/ui/Renderer.h>
#include <host/ui/Window.h>

#include <cstring>

namespace host::ui {

namespace {

// Anything shown above the game's view.
bool showsViews(const Window& window) {
  for (const Ref<View>& view : window.subviews()) {
    if (view.get() != window.gameView() && !view->isHidden()) return true;
  }
  return false;
}

}  // namespace

// The whole layer starts out unsent, so the first takeDamage uploads all of it, even before an
// update.
LayerPublisher::LayerPublisher(const Window& window, float scale)
    : m_width(int(window.bounds().width * scale)),
      m_height(int(window.bounds().height * scale)),
      m_scale(scale),
      m_back(m_width, m_height),
      m_front(size_t(m_width) * m_height * 4, 0),
      m_unsent{0, 0, float(m_width), float(m_height)} {}

bool LayerPublisher::update(Window& window) {
  const Rect damage = window.takeDamage();
  if (damage.isNull()) return false;
  Renderer::render(window, m_back, m_scale, damage);
  // Without the cut to the layer's size, damage reaching past an edge would make the row copies
  // index outside both buffers.
  const Rect pixels =
      Rect{damage.x * m_scale, damage.y * m_scale, damage.width * m_scale, damage.height * m_scale}
          .integral()
          .intersection(Rect{0, 0, float(m_width), float(m_height)});
  const bool content = showsViews(window);
  std::lock_guard<std::mutex> lock(m_mutex);
  // Stored before the early return, since hiding or showing a view counts even if no damaged pixel
  // lies inside the layer.
  m_hasContent = content;
  if (pixels.isEmpty()) return true;
  const int x = int(pixels.x), y = int(pixels.y), w = int(pixels.width), h = int(pixels.height);
  for (int row = y; row < y + h; ++row)
    std::memcpy(&m_front[(size_t(row) * m_width + x) * 4], m_back.data() + row * m_back.stride() + x * 4,
                size_t(w) * 4);
  m_unsent = m_unsent.unionWith(pixels);
  return true;
}

bool LayerPublisher::hasContent() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hasContent;
}

void LayerPublisher::takeDamage(const Upload& upload) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_unsent.isNull()) return;
  const int x = int(m_unsent.x), y = int(m_unsent.y), w = int(m_unsent.width), h = int(m_unsent.height);
  m_unsent = Rect::null();
  // Rows packed, since GLES 1.1 cannot upload from a longer row.
  m_scratch.resize(size_t(w) * h * 4);
  for (int row = 0; row < h; ++row)
    std::memcpy(&m_scratch[size_t(row) * w * 4], &m_front[(size_t(y + row) * m_width + x) * 4],
                size_t(w) * 4);
  // The callback runs with the lock held, so it must not call back into this object, and the next
  // call overwrites the bytes it is given.
  upload(m_scratch.data(), x, y, w, h);
}

void LayerPublisher::compositeOver(uint8_t* rgba, int width, int height) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_hasContent) return;
  for (int rowFromBottom = 0; rowFromBottom < height; ++rowFromBottom) {
    // The target's rows run from the bottom up, the layer's from the top down: with a target 4
    // high and a layer 8 high, target row 0 reads layer row 3 * 8 / 4 = 6.
    const int layerRow = (height - 1 - rowFromBottom) * m_height / height;
    for (int x = 0; x < width; ++x) {
      uint32_t argb;
      std::memcpy(&argb, &m_front[(size_t(layerRow) * m_width + size_t(x) * m_width / width) * 4], 4);
      const unsigned alpha = argb >> 24;
      uint8_t* out = &rgba[(size_t(rowFromBottom) * width + x) * 4];
      const unsigned layer[3] = {(argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff};
      // The layer's colours are already multiplied by their alpha, so only the target is scaled:
      // 64 at alpha 128 over 200 gives 64 + 200 * 127 / 255 = 163.
      for (int c = 0; c < 3; ++c) out[c] = uint8_t(layer[c] + out[c] * (255 - alpha) / 255);
      out[3] = uint8_t(alpha + out[3] * (255 - alpha) / 255);
    }
  }
}

}  // namespace host::ui
