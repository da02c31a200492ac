// The delay-loading tests' library. Its functions taking arguments are indirect functions (GNU
// ifunc): the loader asks their resolvers for them when the stub's first call looks them up, and the
// resolvers overwrite every register that can carry an argument, so that an argument the first
// call's path does not keep arrives changed.

#include "DelayTestLibrary.h"

#include <stdarg.h>
#include <stdio.h>

static int lookups;

static void overwriteArgumentRegisters(void) {
  __asm__ volatile(
      "movq $-1, %%rdi\n\tmovq $-1, %%rsi\n\tmovq $-1, %%rdx\n\tmovq $-1, %%rcx\n\tmovq $-1, %%r8\n\t"
      "movq $-1, %%r9\n\tpcmpeqd %%xmm0, %%xmm0\n\tpcmpeqd %%xmm1, %%xmm1\n\tpcmpeqd %%xmm2, %%xmm2\n\t"
      "pcmpeqd %%xmm3, %%xmm3\n\tpcmpeqd %%xmm4, %%xmm4\n\tpcmpeqd %%xmm5, %%xmm5\n\t"
      "pcmpeqd %%xmm6, %%xmm6\n\tpcmpeqd %%xmm7, %%xmm7" ::
          : "rdi", "rsi", "rdx", "rcx", "r8", "r9", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6",
            "xmm7");
}

static double weightedSum(long i1, long i2, long i3, long i4, long i5, long i6, long i7, long i8, double d1,
                          double d2, double d3, double d4, double d5, double d6, double d7, double d8,
                          double d9, double d10) {
  const long integers[] = {i1, i2, i3, i4, i5, i6, i7, i8};
  const double doubles[] = {d1, d2, d3, d4, d5, d6, d7, d8, d9, d10};
  double sum = 0;
  for (int i = 0; i < 8; ++i) sum += (double)integers[i] * (i + 1);
  for (int i = 0; i < 10; ++i) sum += doubles[i] * (i + 11);
  return sum;
}

// At an address whose low byte is 0: entered with a stale rax (the address), its prologue would
// take the call for one without vector arguments and lose the doubles. (It formats into text of its
// own first, which keeps its register save area off the stack where the first call's path kept the
// registers.)
__attribute__((aligned(256))) static int formatInto(char* buffer, size_t size, const char* format, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  const int length = vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  snprintf(buffer, size, "%s", text);
  return length;
}

static __typeof__(delay_test_weighted_sum)* lookUpWeightedSum(void) {
  overwriteArgumentRegisters();
  ++lookups;
  return weightedSum;
}

static __typeof__(delay_test_format)* lookUpFormat(void) {
  overwriteArgumentRegisters();
  ++lookups;
  return formatInto;
}

__typeof__(delay_test_weighted_sum) delay_test_weighted_sum __attribute__((ifunc("lookUpWeightedSum")));
__typeof__(delay_test_format) delay_test_format __attribute__((ifunc("lookUpFormat")));

int delay_test_lookups(void) {
  return lookups;
}

#ifdef DELAY_TEST_BUILD_TIME
int delay_test_dropped(void) {
  return 1;
}
#endif
