/* A 2D test world built through the simulation classes: a space with its
 * default area (gravity along +y, no damping), shapes, bodies and areas that
 * get RIDs in creation order, and the island step. Everything it made is
 * taken out of the space and freed in the right order when it goes. */
#ifndef SCENE_2D_TEST_HELPERS_H
#define SCENE_2D_TEST_HELPERS_H

#include <memory>
#include <vector>

#include "core/rid.h"
#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d/step_2d_sw.h"

// Builds a small 2D physics world for a test and steps it by hand. The constructor ties the space
// and its default area to each other, and the factory methods then make shapes, bodies and areas
// and hand back raw pointers that the scene still owns. Bodies and areas enter the space as they
// are created and are listed in `objects`, which the destructor walks to free them before the
// shapes they use. A test that deletes an object early must go through `free_object`, or the
// destructor would free it again.
struct Scene2D {
	RID_Owner<int> rid_owner;
	// Every RID points at this one int, since the RIDs serve only as distinct handles.
	int rid_target = 0;
	Space2DSW space;
	Area2DSW default_area;
	Step2DSW step;
	std::vector<std::unique_ptr<Shape2DSW>> shapes;
	std::vector<CollisionObject2DSW *> objects;

	explicit Scene2D(float p_gravity = 9.8f) {
		space.set_default_area(&default_area);
		default_area.set_space(&space);
		default_area.set_param(Physics2DServer::AREA_PARAM_GRAVITY, p_gravity);
		default_area.set_param(Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, Vector2(0, 1));
		default_area.set_param(Physics2DServer::AREA_PARAM_LINEAR_DAMP, 0.0);
		default_area.set_param(Physics2DServer::AREA_PARAM_ANGULAR_DAMP, 0.0);
	}

	~Scene2D() {
		// Passing false keeps `free_object` from erasing out of the vector this loop is iterating.
		for (CollisionObject2DSW *o : objects)
			free_object(o, false);
		default_area.set_space(nullptr);
		space.set_default_area(nullptr);
		// RIDs are released only here, so the RID of an object freed mid-test stays taken while
		// the scene lives.
		List<RID> rids;
		rid_owner.get_owned_list(&rids);
		for (const List<RID>::Element *E = rids.front(); E; E = E->next())
			rid_owner.free(E->get());
	}

	// The returned pointer stays valid as `shapes` grows, because only the unique_ptrs move.
	template <class T>
	Shape2DSW *shape(const Variant &p_data) {
		shapes.push_back(std::make_unique<T>());
		shapes.back()->set_data(p_data);
		return shapes.back().get();
	}
	Shape2DSW *box(const Vector2 &p_half_extents) { return shape<RectangleShape2DSW>(p_half_extents); }
	Shape2DSW *circle(real_t p_radius) { return shape<CircleShape2DSW>(p_radius); }
	// The Rect2 carries the two end points, not a position and size: (1, 2) to (4, 6) is stored as
	// pos (1, 2), size (4, 6).
	Shape2DSW *segment(const Vector2 &p_a, const Vector2 &p_b) { return shape<SegmentShape2DSW>(Rect2(p_a, p_b)); }

	Body2DSW *body(Physics2DServer::BodyMode p_mode, Shape2DSW *p_shape, const Matrix32 &p_xform, real_t p_mass = 1) {
		Body2DSW *b = memnew(Body2DSW);
		b->set_self(rid_owner.make_rid(&rid_target));
		// Read before the push_back below, so the first object gets 1000 and the second 1001.
		b->set_instance_id(1000 + objects.size());
		b->set_mode(p_mode);
		b->set_param(Physics2DServer::BODY_PARAM_MASS, p_mass);
		b->set_space(&space);
		if (p_shape)
			b->add_shape(p_shape);
		b->set_state(Physics2DServer::BODY_STATE_TRANSFORM, p_xform);
		objects.push_back(b);
		return b;
	}
	Body2DSW *body(Physics2DServer::BodyMode p_mode, Shape2DSW *p_shape, const Vector2 &p_pos, real_t p_mass = 1) {
		return body(p_mode, p_shape, Matrix32(0, p_pos), p_mass);
	}

	Area2DSW *area(Shape2DSW *p_shape, const Matrix32 &p_xform) {
		Area2DSW *a = memnew(Area2DSW);
		a->set_self(rid_owner.make_rid(&rid_target));
		a->set_instance_id(1000 + objects.size());
		a->set_space(&space);
		if (p_shape)
			a->add_shape(p_shape);
		a->set_transform(p_xform);
		objects.push_back(a);
		return a;
	}

	/* Takes the object out of its space, removes its shapes and frees it. */
	void free_object(CollisionObject2DSW *p_object, bool p_forget = true) {
		p_object->set_space(nullptr);
		while (p_object->get_shape_count())
			p_object->remove_shape(0);
		memdelete(p_object);
		if (p_forget) {
			for (size_t i = 0; i < objects.size(); i++) {
				if (objects[i] == p_object) {
					// Erasing shifts the later entries down, so the loop must stop here.
					objects.erase(objects.begin() + i);
					break;
				}
			}
		}
	}

	// At the default step, 60 steps simulate one second.
	void run(int p_steps, float p_dt = 1.0f / 60, int p_iterations = 8) {
		for (int i = 0; i < p_steps; i++)
			step.step(&space, p_dt, p_iterations);
	}

	static Vector2 position(const Body2DSW *p_body) { return p_body->get_transform().get_origin(); }
};

#endif // SCENE_2D_TEST_HELPERS_H
