// Octree: ids and their wrap, root growth and placement, the query rules
// (result limits, one result per element, masks, planes), the refusal of
// non-finite boxes, and culls against brute force over random boxes and
// random moves; with pairing, the pair rules and callbacks and the pair count
// against a brute-force count of overlapping eligible pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "core/math/octree.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"

struct _OctreeInspector {
	template <class O>
	static void set_next_id(O &p_octree, OctreeElementID p_id) { p_octree.last_element_id = p_id; }
	template <class O>
	static bool has_root(const O &p_octree) { return p_octree.root != nullptr; }
	template <class O>
	static AABB root_box(const O &p_octree) { return p_octree.root->aabb; }
	template <class O>
	static std::vector<AABB> owner_boxes(O &p_octree, OctreeElementID p_id) {
		std::vector<AABB> out;
		auto &e = p_octree.element_map.find(p_id)->get();
		for (auto *I = e.owners; I; I = I->next_owner)
			out.push_back(I->octant->aabb);
		return out;
	}
	template <class O>
	static int pair_records(const O &p_octree) { return p_octree.pair_map.size(); }
};

namespace {

typedef _OctreeInspector Inspect;

struct Item {
	int id = 0;
};

typedef Octree<Item, false> PlainOctree;
typedef Octree<Item, true> PairOctree;

template <class O>
std::vector<Item *> cull_box(O &p_octree, const AABB &p_box, uint32_t p_mask = 0xFFFFFFFF) {
	Item *result[4096];
	int n = p_octree.cull_AABB(p_box, result, 4096, nullptr, p_mask);
	return std::vector<Item *>(result, result + n);
}

// What the caller knows of each element, for brute force.
struct Shadow {
	OctreeElementID id;
	Item *item;
	AABB box;
	bool pairable;
	uint32_t type, mask;
};

bool has_surface(const AABB &p_box) {
	return !p_box.has_no_surface();
}

bool inside_planes(const AABB &p_box, const Vector<Plane> &p_planes) {
	for (int i = 0; i < p_planes.size(); i++) {
		const Plane &p = p_planes[i];
		Vector3 corner(p.normal.x > 0 ? p_box.pos.x : p_box.pos.x + p_box.size.x,
		        p.normal.y > 0 ? p_box.pos.y : p_box.pos.y + p_box.size.y,
		        p.normal.z > 0 ? p_box.pos.z : p_box.pos.z + p_box.size.z);
		if (p.distance_to(corner) > 0)
			return false;
	}
	return true;
}

AABB random_box(std::mt19937 &p_rng, float p_extent, float p_max_size) {
	std::uniform_real_distribution<float> pos(-p_extent, p_extent);
	std::uniform_real_distribution<float> size(0.0f, p_max_size);
	std::uniform_int_distribution<int> flat(0, 19);
	Vector3 s(size(p_rng), size(p_rng), size(p_rng));
	if (flat(p_rng) == 0)
		s = Vector3(); // now and then one without a surface
	return AABB(Vector3(pos(p_rng), pos(p_rng), pos(p_rng)), s);
}

// Records the callbacks as a set of live pairs.
struct PairLog {
	std::set<std::pair<OctreeElementID, OctreeElementID>> live;
	struct Call {
		bool pair;
		OctreeElementID a, b;
		void *ud;
	};
	std::vector<Call> calls;

	static std::pair<OctreeElementID, OctreeElementID> key(OctreeElementID p_a, OctreeElementID p_b) {
		return p_a < p_b ? std::make_pair(p_a, p_b) : std::make_pair(p_b, p_a);
	}
	static void *on_pair(void *p_self, OctreeElementID p_a, Item *, int, OctreeElementID p_b, Item *, int) {
		PairLog *self = (PairLog *)p_self;
		EXPECT_TRUE(self->live.insert(key(p_a, p_b)).second) << p_a << "-" << p_b;
		self->calls.push_back({ true, p_a, p_b, nullptr });
		return (void *)(uintptr_t)(p_a * 1000 + p_b);
	}
	static void on_unpair(void *p_self, OctreeElementID p_a, Item *, int, OctreeElementID p_b, Item *, int, void *p_ud) {
		PairLog *self = (PairLog *)p_self;
		EXPECT_EQ(self->live.erase(key(p_a, p_b)), 1u) << p_a << "-" << p_b;
		self->calls.push_back({ false, p_a, p_b, p_ud });
	}
	void attach(PairOctree &p_octree) {
		p_octree.set_pair_callback(on_pair, this);
		p_octree.set_unpair_callback(on_unpair, this);
	}
};

std::set<std::pair<OctreeElementID, OctreeElementID>> brute_pairs(const std::map<OctreeElementID, Shadow> &p_shadow) {
	std::set<std::pair<OctreeElementID, OctreeElementID>> out;
	for (auto a = p_shadow.begin(); a != p_shadow.end(); ++a) {
		for (auto b = std::next(a); b != p_shadow.end(); ++b) {
			const Shadow &x = a->second, &y = b->second;
			if (!has_surface(x.box) || !has_surface(y.box))
				continue;
			if (!x.pairable && !y.pairable)
				continue;
			if (x.item == y.item)
				continue;
			if (!(x.type & y.mask) && !(y.type & x.mask))
				continue;
			if (x.box.intersects_inclusive(y.box))
				out.insert(PairLog::key(x.id, y.id));
		}
	}
	return out;
}

} // namespace

TEST(Octree, IdsStartAtOneAndSkipZeroAndLiveIdsOnWrap) {
	PlainOctree o;
	Item a, b;
	EXPECT_EQ(o.create(&a, AABB(Vector3(), Vector3(1, 1, 1))), 1u);
	OctreeElementID second = o.create(&b, AABB(Vector3(), Vector3(1, 1, 1)));
	EXPECT_EQ(second, 2u);
	o.erase(second);
	EXPECT_EQ(o.create(&b), 3u); // erased ids are not reused while the counter runs

	Inspect::set_next_id(o, 0xFFFFFFFEu);
	EXPECT_EQ(o.create(&b), 0xFFFFFFFEu);
	EXPECT_EQ(o.create(&b), 0xFFFFFFFFu);
	// Wrapped: 0 is never an id, 1 and 3 are in use, 2 is free again.
	EXPECT_EQ(o.create(&b), 2u);
	EXPECT_EQ(o.create(&b), 4u);
	EXPECT_EQ(o.get(1), &a);
}

TEST(Octree, LookupsOfUnknownIdsReport) {
	PlainOctree o;
	ReportCapture capture;
	o.move(7, AABB());
	o.erase(7);
	o.set_pairable(7, true, 1, 1);
	EXPECT_EQ(o.get(7), nullptr);
	EXPECT_FALSE(o.is_pairable(7));
	EXPECT_EQ(o.get_subindex(7), -1);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !E ' is true.", "Condition ' !E ' is true.", "Condition ' !E ' is true.", "Condition ' !E ' is true. returned: __null", "Condition ' !E ' is true. returned: false", "Condition ' !E ' is true. returned: -1" }));
}

TEST(Octree, ElementsWithoutSurfaceStayOutOfTheTree) {
	PlainOctree o;
	Item a;
	OctreeElementID id = o.create(&a, AABB(Vector3(1, 1, 1), Vector3(0.00001f, 0, 0.00001f)), 5);
	EXPECT_FALSE(Inspect::has_root(o));
	EXPECT_EQ(o.get(id), &a);
	EXPECT_EQ(o.get_subindex(id), 5);
	EXPECT_TRUE(cull_box(o, AABB(Vector3(-10, -10, -10), Vector3(20, 20, 20))).empty());

	o.move(id, AABB(Vector3(1, 1, 1), Vector3(0.5, 0.5, 0.5)));
	EXPECT_EQ(cull_box(o, AABB(Vector3(0, 0, 0), Vector3(2, 2, 2))), std::vector<Item *>({ &a }));
	o.move(id, AABB(Vector3(1, 1, 1), Vector3()));
	EXPECT_FALSE(Inspect::has_root(o)); // pruned away
	EXPECT_EQ(o.get_octant_count(), 0);
	EXPECT_TRUE(cull_box(o, AABB(Vector3(0, 0, 0), Vector3(2, 2, 2))).empty());
}

TEST(Octree, RootGrowthAndPlacement) {
	{
		PlainOctree o;
		Item a;
		o.create(&a, AABB(Vector3(0.5, 0.5, 0.5), Vector3(0.2f, 0.2f, 0.2f)));
		EXPECT_EQ(Inspect::root_box(o), AABB(Vector3(0, 0, 0), Vector3(1, 1, 1)));
	}
	{
		PlainOctree o;
		Item a, b;
		o.create(&a, AABB(Vector3(-3, -3, -3), Vector3(1, 1, 1)));
		EXPECT_EQ(Inspect::root_box(o), AABB(Vector3(-5, -5, -5), Vector3(8, 8, 8)));
		// Later growth alternates the same way from the current cube.
		o.create(&b, AABB(Vector3(20, 0, 0), Vector3(1, 1, 1)));
		EXPECT_EQ(Inspect::root_box(o), AABB(Vector3(-21, -21, -21), Vector3(64, 64, 64))); // 16 at -5, 32 at -21, 64 at -21
	}
	{
		// Size 1 (times 1.01) is over a quarter of 4: stored in the root.
		PlainOctree o;
		Item a, b;
		o.create(&b, AABB(Vector3(-1, -1, -1), Vector3(2.5f, 2.5f, 2.5f))); // makes a root of edge 4 at -1
		ASSERT_EQ(Inspect::root_box(o), AABB(Vector3(-1, -1, -1), Vector3(4, 4, 4)));
		OctreeElementID id = o.create(&a, AABB(Vector3(0.2f, 0.2f, 0.2f), Vector3(1, 1, 1)));
		EXPECT_EQ(Inspect::owner_boxes(o, id), std::vector<AABB>({ Inspect::root_box(o) }));
	}
	{
		// In a root of edge 8 it goes down to cubes of edge 4, and touching the
		// planes x, y, z = -1 between them puts it into all eight.
		PlainOctree o;
		Item a, b;
		o.create(&b, AABB(Vector3(-3, -3, -3), Vector3(1, 1, 1)));
		ASSERT_EQ(Inspect::root_box(o).size.x, 8);
		OctreeElementID id = o.create(&a, AABB(Vector3(-2, -2, -2), Vector3(1, 1, 1))); // ends on the plane x = -1
		std::vector<AABB> boxes = Inspect::owner_boxes(o, id);
		EXPECT_EQ(boxes.size(), 8u);
		for (const AABB &b : boxes)
			EXPECT_EQ(b.size.x, 4);
	}
}

TEST(Octree, QueryLimitsAndRepeats) {
	PlainOctree o;
	Item items[10];
	for (int i = 0; i < 10; i++)
		o.create(&items[i], AABB(Vector3(i * 3.0f, 0, 0), Vector3(1, 1, 1)));
	// Stored in many octants: still one result.
	Item big;
	o.create(&big, AABB(Vector3(-1, -1, -1), Vector3(12, 2, 2)));

	AABB all(Vector3(-5, -5, -5), Vector3(40, 10, 10));
	Item *result[16];
	EXPECT_EQ(o.cull_AABB(all, result, 0), 0);
	EXPECT_EQ(o.cull_AABB(all, result, 4), 4);
	int n = o.cull_AABB(all, result, 16);
	EXPECT_EQ(n, 11);
	EXPECT_EQ(std::count(result, result + n, &big), 1);

	int subindex[16];
	for (int i = 0; i < 10; i++)
		o.set_pairable(i + 1, false, 0, 1); // unchanged: nothing happens
	EXPECT_EQ(o.cull_point(Vector3(3.5, 0.5, 0.5), result, 16, subindex), 2);
	EXPECT_EQ(o.cull_segment(Vector3(-10, 0.5, 0.5), Vector3(40, 0.5, 0.5), result, 16), 11);
	EXPECT_EQ(o.cull_segment(Vector3(-10, 5, 5), Vector3(40, 5, 5), result, 16), 0);
}

TEST(Octree, Masks) {
	PlainOctree plain;
	PairOctree paired;
	Item a, b;
	plain.create(&a, AABB(Vector3(), Vector3(1, 1, 1)), 0, true, 2, 1);
	paired.create(&a, AABB(Vector3(), Vector3(1, 1, 1)), 0, true, 2, 1);
	paired.create(&b, AABB(Vector3(), Vector3(1, 1, 1)), 0, false, 4, 1);
	AABB all(Vector3(-1, -1, -1), Vector3(3, 3, 3));
	EXPECT_EQ(cull_box(plain, all, 0).size(), 1u); // without pairing the mask is not looked at
	EXPECT_TRUE(cull_box(paired, all, 0).empty());
	EXPECT_EQ(cull_box(paired, all, 2), std::vector<Item *>({ &a }));
	EXPECT_EQ(cull_box(paired, all, 4), std::vector<Item *>({ &b }));
	// Within an octant the non-pairable come first.
	EXPECT_EQ(cull_box(paired, all, 6), std::vector<Item *>({ &b, &a }));
}

TEST(Octree, ConvexCullWithoutPlanes) {
	PairOctree o;
	Item items[3];
	for (int i = 0; i < 3; i++)
		o.create(&items[i], AABB(Vector3(i * 5.0f, 0, 0), Vector3(1, 1, 1)), 0, false, i == 2 ? 2 : 1, 0);
	Item *result[8];
	ReportCapture capture;
	EXPECT_EQ(o.cull_convex(Vector<Plane>(), result, 8, 1), 2);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux");
	EXPECT_EQ(o.cull_convex(Vector<Plane>(), result, 1), 1);
}

TEST(Octree, MovesWithinTheContainerKeepTheOctants) {
	PlainOctree o;
	Item a, b;
	o.create(&b, AABB(Vector3(-30, -30, -30), Vector3(1, 1, 1)));
	OctreeElementID id = o.create(&a, AABB(Vector3(1, 1, 1), Vector3(0.5, 0.5, 0.5)));
	int before = o.get_octant_count();
	std::vector<AABB> owners = Inspect::owner_boxes(o, id);
	o.move(id, AABB(Vector3(1.1f, 1.1f, 1.1f), Vector3(0.5, 0.5, 0.5)));
	EXPECT_EQ(o.get_octant_count(), before);
	EXPECT_EQ(Inspect::owner_boxes(o, id), owners);
	EXPECT_EQ(cull_box(o, AABB(Vector3(1.55f, 1.55f, 1.55f), Vector3(0.01f, 0.01f, 0.01f))), std::vector<Item *>({ &a }));
}

/* Boxes no root could enclose: not finite, or reaching farther than
 * OCTREE_REACH_LIMIT from the origin. */
TEST(Octree, NonFiniteAndFarBoxesAreKeptOut) {
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const AABB boxes[] = {
		AABB(Vector3(nan, 0, 0), Vector3(1, 1, 1)),
		AABB(Vector3(0, 0, 0), Vector3(1, inf, 1)),
		AABB(Vector3(0, 0, -inf), Vector3(1, 1, 1)),
		AABB(Vector3(1e20f, 0, 0), Vector3(1, 1, 1)),
		AABB(Vector3(0, -2e13f, 0), Vector3(1, 1, 1)),
		AABB(Vector3(0, 0, 0), Vector3(1, 1, 2e13f)),
		AABB(Vector3(0, 0, 0), Vector3(1, 1, -2e13f)),
	};
	for (const AABB &box : boxes) {
		SCOPED_TRACE(String(box).utf8().get_data());
		PairOctree o;
		Item a, b;
		o.create(&b, AABB(Vector3(), Vector3(1, 1, 1)), 0, true, 1, 1);
		ReportCapture capture;
		OctreeElementID id = o.create(&a, box, 3, true, 1, 1);
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_EQ(o.get(id), &a);
		EXPECT_EQ(o.get_pair_count(), 0);
		EXPECT_EQ(cull_box(o, AABB(Vector3(-1e30f, -1e30f, -1e30f), Vector3(2e30f, 2e30f, 2e30f))), std::vector<Item *>({ &b }));

		o.move(id, AABB(Vector3(0.5, 0.5, 0.5), Vector3(1, 1, 1)));
		EXPECT_EQ(o.get_pair_count(), 1);
		capture.clear();
		o.move(id, box);
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_EQ(o.get_pair_count(), 0);
		EXPECT_EQ(cull_box(o, AABB(Vector3(-10, -10, -10), Vector3(20, 20, 20))), std::vector<Item *>({ &b }));
		o.erase(id);
		EXPECT_EQ(capture.count(), 1u);
	}
}

TEST(Octree, FarBoxesMakeNoRoot) {
	PlainOctree o;
	Item a, b;
	ReportCapture capture;
	OctreeElementID far = o.create(&a, AABB(Vector3(1e20f, 0, 0), Vector3(1, 1, 1)));
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !_within_reach(p_aabb) ' is true. The element is kept out of the tree." }));
	EXPECT_FALSE(Inspect::has_root(o));
	EXPECT_EQ(o.get(far), &a);
	o.create(&b, AABB(Vector3(), Vector3(1, 1, 1)));
	EXPECT_EQ(cull_box(o, AABB(Vector3(), Vector3(1, 1, 1))), std::vector<Item *>({ &b }));
	EXPECT_LE(Inspect::root_box(o).size.x, 4);
	capture.clear();
	o.move(far, AABB(Vector3(-1e25f, 0, 0), Vector3(1, 1, 1)));
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !_within_reach(p_aabb) ' is true. The element is taken out of the tree." }));
	EXPECT_LE(Inspect::root_box(o).size.x, 4) << "the root does not grow for it";
	o.erase(far);
}

namespace {

template <class O>
void run_random_culls(bool p_pairs) {
	std::mt19937 rng(p_pairs ? 21 : 12);
	O o;
	std::vector<Item> items(400);
	std::map<OctreeElementID, Shadow> shadow;
	std::uniform_int_distribution<int> op(0, 9), pick(0, 1000000);
	std::uniform_int_distribution<int> bits(0, 3);

	auto random_id = [&]() {
		auto it = shadow.begin();
		std::advance(it, pick(rng) % shadow.size());
		return it->first;
	};

	for (int step = 0; step < 1500; step++) {
		int what = op(rng);
		if (shadow.size() < 50 || what < 3) {
			Item *item = &items[pick(rng) % items.size()];
			AABB box = random_box(rng, 40, 8);
			bool pairable = bits(rng) & 1;
			uint32_t type = 1u << bits(rng), mask = bits(rng);
			OctreeElementID id = o.create(item, box, 0, pairable, type, mask);
			shadow[id] = { id, item, box, pairable, type, mask };
		} else if (what < 8) {
			OctreeElementID id = random_id();
			AABB box = shadow[id].box;
			if (what < 6) {
				box.pos += Vector3(1, 1, 1) * ((pick(rng) % 100) / 100.0f - 0.5f); // a small step
			} else {
				box = random_box(rng, 60, 12);
			}
			o.move(id, box);
			shadow[id].box = box;
		} else if (what == 8) {
			OctreeElementID id = random_id();
			o.erase(id);
			shadow.erase(id);
		} else {
			OctreeElementID id = random_id();
			Shadow &s = shadow[id];
			s.pairable = !s.pairable;
			s.mask = bits(rng);
			o.set_pairable(id, s.pairable, s.type, s.mask);
		}

		if (step % 10 != 0)
			continue;

		AABB query = random_box(rng, 50, 30);
		uint32_t mask = p_pairs ? (uint32_t)(pick(rng) % 16) : 0xFFFFFFFF;
		Vector3 from(pick(rng) % 100 - 50.0f, pick(rng) % 100 - 50.0f, pick(rng) % 100 - 50.0f);
		Vector3 to(pick(rng) % 100 - 50.0f, pick(rng) % 100 - 50.0f, pick(rng) % 100 - 50.0f);
		// Facing the axes, the corner test is exact; slanted, it is conservative
		// for elements and cubes alike, so a cube that fails may hold an
		// element that would pass.
		Vector<Plane> planes, slanted;
		planes.push_back(Plane(Vector3(1, 0, 0), query.pos.x + query.size.x));
		planes.push_back(Plane(Vector3(0, -1, 0), -query.pos.y));
		planes.push_back(Plane(Vector3(0, 0, -1), 5));
		slanted.push_back(Plane(Vector3(0.6f, 0.8f, 0), query.pos.x));
		slanted.push_back(Plane(Vector3(-0.8f, 0, 0.6f), 10));
		slanted.push_back(Plane(Vector3(0, -1, 0), 20));

		std::multiset<Item *> by_box, by_segment, by_point, by_planes, may_pass_slanted, must_pass_slanted;
		for (const auto &kv : shadow) {
			const Shadow &s = kv.second;
			if (!has_surface(s.box) || (p_pairs && !(s.type & mask)))
				continue;
			if (query.intersects_inclusive(s.box))
				by_box.insert(s.item);
			if (s.box.intersects_segment(from, to))
				by_segment.insert(s.item);
			if (s.box.has_point(from))
				by_point.insert(s.item);
			if (inside_planes(s.box, planes))
				by_planes.insert(s.item);
			if (inside_planes(s.box, slanted)) {
				may_pass_slanted.insert(s.item);
				// A point of the box inside every plane: some cube holding the
				// element holds that point, and no plane rejects it.
				for (int c = 0; c < 9; c++) {
					Vector3 p = c == 8 ? s.box.pos + s.box.size * 0.5 : s.box.pos + Vector3(c & 1, (c >> 1) & 1, (c >> 2) & 1) * s.box.size;
					bool in = true;
					for (int k = 0; k < slanted.size(); k++)
						in = in && !slanted[k].is_point_over(p);
					if (in) {
						must_pass_slanted.insert(s.item);
						break;
					}
				}
			}
		}

		static Item *result[4096];
		int n = o.cull_AABB(query, result, 4096, nullptr, mask);
		ASSERT_EQ(std::multiset<Item *>(result, result + n), by_box) << step;
		n = o.cull_segment(from, to, result, 4096, nullptr, mask);
		ASSERT_EQ(std::multiset<Item *>(result, result + n), by_segment) << step;
		n = o.cull_point(from, result, 4096, nullptr, mask);
		ASSERT_EQ(std::multiset<Item *>(result, result + n), by_point) << step;
		n = o.cull_convex(planes, result, 4096, mask);
		ASSERT_EQ(std::multiset<Item *>(result, result + n), by_planes) << step;
		n = o.cull_convex(slanted, result, 4096, mask);
		std::multiset<Item *> found(result, result + n);
		ASSERT_TRUE(std::includes(may_pass_slanted.begin(), may_pass_slanted.end(), found.begin(), found.end())) << step;
		ASSERT_TRUE(std::includes(found.begin(), found.end(), must_pass_slanted.begin(), must_pass_slanted.end())) << step;
	}

	for (const auto &kv : shadow)
		o.erase(kv.first);
	if (!p_pairs) {
		// Without pairing every erase frees the octants it empties. With
		// pairing an erase unpairs on its way up while still listed, so its own
		// octants stay until a later walk finds them empty.
		EXPECT_EQ(o.get_octant_count(), 0);
		EXPECT_FALSE(Inspect::has_root(o));
	}
	EXPECT_TRUE(cull_box(o, AABB(Vector3(-100, -100, -100), Vector3(200, 200, 200))).empty());
}

} // namespace

TEST(Octree, CullsMatchBruteForceUnderRandomMoves) {
	ReportCapture capture;
	run_random_culls<PlainOctree>(false);
	run_random_culls<PairOctree>(true);
	EXPECT_TRUE(capture.empty());
}

TEST(OctreePairing, PairRules) {
	const struct {
		const char *name;
		bool same_userdata;
		bool pairable_a, pairable_b;
		uint32_t type_a, mask_a, type_b, mask_b;
		bool pairs;
	} rows[] = {
		{ "both pairable", false, true, true, 1, 1, 1, 1, true },
		{ "same userdata", true, true, true, 1, 1, 1, 1, false },
		{ "neither pairable", false, false, false, 1, 1, 1, 1, false },
		{ "one pairable", false, true, false, 1, 1, 1, 1, true },
		{ "other pairable", false, false, true, 1, 1, 1, 1, true },
		{ "mask 0, the other's mask has its type", false, true, true, 2, 0, 1, 2, true },
		{ "mask 0, the other's mask lacks its type", false, true, true, 2, 0, 1, 1, false },
		{ "types and masks apart", false, true, true, 1, 2, 4, 8, false },
	};
	for (const auto &r : rows) {
		PairOctree o;
		PairLog log;
		log.attach(o);
		Item a, b;
		o.create(&a, AABB(Vector3(), Vector3(1, 1, 1)), 0, r.pairable_a, r.type_a, r.mask_a);
		o.create(r.same_userdata ? &a : &b, AABB(Vector3(0.5, 0.5, 0.5), Vector3(1, 1, 1)), 0, r.pairable_b, r.type_b, r.mask_b);
		EXPECT_EQ(o.get_pair_count(), r.pairs ? 1 : 0) << r.name;
		EXPECT_EQ(log.live.size(), r.pairs ? 1u : 0u) << r.name;
	}
}

/* A pair record that finds no room holds back the rest of its call's new
 * records, and no more: an owner that never holds pairs itself (the visual
 * server's scenario) pairs again at its next call. */
TEST(OctreePairing, APairThatFindsNoRoomHoldsOnlyTheRestOfItsCall) {
	PairOctree o;
	PairLog log;
	log.attach(o);
	Item a, b, c;
	const AABB box(Vector3(), Vector3(1, 1, 1));
	const OctreeElementID ia = o.create(&a, box, 0, true, 1, 1);
	const OctreeElementID ib = o.create(&b, box, 0, true, 2, 0); // apart from a
	ASSERT_EQ(o.get_pair_count(), 0);
	{
		ReportCapture capture;
		PoolProbe::Session probe;
		probe->refuse_allocs_after = 0;
		probe->refuse_reallocs_after = 0;
		o.set_pairable(ib, true, 1, 1); // now pairs with a, with no room for the record
	}
	ASSERT_TRUE(o.take_pair_room_ran_out());
	EXPECT_EQ(o.get_pair_count(), 0);
	const OctreeElementID ic = o.create(&c, box, 0, true, 1, 1);
	EXPECT_FALSE(o.take_pair_room_ran_out());
	EXPECT_EQ(o.get_pair_count(), 2); // c with a and with b
	EXPECT_EQ(log.live.count(PairLog::key(ia, ic)), 1u);
	EXPECT_EQ(log.live.count(PairLog::key(ib, ic)), 1u);
}

TEST(OctreePairing, CallbacksAndTheirOrder) {
	PairOctree o;
	PairLog log;
	log.attach(o);
	Item a, b;
	OctreeElementID ia = o.create(&a, AABB(Vector3(), Vector3(1, 1, 1)), 0, true, 1, 1);
	OctreeElementID ib = o.create(&b, AABB(Vector3(1, 0, 0), Vector3(1, 1, 1)), 0, true, 1, 1); // touches a
	ASSERT_EQ(log.calls.size(), 1u);
	EXPECT_TRUE(log.calls[0].pair);
	EXPECT_EQ(log.calls[0].a, ib); // the one being inserted is A, the one it met B
	EXPECT_EQ(log.calls[0].b, ia);
	EXPECT_EQ(o.get_pair_count(), 1);

	// Parted within the containers: one unpair, the record's order, its ud.
	o.move(ia, AABB(Vector3(-0.2f, 0, 0), Vector3(1, 1, 1)));
	ASSERT_EQ(log.calls.size(), 2u);
	EXPECT_FALSE(log.calls[1].pair);
	EXPECT_EQ(log.calls[1].a, ib);
	EXPECT_EQ(log.calls[1].b, ia);
	EXPECT_EQ(log.calls[1].ud, (void *)(uintptr_t)(ib * 1000 + ia));
	EXPECT_EQ(o.get_pair_count(), 0);

	// Together again, then the erase of one ends the pair with it first.
	o.move(ia, AABB(Vector3(0.5, 0, 0), Vector3(1, 1, 1)));
	EXPECT_EQ(o.get_pair_count(), 1);
	log.calls.clear();
	o.erase(ia);
	ASSERT_EQ(log.calls.size(), 1u);
	EXPECT_FALSE(log.calls[0].pair);
	EXPECT_EQ(log.calls[0].a, ia);
	EXPECT_EQ(log.calls[0].b, ib);
	EXPECT_EQ(o.get_pair_count(), 0);
	EXPECT_EQ(Inspect::pair_records(o), 0);
}

TEST(OctreePairing, SetPairable) {
	PairOctree o;
	PairLog log;
	log.attach(o);
	Item a, b, c;
	OctreeElementID ia = o.create(&a, AABB(Vector3(), Vector3(1, 1, 1)), 0, true, 1, 1);
	OctreeElementID ib = o.create(&b, AABB(Vector3(0.5, 0, 0), Vector3(1, 1, 1)), 0, false, 1, 1);
	o.create(&c, AABB(Vector3(0, 0.5, 0), Vector3(1, 1, 1)), 0, false, 1, 1);
	EXPECT_EQ(o.get_pair_count(), 2); // a with b and a with c; b and c never

	log.calls.clear();
	o.set_pairable(ia, true, 1, 1);
	EXPECT_TRUE(log.calls.empty());

	// Changed: both pairs end (a first), and with a no longer pairable none
	// comes back, since every other element is non-pairable too.
	o.set_pairable(ia, false, 1, 1);
	ASSERT_EQ(log.calls.size(), 2u);
	for (const auto &call : log.calls) {
		EXPECT_FALSE(call.pair);
		EXPECT_EQ(call.a, ia);
	}
	EXPECT_EQ(o.get_pair_count(), 0);

	// Making b pairable pairs it with both again.
	o.set_pairable(ib, true, 1, 1);
	EXPECT_EQ(o.get_pair_count(), 2);
	EXPECT_FALSE(o.is_pairable(ia));
	EXPECT_TRUE(o.is_pairable(ib));
}

TEST(OctreePairing, CountsWithoutCallbacks) {
	PairOctree o;
	Item a, b;
	OctreeElementID ia = o.create(&a, AABB(Vector3(), Vector3(1, 1, 1)), 0, true, 1, 1);
	o.create(&b, AABB(Vector3(0.5, 0, 0), Vector3(1, 1, 1)), 0, true, 1, 1);
	EXPECT_EQ(o.get_pair_count(), 1);
	o.move(ia, AABB(Vector3(-5, 0, 0), Vector3(1, 1, 1)));
	EXPECT_EQ(o.get_pair_count(), 0);
}

namespace {

/* A random run of creates, moves, erases and pairable switches on a pairing
 * octree, checked against brute force every 25 steps (the pair count and
 * the callbacks' live pairs) and once every element is erased. */
struct RandomPairing {
	int items = 150;
	int steps = 2500;
	std::function<AABB(std::mt19937 &)> created; // the box of a new element
	std::function<AABB(std::mt19937 &)> jumped; // the box of a move anywhere
	std::function<Vector3(const Vector3 &)> nudged_size; // the size a small move gives
	std::function<AABB(const AABB &)> placed; // the box the octree places an element by
	std::function<bool(const std::string &)> expected_report;

	void run(std::mt19937 &p_rng) const {
		std::uniform_int_distribution<int> op(0, 9), pick(0, 1000000), bits(0, 3);
		PairOctree o;
		PairLog log;
		log.attach(o);
		std::vector<Item> items_of(items);
		std::map<OctreeElementID, Shadow> shadow;
		ReportCapture capture;

		for (int step = 0; step < steps; step++) {
			int what = op(p_rng);
			if (shadow.size() < 40 || what < 3) {
				Item *item = &items_of[pick(p_rng) % items_of.size()];
				AABB box = created(p_rng);
				bool pairable = bits(p_rng) & 1;
				uint32_t type = 1u << bits(p_rng), mask = bits(p_rng) | (bits(p_rng) << 2);
				OctreeElementID id = o.create(item, box, 0, pairable, type, mask);
				shadow[id] = { id, item, placed(box), pairable, type, mask };
			} else {
				auto it = shadow.begin();
				std::advance(it, pick(p_rng) % shadow.size());
				OctreeElementID id = it->first;
				if (what < 8) {
					AABB box = what < 6 ? AABB(it->second.box.pos + Vector3(0.3f, -0.2f, 0.1f) * ((pick(p_rng) % 7) - 3.0f), nudged_size(it->second.box.size))
					                    : jumped(p_rng);
					o.move(id, box);
					it->second.box = placed(box);
				} else if (what == 8) {
					o.erase(id);
					shadow.erase(it);
				} else {
					it->second.pairable = !it->second.pairable;
					o.set_pairable(id, it->second.pairable, it->second.type, it->second.mask);
				}
			}
			for (const std::string &text : capture.texts())
				ASSERT_TRUE(expected_report(text)) << step << ": " << text;
			capture.clear();
			if (step % 25 == 0) {
				std::set<std::pair<OctreeElementID, OctreeElementID>> expected = brute_pairs(shadow);
				ASSERT_EQ(o.get_pair_count(), (int)expected.size()) << step;
				ASSERT_EQ(log.live, expected) << step;
			}
		}
		for (const auto &kv : shadow)
			o.erase(kv.first);
		EXPECT_EQ(o.get_pair_count(), 0);
		EXPECT_TRUE(log.live.empty());
		EXPECT_EQ(Inspect::pair_records(o), 0);
		EXPECT_TRUE(capture.empty());
	}
};

} // namespace

TEST(OctreePairing, PairCountMatchesBruteForce) {
	std::mt19937 rng(33);
	RandomPairing run;
	run.created = [](std::mt19937 &p_rng) { return random_box(p_rng, 25, 6); };
	run.jumped = [](std::mt19937 &p_rng) { return random_box(p_rng, 30, 8); };
	run.nudged_size = [](const Vector3 &p_size) { return p_size; };
	run.placed = [](const AABB &p_box) { return p_box; };
	run.expected_report = [](const std::string &) { return false; };
	run.run(rng);
}

/* Boxes given with negative sizes (placed as the box between their corners)
 * and boxes past the octree's reach (kept out) among ordinary ones, as a
 * physics space gets them from shapes of negative extents and bodies sent
 * far away: the pairs stay those of the boxes that are in the tree, and
 * every removal leaves none behind. */
TEST(OctreePairing, NegativeSizesAndFarBoxesKeepThePairsWhole) {
	auto of_kind = [](std::mt19937 &p_rng) {
		std::uniform_int_distribution<int> kind(0, 9), axis(0, 2), side(0, 1);
		AABB box = random_box(p_rng, 150, 60);
		const int k = kind(p_rng);
		if (k < 3)
			box.size[k] = -box.size[k];
		else if (k == 3)
			box.size = -box.size;
		else if (k == 4)
			box.pos[axis(p_rng)] = side(p_rng) ? 1e20f : -3e13f;
		return box;
	};
	for (int seed = 1; seed <= 12; seed++) {
		SCOPED_TRACE(seed);
		std::mt19937 rng(seed);
		RandomPairing run;
		run.items = 60;
		run.steps = 1500;
		run.created = of_kind;
		run.jumped = of_kind;
		run.nudged_size = [](const Vector3 &p_size) { return -p_size; };
		run.placed = [](const AABB &p_box) {
			AABB box = p_box;
			for (int i = 0; i < 3; i++) {
				if (box.size[i] < 0) {
					box.pos[i] += box.size[i];
					box.size[i] = -box.size[i];
				}
			}
			for (int i = 0; i < 3; i++) {
				if (box.pos[i] < -OCTREE_REACH_LIMIT || box.pos[i] + box.size[i] > OCTREE_REACH_LIMIT)
					return AABB(); // out of the tree
			}
			return box;
		};
		run.expected_report = [](const std::string &p_text) { return p_text.find("_within_reach") != std::string::npos; };
		run.run(rng);
	}
}

TEST(Octree, ElementsLeftOutWhenMemoryRunsOutComeBackWhenTheyMove) {
	PlainOctree octree;
	Item a, b;
	const AABB box(Vector3(1, 1, 1), Vector3(1, 1, 1));
	const AABB around(Vector3(-8, -8, -8), Vector3(16, 16, 16));
	OctreeElementID ida;
	{
		ReportCapture capture;
		PoolProbe::Session probe;
		probe->refuse_allocs_after = 2; // the element map's root and record, then nothing
		ida = octree.create(&a, box);
		EXPECT_NE(ida, OCTREE_ELEMENT_INVALID_ID);
		EXPECT_FALSE(capture.empty());
		EXPECT_EQ(capture.last().error, "Out of memory");
	}
	EXPECT_TRUE(cull_box(octree, around).empty()); // kept out of the tree, nothing broken
	OctreeElementID idb = octree.create(&b, box);
	EXPECT_EQ(cull_box(octree, around), std::vector<Item *>({ &b }));

	octree.move(ida, AABB(Vector3(2, 2, 2), Vector3(1, 1, 1)));
	std::vector<Item *> found = cull_box(octree, around);
	std::sort(found.begin(), found.end());
	std::vector<Item *> both = { &a, &b };
	std::sort(both.begin(), both.end());
	EXPECT_EQ(found, both);

	octree.erase(ida);
	octree.erase(idb);
	EXPECT_EQ(octree.get_octant_count(), 0);
}
