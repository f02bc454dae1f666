/* Helpers of the 3D body, step and contact tests: a world of one space with
 * its default area and a step, which owns the shapes and bodies it makes
 * and takes them apart in the order the server does. */
#ifndef BODY_HELPERS_H
#define BODY_HELPERS_H

#include <memory>
#include <vector>

#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/shape_sw.h"
#include "servers/physics/space_sw.h"
#include "servers/physics/step_sw.h"

struct World {
	SpaceSW space;
	AreaSW default_area;
	StepSW stepper;
	float step = 1.0f / 60.0f;
	int iterations = 8;
	std::vector<std::unique_ptr<ShapeSW>> shapes;
	std::vector<std::unique_ptr<BodySW>> bodies;
	RID_Owner<BodySW> owner;

	/* Gravity straight down and no damping unless asked for. */
	explicit World(float p_gravity = 9.8f, float p_linear_damp = 0, float p_angular_damp = 0) {
		space.set_default_area(&default_area);
		default_area.set_space(&space);
		default_area.set_param(PhysicsServer::AREA_PARAM_GRAVITY, p_gravity);
		default_area.set_param(PhysicsServer::AREA_PARAM_LINEAR_DAMP, p_linear_damp);
		default_area.set_param(PhysicsServer::AREA_PARAM_ANGULAR_DAMP, p_angular_damp);
	}
	~World() {
		for (auto &b : bodies) {
			release(b.get());
			owner.free(b->get_self());
		}
		bodies.clear();
		default_area.set_space(nullptr);
		space.set_default_area(nullptr);
	}
	World(const World &) = delete;
	World &operator=(const World &) = delete;

	static void release(BodySW *p_body) {
		p_body->set_space(nullptr);
		while (p_body->get_shape_count())
			p_body->remove_shape(0);
	}

	template <class T>
	T *shape(const Variant &p_data) {
		T *s = new T;
		s->set_data(p_data);
		shapes.emplace_back(s);
		return s;
	}
	ShapeSW *box(const Vector3 &p_half) { return shape<BoxShapeSW>(p_half); }
	ShapeSW *sphere(float p_radius) { return shape<SphereShapeSW>(p_radius); }
	ShapeSW *plane(const Plane &p_plane) { return shape<PlaneShapeSW>(p_plane); }

	/* A body of one shape at p_transform, in the space. */
	BodySW *body(ShapeSW *p_shape, const Transform &p_transform, PhysicsServer::BodyMode p_mode = PhysicsServer::BODY_MODE_RIGID) {
		BodySW *b = new BodySW;
		bodies.emplace_back(b);
		b->set_self(owner.make_rid(b));
		if (p_shape)
			b->add_shape(p_shape);
		if (p_mode != PhysicsServer::BODY_MODE_RIGID)
			b->set_mode(p_mode);
		b->set_state(PhysicsServer::BODY_STATE_TRANSFORM, p_transform);
		b->set_space(&space);
		return b;
	}

	void run(int p_steps) {
		for (int i = 0; i < p_steps; i++)
			stepper.step(&space, step, iterations);
	}
};

inline Transform at(float p_x, float p_y = 0, float p_z = 0) {
	return Transform(Matrix3(), Vector3(p_x, p_y, p_z));
}

#endif // BODY_HELPERS_H
