/* BroadPhaseOctree: the 3D broad phase over the pairing octree. A shape use
 * is an octree element with its collision object as user data and its shape
 * index as subindex. Its pairable type is 1 shifted by the object's kind
 * (area 1, body 2); a dynamic element is pairable with the 20-bit mask, a
 * static one is not pairable and has mask 0, so static never pairs with
 * static and dynamic pairs with both kinds. A box with a NaN or infinite
 * coordinate (a script's broken transform) is held out of the tree as an
 * empty box until a finite one comes, so it pairs with nothing and no
 * comparison in the tree ever sees it. */
#ifndef BROAD_PHASE_OCTREE_H
#define BROAD_PHASE_OCTREE_H

#include "core/math/octree.h"
#include "servers/physics/broad_phase_sw.h"

class BroadPhaseOctree : public BroadPhaseSW {
	Octree<CollisionObjectSW, true> octree;

	static void *_pair_callback(void *, OctreeElementID, CollisionObjectSW *, int, OctreeElementID, CollisionObjectSW *, int);
	static void _unpair_callback(void *, OctreeElementID, CollisionObjectSW *, int, OctreeElementID, CollisionObjectSW *, int, void *);

	PairCallback pair_callback = nullptr;
	void *pair_userdata = nullptr;
	UnpairCallback unpair_callback = nullptr;
	void *unpair_userdata = nullptr;

public:
	/* Pairable mask of a dynamic element: every kind of object. */
	static constexpr uint32_t DYNAMIC_PAIR_MASK = 0xFFFFF;

	ID create(CollisionObjectSW *p_object, int p_subindex = 0) override;
	void move(ID p_id, const AABB &p_aabb) override;
	void set_static(ID p_id, bool p_static) override;
	void remove(ID p_id) override;

	CollisionObjectSW *get_object(ID p_id) const override;
	bool is_static(ID p_id) const override;
	int get_subindex(ID p_id) const override;

	int cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices = nullptr) override;
	int cull_aabb(const AABB &p_aabb, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices = nullptr) override;

	void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) override;
	void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) override;

	void update() override;

	static BroadPhaseSW *_create();

	BroadPhaseOctree();
};

#endif // BROAD_PHASE_OCTREE_H
