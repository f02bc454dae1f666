// Octree: small boxes scattered through a large world, where each box sits
// at the end of a long chain of octants that hold nothing and have one
// child. Culls step over those chains, so the chains must follow every
// change of the tree: boxes that move along and across octants, jump far
// (the root grows), shrink to nothing and come back, change pairing and go
// away. After each batch of changes every kind of cull is checked against
// brute force, and the results' order is logged: the digest is the one the
// plain walk through every octant gave.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "core/math/octree.h"
#include "tests/support/report_capture.h"

namespace {

struct Item {
	int id = 0;
};

/* FNV-1a over every value logged. */
struct Digest {
	uint64_t value = 1469598103934665603ULL;
	void add(uint64_t p_v) {
		for (int i = 0; i < 8; i++) {
			value ^= (p_v >> (i * 8)) & 0xFF;
			value *= 1099511628211ULL;
		}
	}
};

/* One draw after the other, in a fixed order (a call's arguments may be
 * evaluated in any order). */
Vector3 draw(std::uniform_real_distribution<float> &p_dist, std::mt19937 &p_rng) {
	const float x = p_dist(p_rng);
	const float y = p_dist(p_rng);
	const float z = p_dist(p_rng);
	return Vector3(x, y, z);
}

struct Shadow {
	OctreeElementID id = 0;
	AABB box;
	bool live = false;
	uint32_t type = 1;
};

template <class O>
struct ChainRun {
	O octree;
	std::vector<Item> items;
	std::vector<Shadow> shadows;
	Digest digest;
	int checks = 0;
	int mismatches = 0;
	int max_found = 0;

	static const int MAX = 4096;
	Item *result[MAX];
	int sub[MAX];

	ChainRun()
	    : items(600), shadows(600) {
		for (int i = 0; i < int(items.size()); i++)
			items[i].id = i;
	}

	template <class Test>
	void compare(int p_n, const Test &p_test, bool p_typed) {
		std::multiset<int> got, want;
		for (int i = 0; i < p_n; i++) {
			got.insert(result[i]->id);
			digest.add(uint64_t(result[i]->id));
		}
		digest.add(0xC0FFEE);
		for (int i = 0; i < int(shadows.size()); i++) {
			const Shadow &s = shadows[i];
			if (s.live && !s.box.has_no_surface() && p_test(s.box) && (!p_typed || (s.type & 1)))
				want.insert(i);
		}
		checks++;
		max_found = std::max(max_found, p_n);
		if (got != want)
			mismatches++;
	}

	void check_culls(std::mt19937 &p_rng) {
		const bool typed = O::is_pairing;
		std::uniform_real_distribution<float> pos(-2200, 2200), size(1, 600);
		const Vector3 at = draw(pos, p_rng);
		const Vector3 extent = draw(size, p_rng);
		const AABB box(at, extent);
		compare(
		        octree.cull_AABB(box, result, MAX, sub, 1), [&](const AABB &p_b) { return p_b.intersects_inclusive(box); }, typed);

		const Vector3 from = draw(pos, p_rng);
		const Vector3 to = draw(pos, p_rng);
		compare(
		        octree.cull_segment(from, to, result, MAX, sub, 1), [&](const AABB &p_b) { return p_b.intersects_segment(from, to); }, typed);

		// A point inside some live box, so that the point cull finds something.
		Vector3 point = at;
		for (const Shadow &s : shadows) {
			if (s.live && !s.box.has_no_surface()) {
				point = s.box.pos + s.box.size * 0.5;
				break;
			}
		}
		compare(
		        octree.cull_point(point, result, MAX, sub, 1), [&](const AABB &p_b) { return p_b.has_point(point); }, typed);

		Vector<Plane> planes;
		planes.push_back(Plane(Vector3(-1, 0, 0), -box.pos.x));
		planes.push_back(Plane(Vector3(0, -1, 0), -box.pos.y));
		planes.push_back(Plane(Vector3(0, 0, -1), -box.pos.z));
		planes.push_back(Plane(Vector3(1, 0, 0), box.pos.x + box.size.x));
		planes.push_back(Plane(Vector3(0, 1, 0), box.pos.y + box.size.y));
		planes.push_back(Plane(Vector3(0.6f, 0, 0.8f), box.pos.z + box.size.z));
		auto inside = [&](const AABB &p_b) {
			Vector3 end = p_b.pos + p_b.size;
			for (int i = 0; i < planes.size(); i++) {
				const Plane &p = planes[i];
				Vector3 corner(p.normal.x > 0 ? p_b.pos.x : end.x, p.normal.y > 0 ? p_b.pos.y : end.y, p.normal.z > 0 ? p_b.pos.z : end.z);
				if (p.is_point_over(corner))
					return false;
			}
			return true;
		};
		compare(octree.cull_convex(planes, result, MAX, 1), inside, typed);

		// A full result array stops the walk: the first results in its order.
		const int first = octree.cull_AABB(box, result, 3, sub, 1);
		digest.add(uint64_t(first));
		for (int i = 0; i < first; i++)
			digest.add(uint64_t(result[i]->id));
	}

	void script() {
		std::mt19937 rng(917);
		std::uniform_real_distribution<float> world(-2000, 2000), small(0.05f, 2.5f), nudge(-1.5f, 1.5f), far(-9000, 9000);
		std::uniform_int_distribution<int> pick(0, 1 << 30);
		for (int step = 0; step < 6000; step++) {
			const int k = pick(rng) % int(shadows.size());
			Shadow &s = shadows[k];
			const int what = pick(rng) % 16;
			if (!s.live) {
				const Vector3 size = draw(small, rng);
				const Vector3 at = draw(world, rng);
				s.box = AABB(at, size);
				s.type = 1 + pick(rng) % 3;
				s.id = octree.create(&items[k], s.box, 0, pick(rng) % 2, s.type, 3);
				s.live = true;
			} else if (what < 9) {
				s.box.pos += draw(nudge, rng); // mostly within the octants it has
				octree.move(s.id, s.box);
			} else if (what == 9) {
				s.box.pos = draw(far, rng); // the root grows to take it
				octree.move(s.id, s.box);
			} else if (what == 10) {
				s.box.size = s.box.has_no_surface() ? draw(small, rng) : Vector3();
				octree.move(s.id, s.box);
			} else if (what == 11) {
				s.type = 1 + pick(rng) % 3;
				octree.set_pairable(s.id, pick(rng) % 2, s.type, 3);
			} else if (what < 14) {
				octree.erase(s.id);
				s.live = false;
			} else if (what == 14) {
				s.box.size = draw(small, rng) * 40; // stored higher up, over many chains
				octree.move(s.id, s.box);
			} else {
				check_culls(rng);
			}
		}
	}
};

template <class T, bool P>
struct Tagged : public Octree<T, P> {
	static const bool is_pairing = P;
};

} // namespace

TEST(OctreeChains, CullsFollowEveryChangeOfTheTree) {
	ReportCapture capture;
	ChainRun<Tagged<Item, false>> plain;
	plain.script();
	ChainRun<Tagged<Item, true>> paired;
	paired.script();
	EXPECT_GT(plain.checks, 1000);
	EXPECT_EQ(plain.mismatches, 0);
	EXPECT_EQ(paired.mismatches, 0);
	EXPECT_GT(plain.max_found, 3); // the full-array cull stops early at times
	EXPECT_EQ(plain.digest.value, 5249750342963187533ULL);
	EXPECT_EQ(paired.digest.value, 12371410055102390632ULL);
	EXPECT_TRUE(capture.empty());
}

TEST(OctreeChains, EmptiedTreeCullsNothingAndRefills) {
	ReportCapture capture;
	Octree<Item, false> octree;
	std::vector<Item> items(64);
	std::vector<OctreeElementID> ids;
	Item *result[64];
	for (int round = 0; round < 3; round++) {
		for (int i = 0; i < 64; i++) {
			const float at = (i - 32) * 97.0f * (round + 1);
			ids.push_back(octree.create(&items[i], AABB(Vector3(at, -at, at * 0.5f), Vector3(0.5f, 0.5f, 0.5f))));
		}
		EXPECT_EQ(octree.cull_AABB(AABB(Vector3(-1e5, -1e5, -1e5), Vector3(2e5, 2e5, 2e5)), result, 64), 64);
		const float at = 5 * 97.0f * (round + 1);
		ASSERT_EQ(octree.cull_point(Vector3(at + 0.25f, -at + 0.25f, at * 0.5f + 0.25f), result, 64), 1);
		EXPECT_EQ(result[0], &items[37]);
		for (OctreeElementID id : ids)
			octree.erase(id);
		ids.clear();
		EXPECT_EQ(octree.get_octant_count(), 0);
		EXPECT_EQ(octree.cull_AABB(AABB(Vector3(-1e5, -1e5, -1e5), Vector3(2e5, 2e5, 2e5)), result, 64), 0);
	}
	EXPECT_TRUE(capture.empty());
}
