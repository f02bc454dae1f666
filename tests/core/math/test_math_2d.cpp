// The 2D value types: the +Y angle convention shared by Vector2 and Matrix32,
// the zero-vector rules, the slab test of Rect2, Point2i's wrapping and its
// reported divisions, and the inverses and blend of Matrix32.
#include <gtest/gtest.h>

#include <climits>

#include "core/math/math_2d.h"
#include "tests/core/math/math_test_utils.h"
#include "tests/support/report_capture.h"

TEST(Vector2, LengthsNormalizationAndClamping) {
	// Dividing by a zero length would give NaN, so a zero vector has to come back from normalized
	// unchanged.
	EXPECT_EQ(Vector2(0, 0).normalized(), Vector2(0, 0));
	EXPECT_EQ(Vector2(3, 4).normalized(), Vector2(0.6f, 0.8f));
	EXPECT_EQ(Vector2(3, 4).length(), 5);
	EXPECT_EQ(Vector2(3, 4).length_squared(), 25);
	EXPECT_EQ(Vector2(1, 1).distance_to(Vector2(4, 5)), 5);
	EXPECT_EQ(Vector2(1, 1).distance_squared_to(Vector2(4, 5)), 25);

	// clamped shortens but never lengthens: (3, 4) has length 5, so a limit of 2.5 halves it to
	// (1.5, 2), while limits of 5 and 10 leave it alone. The zero vector stays zero although its
	// limit is 1.
	const struct {
		Vector2 v;
		real_t len;
		Vector2 expected;
	} clamps[] = {
		{ Vector2(3, 4), 10, Vector2(3, 4) },
		{ Vector2(3, 4), 2.5f, Vector2(1.5f, 2) },
		{ Vector2(0, 0), 1, Vector2(0, 0) },
		{ Vector2(3, 4), 5, Vector2(3, 4) },
	};
	for (const auto &c : clamps)
		EXPECT_EQ(c.v.clamped(c.len), c.expected) << fmt_vec(c.v) << " " << c.len;
}

TEST(Vector2, AnglesAreMeasuredFromPlusY) {
	// These rows match atan2(x, y), with the arguments in the reverse of the usual order: +Y is 0,
	// +X is a positive quarter turn, and -Y comes out as +PI rather than -PI.
	const real_t half_pi = Math_PI / 2;
	const struct {
		Vector2 v;
		real_t angle;
	} rows[] = {
		{ Vector2(0, 1), 0 },
		{ Vector2(1, 0), half_pi },
		{ Vector2(-1, 0), -half_pi },
		{ Vector2(0, -1), (real_t)Math_PI },
	};
	for (const auto &r : rows)
		EXPECT_FLOAT_EQ(r.v.angle(), r.angle) << fmt_vec(r.v);

	// The result is the other vector's angle minus this one's: PI/2 - 0 here, and 0 - PI/2 when
	// the two are swapped.
	EXPECT_FLOAT_EQ(Vector2(0, 1).angle_to(Vector2(1, 0)), half_pi);
	EXPECT_FLOAT_EQ(Vector2(1, 0).angle_to(Vector2(0, 1)), -half_pi);
	// The direction measured runs from the argument to this point: (3, 1) - (2, 1) = (1, 0), a
	// quarter turn from +Y. The opposite difference would flip the sign.
	EXPECT_FLOAT_EQ(Vector2(3, 1).angle_to_point(Vector2(2, 1)), half_pi);

	// A positive turn adds to the angle, so +X at PI/2 goes to PI, which is -Y. The matrix must
	// agree, as its first axis is the image of +X.
	Vector2 turned = Vector2(1, 0).rotated(half_pi);
	EXPECT_TRUE(near_v2(turned, Vector2(0, -1)));
	EXPECT_TRUE(near_v2(turned, Matrix32(half_pi, Vector2()).elements[0]));
	// rotated keeps the length
	EXPECT_FLOAT_EQ(Vector2(3, 4).rotated(1.2f).length(), 5);
}

TEST(Vector2, ProductsProjectionsAndSnapping) {
	EXPECT_EQ(Vector2(1, 2).dot(Vector2(3, 4)), 11);
	EXPECT_EQ(Vector2(1, 2).cross(Vector2(3, 4)), -2);
	// Crossing with a scalar s gives (s * y, -s * x), here (3 * 2, -3 * 1).
	EXPECT_EQ(Vector2(1, 2).cross(3.0f), Vector2(6, -3));
	// The receiver is the axis and the argument is the vector being projected. The axis needs no
	// unit length: dot 6 over squared length 4, times (2, 0), gives (3, 0).
	EXPECT_EQ(Vector2(2, 0).project(Vector2(3, 5)), Vector2(3, 0));
	// slide and reflect also act on the argument, with the receiver as the normal: sliding removes
	// the 5 along +Y, reflecting removes it twice.
	EXPECT_EQ(Vector2(0, 1).slide(Vector2(3, 5)), Vector2(3, 0));
	EXPECT_EQ(Vector2(0, 1).reflect(Vector2(3, 5)), Vector2(3, -5));
	// A step of 0 leaves its component untouched, while 7.3 goes to the nearest multiple of 2,
	// which is 8.
	EXPECT_EQ(Vector2(7.3f, -7.3f).snapped(Vector2(2, 0)), Vector2(8, -7.3f));
	EXPECT_EQ(Vector2(-1.5f, 2.5f).floor(), Vector2(-2, 2));
	EXPECT_FALSE(Vector2(1, 2) == Vector2(1, 2.001f));
	EXPECT_TRUE(Vector2(1, 2) != Vector2(1, 2.001f));
	// The order compares x first and looks at y when the x values are equal. Equal vectors are not
	// less than each other, as ordered containers require.
	EXPECT_TRUE(Vector2(1, 5) < Vector2(2, 0));
	EXPECT_TRUE(Vector2(1, 0) < Vector2(1, 5));
	EXPECT_FALSE(Vector2(1, 5) < Vector2(1, 5));
	// Projecting onto a zero vector is not guarded: 0 / 0 gives NaN, unlike normalized, which
	// returns zero.
	Vector2 zero_projected = Vector2(0, 0).project(Vector2(1, 1));
	EXPECT_TRUE(std::isnan(zero_projected.x));
}

TEST(Vector2, CubicInterpolationHitsItsEnds) {
	Vector2 pre(-1, 3), a(0, 0), b(2, 1), post(5, -2);
	EXPECT_EQ(a.cubic_interpolate(b, pre, post, 0), a);
	EXPECT_EQ(a.cubic_interpolate(b, pre, post, 1), b);
	// Evenly spaced collinear points move linearly.
	Vector2 mid = Vector2(1, 1).cubic_interpolate(Vector2(2, 2), Vector2(0, 0), Vector2(3, 3), 0.5f);
	EXPECT_EQ(mid, Vector2(1.5f, 1.5f));
	EXPECT_EQ(a.cubic_interpolate_soft(b, pre, post, 0.25f), a.cubic_interpolate(b, pre, post, 0.25f));
}

TEST(Point2i, ArithmeticTruncatesAndWraps) {
	// Division rounds toward zero, so -7 / 2 is -3, where flooring would give -4.
	EXPECT_EQ(Point2i(-7, 7) / 2, Point2i(-3, 3));
	EXPECT_EQ(Point2i(-7, 7) / Point2i(2, -2), Point2i(-3, -3));
	EXPECT_EQ(Point2i(1, 2) + Point2i(3, 4), Point2i(4, 6));
	EXPECT_EQ(Point2i(1, 2) - Point2i(3, 4), Point2i(-2, -2));
	EXPECT_EQ(Point2i(2, 3) * Point2i(4, 5), Point2i(8, 15));
	EXPECT_EQ(Point2i(2, 3) * 3, Point2i(6, 9));
	EXPECT_EQ(-Point2i(2, -3), Point2i(-2, 3));
	// Overflow of plain int arithmetic is undefined in C++, so these results need wrapping modulo
	// 2^32: INT_MAX * 2 = 4294967294 reads back as -2, and INT_MIN has no positive counterpart and
	// negates to itself.
	EXPECT_EQ(Point2i(INT_MAX, 0) + Point2i(1, 0), Point2i(INT_MIN, 0));
	EXPECT_EQ(Point2i(INT_MAX, 2) * 2, Point2i(-2, 4));
	EXPECT_EQ(-Point2i(INT_MIN, 0), Point2i(INT_MIN, 0));
	EXPECT_EQ(Point2i(Vector2(-1.7f, 2.9f)), Point2i(-1, 2));
	EXPECT_TRUE(Point2i(1, 9) < Point2i(2, 0));
	EXPECT_TRUE(Point2i(1, 0) < Point2i(1, 9));

	Point2i p(9, -9);
	p /= 2;
	EXPECT_EQ(p, Point2i(4, -4));
	p *= -1;
	EXPECT_EQ(p, Point2i(-4, 4));
}

TEST(Point2i, DivisionThatCannotBeDoneIsReportedAndGivesZero) {
	ReportCapture capture;
	// Each component is divided on its own: x is reported and becomes 0, while y still gets 8 / 2
	// = 4.
	EXPECT_EQ(Point2i(7, 8) / Point2i(0, 2), Point2i(0, 4));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' p_divisor==0 ' is true. returned: 0");
	EXPECT_EQ(capture.last().file, "core/math/math_2d.cpp");

	capture.clear();
	// The quotient 2^31 does not fit an int. Both components hit this, hence two reports from one
	// division.
	EXPECT_EQ(Point2i(INT_MIN, INT_MIN) / -1, Point2i(0, 0));
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().error, "Condition ' p_divisor==-1 && p_dividend==lowest ' is true. returned: 0");

	capture.clear();
	// One above INT_MIN is the lowest dividend that -1 can divide, and it must pass without a
	// report.
	EXPECT_EQ(Point2i(INT_MIN + 1, 6) / -1, Point2i(INT_MAX, -6));
	EXPECT_TRUE(capture.empty());
}

TEST(Rect2, ExpandAndBasicQueries) {
	Rect2 r(Vector2(0, 0), Vector2(2, 2));
	// The corners become (0, -1) and (3, 2), so the position moves as well as the size.
	r.expand_to(Vector2(3, -1));
	EXPECT_EQ(r, Rect2(0, -1, 3, 3));

	Rect2 a(0, 0, 2, 2);
	EXPECT_TRUE(a.has_point(Vector2(0, 0)));
	// The far edges are exclusive: x = 2 is outside, while the corner at (0, 0) counts as inside.
	EXPECT_FALSE(a.has_point(Vector2(2, 1)));
	EXPECT_FALSE(a.intersects(Rect2(2, 0, 1, 1))); // touching
	EXPECT_TRUE(a.intersects(Rect2(1.5f, 1.5f, 1, 1)));
	EXPECT_EQ(a.clip(Rect2(1, 1, 5, 5)), Rect2(1, 1, 1, 1));
	// Rectangles that do not overlap clip to the default rectangle, not to one with a negative
	// size.
	EXPECT_EQ(a.clip(Rect2(5, 5, 1, 1)), Rect2());
	EXPECT_EQ(a.merge(Rect2(3, -1, 1, 1)), Rect2(0, -1, 4, 3));
	// Each side moves out by 1, so the size grows by 2 per axis.
	EXPECT_EQ(a.grow(1), Rect2(-1, -1, 4, 4));
	EXPECT_EQ(a.get_area(), 4);
	EXPECT_TRUE(a.encloses(Rect2(0.5f, 0.5f, 1, 1)));
	EXPECT_TRUE(Rect2(1, 1, 0, 3).has_no_area());
}

TEST(Rect2, SegmentSlabTest) {
	const Rect2 box(0, 0, 2, 2);
	// The normal belongs to the side where the segment enters. A start inside enters through no
	// side, so it reports the start itself with a zero normal. The vertical rows have no x extent
	// and must not break the division for that axis.
	const struct {
		Vector2 from, to;
		bool hit;
		Vector2 pos, normal;
	} rows[] = {
		{ Vector2(-1, 1), Vector2(3, 1), true, Vector2(0, 1), Vector2(-1, 0) },
		{ Vector2(3, 1), Vector2(-1, 1), true, Vector2(2, 1), Vector2(1, 0) },
		{ Vector2(-1, 3), Vector2(3, 3), false, Vector2(), Vector2() },
		{ Vector2(1, 1), Vector2(5, 1), true, Vector2(1, 1), Vector2(0, 0) }, // starts inside
		{ Vector2(1, -1), Vector2(1, 3), true, Vector2(1, 0), Vector2(0, -1) },
		{ Vector2(1, 5), Vector2(1, 3), false, Vector2(), Vector2() },
		{ Vector2(-1, -1), Vector2(3, 3), true, Vector2(0, 0), Vector2(-1, 0) }, // corner: x wins the tie
	};
	for (const auto &r : rows) {
		// The values 99 cannot pass for a result, so a hit that fails to write either output shows
		// up. On a miss the outputs are not checked.
		Vector2 pos(99, 99), normal(99, 99);
		EXPECT_EQ(box.intersects_segment(r.from, r.to, &pos, &normal), r.hit) << fmt_vec(r.from) << fmt_vec(r.to);
		if (r.hit) {
			EXPECT_EQ(pos, r.pos) << fmt_vec(r.from) << fmt_vec(r.to);
			EXPECT_EQ(normal, r.normal) << fmt_vec(r.from) << fmt_vec(r.to);
		}
	}
	// Both output pointers may be left out.
	EXPECT_TRUE(box.intersects_segment(Vector2(-1, 1), Vector2(3, 1)));
}

TEST(Matrix32, RotationConventionAndAxes) {
	const real_t a = 0.7f;
	Matrix32 m(a, Vector2(5, 6));
	EXPECT_FLOAT_EQ(m.elements[0].x, cosf(a));
	EXPECT_FLOAT_EQ(m.elements[0].y, -sinf(a));
	EXPECT_FLOAT_EQ(m.elements[1].x, sinf(a));
	EXPECT_FLOAT_EQ(m.elements[1].y, cosf(a));
	EXPECT_EQ(m.get_origin(), Vector2(5, 6));

	const real_t angles[] = { 0, 0.5f, -2.5f, 3.0f, 3.1415f };
	for (real_t r : angles)
		EXPECT_NEAR(Matrix32(r, Vector2()).get_rotation(), r, 1e-6) << r;

	// The direction at angle a rotated by b is the direction at angle a + b.
	Vector2 dir(sinf(0.3f), cosf(0.3f));
	Matrix32 rot(0.4f, Vector2());
	EXPECT_TRUE(near_v2(rot.basis_xform(dir), Vector2(sinf(0.7f), cosf(0.7f))));

	Matrix32 identity;
	EXPECT_EQ(identity.xform(Vector2(3, 4)), Vector2(3, 4));
	// The six numbers are the first axis, the second axis and the origin, so (1, 1) maps to the
	// sum of all three pairs.
	Matrix32 t(1, 2, 3, 4, 5, 6);
	EXPECT_EQ(t.xform(Vector2(1, 1)), Vector2(1 + 3 + 5, 2 + 4 + 6));
	EXPECT_EQ(t.basis_xform(Vector2(1, 1)), Vector2(4, 6));
	// This multiplies by the transpose, a dot product with each axis: (1 + 2, 3 + 4). It undoes
	// basis_xform when the axes are orthonormal, which these are not.
	EXPECT_EQ(t.basis_xform_inv(Vector2(1, 1)), Vector2(3, 7));
	EXPECT_EQ(t.basis_determinant(), 1 * 4 - 2 * 3);
}

TEST(Matrix32, ScaleTranslateAndRotateInPlace) {
	Matrix32 t(1, 2, 3, 4, 5, 6);
	// scaled works in the outer space and multiplies the origin too, (5, 6) to (10, 18);
	// basis_scaled leaves the origin where it is.
	EXPECT_EQ(t.scaled(Vector2(2, 3)), Matrix32(2, 6, 6, 12, 10, 18));
	EXPECT_EQ(t.basis_scaled(Vector2(2, 3)), Matrix32(2, 6, 6, 12, 5, 6));
	// The offset is taken along the matrix's own axes: one step on the first axis adds (1, 2) to
	// the origin (5, 6).
	EXPECT_EQ(t.translated(Vector2(1, 0)), Matrix32(1, 2, 3, 4, 6, 8));
	EXPECT_EQ(t.untranslated(), Matrix32(1, 2, 3, 4, 0, 0));
	Matrix32 moved = t;
	moved.translate(0, 1);
	EXPECT_EQ(moved.get_origin(), Vector2(8, 10));
	EXPECT_FLOAT_EQ(Matrix32(3, 4, 0, 2, 0, 0).get_scale().x, 5);

	// rotate applies the turn before the transform and keeps the origin.
	Matrix32 base(0.2f, Vector2(1, 2));
	Matrix32 turned = base.rotated(0.5f);
	EXPECT_EQ(turned.get_origin(), Vector2(1, 2));
	EXPECT_EQ(turned, base * Matrix32(0.5f, Vector2()));
	EXPECT_NEAR(turned.get_rotation(), 0.7f, 1e-6);

	Matrix32 set = t;
	set.set_rotation(0.25f);
	EXPECT_NEAR(set.get_rotation(), 0.25f, 1e-6);
	EXPECT_EQ(set.get_origin(), Vector2(5, 6));
}

TEST(Matrix32, ProductAppliesTheRightOperandFirst) {
	Matrix32 a(0.3f, Vector2(1, 2));
	// The uneven scale makes a * b differ from b * a, so a swapped order would fail the check
	// below.
	Matrix32 b = Matrix32(1.1f, Vector2(-3, 4)).scaled(Vector2(2, 0.5f));
	Vector2 p(0.7f, -1.9f);
	EXPECT_TRUE(near_v2((a * b).xform(p), a.xform(b.xform(p))));
	Matrix32 c = a;
	c *= b;
	EXPECT_EQ(c, a * b);
}

TEST(Matrix32, Inverses) {
	Matrix32 rigid(0.8f, Vector2(3, -2));
	Vector2 p(1.5f, 2.5f);
	EXPECT_TRUE(near_v2(rigid.inverse().xform(rigid.xform(p)), p));
	EXPECT_TRUE(near_v2(rigid.xform_inv(rigid.xform(p)), p));

	// The axes are neither unit length nor perpendicular, and the determinant is 2 * 3 - 1 * 0.5 =
	// 5.5, so this needs affine_inverse rather than inverse.
	Matrix32 general(2, 1, 0.5f, 3, 4, 5);
	Matrix32 inv = general.affine_inverse();
	EXPECT_TRUE(near_v2(inv.xform(general.xform(p)), p));
	EXPECT_TRUE(near_v2((general * inv).elements[0], Vector2(1, 0)));
	EXPECT_TRUE(near_v2((general * inv).elements[1], Vector2(0, 1)));

	ReportCapture capture;
	// The zero second axis makes the determinant 0. Both calls report it and leave the matrix as
	// it was, so a caller gets the input back instead of an inverse.
	Matrix32 singular(1, 2, 0, 0, 7, 8);
	Matrix32 copy = singular.affine_inverse();
	EXPECT_EQ(copy, singular);
	singular.affine_invert();
	EXPECT_EQ(singular, Matrix32(1, 2, 0, 0, 7, 8));
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().error, "Condition ' det==0 ' is true.");
	EXPECT_EQ(capture.last().function, "affine_invert");
	EXPECT_EQ(capture.last().file, "core/math/math_2d.cpp");
}

TEST(Matrix32, OrthonormalizeAndRectTransform) {
	// The first axis keeps its direction and is scaled to length 1. The second, (1, 3), loses its
	// part along the first and becomes (0, 3), then (0, 1).
	Matrix32 skew(2, 0, 1, 3, 4, 5);
	Matrix32 on = skew.orthonormalized();
	EXPECT_EQ(on.elements[0], Vector2(1, 0));
	EXPECT_EQ(on.elements[1], Vector2(0, 1));
	EXPECT_EQ(on.get_origin(), Vector2(4, 5));

	Matrix32 quarter(Math_PI / 2, Vector2(10, 0));
	// The turn sends +X to -Y and +Y to +X, so the corner (2, 1) lands on (11, -2). The result is
	// the box around the moved corners: x from 10 to 11, y from -2 to 0.
	Rect2 r = quarter.xform(Rect2(0, 0, 2, 1));
	EXPECT_TRUE(near_v2(r.pos, Vector2(10, -2)));
	EXPECT_TRUE(near_v2(r.size, Vector2(1, 2)));
	Rect2 back = quarter.xform_inv(r);
	EXPECT_TRUE(near_v2(back.pos, Vector2(0, 0)));
	EXPECT_TRUE(near_v2(back.size, Vector2(2, 1)));
}

TEST(Matrix32, InterpolateBlendsRotationScaleAndOrigin) {
	Matrix32 a = Matrix32(0.2f, Vector2(0, 0)).basis_scaled(Vector2(2, 2));
	Matrix32 b = Matrix32(1.4f, Vector2(4, -8)).basis_scaled(Vector2(3, 3));

	Matrix32 at0 = a.interpolate_with(b, 0);
	EXPECT_NEAR(at0.get_rotation(), 0.2f, 1e-5);
	EXPECT_TRUE(near_v2(at0.get_scale(), Vector2(2, 2)));
	Matrix32 at1 = a.interpolate_with(b, 1);
	EXPECT_NEAR(at1.get_rotation(), 1.4f, 1e-5);
	EXPECT_TRUE(near_v2(at1.get_origin(), Vector2(4, -8)));
	EXPECT_TRUE(near_v2(at1.get_scale(), Vector2(3, 3)));

	// Each part is blended separately: angle (0.2 + 1.4) / 2, origin halfway to (4, -8), and scale
	// between 2 and 3.
	Matrix32 half = a.interpolate_with(b, 0.5f);
	EXPECT_NEAR(half.get_rotation(), 0.8f, 1e-5); // the spherical branch
	EXPECT_TRUE(near_v2(half.get_origin(), Vector2(2, -4)));
	EXPECT_TRUE(near_v2(half.get_scale(), Vector2(2.5f, 2.5f), 1e-5));

	// The result's basis is scaled component-wise, as scale_basis does.
	Matrix32 stretched = Matrix32().basis_scaled(Vector2(1, 3));
	EXPECT_EQ(stretched.interpolate_with(stretched, 0.5f), stretched);

	// Nearly equal angles take the straight blend and still land between them.
	Matrix32 c(0.5f, Vector2());
	Matrix32 d(0.51f, Vector2());
	EXPECT_NEAR(c.interpolate_with(d, 0.5f).get_rotation(), 0.505f, 1e-5);

	// Opposite directions: the blend passes a quarter turn from both.
	Matrix32 e(0, Vector2());
	Matrix32 f(Math_PI, Vector2());
	// From opposite directions both ways round are equally long, so either sign of the quarter
	// turn is accepted.
	EXPECT_NEAR(Math::abs(e.interpolate_with(f, 0.5f).get_rotation()), Math_PI / 2, 1e-5);
}
