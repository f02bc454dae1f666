/* Body2DSW: a simulated 2D body, the body core
 * (servers/physics_common/body_core.h) over the 2D collision object, space
 * and server, with what only 2D has: a scalar inertia the user may set, a
 * continuous collision mode, a one-way collision direction, and an applied
 * force that stays until it is set again. The island step integrates its
 * forces and velocities and asks it whether it may sleep; the query flush
 * runs its callback, which is held by the receiver's instance id so a
 * receiver freed meanwhile is dropped, never called.
 *
 * Physics2DDirectBodyStateSW: the one object through which a callback reads
 * and changes the body whose callback runs. It keeps the last body served;
 * that body's destructor lets it go, and with no body every operation
 * reports and answers its default. */
#ifndef BODY_2D_SW_H
#define BODY_2D_SW_H

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/collision_object_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_common/body_core.h"

class Body2DSW;
class Physics2DDirectBodyStateSW;

/* What a 2D body is over the body core. */
struct Body2DSWTraits {
	typedef Body2DSW Body;
	typedef CollisionObject2DSW CollisionObject;
	typedef Space2DSW Space;
	typedef Area2DSW Area;
	typedef Constraint2DSW Constraint;
	typedef Physics2DServer Server;
	typedef Physics2DDirectBodyStateSW DirectBodyState;
	typedef Vector2 Vec;
	typedef real_t Ang;
	typedef real_t InverseInertia;
	typedef Matrix32 Xform;
	static Vector2 origin(const Matrix32 &p_transform) { return p_transform.get_origin(); }
	static real_t angular_speed(real_t p_velocity) { return Math::abs(p_velocity); }
	static Body2DSW **constraint_bodies(const Constraint2DSW *p_constraint) { return p_constraint->get_body_ptr(); }
	// The first step in a space integrates forces like any other.
	static constexpr bool forces_wait_after_entering_space = false;
};

extern template class BodyCore<Body2DSWTraits>;

class Body2DSW : public BodyCore<Body2DSWTraits> {
	friend class BodyCore<Body2DSWTraits>;

	Vector2 one_way_collision_direction;
	real_t one_way_collision_max_depth = 0.1;
	Physics2DServer::CCDMode continuous_cd_mode = Physics2DServer::CCD_MODE_DISABLED;
	// An inertia the user set stands until it is set to 0 or less again.
	bool user_inertia = false;
	bool using_one_way_cache = false;

protected:
	/* Moves the body and its broad-phase boxes, keeping the inverse. */
	void _place(const Matrix32 &p_transform, const Matrix32 &p_inverse);

public:
	/* The inertia parameter is 2D's own; the rest are the core's. */
	void set_param(Physics2DServer::BodyParameter p_param, real_t p_value);
	real_t get_param(Physics2DServer::BodyParameter p_param) const;

	void update_inertias();
	void integrate_forces(real_t p_step);
	void integrate_velocities(real_t p_step);

	_FORCE_INLINE_ real_t get_inverse_inertia() const { return inverse_inertia; }

	/* The names the area tests, the contact pairs and the server call the
	 * gathered gravity and damping, the contact reports and the
	 * force-integration switch by. */
	_FORCE_INLINE_ const Vector2 &get_gravity() const { return get_total_gravity(); }
	_FORCE_INLINE_ real_t get_area_linear_damp() const { return get_total_linear_damp(); }
	_FORCE_INLINE_ bool can_report_contacts() const { return reports_contacts(); }
	_FORCE_INLINE_ bool get_omit_force_integration() const { return is_omitting_force_integration(); }

	_FORCE_INLINE_ void set_biased_linear_velocity(const Vector2 &p_velocity) { bias_linear_velocity = p_velocity; }
	_FORCE_INLINE_ void set_biased_angular_velocity(real_t p_velocity) { bias_angular_velocity = p_velocity; }

	_FORCE_INLINE_ void apply_impulse(const Vector2 &p_pos, const Vector2 &p_j) {
		linear_velocity += p_j * inverse_mass;
		angular_velocity += inverse_inertia * shape_cross(p_pos, p_j);
	}
	_FORCE_INLINE_ void apply_bias_impulse(const Vector2 &p_pos, const Vector2 &p_j) {
		bias_linear_velocity += p_j * inverse_mass;
		bias_angular_velocity += inverse_inertia * shape_cross(p_pos, p_j);
	}
	/* The velocity of the body's point at arm p_arm from its origin. */
	_FORCE_INLINE_ Vector2 get_velocity_at(const Vector2 &p_arm) const {
		return linear_velocity + Vector2(-angular_velocity * p_arm.y, angular_velocity * p_arm.x);
	}
	_FORCE_INLINE_ Vector2 get_biased_velocity_at(const Vector2 &p_arm) const {
		return bias_linear_velocity + Vector2(-bias_angular_velocity * p_arm.y, bias_angular_velocity * p_arm.x);
	}

	Vector2 get_motion() const;

	_FORCE_INLINE_ void set_continuous_collision_detection_mode(Physics2DServer::CCDMode p_mode) { continuous_cd_mode = p_mode; }
	_FORCE_INLINE_ Physics2DServer::CCDMode get_continuous_collision_detection_mode() const { return continuous_cd_mode; }
	_FORCE_INLINE_ void set_one_way_collision_direction(const Vector2 &p_direction) {
		one_way_collision_direction = p_direction;
		using_one_way_cache = p_direction != Vector2();
	}
	_FORCE_INLINE_ const Vector2 &get_one_way_collision_direction() const { return one_way_collision_direction; }
	_FORCE_INLINE_ void set_one_way_collision_max_depth(real_t p_depth) { one_way_collision_max_depth = p_depth; }
	_FORCE_INLINE_ real_t get_one_way_collision_max_depth() const { return one_way_collision_max_depth; }
	_FORCE_INLINE_ bool is_using_one_way_collision() const { return using_one_way_cache; }

	Body2DSW();
};

class Physics2DDirectBodyStateSW : public Physics2DDirectBodyState {
	OBJ_TYPE(Physics2DDirectBodyStateSW, Physics2DDirectBodyState);

public:
	static Physics2DDirectBodyStateSW *singleton;

	Body2DSW *body = nullptr;
	real_t step = 0;

	Vector2 get_total_gravity() const override;
	float get_total_linear_damp() const override;
	float get_total_angular_damp() const override;
	float get_inverse_mass() const override;
	real_t get_inverse_inertia() const override;
	void set_linear_velocity(const Vector2 &p_velocity) override;
	Vector2 get_linear_velocity() const override;
	void set_angular_velocity(real_t p_velocity) override;
	real_t get_angular_velocity() const override;
	void set_transform(const Matrix32 &p_transform) override;
	Matrix32 get_transform() const override;
	void set_sleep_state(bool p_enable) override;
	bool is_sleeping() const override;
	int get_contact_count() const override;
	Vector2 get_contact_local_pos(int p_contact_idx) const override;
	Vector2 get_contact_local_normal(int p_contact_idx) const override;
	int get_contact_local_shape(int p_contact_idx) const override;
	RID get_contact_collider(int p_contact_idx) const override;
	Vector2 get_contact_collider_pos(int p_contact_idx) const override;
	uint32_t get_contact_collider_id(int p_contact_idx) const override;
	int get_contact_collider_shape(int p_contact_idx) const override;
	Variant get_contact_collider_shape_metadata(int p_contact_idx) const override;
	Vector2 get_contact_collider_velocity_at_pos(int p_contact_idx) const override;
	real_t get_step() const override { return step; }
	Physics2DDirectSpaceState *get_space_state() override;

	/* Finds the body of a collider's RID for the shape metadata; unset
	 * until the server keeps its bodies. */
	static Body2DSW *(*body_lookup)(const RID &p_rid);

	Physics2DDirectBodyStateSW();
	~Physics2DDirectBodyStateSW();
};

#endif // BODY_2D_SW_H
