/* BroadPhaseSW: what a 3D space asks of its broad phase. It indexes the
 * boxes of the shape uses of the space's collision objects under element ids
 * (never 0, so a collision object keeps 0 for "no element"), reports pairs of
 * elements whose boxes start and stop touching through the pair and unpair
 * callbacks, and answers the box and segment searches of the queries. The
 * server installs the factory once; every new space asks it for its own. */
#ifndef BROAD_PHASE_SW_H
#define BROAD_PHASE_SW_H

#include "core/math/aabb.h"

class CollisionObjectSW;

class BroadPhaseSW {
public:
	typedef BroadPhaseSW *(*CreateFunction)();

	static CreateFunction create_func;

	typedef uint32_t ID;

	/* The returned pointer is kept with the pair and handed back to the
	 * unpair callback when the two part. */
	typedef void *(*PairCallback)(CollisionObjectSW *A, int p_subindex_A, CollisionObjectSW *B, int p_subindex_B, void *p_userdata);
	typedef void (*UnpairCallback)(CollisionObjectSW *A, int p_subindex_A, CollisionObjectSW *B, int p_subindex_B, void *p_data, void *p_userdata);

	virtual ID create(CollisionObjectSW *p_object, int p_subindex = 0) = 0;
	virtual void move(ID p_id, const AABB &p_aabb) = 0;
	virtual void set_static(ID p_id, bool p_static) = 0;
	virtual void remove(ID p_id) = 0;

	virtual CollisionObjectSW *get_object(ID p_id) const = 0;
	virtual bool is_static(ID p_id) const = 0;
	virtual int get_subindex(ID p_id) const = 0;

	virtual int cull_segment(const Vector3 &p_from, const Vector3 &p_to, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices = nullptr) = 0;
	virtual int cull_aabb(const AABB &p_aabb, CollisionObjectSW **p_results, int p_max_results, int *p_result_indices = nullptr) = 0;

	virtual void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) = 0;
	virtual void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) = 0;

	virtual void update() = 0;

	virtual ~BroadPhaseSW() {}
};

#endif // BROAD_PHASE_SW_H
