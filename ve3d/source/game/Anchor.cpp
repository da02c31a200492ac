/*
 * Turns an anchor word into a value on one of an anchor's two axes by an exact, case-sensitive
 * search of a fixed table. The table's flag picks the axis and the other axis keeps its value, so
 * "TOP" and "RIGHT" can be applied in either order.
 */
#include <game/Anchor.h>

#include <lang/Exception.h>
#include <lang/Format.h>

#include <cstring>

namespace game {

namespace {

struct AnchorToken {
  const char* text;
  bool vertical;
  int value;
};

const AnchorToken ANCHOR_TOKENS[] = {
    {"TOP", true, Anchor::TOP},          {"VCENTER", true, Anchor::VCENTER},
    {"BOTTOM", true, Anchor::BOTTOM},    {"BASELINE", true, Anchor::BASELINE},
    {"VPIVOT", true, Anchor::VPIVOT},    {"LEFT", false, Anchor::LEFT},
    {"HCENTER", false, Anchor::HCENTER}, {"RIGHT", false, Anchor::RIGHT},
    {"HPIVOT", false, Anchor::HPIVOT},
};

}  // namespace

void Anchor::fromString(const char* token) {
  // No word means no change, so the caller's default survives.
  if (!token || !*token) return;
  for (const AnchorToken& known : ANCHOR_TOKENS) {
    if (std::strcmp(token, known.text) == 0) {
      (known.vertical ? vertical : horizontal) = known.value;
      return;
    }
  }
  lang::throwError(lang::Exception(lang::Format("Invalid anchor: {0}", token)));
}

}  // namespace game
