/* The inverse-kinematics node: binding to the parent skeleton, the bone chain
 * rebuilt from the skeleton's parent links, and the solver step that slerps each
 * chain bone's global rotation toward the node, less for each bone toward the
 * root, until the effector is within the precision. */
#include "modules/ik/ik.h"

#include "core/object_type_db.h"

// The binding holds only when the parent is a Skeleton that has a bone named ik_bone. The skeleton
// pointer is stored even when the name is not found, which is why the process step tests bound as
// well as the pointer.
void InverseKinematics::_check_bind() {
	Node *parent = get_parent();
	Skeleton *sk = parent ? parent->cast_to<Skeleton>() : nullptr;
	if (!sk)
		return;
	int bone = sk->find_bone(ik_bone);
	if (bone != -1) {
		tip_bone = bone;
		bound = true;
	}
	skeleton = sk;
}

void InverseKinematics::_check_unbind() {
	bound = false;
}

template <class F>
void InverseKinematics::_rebound(F p_store) {
	// The store runs between unbinding and binding, so _check_bind looks the bone up with the new
	// setting. Outside the tree the value is just stored, and entering the tree binds.
	// needs_update leaves the rebuild of the chain to the next process step.
	bool inside = is_inside_tree();
	if (inside)
		_check_unbind();
	p_store();
	if (inside)
		_check_bind();
	needs_update = true;
}

// Needs a skeleton: the pointer is used untested here, and _notification calls this after checking
// the binding.
void InverseKinematics::update_parameters() {
	effector_bone = -1;
	int count = skeleton->get_bone_count();
	for (int i = 0; i < count; i++) {
		if (skeleton->get_bone_parent(i) == tip_bone)
			effector_bone = i;
	}
	chain.clear();
	// With a chain size of 2 and bone 5 below 4 below 3, the chain is [5, 4]. A parent below 0
	// ends the walk, so a short branch gives fewer bones than asked for.
	for (int bone = tip_bone; bone >= 0 && chain.size() < chain_size; bone = skeleton->get_bone_parent(bone))
		chain.push_back(bone);
}

void InverseKinematics::_solve_chain() {
	const Vector3 target = get_translation();
	const Vector3 up(0, 1, 0);
	for (int pass = 0; pass < iterations; pass++) {
		float sign = 1;
		int depth = 0;
		for (int i = 0; i < chain.size(); i++) {
			int bone = chain[i];
			// Read again for each bone, because turning the bone before may have moved the
			// effector. The distance is squared, so the default precision of 0.001 ends the
			// solving at about 0.032 units.
			float dist = target.distance_squared_to(skeleton->get_bone_global_pose(effector_bone).origin);
			if (dist < precision)
				return;
			if (dist > 1000)
				sign = -sign;

			Transform pose = skeleton->get_bone_global_pose(bone);
			Quat current = Quat(pose.basis).normalized();
			Matrix3 look = pose.looking_at(target, up).basis;
			// At speed 0.2 the named bone turns 0.2 of the way in a step and its parent 0.2 / 501,
			// about 0.0004. depth is raised before the skip below, so a bone that keeps its pose
			// still counts toward the falloff.
			float weight = double(speed) / (1.0 + 500.0 * depth);
			depth++;
			// A target on the bone's origin gives no direction to look along: a zero
			// basis, whose quaternion is no rotation. The bone keeps its pose.
			if (look.get_axis(2).length_squared() < CMP_EPSILON2)
				continue;
			Quat wanted = Quat(look).normalized();
			if (sign < 0)
				wanted = wanted.inverse();
			Quat turned = current.slerp(wanted, weight).normalized();
			skeleton->set_bone_global_pose(bone, Transform(Matrix3(turned), pose.origin));
		}
	}
}

void InverseKinematics::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			_check_bind();
			if (bound) {
				update_parameters();
				needs_update = false;
				set_process(true);
			}
		} break;
		case NOTIFICATION_EXIT_TREE: {
			set_process(false);
			_check_unbind();
		} break;
		case NOTIFICATION_PROCESS: {
			if (!skeleton || !bound)
				break;
			if (needs_update) {
				update_parameters();
				needs_update = false;
			}
			_solve_chain();
		} break;
	}
}

void InverseKinematics::set_bone_name(const String &p_name) {
	_rebound([&] { ik_bone = p_name; });
}

void InverseKinematics::set_iterations(int p_iterations) {
	_rebound([&] { iterations = p_iterations; });
}

void InverseKinematics::set_precision(float p_precision) {
	_rebound([&] { precision = p_precision; });
}

void InverseKinematics::set_speed(float p_speed) {
	_rebound([&] { speed = p_speed; });
}

void InverseKinematics::set_chain_size(int p_chain_size) {
	_rebound([&] {
		// The old chain goes at once; until update_parameters rebuilds it, the solver has no bones
		// to loop over.
		chain_size = p_chain_size;
		chain.clear();
	});
}

bool InverseKinematics::_set(const StringName &p_name, const Variant &p_value) {
	if (String(p_name) != "ik_bone")
		return false;
	set_bone_name(p_value);
	needs_update = true;
	return true;
}

bool InverseKinematics::_get(const StringName &p_name, Variant &r_ret) const {
	if (String(p_name) != "ik_bone")
		return false;
	r_ret = ik_bone;
	return true;
}

void InverseKinematics::_get_property_list(List<PropertyInfo> *p_list) const {
	Node *parent = get_parent();
	Skeleton *sk = parent ? parent->cast_to<Skeleton>() : nullptr;
	// Without a parent skeleton there are no names to offer, so the bone is free text; with one it
	// is a choice from a list such as "hip,knee,foot".
	if (!sk) {
		p_list->push_back(PropertyInfo(Variant::STRING, "ik_bone"));
		return;
	}
	String names;
	for (int i = 0; i < sk->get_bone_count(); i++) {
		if (i > 0)
			names += ",";
		names += sk->get_bone_name(i);
	}
	p_list->push_back(PropertyInfo(Variant::STRING, "ik_bone", PROPERTY_HINT_ENUM, names));
}

void InverseKinematics::_bind_methods() {
	ObjectTypeDB::bind_method("set_bone_name", &InverseKinematics::set_bone_name);
	ObjectTypeDB::bind_method("get_bone_name", &InverseKinematics::get_bone_name);
	ObjectTypeDB::bind_method("set_iterations", &InverseKinematics::set_iterations);
	ObjectTypeDB::bind_method("get_iterations", &InverseKinematics::get_iterations);
	ObjectTypeDB::bind_method("set_chain_size", &InverseKinematics::set_chain_size);
	ObjectTypeDB::bind_method("get_chain_size", &InverseKinematics::get_chain_size);
	ObjectTypeDB::bind_method("set_precision", &InverseKinematics::set_precision);
	ObjectTypeDB::bind_method("get_precision", &InverseKinematics::get_precision);
	ObjectTypeDB::bind_method("set_speed", &InverseKinematics::set_speed);
	ObjectTypeDB::bind_method("get_speed", &InverseKinematics::get_speed);
	// ik_bone is not added here: _get_property_list reports it, since its hint depends on the
	// parent skeleton, and _set and _get serve it.
	ObjectTypeDB::add_property("InverseKinematics", PropertyInfo(Variant::INT, "iterations"), "set_iterations", "get_iterations");
	ObjectTypeDB::add_property("InverseKinematics", PropertyInfo(Variant::INT, "chain_size"), "set_chain_size", "get_chain_size");
	ObjectTypeDB::add_property("InverseKinematics", PropertyInfo(Variant::REAL, "precision"), "set_precision", "get_precision");
	ObjectTypeDB::add_property("InverseKinematics", PropertyInfo(Variant::REAL, "speed"), "set_speed", "get_speed");
}
