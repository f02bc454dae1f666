// Octree: what a caller can see of the order of its answers. The visual
// server draws in the order a cull returns, and the 3D space makes its
// contact pairs in the order the pair callbacks come; both must stay as they
// were however the octree lays out its records. A scripted run of creates,
// moves within and across octants, pairable changes and erases is logged
// call by call (and every few steps the culls' results in order); the log's
// digest is the one this run gave before the records were laid out anew.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/math/octree.h"
#include "tests/support/report_capture.h"

namespace {

struct Item {
	int id = 0;
};

/* FNV-1a over every value logged, and how many were. */
struct Digest {
	uint64_t value = 1469598103934665603ULL;
	uint64_t count = 0;
	void add(uint64_t p_v) {
		for (int i = 0; i < 8; i++) {
			value ^= (p_v >> (i * 8)) & 0xFF;
			value *= 1099511628211ULL;
		}
		count++;
	}
};

/* Three draws into a vector, in a fixed order: the order in which a
 * compiler evaluates the arguments of one call is its own choice, and the
 * digests below must not depend on it (these take the last coordinate
 * first, the order the digests were first taken in). */
template <class D>
Vector3 draw_vector(D &p_dist, std::mt19937 &p_rng) {
	const float z = p_dist(p_rng);
	const float y = p_dist(p_rng);
	const float x = p_dist(p_rng);
	return Vector3(x, y, z);
}

/* A box from two draws of vectors, its size drawn first. */
template <class P, class S>
AABB draw_box(P &p_pos, S &p_size, std::mt19937 &p_rng) {
	const Vector3 size = draw_vector(p_size, p_rng);
	const Vector3 pos = draw_vector(p_pos, p_rng);
	return AABB(pos, size);
}

struct Log {
	Digest digest;
	int pairs = 0, unpairs = 0;
	static void *on_pair(void *p_self, OctreeElementID p_a, Item *, int p_sub_a, OctreeElementID p_b, Item *, int p_sub_b) {
		Log *self = (Log *)p_self;
		self->digest.add(1);
		self->digest.add(p_a);
		self->digest.add(p_b);
		self->digest.add(uint64_t(p_sub_a) * 1000 + p_sub_b);
		self->pairs++;
		return (void *)(uintptr_t)(p_a * 100000 + p_b);
	}
	static void on_unpair(void *p_self, OctreeElementID p_a, Item *, int, OctreeElementID p_b, Item *, int, void *p_ud) {
		Log *self = (Log *)p_self;
		self->digest.add(2);
		self->digest.add(p_a);
		self->digest.add(p_b);
		self->digest.add((uint64_t)(uintptr_t)p_ud);
		self->unpairs++;
	}
};

template <class O>
void log_culls(O &p_octree, std::mt19937 &p_rng, const std::vector<Item> &p_items, Digest &r_digest) {
	std::uniform_real_distribution<float> pos(-60, 60), size(0, 50);
	static Item *result[512];
	int sub[512];
	auto log = [&](int p_n) {
		r_digest.add(0xC0FFEE);
		for (int i = 0; i < p_n; i++) {
			r_digest.add(uint64_t(result[i] - p_items.data()));
			r_digest.add(uint64_t(uint32_t(sub[i])));
		}
	};
	AABB box = draw_box(pos, size, p_rng);
	log(p_octree.cull_AABB(box, result, 512, sub));
	// A full result array keeps the first ones in the walk's order.
	log(p_octree.cull_AABB(box, result, 7, sub));
	const Vector3 from = draw_vector(pos, p_rng);
	const Vector3 to = draw_vector(pos, p_rng);
	log(p_octree.cull_segment(from, to, result, 512, sub));
	log(p_octree.cull_point(box.pos + box.size * 0.5, result, 512, sub));
	Vector<Plane> planes;
	planes.push_back(Plane(Vector3(0.6f, 0.8f, 0), box.pos.x));
	planes.push_back(Plane(Vector3(-0.8f, 0, 0.6f), 10));
	planes.push_back(Plane(Vector3(0, -1, 0), 20));
	planes.push_back(Plane(Vector3(0, 0, 1), box.pos.z + box.size.z));
	int n = p_octree.cull_convex(planes, result, 512);
	for (int i = 0; i < n; i++)
		sub[i] = 0;
	log(n);
}

/* The scripted run on either kind of octree. */
template <class O>
Digest run_script(Log *r_log) {
	O octree;
	if (r_log) {
		octree.set_pair_callback(Log::on_pair, r_log);
		octree.set_unpair_callback(Log::on_unpair, r_log);
	}
	std::mt19937 rng(20261230);
	std::uniform_real_distribution<float> pos(-30, 30), size(0.2f, 12), nudge(-0.6f, 0.6f);
	std::uniform_int_distribution<int> pick(0, 1 << 30);
	std::vector<Item> items(300);
	std::vector<int> free_items;
	for (int k = int(items.size()) - 1; k >= 0; k--)
		free_items.push_back(k);
	std::vector<OctreeElementID> ids;
	std::vector<AABB> boxes;
	std::vector<int> item_of;
	Digest culls;

	for (int step = 0; step < 8000; step++) {
		int what = pick(rng) % 10;
		if (ids.size() < 40 || (what == 0 && !free_items.empty())) {
			AABB box = draw_box(pos, size, rng);
			int k = free_items.back();
			free_items.pop_back();
			const uint32_t mask = 1 + pick(rng) % 7;
			const uint32_t type = 1 << (pick(rng) % 3);
			const bool pairable = pick(rng) % 4 != 0;
			ids.push_back(octree.create(&items[k], box, k % 3, pairable, type, mask));
			boxes.push_back(box);
			item_of.push_back(k);
		} else if (what <= 6) {
			// Mostly small moves that stay in the octants, now and then a jump.
			int k = pick(rng) % int(ids.size());
			AABB box = boxes[k];
			if (what == 6)
				box.pos = draw_vector(pos, rng);
			else
				box.pos += draw_vector(nudge, rng);
			octree.move(ids[k], box);
			boxes[k] = box;
		} else if (what == 7) {
			int k = pick(rng) % int(ids.size());
			const uint32_t mask = pick(rng) % 8;
			const uint32_t type = 1 << (pick(rng) % 3);
			const bool pairable = pick(rng) % 2;
			octree.set_pairable(ids[k], pairable, type, mask);
		} else if (what == 8) {
			int k = pick(rng) % int(ids.size());
			octree.erase(ids[k]);
			free_items.push_back(item_of[k]);
			ids.erase(ids.begin() + k);
			boxes.erase(boxes.begin() + k);
			item_of.erase(item_of.begin() + k);
		} else {
			log_culls(octree, rng, items, culls);
		}
	}
	return culls;
}

} // namespace

TEST(OctreeOrder, CullResultsComeInTheSameOrder) {
	ReportCapture capture;
	Digest plain = run_script<Octree<Item, false>>(nullptr);
	Digest paired = run_script<Octree<Item, true>>(nullptr);
	EXPECT_GT(plain.count, 10000u);
	EXPECT_EQ(plain.value, 9780045314331098858ULL) << plain.count;
	EXPECT_EQ(paired.value, 8233295933034198663ULL) << paired.count;
	EXPECT_TRUE(capture.empty());
}

TEST(OctreeOrder, PairCallbacksComeInTheSameOrder) {
	ReportCapture capture;
	Log log;
	run_script<Octree<Item, true>>(&log);
	EXPECT_GT(log.pairs, 500);
	EXPECT_GT(log.unpairs, 500);
	EXPECT_EQ(log.digest.value, 4786612742447883210ULL) << log.digest.count;
	EXPECT_TRUE(capture.empty());
}
