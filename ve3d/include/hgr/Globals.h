#ifndef HGR_GLOBALS_H
#define HGR_GLOBALS_H

#include <hgr/ResourceManager.h>
#include <lang/Ptr.h>

namespace hgr {

// The module's process-wide block, kept in the core's singleton table.
class Globals {
 public:
  // The installed resource manager; the block holds its reference.
  lang::Ptr<ResourceManager> resourceManager;

  // The block, or null when there is none.
  static Globals* get();
  // A new block without manager, after dropping any old one.
  static void init();
  // Drops the manager and the block; harmless without a block.
  static void cleanup();
};

}  // namespace hgr

#endif
