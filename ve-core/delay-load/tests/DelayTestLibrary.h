#ifndef DELAYTESTLIBRARY_H
#define DELAYTESTLIBRARY_H

// The delay-loading tests' library (DelayTestLibrary.c), which they reach through its stubs only.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The arguments weighted by their places and summed: 8 integers (two on the stack) and 10 doubles
// (two on the stack).
double delay_test_weighted_sum(long i1, long i2, long i3, long i4, long i5, long i6, long i7, long i8,
                               double d1, double d2, double d3, double d4, double d5, double d6, double d7,
                               double d8, double d9, double d10);
// vsnprintf into buffer.
int delay_test_format(char* buffer, size_t size, const char* format, ...);
// How many times the library has been asked for one of the two functions above.
int delay_test_lookups(void);
// Only in the copy of the library the stubs are made from, not in the one loaded.
int delay_test_dropped(void);

// The one function of a library that is there when the stubs are made and not when they are used.
int delay_test_absent(void);

#ifdef __cplusplus
}
#endif

#endif
