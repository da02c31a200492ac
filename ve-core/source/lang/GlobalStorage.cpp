/*
 * Gives sm_instance its storage, which lasts until the program ends.
 */
#include <lang/GlobalStorage.h>

namespace lang {

GlobalStorage GlobalStorage::sm_instance;

}  // namespace lang
