/*
 * Keeps one Globals object in lang::GlobalStorage; init() discards any earlier one first, and
 * get() returns null again after cleanup().
 */
#include <hgr/Globals.h>

#include <lang/GlobalStorage.h>

namespace hgr {

Globals* Globals::get() {
  return lang::GlobalStorage::sm_instance.m_hgrGlobals;
}

void Globals::init() {
  cleanup();
  lang::GlobalStorage::sm_instance.m_hgrGlobals = new Globals;
}

void Globals::cleanup() {
  Globals*& slot = lang::GlobalStorage::sm_instance.m_hgrGlobals;
  if (slot) {
    slot->resourceManager = nullptr;
    delete slot;
  }
  slot = nullptr;
}

}  // namespace hgr
