/* BodySW: a simulated 3D body, the body core
 * (servers/physics_common/body_core.h) over the 3D collision object, space
 * and server, with what only 3D has: an inertia tensor turned with the body
 * (zero for static, kinematic and character bodies, so constraints never
 * test a body's mode), an axis lock, and a continuous sweep switched on or
 * off. The island step integrates forces and velocities and asks the body
 * whether it may sleep; the query flush runs its callback, held by the
 * receiver's instance id so a receiver freed meanwhile is dropped, never
 * called.
 *
 * PhysicsDirectBodyStateSW: the one object through which a callback reads
 * and changes the body whose callback runs. It keeps the last body served;
 * that body's destructor lets it go, and with no body every operation
 * reports and answers its default. */
#ifndef BODY_SW_H
#define BODY_SW_H

#include "servers/physics/area_sw.h"
#include "servers/physics/collision_object_sw.h"
#include "servers/physics/constraint_sw.h"
#include "servers/physics_common/body_core.h"
#include "servers/physics_server.h"

class BodySW;
class PhysicsDirectBodyStateSW;

/* What a 3D body is over the body core. */
struct BodySWTraits {
	typedef BodySW Body;
	typedef CollisionObjectSW CollisionObject;
	typedef SpaceSW Space;
	typedef AreaSW Area;
	typedef ConstraintSW Constraint;
	typedef PhysicsServer Server;
	typedef PhysicsDirectBodyStateSW DirectBodyState;
	typedef Vector3 Vec;
	typedef Vector3 Ang;
	typedef Vector3 InverseInertia;
	typedef Transform Xform;
	static const Vector3 &origin(const Transform &p_transform) { return p_transform.origin; }
	static real_t angular_speed(const Vector3 &p_velocity) { return Math::abs(p_velocity.length()); }
	static BodySW **constraint_bodies(const ConstraintSW *p_constraint) { return p_constraint->get_bodies(); }
	// The first step in a space integrates no forces: a body placed and
	// given a velocity starts with exactly that velocity.
	static constexpr bool forces_wait_after_entering_space = true;
};

extern template class BodyCore<BodySWTraits>;

class BodySW : public BodyCore<BodySWTraits> {
	friend class BodyCore<BodySWTraits>;

	Matrix3 inverse_inertia_tensor;
	PhysicsServer::BodyAxisLock axis_lock = PhysicsServer::BODY_AXIS_LOCK_DISABLED;
	bool continuous_collision_detection = false;

	void _update_inertia_tensor();

protected:
	/* Moves the body and its broad-phase boxes, keeping the inverse. */
	void _place(const Transform &p_transform, const Transform &p_inverse);

public:
	void update_inertias();

	void integrate_forces(real_t p_step);
	void integrate_velocities(real_t p_step);

	_FORCE_INLINE_ void apply_impulse(const Vector3 &p_offset, const Vector3 &p_impulse) {
		linear_velocity += p_impulse * inverse_mass;
		angular_velocity += inverse_inertia_tensor.xform(p_offset.cross(p_impulse));
	}
	_FORCE_INLINE_ void apply_bias_impulse(const Vector3 &p_offset, const Vector3 &p_impulse) {
		bias_linear_velocity += p_impulse * inverse_mass;
		bias_angular_velocity += inverse_inertia_tensor.xform(p_offset.cross(p_impulse));
	}
	_FORCE_INLINE_ void apply_angular_impulse(const Vector3 &p_impulse) {
		angular_velocity += inverse_inertia_tensor.xform(p_impulse);
	}
	_FORCE_INLINE_ Vector3 get_point_velocity(const Vector3 &p_offset) const {
		return linear_velocity + angular_velocity.cross(p_offset);
	}
	_FORCE_INLINE_ real_t angular_impulse_denominator(const Vector3 &p_axis) const {
		return p_axis.dot(inverse_inertia_tensor.xform_inv(p_axis));
	}

	/* The joints' names for the constraint links. */
	_FORCE_INLINE_ void add_joint_link(ConstraintSW *p_constraint, int p_index) { add_constraint(p_constraint, p_index); }
	_FORCE_INLINE_ void remove_joint_link(ConstraintSW *p_constraint) { remove_constraint(p_constraint); }

	_FORCE_INLINE_ const Vector3 &get_inverse_inertia() const { return inverse_inertia; }
	_FORCE_INLINE_ const Matrix3 &get_inverse_inertia_tensor() const { return inverse_inertia_tensor; }

	_FORCE_INLINE_ void set_continuous_collision_detection(bool p_enable) { continuous_collision_detection = p_enable; }
	_FORCE_INLINE_ bool is_continuous_collision_detection_enabled() const { return continuous_collision_detection; }
	_FORCE_INLINE_ void set_axis_lock(PhysicsServer::BodyAxisLock p_lock) { axis_lock = p_lock; }
	_FORCE_INLINE_ PhysicsServer::BodyAxisLock get_axis_lock() const { return axis_lock; }

	BodySW();
};

class PhysicsDirectBodyStateSW : public PhysicsDirectBodyState {
	OBJ_TYPE(PhysicsDirectBodyStateSW, PhysicsDirectBodyState);

public:
	static PhysicsDirectBodyStateSW *singleton;

	BodySW *body = nullptr;
	real_t step = 0;

	Vector3 get_total_gravity() const override;
	float get_total_angular_damp() const override;
	float get_total_linear_damp() const override;
	float get_inverse_mass() const override;
	Vector3 get_inverse_inertia() const override;
	Matrix3 get_inverse_inertia_tensor() const override;
	void set_linear_velocity(const Vector3 &p_velocity) override;
	Vector3 get_linear_velocity() const override;
	void set_angular_velocity(const Vector3 &p_velocity) override;
	Vector3 get_angular_velocity() const override;
	void set_transform(const Transform &p_transform) override;
	Transform get_transform() const override;
	void add_force(const Vector3 &p_force, const Vector3 &p_pos) override;
	void apply_impulse(const Vector3 &p_pos, const Vector3 &p_j) override;
	void set_sleep_state(bool p_enable) override;
	bool is_sleeping() const override;
	int get_contact_count() const override;
	Vector3 get_contact_local_pos(int p_contact_idx) const override;
	Vector3 get_contact_local_normal(int p_contact_idx) const override;
	int get_contact_local_shape(int p_contact_idx) const override;
	RID get_contact_collider(int p_contact_idx) const override;
	Vector3 get_contact_collider_pos(int p_contact_idx) const override;
	uint32_t get_contact_collider_id(int p_contact_idx) const override;
	int get_contact_collider_shape(int p_contact_idx) const override;
	Vector3 get_contact_collider_velocity_at_pos(int p_contact_idx) const override;
	real_t get_step() const override { return step; }
	PhysicsDirectSpaceState *get_space_state() override;

	PhysicsDirectBodyStateSW();
	~PhysicsDirectBodyStateSW() override;
};

#endif // BODY_SW_H
