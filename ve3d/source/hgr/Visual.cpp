/*
 * Starts a visual with finite but practically unlimited bounds and its class id.
 */
#include <hgr/Visual.h>

namespace hgr {

namespace {
const float UNLIMITED = 1e10f;
}

Visual::Visual()
    : m_boundMin(-UNLIMITED, -UNLIMITED, -UNLIMITED),
      m_boundMax(UNLIMITED, UNLIMITED, UNLIMITED),
      m_boundRadius(UNLIMITED) {
  setClassId(CLASSID_VISUAL);
}

// Makes no copy; callers must handle null.
Node* Visual::clone() const {
  return nullptr;
}

}  // namespace hgr
