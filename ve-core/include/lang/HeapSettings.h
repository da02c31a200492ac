#ifndef LANG_HEAPSETTINGS_H
#define LANG_HEAPSETTINGS_H

// How every program of the project sets up the C heap, before main: freed memory stays with the
// process for reuse instead of being trimmed or unmapped. With glibc's defaults the graphics
// driver's per-frame buffers are unmapped at the end of each frame and fault their pages back in
// on the next one (tens of microseconds a fault, hundreds of faults a frame).
//
// The build links ve_keepHeapMemory into every program that uses the core library (it requires the
// symbol at link time), so no program can start without these settings.

#include <cstddef>

namespace lang {

// Blocks below this size come from the heap, not from their own mapping: the largest value glibc
// accepts on a 64-bit system.
const size_t HEAP_MMAP_THRESHOLD = size_t(32) << 20;
// Free memory at the top of the heap is given back to the system only beyond this size.
const size_t HEAP_TRIM_THRESHOLD = size_t(256) << 20;

}  // namespace lang

// Applies the settings; runs as a constructor before main. Calling it again changes nothing.
extern "C" void ve_keepHeapMemory();

#endif
