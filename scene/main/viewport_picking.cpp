/* The viewport's physics picking: the queued mouse and touch events are
 * cast into the 2D and 3D worlds once per fixed step, with enter and exit
 * for the object under the pointer and the capture of a pressed one. */
#include "scene/main/viewport.h"

#include "core/os/input.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/3d/camera.h"
#include "scene/3d/collision_object.h"
#include "scene/main/scene_main_loop.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"

/* Physics picking. Objects are held by instance id and looked up before
 * each call: a handler may free any of them. Each is busy while it is called
 * (its script's callback runs before its signal), so a free() from its own
 * callback waits for the call; one freed so counts as gone. */

/* The calls into a collision object, each made with the object busy. */
#define PICKING_CALL(m_object, m_call) \
	do {                               \
		ObjectBusy busy(m_object);     \
		m_object->m_call;              \
	} while (0)

void Viewport::_test_new_mouseover(uint32_t p_new_over) {
	if (p_new_over == physics_object_over)
		return;
	Object *obj = physics_object_over ? ObjectDB::get_instance(physics_object_over) : nullptr;
	CollisionObject *co = obj ? obj->cast_to<CollisionObject>() : nullptr;
	if (co)
		PICKING_CALL(co, _mouse_exit());
	if (p_new_over) {
		obj = ObjectDB::get_instance(p_new_over);
		co = obj ? obj->cast_to<CollisionObject>() : nullptr;
		if (co)
			PICKING_CALL(co, _mouse_enter());
	}
	physics_object_over = p_new_over;
}

/* The server counts only the entries that hold a shape; an index the list
 * does not know is passed on as the server gave it. */
static int _list_shape_index(const CollisionObject *p_object, int p_server_idx) {
	int idx = p_object->get_list_shape_index(p_server_idx);
	return idx < 0 ? p_server_idx : idx;
}

static CollisionObject *_collision_object_by_id(uint32_t p_id) {
	Object *obj = p_id ? ObjectDB::get_instance(p_id) : nullptr;
	return obj && !obj->_is_deletion_put_off() ? obj->cast_to<CollisionObject>() : nullptr;
}

static CollisionObject2D *_collision_object_2d_by_id(uint32_t p_id) {
	Object *obj = p_id ? ObjectDB::get_instance(p_id) : nullptr;
	return obj && !obj->_is_deletion_put_off() ? obj->cast_to<CollisionObject2D>() : nullptr;
}

Viewport::PickingRay Viewport::_picking_ray(Camera *p_camera, const Vector2 &p_pos, PhysicsDirectSpaceState::RayResult &r_result) {
	Vector3 from = p_camera->project_ray_origin(p_pos);
	Vector3 dir = p_camera->project_ray_normal(p_pos);
	Ref<World> w = find_world();
	PhysicsDirectSpaceState *space = w.is_valid() ? PhysicsServer::get_singleton()->space_get_direct_state(w->get_space()) : nullptr;
	if (!space)
		return PICKING_RAY_NO_SPACE;
	r_result = PhysicsDirectSpaceState::RayResult();
	if (!space->intersect_ray(from, from + dir * 10000, r_result, Set<RID>(), 0xFFFFFFFF, 0xFFFFFFFF, true))
		return PICKING_RAY_MISSED;
	return _collision_object_by_id(r_result.collider_id) ? PICKING_RAY_HIT : PICKING_RAY_MISSED;
}

void Viewport::_process_picking() {
	static const int POINT_RESULTS_MAX = 64;
	const Vector2 NO_POS(1e20, 1e20);

	Vector2 last_pos = NO_POS;
	uint32_t last_id = 0;
	PhysicsDirectSpaceState::RayResult last_result;
	bool motion_tested = false;

	Ref<World2D> w2d = find_world_2d();
	Physics2DDirectSpaceState *ss2d = Physics2DServer::get_singleton()->space_get_direct_state(w2d->get_space());
	const Set<RID> no_exclude;
	Physics2DDirectSpaceState::ShapeResult res[POINT_RESULTS_MAX]; // refilled by every query

	while (!physics_picking_events.empty()) {
		InputEvent ev = physics_picking_events.front()->get();
		physics_picking_events.erase(physics_picking_events.front());

		Vector2 pos;
		switch (ev.type) {
			case InputEvent::MOUSE_MOTION:
				pos = Vector2(ev.mouse_motion.x, ev.mouse_motion.y);
				motion_tested = true;
				physics_last_mousepos = pos;
				break;
			case InputEvent::MOUSE_BUTTON:
				pos = Vector2(ev.mouse_button.x, ev.mouse_button.y);
				break;
			case InputEvent::SCREEN_TOUCH:
				pos = Vector2(ev.screen_touch.x, ev.screen_touch.y);
				break;
			case InputEvent::SCREEN_DRAG:
				pos = Vector2(ev.screen_drag.x, ev.screen_drag.y);
				break;
			default:
				break;
		}
		bool left_button = ev.type == InputEvent::MOUSE_BUTTON && ev.mouse_button.button_index == BUTTON_LEFT;
		bool left_press = left_button && input_flag(ev.mouse_button.pressed);

		if (ss2d) {
			uint64_t frame = get_tree()->get_frame();
			Vector2 point = canvas_transform.affine_inverse().xform(pos);
			int rc = ss2d->intersect_point(point, res, POINT_RESULTS_MAX, no_exclude, 0xFFFFFFFF, 0xFFFFFFFF, true);
			rc = CLAMP(rc, 0, POINT_RESULTS_MAX);
			for (int i = 0; i < rc; i++) {
				uint32_t id = res[i].collider_id;
				CollisionObject2D *co = _collision_object_2d_by_id(id);
				if (!co)
					continue;
				Map<uint32_t, uint64_t>::Element *E = physics_2d_mouseover.find(id);
				if (E) {
					E->get() = frame;
				} else {
					physics_2d_mouseover.insert(id, frame);
					PICKING_CALL(co, _mouse_enter());
					co = _collision_object_2d_by_id(id);
					if (!co)
						continue;
				}
				PICKING_CALL(co, _input_event(this, ev, res[i].shape));
			}

			Vector<uint32_t> gone;
			for (Map<uint32_t, uint64_t>::Element *E = physics_2d_mouseover.front(); E; E = E->next()) {
				if (E->get() != frame)
					gone.push_back(E->key());
			}
			for (int i = 0; i < gone.size(); i++) {
				CollisionObject2D *co = _collision_object_2d_by_id(gone[i]);
				if (co)
					PICKING_CALL(co, _mouse_exit());
			}
			for (int i = 0; i < gone.size(); i++)
				physics_2d_mouseover.erase(gone[i]);
		}

		if (physics_object_capture) {
			CollisionObject *co = _collision_object_by_id(physics_object_capture);
			if (co) {
				PICKING_CALL(co, _input_event(camera, ev, Vector3(), Vector3(), 0));
				if (left_button && !input_flag(ev.mouse_button.pressed))
					physics_object_capture = 0;
				continue;
			}
			physics_object_capture = 0;
		}

		if (pos != last_pos) {
			if (!camera)
				continue;
			PhysicsDirectSpaceState::RayResult result;
			PickingRay ray = _picking_ray(camera, pos, result);
			last_pos = pos;
			if (ray == PICKING_RAY_NO_SPACE)
				continue;
			bool skip_mouseover = false;
			last_id = 0;
			if (ray == PICKING_RAY_HIT) {
				CollisionObject *co = _collision_object_by_id(result.collider_id);
				PICKING_CALL(co, _input_event(camera, ev, result.position, result.normal, _list_shape_index(co, result.shape)));
				last_id = result.collider_id;
				last_result = result;
				co = _collision_object_by_id(last_id);
				if (co && co->get_capture_input_on_drag() && ev.type == InputEvent::MOUSE_BUTTON) {
					if (left_press)
						physics_object_capture = last_id;
					skip_mouseover = true;
				}
			}
			if (ev.type == InputEvent::MOUSE_MOTION && !skip_mouseover)
				_test_new_mouseover(last_id);
		} else if (last_id) {
			CollisionObject *co = _collision_object_by_id(last_id);
			if (co) {
				PICKING_CALL(co, _input_event(camera, ev, last_result.position, last_result.normal, _list_shape_index(co, last_result.shape)));
				co = _collision_object_by_id(last_id);
				if (co && co->get_capture_input_on_drag() && left_press)
					physics_object_capture = last_id;
			}
		}
	}

	if (motion_tested || !camera || physics_last_mousepos == NO_POS)
		return;
	// A still pointer: objects moving under it enter and exit all the same.
	PhysicsDirectSpaceState::RayResult result;
	PickingRay ray = _picking_ray(camera, physics_last_mousepos, result);
	if (ray != PICKING_RAY_NO_SPACE)
		_test_new_mouseover(ray == PICKING_RAY_HIT ? result.collider_id : 0);
}
