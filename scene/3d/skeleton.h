/* Skeleton: a 3D node holding a bone hierarchy mirrored into a visual-server
 * skeleton. A bone's parent always has a lower index, so one forward pass over
 * the bones computes every global pose. Changes only mark the skeleton dirty
 * and queue one NOTIFICATION_UPDATE_SKELETON through the message queue; the
 * update (or a getter of global poses that finds them stale) recomputes them,
 * sends the skinning transforms and moves the bound nodes, which are held by
 * instance id and looked up again at each use. */
#ifndef SKELETON_H
#define SKELETON_H

#include "core/list.h"
#include "core/rid.h"
#include "core/vector.h"
#include "scene/3d/spatial.h"
#include "scene/resources/mesh.h"

class Skeleton : public Spatial {
	OBJ_TYPE(Skeleton, Spatial);

	struct Bone {
		String name;
		bool enabled = true;
		int parent = -1;
		bool rest_disabled = false;
		Transform rest;
		Transform global_rest_inverse; // skeleton-space rest while the update builds it, then its inverse
		Transform pose;
		Transform global_pose;
		bool custom_pose_active = false;
		Transform custom_pose;
		List<uint32_t> bound_ids; // in binding order, no duplicates
	};

	Vector<Bone> bones;
	RID server_skeleton;
	bool rests_dirty = true;
	bool dirty = false;
	bool update_refused = false; // the queue refused the update dirty asked for
	bool updating = false; // inside the update's pass

	void _update_skeleton();
	void _move_bound_nodes(int p_bone);
	Array _get_bound_child_nodes_to_bone(int p_bone) const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	enum {
		NOTIFICATION_UPDATE_SKELETON = 50,
	};

	RID get_skeleton() const { return server_skeleton; }

	void add_bone(const String &p_name);
	int find_bone(const String &p_name) const;
	String get_bone_name(int p_bone) const;
	int get_bone_count() const { return bones.size(); }
	void clear_bones();

	void set_bone_parent(int p_bone, int p_parent);
	int get_bone_parent(int p_bone) const;
	void unparent_bone_and_rest(int p_bone);

	void set_bone_rest(int p_bone, const Transform &p_rest);
	Transform get_bone_rest(int p_bone) const;
	void set_bone_disable_rest(int p_bone, bool p_disable);
	bool is_bone_rest_disabled(int p_bone) const;
	void set_bone_enabled(int p_bone, bool p_enabled);
	bool is_bone_enabled(int p_bone) const;

	void set_bone_pose(int p_bone, const Transform &p_pose);
	Transform get_bone_pose(int p_bone) const;
	void set_bone_custom_pose(int p_bone, const Transform &p_custom_pose);
	Transform get_bone_custom_pose(int p_bone) const;
	void set_bone_global_pose(int p_bone, const Transform &p_pose);
	/* These two run the update first when the poses are stale. */
	Transform get_bone_global_pose(int p_bone) const;
	Transform get_bone_transform(int p_bone) const;

	void bind_child_node_to_bone(int p_bone, Node *p_node);
	void unbind_child_node_from_bone(int p_bone, Node *p_node);
	/* Appends the bound nodes that still exist, in binding order. */
	void get_bound_child_nodes_to_bone(int p_bone, List<Node *> *p_bound) const;

	/* Turns skeleton-space rests into parent-relative ones. */
	void localize_rests();
	void _make_dirty();

	/* The editor's line mesh of the bones, or null. */
	virtual Ref<Mesh> _get_gizmo_geometry() const;

	Skeleton();
	~Skeleton();
};

#endif // SKELETON_H
