/*
 * Checks small pieces of the graphics layer without a real device: screen orientation, statistics,
 * scoped scene and lock guards, shader parameter names, rectangles and the 2D render state. The
 * guard tests compare ordered logs, because the order of begin and end, or of unlock and
 * destruction, is what callers rely on. The render state tests call corner placement and batch
 * comparison directly.
 */
#include <gr/Context.h>
#include <gr/ContextObject.h>
#include <gr/Rect.h>
#include <gr/RenderState2D.h>
#include <gr/Shader.h>

#include "NullContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Records the scene brackets.
class StubContext : public grtest::NullContext {
 public:
  using NullContext::NullContext;

  std::vector<std::string> calls;

  void beginScene() override { calls.push_back("beginScene"); }
  void endScene() override { calls.push_back("endScene"); }
};

class RecordingObject : public gr::ContextObject {
 public:
  explicit RecordingObject(std::vector<std::string>* log) : ContextObject(CLASSID_TEXTURE), m_log(log) {}
  ~RecordingObject() override { m_log->push_back("destroyed"); }

  void lock(LockType type) override { m_log->push_back("lock " + std::to_string(type)); }
  void unlock() override { m_log->push_back("unlock"); }

 private:
  // Not owned, and written to by the destructor, so the log must outlive the object.
  std::vector<std::string>* m_log;
};

}  // namespace

// For a native 320 x 480 screen and the point (10, 20), 90 gives (y, 320 - x) = (20, 310), 180
// gives (320 - x, 480 - y) and 270 gives (480 - y, x) = (460, 10). The sizes are used whole,
// without taking 1 off.
TEST(ContextTest, TransformPointToScreenTurnsNativePointsByOrientation) {
  struct Case {
    gr::Context::OrientationType orientation;
    int x, y;
  } cases[] = {
      {gr::Context::ORIENTATION_0, 10, 20},
      {gr::Context::ORIENTATION_90, 20, 310},
      {gr::Context::ORIENTATION_180, 310, 460},
      {gr::Context::ORIENTATION_270, 460, 10},
  };
  for (const Case& c : cases) {
    StubContext context(320, 480, c.orientation);
    int x = 10;
    int y = 20;
    context.transformPointToScreen(x, y);
    EXPECT_EQ(c.x, x) << c.orientation;
    EXPECT_EQ(c.y, y) << c.orientation;
  }
  StubContext unknown(320, 480, gr::Context::OrientationType(7));
  int x = 10;
  int y = 20;
  unknown.transformPointToScreen(x, y);
  EXPECT_EQ(10, x);
  EXPECT_EQ(20, y);
}

TEST(ContextTest, FreshContextHasZeroStatisticsAndNoShadowing) {
  StubContext context(320, 480, gr::Context::ORIENTATION_0);
  EXPECT_FALSE(context.isTextureShadowingEnabled());
  const gr::Context::Statistics zero;
  // Comparing the bytes covers the counters without naming them one by one.
  EXPECT_EQ(0, std::memcmp(&zero, &context.statistics, sizeof zero));
  context.statistics.renderedImages = 3;
  context.statistics.allocatedTextureMemory = 4096;
  context.statistics.allocatedImages = 2;
  context.statistics.reset();
  EXPECT_EQ(0, std::memcmp(&zero, &context.statistics, sizeof zero));
}

TEST(ContextTest, RenderSceneBracketsTheFrameAndHoldsTheContext) {
  lang::Ptr<StubContext> context = new StubContext(320, 480, gr::Context::ORIENTATION_0);
  {
    gr::Context::RenderScene scene(context);
    EXPECT_EQ(std::vector<std::string>{"beginScene"}, context->calls);
    // One reference is the test's, the other the scene's, so the context outlives the frame even
    // if its other owner lets go.
    EXPECT_EQ(2, context->referenceCount());
  }
  EXPECT_EQ((std::vector<std::string>{"beginScene", "endScene"}), context->calls);
  EXPECT_EQ(1, context->referenceCount());
}

TEST(ContextObjectTest, LockCallsLockAndUnlockAndKeepsTheObjectAlive) {
  std::vector<std::string> log;
  {
    // The guard holds the only reference to the new object, so it must unlock before letting go;
    // the other way round, unlock would run on a destroyed object. The 3 in the log is
    // LOCK_READWRITE.
    gr::ContextObject::Lock lock(new RecordingObject(&log), gr::ContextObject::LOCK_READWRITE);
    EXPECT_EQ(std::vector<std::string>{"lock 3"}, log);
  }
  EXPECT_EQ((std::vector<std::string>{"lock 3", "unlock", "destroyed"}), log);
  // A null object is allowed: neither the constructor nor the destructor at the end of the test
  // may call into it.
  gr::ContextObject::Lock nothing(nullptr, gr::ContextObject::LOCK_WRITE);
}

TEST(ContextObjectTest, BaseLockingDoesNothingAndReportsReadWrite) {
  lang::Ptr<gr::ContextObject> object = new gr::ContextObject(gr::ContextObject::CLASSID_PALETTE);
  object->lock(gr::ContextObject::LOCK_WRITE);
  object->unlock();
  // The base class does not remember the LOCK_WRITE asked for above, and reports read-write even
  // after unlock.
  EXPECT_EQ(gr::ContextObject::LOCK_READWRITE, object->locked());
  EXPECT_EQ(gr::ContextObject::CLASSID_PALETTE, object->classId());
}

TEST(ShaderTest, ParameterNames) {
  EXPECT_STREQ("NONE", gr::Shader::toString(gr::Shader::PARAM_NONE));
  EXPECT_STREQ("BONEWORLDTM", gr::Shader::toString(gr::Shader::PARAM_BONEWORLDTM));
  EXPECT_STREQ("TIME", gr::Shader::toString(gr::Shader::PARAM_TIME));
  EXPECT_STREQ("LIGHTP0", gr::Shader::toString(gr::Shader::PARAM_LIGHTP0));
  EXPECT_STREQ("LIGHTC0", gr::Shader::toString(gr::Shader::PARAM_LIGHTC0));
  // Given by number, so moving LIGHTC7 away from 25 in the enum breaks this line.
  EXPECT_STREQ("LIGHTC7", gr::Shader::toString(gr::Shader::ParamType(25)));
}

TEST(RectTest, ConstructionAndEquality) {
  EXPECT_EQ(gr::Rect(0, 0, 5, 7), gr::Rect(5, 7));
  EXPECT_EQ(gr::Rect(0, 0, 0, 0), gr::Rect());
  EXPECT_FALSE(gr::Rect(2, 3, 10, 20) == gr::Rect(2, 3, 10, 21));
  gr::Rect r;
  r.setLeft(1);
  r.setTop(2);
  r.setRight(3);
  r.setBottom(4);
  EXPECT_EQ(gr::Rect(1, 2, 3, 4), r);
}

TEST(RenderState2DTest, DefaultStateLeavesDrawsWhereAsked) {
  gr::RenderState2D state;
  EXPECT_EQ(gr::Rect(-32000, -32000, 32000, 32000), state.clip);
  EXPECT_EQ(1.0f, state.alphaFactor);
  EXPECT_EQ(1.0f, state.scale[0]);
  EXPECT_EQ(1.0f, state.scale[1]);
  math::float2 corner = state.placeCorner(12.0f, 34.0f, 5.0f, 6.0f);
  EXPECT_EQ(17.0f, corner.x);
  EXPECT_EQ(40.0f, corner.y);
  EXPECT_TRUE(state.blendEnabled);
  EXPECT_EQ(1, state.blendSource);
  EXPECT_EQ(5, state.blendDestination);
  EXPECT_FALSE(state.blendAlphaSeparate);
  EXPECT_EQ(0, state.blendOperation);
  EXPECT_EQ(0.0f, state.blendFactor);
}

// The angle only switches turning on; the corner is turned by the matrix in rotation. Exact
// comparison works because that matrix is written with exact zeros and ones.
TEST(RenderState2DTest, CornersTurnAboutThePivotOnlyWithAnAngle) {
  gr::RenderState2D state;
  state.translation[0] = 100.0f;
  state.translation[1] = 200.0f;
  // A quarter turn: (cos, sin, -sin, cos) with the rotation ignored while the angle is 0.
  const float quarter[4] = {0.0f, 1.0f, -1.0f, 0.0f};
  std::copy(quarter, quarter + 4, state.rotation);
  state.pivot[0] = 5.0f;
  state.pivot[1] = 5.0f;
  // With angle 0 neither rotation nor pivot counts: 10 + 100 + 10 and 20 + 200 + 0.
  math::float2 unturned = state.placeCorner(10.0f, 20.0f, 10.0f, 0.0f);
  EXPECT_EQ(120.0f, unturned.x);
  EXPECT_EQ(220.0f, unturned.y);
  state.angle = 1.5707964f;
  // X = x + tx + px + a (u - px) + c (v - py) = 10 + 100 + 5 + 0 + 5; Y = 20 + 200 + 5 + 5 + 0.
  math::float2 turned = state.placeCorner(10.0f, 20.0f, 10.0f, 0.0f);
  // X is 120 either way with these numbers, so Y is what tells the turned corner from the unturned
  // one.
  EXPECT_EQ(120.0f, turned.x);
  EXPECT_EQ(230.0f, turned.y);
}

TEST(RenderState2DTest, BatchStateComparesClipBlendFieldsAndAlphaOnly) {
  gr::RenderState2D a;
  gr::RenderState2D b;
  b.translation[0] = 3.0f;
  b.scale[1] = 2.0f;
  b.angle = 0.5f;
  b.rotation[1] = 0.4f;
  EXPECT_TRUE(a.sameBatchState(b));
  b.clip.setRight(10);
  EXPECT_FALSE(a.sameBatchState(b));
  // Copying a back first leaves a single difference for each check, so a failure points at one
  // field.
  b = a;
  b.alphaFactor = 0.5f;
  EXPECT_FALSE(a.sameBatchState(b));
  b = a;
  b.blendOperation = 1;
  EXPECT_FALSE(a.sameBatchState(b));
}
