// A library the delay-loading tests have stubs of and never find.

#include "DelayTestLibrary.h"

int delay_test_absent(void) {
  return 1;
}
