/* A pile scene run through the 2D physics server: a server made as start-up
 * makes it, with one active space at the defaults a game's world gives it
 * (gravity down, the damping given), the scene's bodies built in it, steps
 * run and the poses read back for the pile measures. */
#ifndef PHYSICS_2D_PILE_WORLD_H
#define PHYSICS_2D_PILE_WORLD_H

#include <cmath>
#include <vector>

#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/support/physics_2d_piles.h"

struct PileWorld2D {
	typedef Physics2DServer PS;

	Physics2DServerSW *server;
	RID space;
	std::vector<RID> owned;

	PileWorld2D(float p_linear_damp, float p_angular_damp) {
		server = memnew(Physics2DServerSW);
		server->init();
		space = server->space_create();
		server->space_set_active(space, true);
		server->area_set_param(space, PS::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		server->area_set_param(space, PS::AREA_PARAM_LINEAR_DAMP, p_linear_damp);
		server->area_set_param(space, PS::AREA_PARAM_ANGULAR_DAMP, p_angular_damp);
	}
	~PileWorld2D() {
		for (auto it = owned.rbegin(); it != owned.rend(); ++it)
			server->free(*it);
		server->free(space);
		server->finish();
		memdelete(server);
	}
	PileWorld2D(const PileWorld2D &) = delete;
	PileWorld2D &operator=(const PileWorld2D &) = delete;

	std::vector<RID> build(const PileScene &p_scene) {
		server->area_set_param(space, PS::AREA_PARAM_GRAVITY, p_scene.gravity);
		std::vector<RID> bodies;
		for (const PileBody &sb : p_scene.bodies) {
			RID shape = server->shape_create(sb.circle ? PS::SHAPE_CIRCLE : PS::SHAPE_RECTANGLE);
			owned.push_back(shape);
			server->shape_set_data(shape, sb.circle ? Variant(sb.hx) : Variant(Vector2(sb.hx, sb.hy)));
			RID b = server->body_create(sb.is_static ? PS::BODY_MODE_STATIC : PS::BODY_MODE_RIGID);
			owned.push_back(b);
			server->body_set_space(b, space);
			server->body_add_shape(b, shape);
			server->body_set_state(b, PS::BODY_STATE_TRANSFORM, Matrix32(sb.angle, Vector2(sb.x, sb.y)));
			server->body_set_param(b, PS::BODY_PARAM_FRICTION, p_scene.friction);
			if (!sb.is_static) // as a rigid body node sets it
				server->body_set_state(b, PS::BODY_STATE_CAN_SLEEP, true);
			bodies.push_back(b);
		}
		return bodies;
	}

	/* One frame as the main loop runs it. */
	void step(float p_dt) {
		server->sync();
		server->flush_queries();
		server->step(p_dt);
	}

	void run(int p_steps, float p_dt) {
		for (int i = 0; i < p_steps; i++)
			step(p_dt);
	}

	std::vector<PilePose> poses(const std::vector<RID> &p_bodies) const {
		std::vector<PilePose> out;
		for (RID b : p_bodies) {
			Matrix32 xform = server->body_get_state(b, PS::BODY_STATE_TRANSFORM);
			Vector2 v = server->body_get_state(b, PS::BODY_STATE_LINEAR_VELOCITY);
			out.push_back({ xform.get_origin(), std::atan2(xform.elements[0].y, xform.elements[0].x), v.length(), bool(server->body_get_state(b, PS::BODY_STATE_SLEEPING)) });
		}
		return out;
	}
};

#endif // PHYSICS_2D_PILE_WORLD_H
