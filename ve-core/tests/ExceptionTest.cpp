/*
 * Exceptions are thrown through lang::throwError and caught at different levels of the class tree,
 * with the message checked after its arguments are filled in. A message is a Format, a template
 * with its arguments, and building an exception from one that cannot be formatted raises
 * FormatException instead. The last tests capture the process output to compare what
 * showExceptionDialog prints with the silence of Debug::printf and of creating an exception.
 */
#include <io/DataCorruptedException.h>
#include <io/FileNotFoundException.h>
#include <io/IOException.h>
#include <lang/Debug.h>
#include <lang/Exception.h>
#include <lang/FormatException.h>
#include <lang/OutOfMemoryException.h>
#include <lang/ThreadInterruptedException.h>
#include <lang/Throwable.h>

#include <gtest/gtest.h>

using lang::Format;
using lang::String;

namespace {

TEST(ExceptionTest, ThrowErrorCarriesTheMessage) {
  try {
    lang::throwError(lang::Exception(Format("Bad {0}", "x")));
    FAIL() << "no exception";
  } catch (const lang::Throwable& e) {
    EXPECT_EQ(String("Bad x"), e.getMessage().format());
  }
}

TEST(ExceptionTest, ThrowErrorKeepsTheExactType) {
  // These fail if throwError throws a sliced copy of a base class, since a handler for the derived
  // type would not match it.
  EXPECT_THROW(lang::throwError(io::FileNotFoundException(Format("f"))), io::FileNotFoundException);
  EXPECT_THROW(lang::throwError(io::DataCorruptedException(Format("d"))), io::DataCorruptedException);
  EXPECT_THROW(lang::throwError(lang::ThreadInterruptedException()), lang::ThreadInterruptedException);
}

// True only if Handler catches the exception and the message is intact; an exception of an
// unrelated type ends in the catch-all and gives false.
template <class Handler>
bool caughtAs() {
  try {
    lang::throwError(io::FileNotFoundException(Format("Failed to open {0}", "f")));
  } catch (const Handler& e) {
    return e.getMessage().format() == "Failed to open f";
  } catch (...) {
  }
  return false;
}

TEST(ExceptionTest, SubclassesAreCaughtThroughTheTree) {
  EXPECT_TRUE(caughtAs<io::IOException>());
  EXPECT_TRUE(caughtAs<lang::Exception>());
  EXPECT_TRUE(caughtAs<lang::Throwable>());
  EXPECT_FALSE(caughtAs<io::DataCorruptedException>());
  EXPECT_FALSE(caughtAs<lang::FormatException>());
}

TEST(ExceptionTest, MalformedMessageRaisesFormatExceptionInstead) {
  try {
    // The constructor itself throws, as there is no argument 5. The reported index 1 is the place
    // of the digit in "{5}".
    lang::Exception e(Format("{5}"));
    FAIL() << "no exception";
  } catch (const lang::FormatException& e) {
    EXPECT_EQ(String("Failed to format \"{5}\", invalid argument index at 1"), e.getMessage().format());
  }
}

TEST(ExceptionTest, CopyKeepsTheTemplateAndArguments) {
  const io::IOException original(Format("Failed to open {0} ({1})", "a", 3));
  const io::IOException copy(original);
  // Comparing the pattern as well shows that the copy holds the unfilled template and not just the
  // finished text.
  EXPECT_EQ(original.getMessage().pattern(), copy.getMessage().pattern());
  EXPECT_EQ(2, copy.getMessage().argumentCount());
  EXPECT_EQ(String("Failed to open a (3)"), copy.getMessage().format());
}

TEST(ExceptionTest, OutOfMemoryHasEmptyMessage) {
  try {
    lang::throw_OutOfMemoryException();
    FAIL() << "no exception";
  } catch (const lang::Exception& e) {
    EXPECT_EQ(String(""), e.getMessage().format());
  }
  // The handler above would accept any lang::Exception, so a second throw checks the type.
  EXPECT_THROW(lang::throw_OutOfMemoryException(), lang::OutOfMemoryException);
}

TEST(ExceptionTest, ShowExceptionDialogPrintsTheMessage) {
  const lang::Exception e(Format("Failed to open {0}", "x.lua"));
  testing::internal::CaptureStdout();
  e.showExceptionDialog();
  EXPECT_EQ("EXCEPTION: Failed to open x.lua\n", testing::internal::GetCapturedStdout());
}

TEST(DebugTest, PrintfAndNewExceptionsWriteNothing) {
  // Both captures must be ended by their matching Get call, because the framework allows one
  // capture per stream at a time.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  lang::Debug::printf("visible? %d %s\n", 1, "no");
  const lang::Exception e(Format("Created {0}", "quietly"));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

}  // namespace
