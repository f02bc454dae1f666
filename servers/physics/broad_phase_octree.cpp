/* The octree adapter of the 3D broad phase: pairing attributes from the
 * objects' kinds and static flags, and the octree's notifications handed on
 * to the space. */
#include "servers/physics/broad_phase_octree.h"

#include "core/math/finite.h"
#include "servers/physics/collision_object_sw.h"
#include "servers/physics_common.h"

// The only broad phase; the server installs it again at start-up.
BroadPhaseSW::CreateFunction BroadPhaseSW::create_func = BroadPhaseOctree::_create;

BroadPhaseOctree::ID BroadPhaseOctree::create(CollisionObjectSW *p_object, int p_subindex) {
	// No box yet: the element stays out of the tree until its first move.
	return octree.create(p_object, AABB(), p_subindex, false, 1 << p_object->get_type(), 0);
}

void BroadPhaseOctree::move(ID p_id, const AABB &p_aabb) {
	octree.set_pairs_held(PhysicsRoom::is_out());
	if (likely(is_finite(p_aabb)))
		octree.move(p_id, p_aabb);
	else
		octree.move(p_id, AABB());
	if (unlikely(octree.take_pair_room_ran_out()))
		PHYSICS_RAN_OUT("!pair");
}

void BroadPhaseOctree::set_static(ID p_id, bool p_static) {
	CollisionObjectSW *it = octree.get(p_id);
	ERR_FAIL_COND(!it);
	octree.set_pairs_held(PhysicsRoom::is_out());
	octree.set_pairable(p_id, !p_static, 1 << it->get_type(), p_static ? 0 : DYNAMIC_PAIR_MASK);
	if (unlikely(octree.take_pair_room_ran_out()))
		PHYSICS_RAN_OUT("!pair");
}

void BroadPhaseOctree::remove(ID p_id) {
	octree.erase(p_id);
}

CollisionObjectSW *BroadPhaseOctree::get_object(ID p_id) const {
	CollisionObjectSW *it = octree.get(p_id);
	ERR_FAIL_COND_V(!it, nullptr);
	return it;
}

bool BroadPhaseOctree::is_static(ID p_id) const {
	return !octree.is_pairable(p_id);
}

int BroadPhaseOctree::get_subindex(ID p_id) const {
	return octree.get_subindex(p_id);
}

int BroadPhaseOctree::cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices) {
	return octree.cull_segment(p_from, p_to, p_results, p_max_results, p_result_indices, 0xFFFFFFFF);
}

int BroadPhaseOctree::cull_aabb(const AABB &p_aabb, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices) {
	return octree.cull_AABB(p_aabb, p_results, p_max_results, p_result_indices, 0xFFFFFFFF);
}

void *BroadPhaseOctree::_pair_callback(void *self, OctreeElementID, CollisionObjectSW *p_object_A, int subindex_A, OctreeElementID, CollisionObjectSW *p_object_B, int subindex_B) {
	BroadPhaseOctree *bpo = static_cast<BroadPhaseOctree *>(self);
	if (!bpo->pair_callback)
		return nullptr;
	return bpo->pair_callback(p_object_A, subindex_A, p_object_B, subindex_B, bpo->pair_userdata);
}

void BroadPhaseOctree::_unpair_callback(void *self, OctreeElementID, CollisionObjectSW *p_object_A, int subindex_A, OctreeElementID, CollisionObjectSW *p_object_B, int subindex_B, void *pairdata) {
	BroadPhaseOctree *bpo = static_cast<BroadPhaseOctree *>(self);
	if (!bpo->unpair_callback)
		return;
	bpo->unpair_callback(p_object_A, subindex_A, p_object_B, subindex_B, pairdata, bpo->unpair_userdata);
}

void BroadPhaseOctree::set_pair_callback(PairCallback p_pair_callback, void *p_userdata) {
	pair_callback = p_pair_callback;
	pair_userdata = p_userdata;
}

void BroadPhaseOctree::set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) {
	unpair_callback = p_unpair_callback;
	unpair_userdata = p_userdata;
}

void BroadPhaseOctree::update() {
	// The octree pairs as elements move; nothing is left for the end of a step.
}

BroadPhaseSW *BroadPhaseOctree::_create() {
	return memnew(BroadPhaseOctree);
}

BroadPhaseOctree::BroadPhaseOctree() {
	octree.set_pair_callback(_pair_callback, this);
	octree.set_unpair_callback(_unpair_callback, this);
}
