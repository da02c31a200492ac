/*
 * Raises an OutOfMemoryException through throwError, for callers that fail to get memory.
 */
#include <lang/OutOfMemoryException.h>

namespace lang {

void throw_OutOfMemoryException() {
  throwError(OutOfMemoryException());
}

}  // namespace lang
