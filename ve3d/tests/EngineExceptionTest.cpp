/*
 * Checks that rendering and script exceptions raised through lang::throwError can be caught as
 * lang::Exception with their formatted message intact.
 */
#include <gr/GraphicsException.h>
#include <lua/LuaException.h>

#include <gtest/gtest.h>

namespace {

template <class E>
lang::String caughtAsException(const E& thrown) {
  // An exception of an unrelated type would pass through; the last return is reached only when
  // nothing was thrown.
  try {
    lang::throwError(thrown);
  } catch (const lang::Exception& e) {
    return e.getMessage().format();
  }
  return "not caught";
}

TEST(EngineExceptionTest, RenderingAndScriptErrorsAreExceptions) {
  EXPECT_EQ(lang::String("Texture is too large: 4096x16, maximum supported size: 2048x2048"),
            caughtAsException(gr::GraphicsException(lang::Format(
                "Texture is too large: {0}x{1}, maximum supported size: {2}x{3}", 4096, 16, 2048, 2048))));
  EXPECT_EQ(lang::String("Error while compiling Lua: oops"),
            caughtAsException(lua::LuaException(lang::Format("Error while compiling Lua: {0}", "oops"))));
  // Catching by the base must not cost the exact type.
  EXPECT_THROW(lang::throwError(lua::LuaException(lang::Format("x"))), lua::LuaException);
}

}  // namespace
