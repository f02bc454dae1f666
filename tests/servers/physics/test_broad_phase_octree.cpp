// The octree broad phase: element ids, the pairing rule of static and
// dynamic elements of both kinds, culls, boxes that are not finite, and the
// open pair set against a brute-force box test over random scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "servers/physics/broad_phase_octree.h"
#include "tests/servers/physics/space_helpers.h"
#include "tests/support/report_capture.h"

namespace {

AABB box(float p_x, float p_y, float p_z, float p_size = 1) {
	return AABB(Vector3(p_x, p_y, p_z), Vector3(p_size, p_size, p_size));
}

TEST(BroadPhaseOctree, IdsStartAtOneAndAreNotReused) {
	BroadPhaseOctree bp;
	TestObject body;
	BroadPhaseSW::ID a = bp.create(&body, 0);
	BroadPhaseSW::ID b = bp.create(&body, 1);
	EXPECT_EQ(a, 1u);
	EXPECT_EQ(b, 2u);
	bp.remove(a);
	EXPECT_EQ(bp.create(&body, 2), 3u);
	EXPECT_EQ(bp.get_object(b), &body);
	EXPECT_EQ(bp.get_subindex(b), 1);
	EXPECT_TRUE(bp.is_static(b)); // a new element is not pairable
}

TEST(BroadPhaseOctree, UnknownIdsReport) {
	BroadPhaseOctree bp;
	ReportCapture capture;
	EXPECT_EQ(bp.get_object(7), nullptr);
	EXPECT_TRUE(bp.is_static(7));
	EXPECT_EQ(bp.get_subindex(7), -1);
	EXPECT_EQ(capture.count(), 4u); // the octree's and get_object's own
}

TEST(BroadPhaseOctree, UnmovedElementPairsWithNothingAndIsNotCulled) {
	BroadPhaseOctree bp;
	PairRecorder rec;
	rec.attach(&bp);
	TestObject a, b;
	BroadPhaseSW::ID ia = bp.create(&a);
	bp.set_static(ia, false);
	BroadPhaseSW::ID ib = bp.create(&b);
	bp.set_static(ib, false);
	bp.move(ib, box(0, 0, 0));
	EXPECT_EQ(rec.pairs, 0);
	CollisionObjectSW *results[4];
	int subs[4];
	EXPECT_EQ(bp.cull_aabb(AABB(Vector3(-10, -10, -10), Vector3(20, 20, 20)), results, 4, subs), 1);
	EXPECT_EQ(results[0], &b);
}

// The pairing rule by kind and static flag.
TEST(BroadPhaseOctree, PairingRule) {
	struct Row {
		CollisionObjectSW::Type kind_a;
		bool static_a;
		CollisionObjectSW::Type kind_b;
		bool static_b;
		bool pairs;
	};
	const CollisionObjectSW::Type AREA = CollisionObjectSW::TYPE_AREA, BODY = CollisionObjectSW::TYPE_BODY;
	const Row rows[] = {
		{ BODY, false, BODY, false, true },
		{ BODY, false, BODY, true, true },
		{ BODY, true, BODY, true, false },
		{ AREA, false, BODY, true, true },
		{ AREA, true, BODY, false, true },
		{ AREA, false, AREA, false, true },
		{ AREA, true, AREA, false, true },
		{ AREA, true, AREA, true, false },
		{ AREA, true, BODY, true, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(testing::Message() << row.kind_a << row.static_a << row.kind_b << row.static_b);
		BroadPhaseOctree bp;
		PairRecorder rec;
		rec.attach(&bp);
		TestObject a(row.kind_a), b(row.kind_b);
		BroadPhaseSW::ID ia = bp.create(&a), ib = bp.create(&b);
		bp.set_static(ia, row.static_a);
		bp.set_static(ib, row.static_b);
		bp.move(ia, box(0, 0, 0));
		bp.move(ib, box(0.5, 0.5, 0.5));
		EXPECT_EQ(rec.open.size(), row.pairs ? 1u : 0u);
		EXPECT_EQ(bp.is_static(ia), row.static_a);
		bp.remove(ia);
		EXPECT_TRUE(rec.open.empty());
		EXPECT_EQ(rec.errors, 0);
	}
}

TEST(BroadPhaseOctree, StaticPairsOnceMadeDynamicAndShapesOfOneObjectNever) {
	BroadPhaseOctree bp;
	PairRecorder rec;
	rec.attach(&bp);
	TestObject a, b;
	BroadPhaseSW::ID ia = bp.create(&a, 0), ia2 = bp.create(&a, 1), ib = bp.create(&b, 0);
	for (BroadPhaseSW::ID id : { ia, ia2, ib }) {
		bp.set_static(id, true);
		bp.move(id, box(0, 0, 0));
	}
	EXPECT_EQ(rec.pairs, 0);
	bp.set_static(ia, false);
	bp.set_static(ia2, false);
	// a's two shapes overlap each other and b's one: only the two pairs with b.
	EXPECT_EQ(rec.pairs, 2);
	EXPECT_EQ(rec.open.count(shape_pair(&a, 0, &b, 0)), 1u);
	EXPECT_EQ(rec.open.count(shape_pair(&a, 1, &b, 0)), 1u);
	bp.set_static(ia, false); // unchanged: no new pairing
	EXPECT_EQ(rec.pairs, 2);
	bp.set_static(ia, true);
	EXPECT_EQ(rec.unpairs, 1);
	EXPECT_EQ(rec.errors, 0);
	bp.remove(ia);
	bp.remove(ia2);
	bp.remove(ib);
	EXPECT_TRUE(rec.open.empty());
}

struct UnpairLog {
	int calls = 0;
	void *data = &calls;
	static void unpair(CollisionObjectSW *, int, CollisionObjectSW *, int, void *p_data, void *p_self) {
		UnpairLog *self = static_cast<UnpairLog *>(p_self);
		self->calls++;
		self->data = p_data;
	}
};

// A pair that forms with no pair callback carries no data; an unset unpair
// callback is skipped.
TEST(BroadPhaseOctree, WithoutCallbacksPairsStillForm) {
	BroadPhaseOctree bp;
	TestObject a, b;
	BroadPhaseSW::ID ia = bp.create(&a), ib = bp.create(&b);
	bp.set_static(ia, false);
	bp.move(ia, box(0, 0, 0));
	bp.move(ib, box(0, 0, 0));
	bp.move(ia, box(5, 5, 5));
	bp.move(ia, box(0, 0, 0));
	UnpairLog log;
	bp.set_unpair_callback(UnpairLog::unpair, &log);
	bp.move(ia, box(5, 5, 5));
	EXPECT_EQ(log.calls, 1);
	EXPECT_EQ(log.data, nullptr);
	bp.remove(ia);
	bp.remove(ib);
}

TEST(BroadPhaseOctree, Culls) {
	BroadPhaseOctree bp;
	CollisionObjectSW *results[8];
	int subs[8] = { -7, -7, -7, -7, -7, -7, -7, -7 };
	EXPECT_EQ(bp.cull_aabb(box(0, 0, 0), results, 8, subs), 0);
	EXPECT_EQ(bp.cull_segment(Vector3(), Vector3(1, 1, 1), results, 8, subs), 0);
	EXPECT_EQ(subs[0], -7);

	TestObject a, b, c;
	BroadPhaseSW::ID ia = bp.create(&a, 3), ib = bp.create(&b, 4), ic = bp.create(&c, 5);
	bp.set_static(ia, true);
	bp.set_static(ib, false);
	bp.set_static(ic, false);
	bp.move(ia, box(0, 0, 0));
	bp.move(ib, box(1, 0, 0)); // touches a's face
	bp.move(ic, box(10, 0, 0));
	int n = bp.cull_aabb(box(0.5, 0.5, 0.5), results, 8, subs);
	ASSERT_EQ(n, 2);
	std::set<std::pair<CollisionObjectSW *, int>> found = { { results[0], subs[0] }, { results[1], subs[1] } };
	EXPECT_EQ(found, (std::set<std::pair<CollisionObjectSW *, int>>{ { &a, 3 }, { &b, 4 } }));
	EXPECT_EQ(bp.cull_aabb(box(0.5, 0.5, 0.5), results, 1, subs), 1); // bounded by the room given

	n = bp.cull_segment(Vector3(-1, 0.5, 0.5), Vector3(20, 0.5, 0.5), results, 8, subs);
	EXPECT_EQ(n, 3);
	n = bp.cull_segment(Vector3(10.5, 5, 0.5), Vector3(10.5, -5, 0.5), results, 8, subs);
	ASSERT_EQ(n, 1);
	EXPECT_EQ(results[0], &c);
	EXPECT_EQ(subs[0], 5);
}

// A box that is not finite is held out of the tree quietly and pairs with
// nothing until a finite one comes.
TEST(BroadPhaseOctree, NonFiniteBoxesPairWithNothing) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const AABB broken[] = {
		AABB(Vector3(nan, 0, 0), Vector3(1, 1, 1)),
		AABB(Vector3(0, 0, 0), Vector3(1, nan, 1)),
		AABB(Vector3(0, -inf, 0), Vector3(1, 1, 1)),
		AABB(Vector3(0, 0, 0), Vector3(1, 1, inf)),
	};
	for (const AABB &bad : broken) {
		BroadPhaseOctree bp;
		PairRecorder rec;
		rec.attach(&bp);
		TestObject a, b;
		BroadPhaseSW::ID ia = bp.create(&a), ib = bp.create(&b);
		bp.set_static(ia, false);
		bp.set_static(ib, true);
		bp.move(ib, box(0, 0, 0));
		bp.move(ia, box(0.5, 0.5, 0.5));
		EXPECT_EQ(rec.open.size(), 1u);
		{
			ReportCapture capture;
			bp.move(ia, bad);
			EXPECT_TRUE(capture.empty());
		}
		EXPECT_TRUE(rec.open.empty());
		CollisionObjectSW *results[4];
		EXPECT_EQ(bp.cull_aabb(AABB(Vector3(-100, -100, -100), Vector3(200, 200, 200)), results, 4), 1);
		bp.move(ia, box(0.5, 0.5, 0.5));
		EXPECT_EQ(rec.open.size(), 1u);
		bp.remove(ia);
		bp.remove(ib);
		EXPECT_EQ(rec.errors, 0);
	}
}

/* Two boxes pair when they overlap or touch. */
bool touches(const AABB &p_a, const AABB &p_b) {
	for (int i = 0; i < 3; i++) {
		if (p_a.pos[i] > p_b.pos[i] + p_b.size[i] || p_b.pos[i] > p_a.pos[i] + p_a.size[i])
			return false;
	}
	return true;
}

struct Scene {
	unsigned seed;
	int objects;
	int shapes_per_object;
	float extent; // boxes are placed on the integer grid in [0, extent)
	int max_size;
	int static_percent;
};

// After every batch of moves and flag changes the open pairs are exactly
// the pairs a brute-force test finds. Boxes on an integer grid touch exactly
// wherever their faces meet.
TEST(BroadPhaseOctree, PairSetsMatchBruteForce) {
	const Scene scenes[] = {
		{ 1, 40, 1, 16, 3, 30 },
		{ 2, 200, 1, 40, 4, 50 },
		{ 3, 60, 3, 20, 3, 20 },
		{ 4, 150, 2, 64, 12, 10 }, // sizes that straddle octant edges
		{ 5, 100, 1, 8, 2, 0 }, // crowded, all dynamic
	};
	for (const Scene &scene : scenes) {
		SCOPED_TRACE(scene.seed);
		std::mt19937 rng(scene.seed);
		std::uniform_int_distribution<int> place(0, int(scene.extent) - 1);
		std::uniform_int_distribution<int> size(1, scene.max_size);
		std::uniform_int_distribution<int> percent(0, 99);
		BroadPhaseOctree bp;
		PairRecorder rec;
		rec.attach(&bp);

		struct Use {
			TestObject *object;
			int subindex;
			BroadPhaseSW::ID id;
			AABB aabb;
			bool is_static;
		};
		std::vector<std::unique_ptr<TestObject>> objects;
		std::vector<Use> uses;
		for (int i = 0; i < scene.objects; i++) {
			objects.emplace_back(new TestObject(percent(rng) < 30 ? CollisionObjectSW::TYPE_AREA : CollisionObjectSW::TYPE_BODY));
			bool is_static = percent(rng) < scene.static_percent;
			for (int s = 0; s < scene.shapes_per_object; s++) {
				Use u{ objects.back().get(), s, 0, AABB(), is_static };
				u.id = bp.create(u.object, s);
				bp.set_static(u.id, is_static);
				uses.push_back(u);
			}
		}
		auto random_box = [&]() {
			return AABB(Vector3(place(rng), place(rng), place(rng)), Vector3(size(rng), size(rng), size(rng)));
		};
		auto expected = [&]() {
			std::set<ShapePair> pairs;
			for (size_t i = 0; i < uses.size(); i++) {
				for (size_t j = i + 1; j < uses.size(); j++) {
					const Use &a = uses[i], &b = uses[j];
					if (a.object == b.object || (a.is_static && b.is_static) || !touches(a.aabb, b.aabb))
						continue;
					if (a.aabb.has_no_surface() || b.aabb.has_no_surface())
						continue;
					pairs.insert(shape_pair(a.object, a.subindex, b.object, b.subindex));
				}
			}
			return pairs;
		};
		for (Use &u : uses) {
			u.aabb = random_box();
			bp.move(u.id, u.aabb);
		}
		ASSERT_EQ(rec.open, expected());
		for (int batch = 0; batch < 12; batch++) {
			for (Use &u : uses) {
				int roll = percent(rng);
				if (roll < 40) {
					u.aabb = random_box();
					bp.move(u.id, u.aabb);
				} else if (roll < 50) {
					// A small step, often to a face of its neighbours.
					u.aabb.pos += Vector3(place(rng) % 3 - 1, place(rng) % 3 - 1, place(rng) % 3 - 1);
					bp.move(u.id, u.aabb);
				} else if (roll < 53) {
					u.is_static = !u.is_static;
					bp.set_static(u.id, u.is_static);
				}
			}
			ASSERT_EQ(rec.open, expected()) << "batch " << batch;
		}
		for (Use &u : uses)
			bp.remove(u.id);
		EXPECT_TRUE(rec.open.empty());
		EXPECT_EQ(rec.errors, 0);
	}
}

} // namespace
