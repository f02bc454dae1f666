/* A 3D physics server made and finished as start-up does, with every RID a
 * test makes kept and freed newest first when it finishes. */
#ifndef PHYSICS_3D_KEPT_H
#define PHYSICS_3D_KEPT_H

#include <vector>

#include "servers/physics/physics_server_sw.h"

struct Physics3DKept {
	typedef PhysicsServer PS;

	PhysicsServerSW *ps = nullptr;
	std::vector<RID> rids;

	void start() {
		ps = memnew(PhysicsServerSW);
		ps->init();
	}
	void stop() {
		for (auto it = rids.rbegin(); it != rids.rend(); ++it)
			ps->free(*it);
		rids.clear();
		ps->finish();
		memdelete(ps);
		ps = nullptr;
	}
	RID keep(RID p_rid) {
		rids.push_back(p_rid);
		return p_rid;
	}
	RID box_shape(const Vector3 &p_half) {
		RID s = keep(ps->shape_create(PS::SHAPE_BOX));
		ps->shape_set_data(s, p_half);
		return s;
	}
	RID body(RID p_space, RID p_shape, const Transform &p_at, PS::BodyMode p_mode) {
		RID b = keep(ps->body_create(p_mode));
		ps->body_add_shape(b, p_shape);
		ps->body_set_state(b, PS::BODY_STATE_TRANSFORM, p_at);
		ps->body_set_space(b, p_space);
		return b;
	}
};

#endif // PHYSICS_3D_KEPT_H
