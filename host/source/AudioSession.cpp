#include <host/AudioSession.h>

#include <atomic>

namespace host {

namespace {
// Outputs on several threads may start and stop; plain flags would race.
std::atomic<bool> s_initialized{false};
std::atomic<uint32_t> s_category{AudioSession::CATEGORY_NONE};
std::atomic<bool> s_active{false};
}  // namespace

void AudioSession::initialize() {
  s_initialized = true;
}

void AudioSession::setCategory(Category category) {
  s_category = category;
}

void AudioSession::setActive(bool active) {
  s_active = active;
}

bool AudioSession::isInitialized() {
  return s_initialized;
}

AudioSession::Category AudioSession::category() {
  return static_cast<Category>(s_category.load());
}

bool AudioSession::isActive() {
  return s_active;
}

}  // namespace host
