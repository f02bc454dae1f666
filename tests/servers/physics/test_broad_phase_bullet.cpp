// The octree broad phase beside Bullet's dynamic-tree and sweep-and-prune
// broad phases (Debian's libbullet-dev, single precision) fed the same
// boxes: after each batch of moves the octree's open pairs equal the pairs
// of Bullet's pair cache whose boxes overlap, and Bullet's cache holds every
// one of them. Static elements carry Bullet's static filter group, so that,
// as in the octree, static never pairs with static.
#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "servers/physics/broad_phase_octree.h"
#include "tests/servers/physics/space_helpers.h"

namespace {

typedef std::pair<int, int> IndexPair;

IndexPair index_pair(int p_a, int p_b) {
	return p_a < p_b ? IndexPair(p_a, p_b) : IndexPair(p_b, p_a);
}

/* One Bullet broad phase with its proxies, one per box, each carrying its
 * box's index as user pointer. */
struct BulletSide {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher{ &config };
	std::unique_ptr<btBroadphaseInterface> broadphase;
	std::vector<btBroadphaseProxy *> proxies;

	explicit BulletSide(btBroadphaseInterface *p_broadphase)
	    : broadphase(p_broadphase) {}
	~BulletSide() {
		for (btBroadphaseProxy *p : proxies)
			broadphase->destroyProxy(p, &dispatcher);
	}

	static int group(bool p_static) { return p_static ? btBroadphaseProxy::StaticFilter : btBroadphaseProxy::DefaultFilter; }
	static int mask(bool p_static) { return p_static ? btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter : btBroadphaseProxy::AllFilter; }

	void add(const AABB &p_aabb, bool p_static) {
		btVector3 lo(p_aabb.pos.x, p_aabb.pos.y, p_aabb.pos.z), hi = lo + btVector3(p_aabb.size.x, p_aabb.size.y, p_aabb.size.z);
		proxies.push_back(broadphase->createProxy(lo, hi, BOX_SHAPE_PROXYTYPE, reinterpret_cast<void *>(intptr_t(proxies.size())), group(p_static), mask(p_static), &dispatcher));
	}
	void move(int p_index, const AABB &p_aabb) {
		btVector3 lo(p_aabb.pos.x, p_aabb.pos.y, p_aabb.pos.z), hi = lo + btVector3(p_aabb.size.x, p_aabb.size.y, p_aabb.size.z);
		broadphase->setAabb(proxies[p_index], lo, hi, &dispatcher);
	}
	/* The cached pairs, and those of them whose boxes (as p_boxes keeps
	 * them) overlap: the dynamic tree caches pairs of its grown leaves. */
	void pairs(const std::vector<AABB> &p_boxes, std::set<IndexPair> &r_all, std::set<IndexPair> &r_overlapping) {
		broadphase->calculateOverlappingPairs(&dispatcher);
		btBroadphasePairArray &array = broadphase->getOverlappingPairCache()->getOverlappingPairArray();
		for (int i = 0; i < array.size(); i++) {
			btBroadphaseProxy *a = array[i].m_pProxy0, *b = array[i].m_pProxy1;
			IndexPair pair = index_pair(int(reinterpret_cast<intptr_t>(a->m_clientObject)), int(reinterpret_cast<intptr_t>(b->m_clientObject)));
			r_all.insert(pair);
			if (p_boxes[pair.first].intersects_inclusive(p_boxes[pair.second]))
				r_overlapping.insert(pair);
		}
	}
};

TEST(BroadPhaseOctreeBullet, PairSetsMatchDbvtAndAxisSweep) {
	const unsigned seeds[] = { 21, 22, 23 };
	for (unsigned seed : seeds) {
		SCOPED_TRACE(seed);
		const int count = 300;
		std::mt19937 rng(seed);
		std::uniform_int_distribution<int> place(0, 60);
		std::uniform_int_distribution<int> size(1, 5);
		std::uniform_int_distribution<int> percent(0, 99);

		BroadPhaseOctree octree;
		PairRecorder rec;
		rec.attach(&octree);
		btDbvtBroadphase *dbvt = new btDbvtBroadphase;
		dbvt->m_cupdates = 100; // drop every stale pair at each update, not a share of them
		BulletSide sides[2] = { BulletSide(dbvt), BulletSide(new btAxisSweep3(btVector3(-64, -64, -64), btVector3(128, 128, 128), count + 2)) };

		std::vector<std::unique_ptr<TestObject>> objects;
		std::vector<BroadPhaseSW::ID> ids;
		std::vector<AABB> boxes;
		auto random_box = [&]() {
			// Faces on whole and half units never meet: the sweep does not
			// pair boxes that merely touch once they move (equal edges do not
			// cross), so touching is left to the brute-force tests.
			return AABB(Vector3(place(rng), place(rng), place(rng)), Vector3(size(rng) - 0.5f, size(rng) - 0.5f, size(rng) - 0.5f));
		};
		for (int i = 0; i < count; i++) {
			bool is_static = percent(rng) < 40;
			objects.emplace_back(new TestObject(percent(rng) < 30 ? CollisionObjectSW::TYPE_AREA : CollisionObjectSW::TYPE_BODY));
			AABB b = random_box();
			boxes.push_back(b);
			ids.push_back(octree.create(objects.back().get(), 0));
			octree.set_static(ids.back(), is_static);
			octree.move(ids.back(), b);
			for (BulletSide &side : sides)
				side.add(b, is_static);
		}
		auto ours = [&]() {
			std::set<IndexPair> out;
			std::map<const void *, int> index;
			for (int i = 0; i < count; i++)
				index[objects[i].get()] = i;
			for (const ShapePair &p : rec.open)
				out.insert(index_pair(index[p.first.first], index[p.second.first]));
			return out;
		};
		for (int batch = 0; batch < 8; batch++) {
			for (int i = 0; i < count; i++) {
				int roll = percent(rng);
				if (roll < 50) {
					boxes[i] = roll < 10 ? random_box() : AABB(boxes[i].pos + Vector3(place(rng) % 3 - 1, place(rng) % 3 - 1, place(rng) % 3 - 1), boxes[i].size);
					octree.move(ids[i], boxes[i]);
					for (BulletSide &side : sides)
						side.move(i, boxes[i]);
				}
			}
			std::set<IndexPair> mine = ours();
			for (int s = 0; s < 2; s++) {
				std::set<IndexPair> all, overlapping;
				sides[s].pairs(boxes, all, overlapping);
				// The sweep's quantised edges are exact at these gaps.
				if (s == 1) {
					EXPECT_EQ(mine, all) << "batch " << batch;
				}
				EXPECT_EQ(mine, overlapping) << "batch " << batch << (s ? " btAxisSweep3" : " btDbvtBroadphase");
				for (const IndexPair &p : mine)
					EXPECT_TRUE(all.count(p)) << "missed by Bullet: " << p.first << " " << p.second;
			}
			ASSERT_FALSE(mine.empty());
		}
		for (BroadPhaseSW::ID id : ids)
			octree.remove(id);
		EXPECT_EQ(rec.errors, 0);
	}
}

} // namespace
