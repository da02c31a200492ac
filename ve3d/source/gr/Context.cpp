/*
 * Converts native points to the rotated screen and pairs beginScene with endScene through a scope
 * object.
 */
#include <gr/Context.h>

namespace gr {

void Context::transformPointToScreen(int& x, int& y) const {
  // Copies are needed because x is overwritten before y is computed. ORIENTATION_90 with height
  // 480 turns (100, 30) into (30, 380).
  int nativeX = x;
  int nativeY = y;
  switch (orientation()) {
    case ORIENTATION_90:
      x = nativeY;
      y = height() - nativeX;
      break;
    case ORIENTATION_180:
      x = width() - nativeX;
      y = height() - nativeY;
      break;
    case ORIENTATION_270:
      x = width() - nativeY;
      y = nativeX;
      break;
    default:
      break;
  }
}

Context::RenderScene::RenderScene(Context* context) : m_context(context) {
  m_context->beginScene();
}

Context::RenderScene::~RenderScene() {
  m_context->endScene();
}

}  // namespace gr
