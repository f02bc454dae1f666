/* What the 2D broad-phase tests share: opaque owners, a recorder of the pair
 * and unpair callbacks that checks each pair is opened once and closed with
 * the object it was opened with, a mirror of the boxes, and the brute-force
 * answers (every pair and every cull by testing all boxes). */
#ifndef BROAD_PHASE_2D_TEST_HELPERS_H
#define BROAD_PHASE_2D_TEST_HELPERS_H

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "servers/physics_2d/broad_phase_2d_hash_grid.h"

/* An owner is only compared, never reached through. */
inline CollisionObject2DSW *test_owner(int p_index) {
	static char storage[1 << 16];
	return reinterpret_cast<CollisionObject2DSW *>(&storage[p_index]);
}

inline int test_owner_index(const CollisionObject2DSW *p_owner) {
	return int(reinterpret_cast<const char *>(p_owner) - reinterpret_cast<const char *>(test_owner(0)));
}

/* A shape of an owner: (owner index, subindex). */
typedef std::pair<int, int> ShapeKey;
typedef std::pair<ShapeKey, ShapeKey> PairKey;

inline PairKey pair_key(ShapeKey p_a, ShapeKey p_b) {
	return p_a < p_b ? PairKey(p_a, p_b) : PairKey(p_b, p_a);
}

struct PairRecorder {
	std::map<PairKey, void *> live;
	int pairs = 0;
	int unpairs = 0;
	int faults = 0;
	uintptr_t next_token = 1;

	static void *pair(CollisionObject2DSW *p_a, int p_sa, CollisionObject2DSW *p_b, int p_sb, void *p_self) {
		PairRecorder *self = static_cast<PairRecorder *>(p_self);
		PairKey k = pair_key(ShapeKey(test_owner_index(p_a), p_sa), ShapeKey(test_owner_index(p_b), p_sb));
		self->pairs++;
		void *token = reinterpret_cast<void *>(self->next_token++);
		if (!self->live.emplace(k, token).second)
			self->faults++;
		return token;
	}
	static void unpair(CollisionObject2DSW *p_a, int p_sa, CollisionObject2DSW *p_b, int p_sb, void *p_data, void *p_self) {
		PairRecorder *self = static_cast<PairRecorder *>(p_self);
		PairKey k = pair_key(ShapeKey(test_owner_index(p_a), p_sa), ShapeKey(test_owner_index(p_b), p_sb));
		self->unpairs++;
		auto it = self->live.find(k);
		if (it == self->live.end() || it->second != p_data) {
			self->faults++;
			return;
		}
		self->live.erase(it);
	}
	void attach(BroadPhase2DSW &p_bp) {
		p_bp.set_pair_callback(pair, this);
		p_bp.set_unpair_callback(unpair, this);
	}
	std::set<PairKey> keys() const {
		std::set<PairKey> s;
		for (const auto &e : live)
			s.insert(e.first);
		return s;
	}
};

struct MirrorBox {
	int owner = 0;
	int subindex = 0;
	bool is_static = false;
	Rect2 aabb;
};

inline bool finite_box(const Rect2 &p_r) {
	return std::isfinite(p_r.pos.x) && std::isfinite(p_r.pos.y) && std::isfinite(p_r.size.x) && std::isfinite(p_r.size.y);
}

inline bool in_grid(const Rect2 &p_r) {
	return !(p_r == Rect2()) && finite_box(p_r);
}

/* The pairs a broad phase must report: boxes of different owners, not both
 * static, that overlap (touching is not overlapping). */
inline std::set<PairKey> brute_force_pairs(const std::map<BroadPhase2DSW::ID, MirrorBox> &p_boxes) {
	std::set<PairKey> s;
	for (auto a = p_boxes.begin(); a != p_boxes.end(); ++a) {
		for (auto b = std::next(a); b != p_boxes.end(); ++b) {
			const MirrorBox &A = a->second, &B = b->second;
			if (A.owner == B.owner || (A.is_static && B.is_static) || !in_grid(A.aabb) || !in_grid(B.aabb))
				continue;
			if (A.aabb.intersects(B.aabb))
				s.insert(pair_key(ShapeKey(A.owner, A.subindex), ShapeKey(B.owner, B.subindex)));
		}
	}
	return s;
}

#endif // BROAD_PHASE_2D_TEST_HELPERS_H
