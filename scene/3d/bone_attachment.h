/* BoneAttachment: a 3D node that follows one bone, named by "bone_name", of
 * its parent Skeleton. It is bound to the bone while it is in the tree under
 * a skeleton that has that bone (`attached`); the skeleton's update then sets
 * its local transform to the bone's skeleton-space pose. An unknown bone or a
 * parent that is not a skeleton leaves it detached, silently. */
#ifndef BONE_ATTACHMENT_H
#define BONE_ATTACHMENT_H

#include "scene/3d/skeleton.h"

class BoneAttachment : public Spatial {
	OBJ_TYPE(BoneAttachment, Spatial);

	String bone_name;
	bool attached = false;

	void _check_bind();
	void _check_unbind();

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);

public:
	void set_bone_name(const String &p_name);
	String get_bone_name() const { return bone_name; }

	BoneAttachment() {}
};

#endif // BONE_ATTACHMENT_H
