/* The ray-cast vehicle: VehicleBody is a rigid chassis body whose
 * force-integration callback casts one ray per VehicleWheel child along its
 * suspension and applies suspension, side-friction, engine and brake impulses
 * through the chassis's direct state; VehicleWheel holds one wheel's
 * settings, its attachment frame (read when it enters the tree under a
 * vehicle) and the per-step state the vehicle computes for it. Every value
 * that would reach the solver as NaN or infinity from a degenerate wheel
 * (radius 0, a ray of no length) or chassis (no inverse mass or inertia) is
 * taken as no spin, no contact or no rolling friction instead. */
#ifndef VEHICLE_BODY_H
#define VEHICLE_BODY_H

#include "core/math/finite.h"
#include "core/set.h"
#include "core/vector.h"
#include "scene/3d/physics_body.h"

class VehicleBody;

class VehicleWheel : public Spatial {
	OBJ_TYPE(VehicleWheel, Spatial);

	friend class VehicleBody;

	Transform world_transform;
	Vector3 chassis_point;
	Vector3 direction_local;
	Vector3 axle_local;

	real_t suspension_rest_length = 0.15;
	real_t suspension_travel = 500; // centimetres
	real_t suspension_stiffness = 5.88;
	real_t damping_compression = 0.83;
	real_t damping_relaxation = 0.88;
	real_t friction_slip = 10.5;
	real_t suspension_max_force = 6000;
	real_t radius = 0.5;
	bool use_as_traction = false;
	bool use_as_steering = false;

	real_t rotation = 0;
	real_t delta_rotation = 0;
	real_t roll_influence = 0.1;
	real_t wheel_brake = 0;
	real_t inverse_contact_dot = 1;
	real_t suspension_velocity = 0;
	real_t suspension_force = 0;
	real_t skid_factor = 1;

	struct RaycastInfo {
		Vector3 contact_normal;
		Vector3 contact_point;
		// The rest length until the first step's ray sets it.
		real_t suspension_length = 0.15;
		Vector3 hard_point;
		Vector3 direction_world;
		Vector3 axle_world;
		bool in_contact = false;
		PhysicsBody *ground_body = nullptr;
	} raycast_info;

	// Whether a step has set the suspension length yet.
	bool stepped = false;
	VehicleBody *body = nullptr;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_radius(float p_radius);
	float get_radius() const { return radius; }
	void set_suspension_rest_length(float p_length);
	float get_suspension_rest_length() const { return suspension_rest_length; }
	/* Stored in centimetres. */
	void set_suspension_travel(float p_length) {
		ERR_FAIL_NOT_FINITE(p_length);
		suspension_travel = p_length * 100;
	}
	float get_suspension_travel() const { return float(double(suspension_travel) * 0.01); }
	void set_suspension_stiffness(float p_value) {
		ERR_FAIL_NOT_FINITE(p_value);
		suspension_stiffness = p_value;
	}
	float get_suspension_stiffness() const { return suspension_stiffness; }
	void set_suspension_max_force(float p_value) {
		ERR_FAIL_NOT_FINITE(p_value);
		suspension_max_force = p_value;
	}
	float get_suspension_max_force() const { return suspension_max_force; }
	void set_damping_compression(float p_value) {
		ERR_FAIL_NOT_FINITE(p_value);
		damping_compression = p_value;
	}
	float get_damping_compression() const { return damping_compression; }
	void set_damping_relaxation(float p_value) {
		ERR_FAIL_NOT_FINITE(p_value);
		damping_relaxation = p_value;
	}
	float get_damping_relaxation() const { return damping_relaxation; }
	void set_friction_slip(float p_value) {
		ERR_FAIL_NOT_FINITE(p_value);
		friction_slip = p_value;
	}
	float get_friction_slip() const { return friction_slip; }
	/* Stored and reported only: the engine force reaches every wheel in contact. */
	void set_use_as_traction(bool p_enable) { use_as_traction = p_enable; }
	bool is_used_as_traction() const { return use_as_traction; }
	void set_use_as_steering(bool p_enable) { use_as_steering = p_enable; }
	bool is_used_as_steering() const { return use_as_steering; }

	/* What the last step found; for scripts and tests. */
	bool is_in_contact() const { return raycast_info.in_contact; }
	float get_suspension_length() const { return raycast_info.suspension_length; }
	float get_rotation() const { return rotation; }
	float get_skid_factor() const { return skid_factor; }
	Vector3 get_contact_point() const { return raycast_info.contact_point; }
	VehicleBody *get_vehicle() const { return body; }
};

class VehicleBody : public PhysicsBody {
	OBJ_TYPE(VehicleBody, PhysicsBody);

	friend class VehicleWheel;

	real_t mass = 40;
	real_t friction = 1;
	real_t engine_force = 0;
	real_t brake = 0;
	Vector3 linear_velocity;
	real_t steering = 0;
	Set<RID> ray_exclusions;
	Vector<Vector3> forward_dirs;
	Vector<Vector3> axles;
	Vector<real_t> forward_impulses;
	Vector<real_t> side_impulses;
	Vector<VehicleWheel *> wheels;

	/* One wheel's rolling contact for the friction stage. */
	struct btVehicleWheelContactPoint {
		PhysicsDirectBodyState *state;
		PhysicsBody *ground_body;
		Vector3 position;
		Vector3 direction;
		real_t effective_mass;
		real_t max_impulse;

		btVehicleWheelContactPoint(PhysicsDirectBodyState *p_state, PhysicsBody *p_ground, const Vector3 &p_pos, const Vector3 &p_dir, real_t p_max_impulse);
	};

	void _update_wheel_transform(VehicleWheel &p_wheel, PhysicsDirectBodyState *p_state);
	void _update_wheel(int p_idx, PhysicsDirectBodyState *p_state);
	real_t _ray_cast(int p_idx, PhysicsDirectBodyState *p_state);
	void _update_suspension(PhysicsDirectBodyState *p_state);
	void _resolve_single_bilateral(PhysicsDirectBodyState *p_state, const Vector3 &p_pos1, PhysicsBody *p_body2, const Vector3 &p_pos2, const Vector3 &p_normal, real_t &r_impulse);
	real_t _calc_rolling_friction(btVehicleWheelContactPoint &p_contact, int p_wheels_on_ground);
	void _update_friction(PhysicsDirectBodyState *p_state);

protected:
	static void _bind_methods();

public:
	/* The force-integration callback: one step of the vehicle. */
	void _direct_state_changed(Object *p_state);

	void set_mass(real_t p_mass);
	real_t get_mass() const { return mass; }
	void set_friction(real_t p_friction);
	real_t get_friction() const { return friction; }
	void set_engine_force(float p_force) {
		ERR_FAIL_NOT_FINITE(p_force);
		engine_force = p_force;
	}
	float get_engine_force() const { return engine_force; }
	void set_brake(float p_brake) {
		ERR_FAIL_NOT_FINITE(p_brake);
		brake = p_brake;
	}
	float get_brake() const { return brake; }
	/* Radians. */
	void set_steering(float p_steering) {
		ERR_FAIL_NOT_FINITE(p_steering);
		steering = p_steering;
	}
	float get_steering() const { return steering; }

	Vector3 get_linear_velocity() const override { return linear_velocity; }

	int get_wheel_count() const { return wheels.size(); }
	VehicleWheel *get_wheel(int p_idx) const { return wheels[p_idx]; }

	VehicleBody();
};

#endif // VEHICLE_BODY_H
