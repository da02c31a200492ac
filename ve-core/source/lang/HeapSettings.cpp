#include <lang/HeapSettings.h>

#include <malloc.h>

// A constructor rather than a call in main: it runs before any static initialiser of the program
// allocates, and in every test and benchmark program without each of them asking for it.
extern "C" __attribute__((constructor(101))) void ve_keepHeapMemory() {
  mallopt(M_MMAP_THRESHOLD, int(lang::HEAP_MMAP_THRESHOLD));
  mallopt(M_TRIM_THRESHOLD, int(lang::HEAP_TRIM_THRESHOLD));
}
