#include <host/ui/BackKey.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace host::ui {

namespace {

struct Listed {
  const void* owner;
  BackKey::Taker goBack;
};

// The front one last.
std::vector<Listed>& takers() {
  static std::vector<Listed> listed;
  return listed;
}

}  // namespace

void BackKey::take(const void* owner, Taker goBack) {
  release(owner);
  takers().push_back({owner, std::move(goBack)});
}

void BackKey::release(const void* owner) {
  std::vector<Listed>& listed = takers();
  listed.erase(
      std::remove_if(listed.begin(), listed.end(), [owner](const Listed& l) { return l.owner == owner; }),
      listed.end());
}

// A taker may release itself or others, or take the key anew, while it goes back: each is asked
// from a copy, and only while it is still listed.
bool BackKey::press() {
  const std::vector<Listed> asked = takers();
  for (auto taker = asked.rbegin(); taker != asked.rend(); ++taker) {
    const std::vector<Listed>& listed = takers();
    const bool stillListed =
        std::any_of(listed.begin(), listed.end(), [&](const Listed& l) { return l.owner == taker->owner; });
    if (stillListed && taker->goBack()) return true;
  }
  return false;
}

}  // namespace host::ui
