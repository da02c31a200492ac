// The test library's functions, called through the stubs made of it (DelayTestLibrary.c): the
// first call of each loads the library and reaches the function with every argument the caller
// passed, later calls go straight to it, and a library or function missing at run time ends the
// program saying which.

#include "DelayTestLibrary.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

const char TEST_LIBRARY[] = "libve-delay-test.so";

// The library's own function, as a direct call reaches it.
template <typename Function>
Function* direct(Function*, const char* name) {
  void* library = dlopen(TEST_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(library, nullptr) << "the stub's call did not load " << TEST_LIBRARY;
  return library ? reinterpret_cast<Function*>(dlsym(library, name)) : nullptr;
}

double weightedSum(decltype(delay_test_weighted_sum)* function) {
  return function(-1, 2, -3, 4, -5, 6, -7, 8, 0.5, -1.25, 2.5, -3.75, 4.5, -5.25, 6.5, -7.75, 8.5, -9.25);
}

std::string formatted(decltype(delay_test_format)* function) {
  char text[200];
  function(text, sizeof text, "%d %ld %s %g %g %g %g %g %g %g %g %g %g %c", 1, -2L, "three", 0.5, -1.25, 2.5,
           -3.75, 4.5, -5.25, 6.5, -7.75, 8.5, -9.25, 'z');
  return text;
}

TEST(DelayLoadTest, AFunctionsFirstCallThroughItsStubGetsEveryArgument) {
  const double throughStub = weightedSum(delay_test_weighted_sum);
  auto* function = direct(delay_test_weighted_sum, "delay_test_weighted_sum");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(throughStub, weightedSum(function));
  EXPECT_EQ(weightedSum(delay_test_weighted_sum), throughStub);
}

TEST(DelayLoadTest, AVariadicFunctionsFirstCallThroughItsStubGetsEveryArgument) {
  const std::string expected = "1 -2 three 0.5 -1.25 2.5 -3.75 4.5 -5.25 6.5 -7.75 8.5 -9.25 z";
  EXPECT_EQ(formatted(delay_test_format), expected);
  auto* function = direct(delay_test_format, "delay_test_format");
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(formatted(function), expected);
  EXPECT_EQ(formatted(delay_test_format), expected);
}

// Every function of the library has a slot of its own, filled by its first call: the other
// functions still find themselves after it, and it is not looked up again.
TEST(DelayLoadTest, EachFunctionIsLookedUpOnceAndOnlyForItself) {
  const int before = delay_test_lookups();
  const double sum = weightedSum(delay_test_weighted_sum);
  EXPECT_EQ(formatted(delay_test_format).substr(0, 12), "1 -2 three 0");
  EXPECT_EQ(weightedSum(delay_test_weighted_sum), sum);
  EXPECT_EQ(formatted(delay_test_format).substr(0, 12), "1 -2 three 0");
  EXPECT_LE(delay_test_lookups() - before, 2);
}

// The program's own code reaches the stubs; nothing outside it does, so a library loaded later
// binds to its real dependency. This program exports all its symbols (ENABLE_EXPORTS), the stubs
// being the exception.
TEST(DelayLoadTest, TheStubsAreNotExported) {
  EXPECT_NE(dlsym(RTLD_DEFAULT, "main"), nullptr);
  for (const char* name : {"delay_test_weighted_sum", "delay_test_format", "delay_test_absent"})
    EXPECT_EQ(dlsym(RTLD_DEFAULT, name), nullptr) << name;
}

TEST(DelayLoadDeathTest, AMissingLibraryOrFunctionEndsTheProgramNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      delay_test_absent(),
      "^delay-loaded library libve-delay-absent\\.so: cannot be loaded: libve-delay-absent\\.so: cannot "
      "open shared object file");
  EXPECT_DEATH(delay_test_dropped(),
               "^delay-loaded library libve-delay-test\\.so: has no function delay_test_dropped: .*undefined "
               "symbol: delay_test_dropped");
}

}  // namespace
