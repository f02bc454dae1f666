/* Area2D: a region that detects instead of colliding. It forwards its gravity
 * and damping overrides to its server area, and turns the server's per-shape
 * overlap reports into enter and exit signals. Every record holds the other
 * object by instance id only and looks it up again at each use; while signals
 * are being emitted from the bookkeeping, `locked` refuses whatever would
 * change it. */
#ifndef AREA_2D_H
#define AREA_2D_H

#include "scene/2d/collision_object_2d.h"
#include "scene/main/area_monitor.h"
#include "servers/physics_2d_server.h"

class Area2D : public CollisionObject2D {
	OBJ_TYPE(Area2D, CollisionObject2D);

public:
	enum SpaceOverride : int {
		SPACE_OVERRIDE_DISABLED,
		SPACE_OVERRIDE_COMBINE,
		SPACE_OVERRIDE_COMBINE_REPLACE,
		SPACE_OVERRIDE_REPLACE,
		SPACE_OVERRIDE_REPLACE_COMBINE
	};

private:
	SpaceOverride space_override = SPACE_OVERRIDE_DISABLED;
	Vector2 gravity_vec;
	real_t gravity = 0;
	bool gravity_is_point = false;
	real_t gravity_distance_scale = 0;
	real_t linear_damp = 0.1;
	real_t angular_damp = 1;
	uint32_t collision_mask = 1;
	uint32_t layer_mask = 1;
	int priority = 0;
	bool monitoring = false;
	bool monitorable = false;
	bool locked = false;

	typedef AreaMonitorTypes::ShapePair ShapePair;
	typedef AreaMonitorTypes::ObjectState ObjectState;
	typedef AreaMonitorTypes::ObjectMap ObjectMap;
	typedef AreaMonitor<Area2D> Monitor;
	friend struct AreaMonitor<Area2D>;
	static const AreaMonitorTypes::MonitorKind BODY_KIND;
	static const AreaMonitorTypes::MonitorKind AREA_KIND;
	// A report of a freed object still gives its shape signal; tree changes lock.
	static const bool SHAPE_SIGNALS_OF_FREED = true;
	static const bool LOCKED_TREE_CHANGES = true;

	ObjectMap body_map;
	ObjectMap area_map;

	/* Shape indices as the server counts them. */
	ShapePair _shape_pair(Node *p_other, int p_other_shape, int p_self_shape) {
		(void)p_other;
		return { p_other_shape, p_self_shape };
	}
	void _clear_monitoring();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	/* The server's monitor callbacks. */
	void _body_inout(int p_status, const RID &p_body, int p_instance, int p_body_shape, int p_area_shape);
	void _area_inout(int p_status, const RID &p_area, int p_instance, int p_area_shape, int p_self_shape);
	/* Bound to each monitored node's "enter_tree" and "exit_tree" with its id. */
	void _body_enter_tree(uint32_t p_id);
	void _body_exit_tree(uint32_t p_id);
	void _area_enter_tree(uint32_t p_id);
	void _area_exit_tree(uint32_t p_id);

	void set_space_override_mode(SpaceOverride p_mode);
	SpaceOverride get_space_override_mode() const { return space_override; }
	void set_gravity_is_point(bool p_enabled);
	bool is_gravity_a_point() const { return gravity_is_point; }
	void set_gravity_distance_scale(real_t p_scale);
	real_t get_gravity_distance_scale() const { return gravity_distance_scale; }
	void set_gravity_vector(const Vector2 &p_vec);
	Vector2 get_gravity_vector() const { return gravity_vec; }
	void set_gravity(real_t p_gravity);
	real_t get_gravity() const { return gravity; }
	void set_linear_damp(real_t p_linear_damp);
	real_t get_linear_damp() const { return linear_damp; }
	void set_angular_damp(real_t p_angular_damp);
	real_t get_angular_damp() const { return angular_damp; }
	/* Stored truncated; the server gets the float as given. */
	void set_priority(real_t p_priority);
	real_t get_priority() const { return priority; }

	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }
	void set_layer_mask(uint32_t p_mask);
	uint32_t get_layer_mask() const { return layer_mask; }
	void set_collision_mask_bit(int p_bit, bool p_value);
	bool get_collision_mask_bit(int p_bit) const;
	void set_layer_mask_bit(int p_bit, bool p_value);
	bool get_layer_mask_bit(int p_bit) const;

	void set_enable_monitoring(bool p_enable);
	bool is_monitoring_enabled() const { return monitoring; }
	void set_monitorable(bool p_enable);
	bool is_monitorable() const { return monitorable; }

	/* Live objects with a record, ascending by instance id. */
	Array get_overlapping_bodies() const;
	Array get_overlapping_areas() const;
	bool overlaps_body(Node *p_body) const;
	bool overlaps_area(Node *p_area) const;

	Area2D();
};

#endif // AREA_2D_H
