/*
 * Checks transform arithmetic by applying transforms to points and rectangles with known results,
 * and by undoing or rebuilding a transform and comparing all six of its entries.
 */
#include <host/AffineTransform.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using host::AffineTransform;
using host::Point;
using host::Rect;

// Rounded to float, so a quarter turn by PI / 2 is slightly inexact; the rectangle test depends on
// this.
const float PI = float(M_PI);

void expectNear(const AffineTransform& actual, const AffineTransform& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.a, expected.a, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
  EXPECT_NEAR(actual.c, expected.c, tolerance);
  EXPECT_NEAR(actual.d, expected.d, tolerance);
  EXPECT_NEAR(actual.tx, expected.tx, tolerance);
  EXPECT_NEAR(actual.ty, expected.ty, tolerance);
}

TEST(AffineTransformTest, ScaleTranslateAndRotateApplyBeforeTheTransform) {
  // A scale followed by a translation: the translation of the result is not scaled.
  const AffineTransform page = AffineTransform::makeTranslation(16, 15.6f).scaled(2, 3);
  // Scaled to (2, 3) first, then moved by (16, 15.6).
  const Point p = page.apply(Point{1, 1});
  EXPECT_FLOAT_EQ(p.x, 18);
  EXPECT_FLOAT_EQ(p.y, 18.6f);
  // Translated in the transform's own (scaled) space.
  const Point q = AffineTransform::makeScale(0.2f, 0.2f).translated(0, 60).apply(Point{0, 0});
  // The move of 60 is itself scaled: 60 * 0.2 = 12.
  EXPECT_FLOAT_EQ(q.y, 12);
  // Rotated first: (1, 0) turns to (0, 1), then moves.
  const Point r = AffineTransform::makeTranslation(5, 0).rotated(PI / 2).apply(Point{1, 0});
  EXPECT_NEAR(r.x, 5, 1e-6);
  EXPECT_NEAR(r.y, 1, 1e-6);
}

TEST(AffineTransformTest, InverseUndoesAndSingularTransformsStay) {
  const AffineTransform t = AffineTransform::makeRotation(0.3f).scaled(2, 0.5f).translated(7, -3);
  expectNear(t.concat(t.inverted()), AffineTransform::identity());
  // Scaling x by 0 makes the determinant 0, so no inverse exists and the transform comes back
  // unchanged.
  const AffineTransform flat = AffineTransform::makeScale(0, 1);
  EXPECT_EQ(flat.inverted(), flat);
}

TEST(AffineTransformTest, RectangleGoesToTheBoxOfItsCornersInSinglePrecision) {
  // A quarter turn takes (x, y) to (-y, x): x then spans -240 to 240 and y spans -160 to 160, so
  // width and height swap.
  const Rect box = AffineTransform::makeRotation(PI / 2).apply(Rect{-160, -240, 320, 480});
  EXPECT_NEAR(box.x, -240, 1e-3);
  EXPECT_NEAR(box.y, -160, 1e-3);
  EXPECT_NEAR(box.width, 480, 1e-3);
  EXPECT_NEAR(box.height, 320, 1e-3);
  EXPECT_NE(box.height, 320);  // the float rotation leaves a sliver, as on the device
  // A null rectangle must stay null, not become a box around its corners.
  EXPECT_TRUE(AffineTransform().apply(Rect::null()).isNull());
}

TEST(AffineTransformTest, DecompositionComposesBackToTheSameTransform) {
  const AffineTransform cases[] = {
      AffineTransform::identity(),
      AffineTransform::makeScale(0.2f, 0.2f).translated(0, 60),
      AffineTransform::makeRotation(-PI / 2).scaled(1.1f, 1.1f),
      AffineTransform{1, 0, 0.5f, 1, 3, 4},           // skewed
      AffineTransform::makeScale(-1, 2).rotated(PI),  // mirrored
  };
  // Only the rebuilt transform is compared, since a mirrored one can be split into parts in more
  // than one way.
  for (const AffineTransform& t : cases) expectNear(AffineTransform::compose(t.decompose()), t);
}

}  // namespace
