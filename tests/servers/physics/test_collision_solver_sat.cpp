// The separating-axis test: a table of pairs (touching or not, the contacts
// with the caller's first shape first, the axis written back), the axis hint,
// margins, and moving both shapes. The shapes it refuses and the empty hull
// are tested for both dimensions in tests/servers/physics_common.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "servers/physics/collision_solver_sat.h"
#include "tests/core/math/math_test_utils.h"

namespace {

struct Contact {
	Vector3 a, b;
};

// Appends to the std::vector<Contact> that p_userdata must point to. The cast is unchecked, and
// nothing is cleared here, so a query whose contacts are counted needs its own empty vector.
void collect(const Vector3 &p_a, const Vector3 &p_b, void *p_userdata) {
	static_cast<std::vector<Contact> *>(p_userdata)->push_back({ p_a, p_b });
}

Transform at(const Vector3 &p_origin) {
	return Transform(Matrix3(), p_origin);
}

// The height is the distance between the centres of the two caps, without the caps themselves:
// radius 0.5 and height 2 give a capsule that reaches from z = -1.5 to 1.5.
Dictionary capsule_data(real_t p_radius, real_t p_height) {
	Dictionary d;
	d["radius"] = p_radius;
	d["height"] = p_height;
	return d;
}

// The three bits of i choose the signs of x, y and z, so every corner comes once: i = 5 gives
// (p_half, -p_half, p_half).
Vector<Vector3> cube_points(real_t p_half) {
	Vector<Vector3> points;
	for (int i = 0; i < 8; i++)
		points.push_back(Vector3((i & 4) ? p_half : -p_half, (i & 2) ? p_half : -p_half, (i & 1) ? p_half : -p_half));
	return points;
}

// The tests only read these shapes once they are built, and the placement is passed separately, so
// one object can stand on both sides of a pair.
struct Shapes {
	SphereShapeSW sphere;
	BoxShapeSW box;
	CapsuleShapeSW capsule_2;
	CapsuleShapeSW capsule_3;
	ConvexPolygonShapeSW cube;
	FaceShapeSW face;

	Shapes() {
		sphere.set_data(1.0);
		box.set_data(Vector3(1, 1, 1));
		capsule_2.set_data(capsule_data(0.5, 2));
		capsule_3.set_data(capsule_data(0.5, 3));
		cube.set_data(cube_points(1));
		// Corners and normal are written straight into the fields. The normal is not worked out
		// from the corners here, so whoever tilts the face must change both.
		face.vertex[0] = Vector3(-2, 0, -2);
		face.vertex[1] = Vector3(0, 0, 2);
		face.vertex[2] = Vector3(2, 0, -2);
		face.normal = Vector3(0, 1, 0);
	}
};

::testing::AssertionResult same_contacts(const std::vector<Contact> &p_got, const std::vector<Contact> &p_want) {
	// Contacts are compared by position, so the same points in another order count as different.
	// Equal sizes are settled first, which lets the loop index both vectors.
	bool same = p_got.size() == p_want.size();
	for (size_t i = 0; same && i < p_got.size(); i++)
		same = near_v3(p_got[i].a, p_want[i].a) && near_v3(p_got[i].b, p_want[i].b);
	if (same)
		return ::testing::AssertionSuccess();
	::testing::AssertionResult failure = ::testing::AssertionFailure();
	failure << "got";
	for (const Contact &c : p_got)
		failure << " (" << fmt_vec(c.a) << " " << fmt_vec(c.b) << ")";
	failure << " want";
	for (const Contact &c : p_want)
		failure << " (" << fmt_vec(c.a) << " " << fmt_vec(c.b) << ")";
	return failure;
}

} // namespace

TEST(CollisionSolverSAT, PairTable) {
	Shapes s;
	// hint_in is the axis handed to the solver and hint_out what must be there afterwards. In the
	// rows that do not touch the two are equal, because a separated pair leaves the axis alone.
	struct Row {
		const char *name;
		const ShapeSW *a;
		Transform ta;
		const ShapeSW *b;
		Transform tb;
		real_t margin_a, margin_b;
		Vector3 hint_in;
		bool touching;
		std::vector<Contact> contacts;
		Vector3 hint_out;
	};
	// Half extent 1 scaled by 2 puts the near side at x = 3.4 - 2 = 1.4. The capsule, turned from
	// z to x, ends at 1 + 0.5 = 1.5, so they overlap by 0.1.
	Transform box_scaled(Matrix3().scaled(Vector3(2, 2, 2)), Vector3(3.4, 0, 0));
	Transform capsule_along_x(Matrix3(Vector3(0, 1, 0), Math_PI / 2), Vector3());
	// Expected points include the margin: a sphere at x = 2.05 with margin 0.1 reaches down to
	// 2.05 - 1 - 0.1 = 0.95. Where the kinds differ, the axis points towards the same kind
	// whichever place it was passed in: the box above the sphere comes first, yet the axis (0, -1,
	// 0) points down to the sphere.
	const Row rows[] = {
		{ "spheres exactly 2 apart touch at one point", &s.sphere, at(Vector3(2, 0, 0)), &s.sphere, at(Vector3()), 0, 0, Vector3(), true, { { Vector3(1, 0, 0), Vector3(1, 0, 0) } }, Vector3(1, 0, 0) },
		{ "spheres 2.001 apart are separate", &s.sphere, at(Vector3(2.001, 0, 0)), &s.sphere, at(Vector3()), 0, 0, Vector3(0, 0, 5), false, {}, Vector3(0, 0, 5) },
		{ "spheres at one centre use the up axis", &s.sphere, at(Vector3()), &s.sphere, at(Vector3()), 0, 0, Vector3(), true, { { Vector3(0, 1, 0), Vector3(0, -1, 0) } }, Vector3(0, -1, 0) },
		{ "a hint of equal depth is tested first and kept", &s.sphere, at(Vector3()), &s.sphere, at(Vector3()), 0, 0, Vector3(1, 0, 0), true, { { Vector3(1, 0, 0), Vector3(-1, 0, 0) } }, Vector3(-1, 0, 0) },
		{ "a margin on A reaches 0.1 beyond its surface", &s.sphere, at(Vector3(2.05, 0, 0)), &s.sphere, at(Vector3()), 0.1, 0, Vector3(), true, { { Vector3(0.95, 0, 0), Vector3(1, 0, 0) } }, Vector3(1, 0, 0) },
		{ "the margin of the second shape counts too", &s.sphere, at(Vector3(2.05, 0, 0)), &s.sphere, at(Vector3()), 0, 0.1, Vector3(), true, { { Vector3(1.05, 0, 0), Vector3(1.1, 0, 0) } }, Vector3(1, 0, 0) },
		{ "boxes 0.001 apart separate on a face axis", &s.box, at(Vector3(2.001, 0, 0)), &s.box, at(Vector3()), 0, 0, Vector3(), false, {}, Vector3() },
		{ "a margin of 0.01 closes the gap: four corners", &s.box, at(Vector3(2.001, 0, 0)), &s.box, at(Vector3()), 0.01, 0, Vector3(), true, { { Vector3(0.991, 1, 1), Vector3(1, 1, 1) }, { Vector3(0.991, -1, 1), Vector3(1, -1, 1) }, { Vector3(0.991, -1, -1), Vector3(1, -1, -1) }, { Vector3(0.991, 1, -1), Vector3(1, 1, -1) } }, Vector3(1, 0, 0) },
		{ "a box resting on a sphere, the sphere passed second", &s.box, at(Vector3(0, 1.9, 0)), &s.sphere, at(Vector3()), 0, 0, Vector3(), true, { { Vector3(0, 0.9, 0), Vector3(0, 1, 0) } }, Vector3(0, -1, 0) },
		{ "parallel capsules overlap on [2, 3]: two contacts, by the edge direction", &s.capsule_2, at(Vector3(0.9, 0, 2)), &s.capsule_3, at(Vector3(0, 0, 3.5)), 0, 0, Vector3(), true, { { Vector3(0.4, 0, 3), Vector3(0.5, 0, 3) }, { Vector3(0.4, 0, 2), Vector3(0.5, 0, 2) } }, Vector3(1, 0, 0) },
		{ "a box scaled by 2 keeps its face axes unnormalised", &s.box, box_scaled, &s.capsule_2, capsule_along_x, 0, 0, Vector3(), true, { { Vector3(1.4, 0, 0), Vector3(1.5, 0, 0) } }, Vector3(2, 0, 0) },
		{ "a hull cube on a box: face against face, axis towards the box", &s.cube, at(Vector3(0, 1.9, 0)), &s.box, at(Vector3()), 0, 0, Vector3(), true, { { Vector3(1, 0.9, -1), Vector3(1, 1, -1) }, { Vector3(1, 0.9, 1), Vector3(1, 1, 1) }, { Vector3(-1, 0.9, 1), Vector3(-1, 1, 1) }, { Vector3(-1, 0.9, -1), Vector3(-1, 1, -1) } }, Vector3(0, -1, 0) },
		{ "a sphere against a face: the face normal", &s.sphere, at(Vector3(0, 0.9, 0)), &s.face, at(Vector3()), 0, 0, Vector3(1, 0, 0), true, { { Vector3(0, -0.1, 0), Vector3(0, 0, 0) } }, Vector3(0, 1, 0) },
		{ "a sphere above a face is apart", &s.sphere, at(Vector3(0, 1.1, 0)), &s.face, at(Vector3()), 0, 0, Vector3(), false, {}, Vector3() },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		std::vector<Contact> got;
		// A copy, since the solver writes the axis through the pointer and the row is const.
		Vector3 hint = row.hint_in;
		EXPECT_EQ(sat_calculate_penetration(row.a, row.ta, row.b, row.tb, collect, &got, false, &hint, row.margin_a, row.margin_b), row.touching);
		EXPECT_TRUE(same_contacts(got, row.contacts));
		EXPECT_TRUE(near_v3(hint, row.hint_out)) << fmt_vec(hint);

		// Reversed: the same contacts with their points exchanged, the axis
		// from the other side.
		if (row.a == &s.face || row.b == &s.face || row.ta.origin == row.tb.origin)
			continue;
		// Two spheres at one centre are skipped above because, without a hint, exchanging them
		// makes the very same call, which cannot return its points exchanged.
		std::vector<Contact> reversed;
		Vector3 hint_r = -row.hint_in;
		// Each margin travels with its shape. Left in place, the 0.1 of the sphere at x = 2.05
		// would go to the other one and give 1.05 and 1.1 instead of 0.95 and 1.
		EXPECT_EQ(sat_calculate_penetration(row.b, row.tb, row.a, row.ta, collect, &reversed, false, &hint_r, row.margin_b, row.margin_a), row.touching);
		EXPECT_EQ(reversed.size(), row.contacts.size());
		for (size_t i = 0; i < reversed.size() && i < got.size(); i++) {
			// The reversed call may list its contacts in another order, so each is looked for
			// among all the earlier ones, with a matched to b.
			bool found = false;
			for (const Contact &c : got)
				found = found || (near_v3(c.a, reversed[i].b) && near_v3(c.b, reversed[i].a));
			EXPECT_TRUE(found) << "reversed contact " << i;
		}
	}
}

TEST(CollisionSolverSAT, WithoutCallbackOnlyAnswersAndWritesTheAxis) {
	Shapes s;
	Vector3 hint;
	// The boxes overlap by 2 - 1.5 = 0.5 in x, 1.8 in y and 2 in z. The shallowest axis, x, is the
	// one written.
	EXPECT_TRUE(sat_calculate_penetration(&s.box, at(Vector3(1.5, 0.2, 0)), &s.box, at(Vector3()), nullptr, nullptr, false, &hint));
	EXPECT_TRUE(near_v3(hint, Vector3(1, 0, 0))) << fmt_vec(hint);
	EXPECT_TRUE(sat_calculate_penetration(&s.box, at(Vector3(1.5, 0.2, 0)), &s.box, at(Vector3()), nullptr, nullptr));
	// The hint still holds the axis from the first call, as the call between passes no pointer.
	// The gap of 0.5 must leave it unchanged.
	EXPECT_FALSE(sat_calculate_penetration(&s.box, at(Vector3(2.5, 0, 0)), &s.box, at(Vector3()), nullptr, nullptr, false, &hint));
	EXPECT_TRUE(near_v3(hint, Vector3(1, 0, 0))) << "a separated pair keeps its last axis";
}

TEST(CollisionSolverSAT, MovingBothShapesMovesTheContacts) {
	Shapes s;
	std::mt19937 rng(86);
	std::uniform_real_distribution<float> place(-1.5f, 1.5f);
	std::uniform_real_distribution<float> turn(-3.0f, 3.0f);
	const ShapeSW *kinds[] = { &s.sphere, &s.box, &s.capsule_2, &s.cube };
	int touching = 0;
	for (int i = 0; i < 200; i++) {
		// The two indices run through all 16 ordered pairs of kinds every 16 rounds: i = 6 gives
		// capsule and box. In 200 rounds each pair comes up at least 12 times.
		const ShapeSW *a = kinds[i % 4];
		const ShapeSW *b = kinds[(i / 4) % 4];
		// Rotation needs a unit axis, hence normalized(). The centres end up at most about 2.6
		// apart, near enough for many overlaps and far enough for some gaps.
		Transform ta(Matrix3(Vector3(turn(rng), turn(rng), turn(rng)).normalized(), turn(rng)), Vector3(place(rng), place(rng), place(rng)));
		Transform tb(Matrix3(Vector3(turn(rng), turn(rng), turn(rng)).normalized(), turn(rng)), Vector3());
		// A power of two keeps the moved coordinates exact enough to compare.
		Vector3 offset(8, -4, 2);
		std::vector<Contact> here, there;
		bool hit = sat_calculate_penetration(a, ta, b, tb, collect, &here);
		Transform ta2 = ta, tb2 = tb;
		// Only the origins move. The bases stay, so the directions to test are the same and the
		// contacts should come in the same order.
		ta2.origin += offset;
		tb2.origin += offset;
		EXPECT_EQ(sat_calculate_penetration(a, ta2, b, tb2, collect, &there), hit) << i;
		// ASSERT leaves the test here, since the loop below would otherwise read past the end of
		// the shorter vector.
		ASSERT_EQ(here.size(), there.size()) << i;
		for (size_t j = 0; j < here.size(); j++) {
			EXPECT_TRUE(near_v3(here[j].a + offset, there[j].a, 1e-3)) << i;
			EXPECT_TRUE(near_v3(here[j].b + offset, there[j].b, 1e-3)) << i;
		}
		touching += hit;
	}
	// Guards the sample itself: if no pair touched, the contact loop would compare nothing and
	// still pass. The upper bound demands at least one separated pair.
	EXPECT_GT(touching, 50);
	EXPECT_LT(touching, 200);
}
