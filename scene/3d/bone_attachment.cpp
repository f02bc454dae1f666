/* The bone attachment's binding to its parent skeleton's bone. */
#include "scene/3d/bone_attachment.h"

bool BoneAttachment::_set(const StringName &p_name, const Variant &p_value) {
	if (p_name != "bone_name")
		return false;
	set_bone_name(p_value);
	return true;
}

bool BoneAttachment::_get(const StringName &p_name, Variant &r_ret) const {
	if (p_name != "bone_name")
		return false;
	r_ret = bone_name;
	return true;
}

// Under a skeleton the bone names are joined into an enum hint, for example "hip,knee", so the
// editor offers a choice. Under any other parent the name is a plain string.
void BoneAttachment::_get_property_list(List<PropertyInfo> *p_list) const {
	Skeleton *skeleton = get_parent() ? get_parent()->cast_to<Skeleton>() : nullptr;
	if (!skeleton) {
		p_list->push_back(PropertyInfo(Variant::STRING, "bone_name"));
		return;
	}
	String names;
	for (int i = 0; i < skeleton->get_bone_count(); i++) {
		if (i > 0)
			names += ",";
		names += skeleton->get_bone_name(i);
	}
	p_list->push_back(PropertyInfo(Variant::STRING, "bone_name", PROPERTY_HINT_ENUM, names));
}

void BoneAttachment::_check_bind() {
	Skeleton *skeleton = get_parent() ? get_parent()->cast_to<Skeleton>() : nullptr;
	if (!skeleton)
		return;
	int bone = skeleton->find_bone(bone_name);
	if (bone == -1)
		return;
	skeleton->bind_child_node_to_bone(bone, this);
	// Takes the bone's pose at once, so the node is in place before the skeleton's next update.
	set_transform(skeleton->get_bone_global_pose(bone));
	attached = true;
}

void BoneAttachment::_check_unbind() {
	if (!attached)
		return;
	Skeleton *skeleton = get_parent() ? get_parent()->cast_to<Skeleton>() : nullptr;
	if (skeleton) {
		// The bone is found again by the current bone_name, so this must run before the name
		// changes.
		int bone = skeleton->find_bone(bone_name);
		if (bone != -1)
			skeleton->unbind_child_node_from_bone(bone, this);
	}
	attached = false;
}

void BoneAttachment::set_bone_name(const String &p_name) {
	// Unbind under the old name, then bind under the new one. Outside the tree only the name is
	// stored, and entering the tree does the binding.
	if (is_inside_tree())
		_check_unbind();
	bone_name = p_name;
	if (is_inside_tree())
		_check_bind();
}

void BoneAttachment::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			_check_bind();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			_check_unbind();
		} break;
	}
}
