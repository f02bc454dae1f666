// The 2D hash grid beside Box2D's broad phase (b2BroadPhase: the dynamic
// tree and UpdatePairs) and Chipmunk's spatial hash (cpSpaceHash, the index
// cpSpaceUseSpatialHash installs), fed the same boxes and the same moves: the
// overlapping pairs agree after every step, touching boxes counted by each
// side's rule (both peers count them, the grid does not).
#include <gtest/gtest.h>

#include <box2d/box2d.h>
#include <chipmunk/chipmunk.h>

#include <random>
#include <vector>

#include "tests/servers/physics_2d/broad_phase_2d_test_helpers.h"

namespace {

typedef BroadPhase2DSW::ID ID;
typedef std::pair<int, int> IndexPair;

// Puts the smaller index first, so (7, 3) and (3, 7) both become (3, 7). Each side reports a pair
// in its own order, and without this the sets could not be compared.
IndexPair index_pair(int p_a, int p_b) {
	return p_a < p_b ? IndexPair(p_a, p_b) : IndexPair(p_b, p_a);
}

struct Box2DPeer {
	b2BroadPhase bp;
	std::vector<int> proxies;
	std::set<IndexPair> pairs; // fat boxes overlapping, as b2ContactManager keeps them

	static b2AABB aabb(const Rect2 &p_r) {
		b2AABB a;
		a.lowerBound.Set(p_r.pos.x, p_r.pos.y);
		a.upperBound.Set(p_r.pos.x + p_r.size.x, p_r.pos.y + p_r.size.y);
		return a;
	}
	// The slot in proxies comes from push_back, not from p_index, so boxes must be added as 0, 1,
	// 2 and so on. The index also travels as the proxy's user data, which AddPair casts back.
	void add(int p_index, const Rect2 &p_r) {
		proxies.push_back(bp.CreateProxy(aabb(p_r), reinterpret_cast<void *>(intptr_t(p_index))));
	}
	// Box2D stretches the fat box along the displacement, so it needs the old position as well as
	// the new box.
	void move(int p_index, const Rect2 &p_from, const Rect2 &p_to) {
		Vector2 d = p_to.pos - p_from.pos;
		bp.MoveProxy(proxies[p_index], aabb(p_to), b2Vec2(d.x, d.y));
	}
	// UpdatePairs calls this by name on the object passed to it. A pair reported again after a
	// later move changes nothing in the set.
	void AddPair(void *p_a, void *p_b) {
		pairs.insert(index_pair(int(intptr_t(p_a)), int(intptr_t(p_b))));
	}
	// UpdatePairs reports only pairs around proxies that were moved, so pairs must live on between
	// steps. A pair is dropped when the fat boxes part, not the exact ones: a box that moves
	// inside its fat box is not reported again, and its pair would be lost.
	void update() {
		bp.UpdatePairs(this);
		for (auto it = pairs.begin(); it != pairs.end();) {
			if (!bp.TestOverlap(proxies[it->first], proxies[it->second]))
				it = pairs.erase(it);
			else
				++it;
		}
	}
	/* The pairs whose exact boxes overlap by Box2D's rule (touching counts). */
	std::set<IndexPair> overlapping(const std::vector<Rect2> &p_boxes) const {
		std::set<IndexPair> s;
		for (const IndexPair &p : pairs) {
			if (b2TestOverlap(aabb(p_boxes[p.first]), aabb(p_boxes[p.second])))
				s.insert(p);
		}
		return s;
	}
};

// The index holds raw pointers into items, so the vector gets its full size in the constructor and
// must not grow afterwards.
struct ChipmunkPeer {
	struct Item {
		cpBB bb;
	};
	std::vector<Item> items;
	cpSpatialIndex *index = nullptr;
	std::set<IndexPair> pairs;

	static cpBB bb_of(void *p_obj) { return static_cast<Item *>(p_obj)->bb; }
	static cpBB bb(const Rect2 &p_r) { return cpBBNew(p_r.pos.x, p_r.pos.y, p_r.pos.x + p_r.size.x, p_r.pos.y + p_r.size.y); }
	// An item has no index of its own; its distance from the start of items gives it.
	static cpCollisionID pair_found(void *p_a, void *p_b, cpCollisionID p_id, void *p_self) {
		ChipmunkPeer *self = static_cast<ChipmunkPeer *>(p_self);
		int a = int(static_cast<Item *>(p_a) - self->items.data());
		int b = int(static_cast<Item *>(p_b) - self->items.data());
		if (a != b)
			self->pairs.insert(index_pair(a, b));
		return p_id;
	}

	ChipmunkPeer(int p_count, float p_cell) {
		items.resize(p_count);
		// The hash calls bb_of whenever it needs a box, so it reads whatever items holds at that
		// moment.
		index = cpSpaceHashNew(p_cell, 4096, bb_of, nullptr);
	}
	~ChipmunkPeer() { cpSpatialIndexFree(index); }
	void add(int p_index, const Rect2 &p_r) {
		items[p_index].bb = bb(p_r);
		cpSpatialIndexInsert(index, &items[p_index], cpHashValue(p_index + 1));
	}
	// Only the stored box changes here. The hash places it anew in the next update, which must run
	// before pairs are read.
	void move(int p_index, const Rect2 &p_r) { items[p_index].bb = bb(p_r); }
	/* The pairs whose boxes overlap by Chipmunk's rule (touching counts). */
	std::set<IndexPair> update() {
		// The reindexing query reports all candidates afresh, unlike Box2D, so old pairs must go
		// first. Candidates may merely share a cell, hence the exact test below.
		pairs.clear();
		cpSpatialIndexReindexQuery(index, pair_found, this);
		std::set<IndexPair> s;
		for (const IndexPair &p : pairs) {
			if (cpBBIntersects(items[p.first].bb, items[p.second].bb))
				s.insert(p);
		}
		return s;
	}
};

/* The peer's pairs are ours plus the pairs that only touch. */
void expect_agrees(const std::set<IndexPair> &p_ours, const std::set<IndexPair> &p_peer, const std::vector<Rect2> &p_boxes, const char *p_peer_name, int p_step) {
	// Every pair of ours must be in the peer's set, while an extra peer pair passes if its boxes
	// do not intersect: x ranges 0 to 64 and 64 to 128 only touch. A failed ASSERT leaves this
	// function only, and the calling test goes on.
	for (const IndexPair &p : p_ours)
		ASSERT_EQ(p_peer.count(p), 1u) << p_peer_name << " misses " << p.first << "-" << p.second << " at step " << p_step;
	for (const IndexPair &p : p_peer) {
		if (p_ours.count(p))
			continue;
		ASSERT_FALSE(p_boxes[p.first].intersects(p_boxes[p.second])) << p_peer_name << " pair " << p.first << "-" << p.second << " overlaps, ours lacks it, step " << p_step;
	}
}

struct PeerRow {
	const char *name;
	uint32_t seed;
	int count;
	float extent;
	bool snapped;
	// The first this many boxes are large and stay where they were placed.
	int large;
};

TEST(BroadPhase2DPeers, PairsMatchBox2DAndChipmunk) {
	const PeerRow rows[] = {
		{ "uniform boxes", 21, 400, 3000, false, 0 },
		{ "snapped, touching and on cell lines", 22, 300, 1500, true, 0 },
		{ "with large level boxes", 23, 300, 3000, false, 6 },
	};
	for (const PeerRow &row : rows) {
		SCOPED_TRACE(row.name);
		std::mt19937 rng(row.seed);
		std::uniform_real_distribution<float> unit(0, 1);
		auto random_box = [&]() {
			// Positions are multiples of 64 and sizes run from 32 to 128 in steps of 32, so a box
			// 64 wide at 0 ends exactly where one at 64 begins.
			if (row.snapped) {
				std::uniform_int_distribution<int> pos(0, int(row.extent / 64)), size(1, 4);
				return Rect2(pos(rng) * 64.0f, pos(rng) * 64.0f, size(rng) * 32.0f, size(rng) * 32.0f);
			}
			return Rect2(unit(rng) * row.extent, unit(rng) * row.extent, 5 + unit(rng) * 60, 5 + unit(rng) * 60);
		};
		std::vector<Rect2> boxes;
		for (int i = 0; i < row.count; i++)
			boxes.push_back(i < row.large ? Rect2(unit(rng) * row.extent, unit(rng) * row.extent, 4000, 3000 + 500 * i) : random_box());

		BroadPhase2DHashGrid grid;
		PairRecorder ours;
		ours.attach(grid);
		Box2DPeer box2d;
		ChipmunkPeer chipmunk(row.count, grid.get_cell_size());
		std::vector<ID> ids;
		for (int i = 0; i < row.count; i++) {
			ID id = grid.create(test_owner(i), 0);
			grid.move(id, boxes[i]);
			ids.push_back(id);
			box2d.add(i, boxes[i]);
			chipmunk.add(i, boxes[i]);
		}

		for (int step = 0; step < 30; step++) {
			// Step 0 compares the boxes as first placed, before any move.
			if (step > 0) {
				for (int i = row.large; i < row.count; i++) {
					if (unit(rng) < 0.3f)
						continue;
					Rect2 to = boxes[i];
					if (row.snapped)
						to.pos += Vector2(32.0f * int(unit(rng) * 3 - 1), 32.0f * int(unit(rng) * 3 - 1));
					else
						to.pos += Vector2(unit(rng) * 40 - 20, unit(rng) * 40 - 20);
					// Box2D needs the old box too, so boxes[i] is overwritten only after all three
					// have been told.
					grid.move(ids[i], to);
					box2d.move(i, boxes[i], to);
					chipmunk.move(i, to);
					boxes[i] = to;
				}
			}
			box2d.update();
			std::set<IndexPair> mine;
			for (const PairKey &k : ours.keys())
				mine.insert(index_pair(k.first.first, k.second.first));
			std::map<ID, MirrorBox> mirror;
			for (int i = 0; i < row.count; i++) {
				mirror[ids[i]].owner = i;
				mirror[ids[i]].aabb = boxes[i];
			}
			std::set<IndexPair> brute;
			for (const PairKey &k : brute_force_pairs(mirror))
				brute.insert(index_pair(k.first.first, k.second.first));
			// The grid is held against brute force first, so a later mismatch with a peer concerns
			// the peer or its touching rule.
			ASSERT_EQ(mine, brute) << "step " << step;
			expect_agrees(mine, box2d.overlapping(boxes), boxes, "Box2D", step);
			expect_agrees(mine, chipmunk.update(), boxes, "Chipmunk", step);
			if (row.snapped && step == 0) {
				// The snapped scene has touching pairs, so the rules differ there.
				EXPECT_GT(box2d.overlapping(boxes).size(), mine.size());
			}
		}
		EXPECT_EQ(ours.faults, 0);
	}
}

} // namespace
