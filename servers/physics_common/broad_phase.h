/* What a space asks of its broad phase, in either dimension. It indexes the
 * world boxes of the shape uses of the space's collision objects under element
 * ids (never 0, so a collision object keeps 0 for "no element"), reports pairs
 * of elements whose boxes start and stop touching through the pair and unpair
 * callbacks, and answers the box and segment searches of the queries.
 *
 * The pair callback's result is kept with the pair and handed back to the
 * unpair callback when the two part or either element goes. Each dimension's
 * interface is a thin class over this one that adds the factory its server
 * installs once and every new space asks for its own broad phase. */
#ifndef PHYSICS_COMMON_BROAD_PHASE_H
#define PHYSICS_COMMON_BROAD_PHASE_H

#include "core/typedefs.h"

template <class Object, class Vector, class Box>
class BroadPhaseInterface {
public:
	typedef uint32_t ID;

	typedef void *(*PairCallback)(Object *p_object_A, int p_subindex_A, Object *p_object_B, int p_subindex_B, void *p_userdata);
	typedef void (*UnpairCallback)(Object *p_object_A, int p_subindex_A, Object *p_object_B, int p_subindex_B, void *p_pair_data, void *p_userdata);

	virtual ID create(Object *p_object, int p_subindex = 0) = 0;
	virtual void move(ID p_id, const Box &p_aabb) = 0;
	virtual void set_static(ID p_id, bool p_static) = 0;
	virtual void remove(ID p_id) = 0;

	virtual Object *get_object(ID p_id) const = 0;
	virtual bool is_static(ID p_id) const = 0;
	virtual int get_subindex(ID p_id) const = 0;

	virtual int cull_segment(const Vector &p_from, const Vector &p_to, Object **p_results, int p_max_results, int *p_result_indices = nullptr) = 0;
	virtual int cull_aabb(const Box &p_aabb, Object **p_results, int p_max_results, int *p_result_indices = nullptr) = 0;

	virtual void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) = 0;
	virtual void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) = 0;

	virtual void update() = 0;

	virtual ~BroadPhaseInterface() {}
};

#endif // PHYSICS_COMMON_BROAD_PHASE_H
