/* InverseKinematics, the child of a Skeleton that turns a chain of its bones
 * (the named bone and up to chain size - 1 ancestors) toward its own position
 * every idle frame. The named bone's child with the highest index is the
 * effector whose distance to the node ends the solving; with no child it is
 * bone -1, which the skeleton answers with its own origin. */
#ifndef IK_H
#define IK_H

#include "core/vector.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"

class InverseKinematics : public Spatial {
	OBJ_TYPE(InverseKinematics, Spatial);

	String ik_bone;
	int tip_bone = -1;
	int effector_bone = -1;
	int chain_size = 2;
	Skeleton *skeleton = nullptr;
	Vector<int> chain;
	int iterations = 100;
	float precision = 0.001;
	float speed = 0.2;
	bool bound = false;
	bool needs_update = false;

	void _check_bind();
	void _check_unbind();
	void _solve_chain();
	/* Unbinds and binds again around a setting's change while in the tree. */
	template <class F>
	void _rebound(F p_store);

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void update_parameters();

	void set_bone_name(const String &p_name);
	String get_bone_name() const { return ik_bone; }
	void set_iterations(int p_iterations);
	int get_iterations() const { return iterations; }
	void set_chain_size(int p_chain_size);
	int get_chain_size() const { return chain_size; }
	void set_precision(float p_precision);
	float get_precision() const { return precision; }
	void set_speed(float p_speed);
	float get_speed() const { return speed; }

	/* The bones the solver turns, the named bone first; for tests and tools. */
	const Vector<int> &get_chain() const { return chain; }
	int get_effector_bone() const { return effector_bone; }

	InverseKinematics() {}
};

#endif // IK_H
