/* The skeleton's bones, their stored "bones/N/..." keys, the deferred update
 * and the bound nodes it moves. Every per-bone operation checks the index
 * first; the stored keys reach the bones only through the same setters, so a
 * scene file can neither rename a bone nor give one a parent at or after it. */
#include "scene/3d/skeleton.h"

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/resources/surface_tool.h"
#include "servers/visual_server.h"

// Splits a key such as "bones/2/name" at its slashes into the index 2 and the field "name". False
// means the key is not one of the skeleton's; an index outside the bones is reported as well.
bool Skeleton::_set(const StringName &p_name, const Variant &p_value) {
	String path = p_name;
	if (!path.begins_with("bones/"))
		return false;
	int which = path.get_slicec('/', 1).to_int();
	String what = path.get_slicec('/', 2);

	// A name at the index just past the last bone is what adds a bone. With two bones,
	// "bones/2/name" appends the third, while "bones/1/name" falls through the fields below and
	// returns false. Each bone's name must therefore arrive before its other keys, and the bones
	// in index order.
	if (which == bones.size() && what == "name") {
		add_bone(p_value);
		return true;
	}
	ERR_FAIL_INDEX_V(which, bones.size(), false);

	if (what == "parent")
		set_bone_parent(which, p_value);
	else if (what == "rest")
		set_bone_rest(which, p_value);
	else if (what == "enabled")
		set_bone_enabled(which, p_value);
	else if (what == "pose")
		set_bone_pose(which, p_value);
	else if (what == "bound_childs") {
		// Outside the tree the paths are not resolved: the key counts as handled and the bindings
		// stay as they were.
		if (!is_inside_tree())
			return true;
		Array children = p_value;
		// The array replaces the bindings, so the old ids go first. An entry that is empty or
		// leads to no node is reported and skipped, and the rest are still bound.
		bones[which].bound_ids.clear();
		for (int i = 0; i < children.size(); i++) {
			NodePath path = children[i];
			ERR_CONTINUE_TEXT(path.operator String() == "", "path.operator String()==\"\"");
			// The paths are relative to this node, matching what _get writes with get_path_to.
			Node *node = get_node(path);
			ERR_CONTINUE(!node);
			bind_child_node_to_bone(which, node);
		}
	} else
		return false;
	return true;
}

// Unlike in _set, the index just past the last bone is an error here. The values are the stored
// ones, so reading a key does not run the update.
bool Skeleton::_get(const StringName &p_name, Variant &r_ret) const {
	String path = p_name;
	if (!path.begins_with("bones/"))
		return false;
	int which = path.get_slicec('/', 1).to_int();
	String what = path.get_slicec('/', 2);
	ERR_FAIL_INDEX_V(which, bones.size(), false);

	if (what == "name")
		r_ret = get_bone_name(which);
	else if (what == "parent")
		r_ret = get_bone_parent(which);
	else if (what == "rest")
		r_ret = get_bone_rest(which);
	else if (what == "enabled")
		r_ret = is_bone_enabled(which);
	else if (what == "pose")
		r_ret = get_bone_pose(which);
	else if (what == "bound_childs") {
		Array children;
		for (const List<uint32_t>::Element *E = bones[which].bound_ids.front(); E; E = E->next()) {
			// A bound node that has since been freed is reported and left out, so the array can be
			// shorter than the id list.
			Object *obj = ObjectDB::get_instance(E->get());
			ERR_CONTINUE(!obj);
			Node *node = obj->cast_to<Node>();
			ERR_CONTINUE(!node);
			children.push_back(get_path_to(node));
		}
		r_ret = children;
	} else
		return false;
	return true;
}

// The name is listed first for each bone and the bones in index order, the order in which _set can
// rebuild them.
void Skeleton::_get_property_list(List<PropertyInfo> *p_list) const {
	for (int i = 0; i < bones.size(); i++) {
		String prefix = "bones/" + itos(i) + "/";
		p_list->push_back(PropertyInfo(Variant::STRING, prefix + "name"));
		// The range offers just the parents that set_bone_parent accepts: "-1,2,1" for bone 3, and
		// "-1,-1,1" for bone 0, which can only be a root.
		p_list->push_back(PropertyInfo(Variant::INT, prefix + "parent", PROPERTY_HINT_RANGE, "-1," + itos(i - 1) + ",1"));
		p_list->push_back(PropertyInfo(Variant::TRANSFORM, prefix + "rest"));
		p_list->push_back(PropertyInfo(Variant::BOOL, prefix + "enabled"));
		// Shown in the editor but not stored: a pose is run-time state, and set_bone_pose refuses
		// it outside the tree.
		p_list->push_back(PropertyInfo(Variant::TRANSFORM, prefix + "pose", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_EDITOR));
		p_list->push_back(PropertyInfo(Variant::ARRAY, prefix + "bound_childs"));
	}
}

void Skeleton::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			if (dirty) {
				// The mark has to be cleared first, since _make_dirty returns early while it is
				// set and would queue nothing.
				dirty = false;
				_make_dirty(); // queues the update held back outside the tree
			}
		} break;
		case NOTIFICATION_UPDATE_SKELETON: {
			// The pass does not look at the dirty mark, so a queued notification that arrives
			// after a getter has already updated simply runs it again.
			_update_skeleton();
		} break;
	}
}

/* The single forward pass: parents precede their children, so each parent's
 * global pose (and, while rests are rebuilt, its skeleton-space rest) is
 * already this pass's value when a child reads it. The poses count as fresh
 * from the start: a change that a bound node makes while it is moved queues
 * the next update instead of being lost, and a getter it calls answers what
 * the pass has stored so far instead of running the pass inside itself. */
void Skeleton::_update_skeleton() {
	dirty = false;
	updating = true;
	VisualServer *vs = VisualServer::get_singleton();
	const int count = bones.size();
	vs->skeleton_resize(server_skeleton, count);
	Bone *b = bones.ptr();

	if (rests_dirty) {
		// While this loop runs, the field holds the rest itself in skeleton space. With bone 0
		// resting at x = 1 and its child at x = 2 from it, the child gets 3.
		for (int i = 0; i < count; i++) {
			if (b[i].parent >= 0)
				b[i].global_rest_inverse = b[b[i].parent].global_rest_inverse * b[i].rest;
			else
				b[i].global_rest_inverse = b[i].rest;
		}
		// Inverting needs a loop of its own: a child in the loop above must read its parent's rest
		// before it is inverted. The child's 3 becomes -3.
		for (int i = 0; i < count; i++)
			b[i].global_rest_inverse.affine_invert();
		rests_dirty = false;
	}

	// Both limits matter. The server skeleton was sized for count bones, so bones added by a bound
	// node's script wait for the next update, and bones removed by one must not be read.
	for (int i = 0; i < count && i < bones.size(); i++) {
		Bone &bone = b[i];
		const Transform *parent = bone.parent >= 0 ? &b[bone.parent].global_pose : nullptr;
		if (bone.enabled) {
			// Read from right to left, the pose applies first, then the custom pose, then the
			// rest, then the parent. With the parent at x = 1, a rest of 2 and a pose of 1, the
			// global pose is at x = 4.
			Transform pose = bone.custom_pose_active ? bone.custom_pose * bone.pose : bone.pose;
			if (!bone.rest_disabled)
				pose = bone.rest * pose;
			bone.global_pose = parent ? *parent * pose : pose;
		} else if (!bone.rest_disabled) {
			// A disabled bone ignores its pose and custom pose but still follows its parent, held
			// at its rest.
			bone.global_pose = parent ? *parent * bone.rest : bone.rest;
		} else {
			bone.global_pose = parent ? *parent : Transform();
		}
		// The server gets the movement away from the rest, not the pose itself: 4 with the inverse
		// rest of -3 gives 1, and a bone at its rest gives the identity.
		vs->skeleton_bone_set_transform(server_skeleton, i, bone.global_pose * bone.global_rest_inverse);
		if (!bone.bound_ids.empty()) {
			// This comes last in the step because the reference to the bone may no longer be valid
			// afterwards.
			_move_bound_nodes(i);
			b = bones.ptr(); // a bound node's script may have changed the bones
		}
	}
	updating = false;
}

/* A bound node hears its move at once (NOTIFICATION_LOCAL_TRANSFORM_CHANGED,
 * scripts included) and may free other bound nodes or change this skeleton's
 * bones from there: the ids and the pose are copied first, and every id is
 * looked up again just before its node is moved. */
void Skeleton::_move_bound_nodes(int p_bone) {
	const Bone &bone = bones[p_bone];
	const Transform pose = bone.global_pose;
	Vector<uint32_t> ids;
	ids.resize(bone.bound_ids.size());
	uint32_t *w = ids.ptr();
	for (const List<uint32_t>::Element *E = bone.bound_ids.front(); E; E = E->next())
		*w++ = E->get();

	for (int k = 0; k < ids.size(); k++) {
		Object *obj = ObjectDB::get_instance(ids[k]);
		ERR_CONTINUE(!obj);
		Spatial *sp = obj->cast_to<Spatial>();
		// Binding accepts any node, but only a Spatial can be moved; another kind is reported here
		// at each update.
		ERR_CONTINUE(!sp);
		// The skeleton-space pose becomes the node's whole local transform, replacing its own
		// scale and rotation. It lands on the bone when the node is a direct child of the
		// skeleton.
		sp->set_transform(pose);
	}
}

// Many changes share one update: after ten calls of set_bone_pose in a row, the first has queued
// the notification and the others return early. Outside the tree only the mark is set, and
// entering the world queues the update.
void Skeleton::_make_dirty() {
	if (dirty && !update_refused)
		return;
	dirty = true;
	// Refused only at the end of a runaway flush: the next change asks again.
	update_refused = is_inside_tree() && MessageQueue::get_singleton()->push_update_notification(this, NOTIFICATION_UPDATE_SKELETON) != OK;
}

void Skeleton::add_bone(const String &p_name) {
	// The slash is also what separates the parts of the stored keys.
	ERR_FAIL_COND_TEXT(p_name == "" || p_name.find(":") != -1 || p_name.find("/") != -1, "p_name==\"\" || p_name.find(\":\")!=-1 || p_name.find(\"/\")!=-1");
	for (int i = 0; i < bones.size(); i++) {
		if (bones[i].name == p_name) {
			ERR_PRINT("A bone named '" + p_name + "' already exists.");
			return;
		}
	}
	// The new bone is an enabled root with an identity rest. It goes at the end, so existing
	// indices and parent links stay valid.
	Bone bone;
	bone.name = p_name;
	bones.push_back(bone);
	rests_dirty = true;
	_make_dirty();
	update_gizmo();
}

// Since add_bone refuses duplicates, the first match is the only one; -1 means there is none.
int Skeleton::find_bone(const String &p_name) const {
	for (int i = 0; i < bones.size(); i++) {
		if (bones[i].name == p_name)
			return i;
	}
	return -1;
}

String Skeleton::get_bone_name(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), "");
	return bones[p_bone].name;
}

// The bindings go with the bones, but the bound nodes stay where they were last moved. The server
// skeleton keeps its size until the next update resizes it to zero.
void Skeleton::clear_bones() {
	bones.clear();
	rests_dirty = true;
	_make_dirty();
}

void Skeleton::set_bone_parent(int p_bone, int p_parent) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	// Bone 3 accepts -1, 0, 1 or 2. This keeps parents ahead of their children, which the single
	// pass relies on, and rules out cycles.
	ERR_FAIL_COND_TEXT(p_parent != -1 && (p_parent < 0 || p_parent >= p_bone), "p_parent!=-1 && (p_parent<0 || p_parent>=p_bone)");
	// The rest is not converted: it is now read relative to the new parent, so the bone's place in
	// the skeleton can shift. The same holds for its descendants.
	bones[p_bone].parent = p_parent;
	rests_dirty = true;
	_make_dirty();
}

int Skeleton::get_bone_parent(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), -1);
	return bones[p_bone].parent;
}

void Skeleton::unparent_bone_and_rest(int p_bone) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	Bone *b = bones.ptr();
	// Folds the ancestors' rests into the bone's own, nearest first. In a chain with rests at x =
	// 1, 2 and 3, the last bone goes to 5, then 6, its place in skeleton space.
	for (int a = b[p_bone].parent; a >= 0; a = b[a].parent)
		b[p_bone].rest = b[a].rest * b[p_bone].rest;
	b[p_bone].parent = -1;
	// A root's skeleton-space rest is its own rest, so the inverse can be set directly. The bone
	// keeps its place at rest, so its descendants' inverses stay right and no rebuild is asked
	// for.
	b[p_bone].global_rest_inverse = b[p_bone].rest.affine_inverse();
	_make_dirty();
}

void Skeleton::set_bone_rest(int p_bone, const Transform &p_rest) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	bones[p_bone].rest = p_rest;
	rests_dirty = true;
	_make_dirty();
}

Transform Skeleton::get_bone_rest(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), Transform());
	return bones[p_bone].rest;
}

void Skeleton::set_bone_disable_rest(int p_bone, bool p_disable) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	bones[p_bone].rest_disabled = p_disable;
}

bool Skeleton::is_bone_rest_disabled(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), false);
	return bones[p_bone].rest_disabled;
}

void Skeleton::set_bone_enabled(int p_bone, bool p_enabled) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	bones[p_bone].enabled = p_enabled;
	rests_dirty = true;
	_make_dirty();
}

bool Skeleton::is_bone_enabled(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), false);
	return bones[p_bone].enabled;
}

// The pose is relative to the rest, so an identity pose leaves the bone at its rest.
// set_bone_global_pose ends here too and shares the requirement to be in the tree.
void Skeleton::set_bone_pose(int p_bone, const Transform &p_pose) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	ERR_FAIL_COND(!is_inside_tree());
	bones[p_bone].pose = p_pose;
	_make_dirty();
}

Transform Skeleton::get_bone_pose(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), Transform());
	return bones[p_bone].pose;
}

void Skeleton::set_bone_custom_pose(int p_bone, const Transform &p_custom_pose) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	bones[p_bone].custom_pose = p_custom_pose;
	// Setting an identity transform is how a custom pose is switched off; the comparison is exact.
	bones[p_bone].custom_pose_active = p_custom_pose != Transform();
	_make_dirty();
}

Transform Skeleton::get_bone_custom_pose(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), Transform());
	return bones[p_bone].custom_pose;
}

void Skeleton::set_bone_global_pose(int p_bone, const Transform &p_pose) {
	ERR_FAIL_INDEX(p_bone, bones.size());
	const Bone &bone = bones[p_bone];
	Transform pose;
	if (bone.parent == -1) {
		pose = bone.global_rest_inverse * p_pose; // as the last update left it
	} else {
		// This may run the update and with it scripts, so the rest is read from the bones again
		// below instead of through the reference taken earlier.
		Transform parent_global = get_bone_global_pose(bone.parent);
		// Solves global = parent * rest * pose for the pose, which is how the pass combines them
		// for an enabled bone that uses its rest and has no custom pose. With the parent at x = 1,
		// a rest of 2 and a wanted 5, the pose is 2.
		pose = bones[p_bone].rest.affine_inverse() * (parent_global.affine_inverse() * p_pose);
	}
	set_bone_pose(p_bone, pose);
}

/* The update is the skeleton's notification, scripts included, even when a
 * getter runs it: the getters are const to their callers only. */
Transform Skeleton::get_bone_global_pose(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), Transform());
	if (dirty && !updating)
		const_cast<Skeleton *>(this)->notification(NOTIFICATION_UPDATE_SKELETON);
	return bones[p_bone].global_pose;
}

// The skinning transform as the pass sends it to the server. Asked for during the pass, a bone
// whose turn has not come still answers with its earlier global pose.
Transform Skeleton::get_bone_transform(int p_bone) const {
	ERR_FAIL_INDEX_V(p_bone, bones.size(), Transform());
	if (dirty && !updating)
		const_cast<Skeleton *>(this)->notification(NOTIFICATION_UPDATE_SKELETON);
	return bones[p_bone].global_pose * bones[p_bone].global_rest_inverse;
}

// Binding moves nothing by itself: the node takes the bone's pose at the next update. Duplicates
// are checked within one bone only, so a node bound to two bones is moved by both and ends at the
// one with the higher index.
void Skeleton::bind_child_node_to_bone(int p_bone, Node *p_node) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_INDEX(p_bone, bones.size());
	uint32_t id = p_node->get_instance_ID();
	List<uint32_t> &ids = bones[p_bone].bound_ids;
	for (const List<uint32_t>::Element *E = ids.front(); E; E = E->next()) {
		if (E->get() == id)
			return;
	}
	ids.push_back(id);
}

void Skeleton::unbind_child_node_from_bone(int p_bone, Node *p_node) {
	ERR_FAIL_NULL(p_node);
	ERR_FAIL_INDEX(p_bone, bones.size());
	uint32_t id = p_node->get_instance_ID();
	List<uint32_t> &ids = bones[p_bone].bound_ids;
	for (List<uint32_t>::Element *E = ids.front(); E; E = E->next()) {
		if (E->get() == id) {
			ids.erase(E);
			// The erased element must not be used to step on, and with no duplicates there is
			// nothing further to find.
			return;
		}
	}
	ERR_PRINT_COND_TEXT("!p_I", ERR_TAIL_RETURNED("false")); // the report of the list's removal
}

void Skeleton::get_bound_child_nodes_to_bone(int p_bone, List<Node *> *p_bound) const {
	ERR_FAIL_INDEX(p_bone, bones.size());
	for (const List<uint32_t>::Element *E = bones[p_bone].bound_ids.front(); E; E = E->next()) {
		Object *obj = ObjectDB::get_instance(E->get());
		ERR_CONTINUE(!obj);
		p_bound->push_back(obj->cast_to<Node>());
	}
}

// The form scripts can call, since they cannot pass a List pointer. A bad index is reported by the
// call below and gives an empty array.
Array Skeleton::_get_bound_child_nodes_to_bone(int p_bone) const {
	Array out;
	List<Node *> bound;
	get_bound_child_nodes_to_bone(p_bone, &bound);
	for (List<Node *>::Element *E = bound.front(); E; E = E->next())
		out.push_back(E->get());
	return out;
}

void Skeleton::localize_rests() {
	// Runs from the last bone to the first so that each parent's rest is still in skeleton space
	// when its children divide by it. Rests at x = 1, 3 and 6 in a chain become 1, 2 and 3. A
	// second call would convert them again.
	for (int i = bones.size() - 1; i >= 0; i--) {
		int parent = bones[i].parent;
		if (parent >= 0)
			set_bone_rest(i, bones[parent].rest.affine_inverse() * bones[i].rest);
	}
}

Ref<Mesh> Skeleton::_get_gizmo_geometry() const {
	if (!GLOBAL_DEF("debug/draw_skeleton", true))
		return Ref<Mesh>();
	if (bones.size() == 0)
		return Ref<Mesh>();

	Ref<SurfaceTool> surface_tool = memnew(SurfaceTool);
	Ref<FixedMaterial> material = memnew(FixedMaterial);
	material->set_parameter(FixedMaterial::PARAM_DIFFUSE, Color(0.6, 1.0, 0.3, 0.1));
	material->set_line_width(4);
	material->set_flag(Material::FLAG_DOUBLE_SIDED, true);
	material->set_flag(Material::FLAG_UNSHADED, true);
	material->set_flag(Material::FLAG_ONTOP, true);
	surface_tool->begin(Mesh::PRIMITIVE_LINES);
	surface_tool->set_material(material);

	const Bone *b = bones.ptr();
	// One line from each bone to its parent, so roots add none. The poses are read as the last
	// pass left them; nothing here runs the update.
	for (int i = 0; i < bones.size(); i++) {
		int p = b[i].parent;
		if (p < 0)
			continue;
		// Each joint: the bone's skinning transform applied to its rest origin.
		surface_tool->add_vertex((b[p].global_pose * b[p].global_rest_inverse).xform(b[p].global_rest_inverse.affine_inverse().origin));
		// The inverse rest takes the rest origin to zero, so the joint lands on the origin of the
		// bone's global pose: a rest at 3 with a global pose at 4 gives 4.
		surface_tool->add_vertex((b[i].global_pose * b[i].global_rest_inverse).xform(b[i].global_rest_inverse.affine_inverse().origin));
	}
	return surface_tool->commit();
}

void Skeleton::_bind_methods() {
	ObjectTypeDB::bind_method("add_bone", &Skeleton::add_bone);
	ObjectTypeDB::bind_method("find_bone", &Skeleton::find_bone);
	ObjectTypeDB::bind_method("get_bone_name", &Skeleton::get_bone_name);
	ObjectTypeDB::bind_method("get_bone_parent", &Skeleton::get_bone_parent);
	ObjectTypeDB::bind_method("set_bone_parent", &Skeleton::set_bone_parent);
	ObjectTypeDB::bind_method("get_bone_count", &Skeleton::get_bone_count);
	ObjectTypeDB::bind_method("unparent_bone_and_rest", &Skeleton::unparent_bone_and_rest);
	ObjectTypeDB::bind_method("get_bone_rest", &Skeleton::get_bone_rest);
	ObjectTypeDB::bind_method("set_bone_rest", &Skeleton::set_bone_rest);
	ObjectTypeDB::bind_method("set_bone_disable_rest", &Skeleton::set_bone_disable_rest);
	ObjectTypeDB::bind_method("is_bone_rest_disabled", &Skeleton::is_bone_rest_disabled);
	ObjectTypeDB::bind_method("bind_child_node_to_bone", &Skeleton::bind_child_node_to_bone);
	ObjectTypeDB::bind_method("unbind_child_node_from_bone", &Skeleton::unbind_child_node_from_bone);
	// Bound to the Array form under the public name, so scripts and C++ callers reach different
	// functions by it.
	ObjectTypeDB::bind_method("get_bound_child_nodes_to_bone", &Skeleton::_get_bound_child_nodes_to_bone);
	ObjectTypeDB::bind_method("clear_bones", &Skeleton::clear_bones);
	ObjectTypeDB::bind_method("get_bone_pose", &Skeleton::get_bone_pose);
	ObjectTypeDB::bind_method("set_bone_pose", &Skeleton::set_bone_pose);
	ObjectTypeDB::bind_method("set_bone_global_pose", &Skeleton::set_bone_global_pose);
	ObjectTypeDB::bind_method("get_bone_global_pose", &Skeleton::get_bone_global_pose);
	ObjectTypeDB::bind_method("get_bone_custom_pose", &Skeleton::get_bone_custom_pose);
	ObjectTypeDB::bind_method("set_bone_custom_pose", &Skeleton::set_bone_custom_pose);
	ObjectTypeDB::bind_method("get_bone_transform", &Skeleton::get_bone_transform);

	ObjectTypeDB::bind_integer_constant(get_type_static(), "NOTIFICATION_UPDATE_SKELETON", NOTIFICATION_UPDATE_SKELETON);
}

Skeleton::Skeleton() {
	// Created with the node, not on entering the tree, so get_skeleton has an id to give from the
	// start.
	server_skeleton = VisualServer::get_singleton()->skeleton_create();
}

Skeleton::~Skeleton() {
	// Only the server's skeleton is owned here; the bound nodes are known by id and are left
	// alone.
	VisualServer::get_singleton()->free(server_skeleton);
}
