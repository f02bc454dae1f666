/* Spatial: the base of 3D nodes. The local transform is kept in two forms, the
 * matrix and Euler rotation (Rx * Ry * Rz) with scale; whichever was written
 * last is the truth (STALE_LOCAL_MATRIX and STALE_EULER_SCALE are never both
 * set) and the other is rebuilt when read. The global transform is cached and
 * recomputed on read after a change marked it STALE_GLOBAL; a change marks
 * the in-tree Spatial children below (not past a top-level one) and queues
 * each node once on the tree's transform-change list, which the tree empties
 * at its flush points with NOTIFICATION_TRANSFORM_CHANGED. Visibility is
 * inherited along the parent-Spatial chain: each in-tree node keeps whether
 * one above it is hidden, set as it enters and by a show or hide above it
 * before any handler hears of the change. Inside a viewport the node is in
 * that viewport's World between NOTIFICATION_ENTER_WORLD, which a derived
 * class hears before its own ENTER_TREE, and NOTIFICATION_EXIT_WORLD, heard
 * after its own EXIT_TREE. */
#ifndef SPATIAL_H
#define SPATIAL_H

#include "core/list.h"
#include "core/math/transform.h"
#include "core/reference.h"
#include "core/self_list.h"
#include "scene/main/node.h"

class World;

/* The editor's handle on a node's gizmo: nothing in this build makes one. */
class SpatialGizmo : public Reference {
	OBJ_TYPE(SpatialGizmo, Reference);

public:
	SpatialGizmo() {}
};

class Spatial : public Node {
	OBJ_TYPE(Spatial, Node);

	enum {
		STALE_EULER_SCALE = 1, // rotation and scale to re-extract from the local basis
		STALE_LOCAL_MATRIX = 2, // local basis to rebuild from rotation and scale
		STALE_GLOBAL = 4,
	};

	/* The cached forms are refreshed by const readers, hence mutable. What
	 * the stale-marking walk and the global read touch comes first, so that
	 * a walk over many nodes reads one cache line of each. */
	struct Data {
		mutable int dirty = 0;
		bool toplevel_active = false;
		bool ignore_notification = false;
		bool visible = true;
		bool hidden_above = false; // a Spatial up the parent chain is hidden
		bool inside_world = false;
		Spatial *parent = nullptr;
		List<Spatial *> children; // in-tree Spatial children, in the order they entered
		SelfList<Node> xform_change; // this node's place in the tree's transform-change list

		mutable Transform global_transform;
		mutable Transform local_transform;
		mutable Vector3 rotation;
		mutable Vector3 scale = Vector3(1, 1, 1);

		Viewport *viewport = nullptr;
		List<Spatial *>::Element *C = nullptr; // this node's element in the parent's list
		bool toplevel = false;
		bool notify_local_transform = false;

		explicit Data(Node *p_owner)
		    : xform_change(p_owner) {}
	} data;

	void _update_local_transform() const;
	void _update_rotation_and_scale() const;
	void _update_global() const;
	const Transform &_global() const;
	void _mark_stale(SelfList<Node>::List &p_list);
	void _mark_one_stale(SelfList<Node>::List &p_list);
	void _mark_stale_below(SelfList<Node>::List &p_list); // _mark_stale of a node with children
	void _set_hidden_above_below(bool p_hidden);
	void _local_changed();

	void _set_rotation_deg_bind(const Vector3 &p_degrees);
	Vector3 _get_rotation_deg_bind() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();
	virtual bool _sent_by_tree_alone(int p_notification) const override;

public:
	enum {
		NOTIFICATION_TRANSFORM_CHANGED = 29,
		NOTIFICATION_ENTER_WORLD = 41,
		NOTIFICATION_EXIT_WORLD = 42,
		NOTIFICATION_VISIBILITY_CHANGED = 43,
		NOTIFICATION_LOCAL_TRANSFORM_CHANGED = 44,
	};

	Spatial *get_parent_spatial() const { return data.parent; }

	void set_transform(const Transform &p_transform);
	Transform get_transform() const;
	void set_translation(const Vector3 &p_translation);
	Vector3 get_translation() const { return data.local_transform.origin; }
	void set_rotation(const Vector3 &p_radians);
	Vector3 get_rotation() const;
	void set_rotation_deg(const Vector3 &p_degrees);
	Vector3 get_rotation_deg() const;
	void set_scale(const Vector3 &p_scale);
	Vector3 get_scale() const;

	void set_global_transform(const Transform &p_transform);
	Transform get_global_transform() const;
	/* This node's transform in the space of p_parent, an ancestor on the
	 * parent-Spatial chain (the identity for this node itself). */
	Transform get_relative_transform(const Node *p_parent) const;

	void set_as_toplevel(bool p_enabled);
	bool is_set_as_toplevel() const { return data.toplevel; }
	void set_ignore_transform_notification(bool p_ignore) { data.ignore_notification = p_ignore; }
	void set_notify_local_transform(bool p_enable) { data.notify_local_transform = p_enable; }
	bool is_local_transform_notification_enabled() const { return data.notify_local_transform; }

	bool is_inside_world() const { return data.inside_world; }
	/* The world of the viewport above, while the node is in a world. */
	Ref<World> get_world() const;

	void rotate(const Vector3 &p_axis, real_t p_angle);
	void rotate_x(real_t p_angle) { rotate(Vector3(1, 0, 0), p_angle); }
	void rotate_y(real_t p_angle) { rotate(Vector3(0, 1, 0), p_angle); }
	void rotate_z(real_t p_angle) { rotate(Vector3(0, 0, 1), p_angle); }
	void translate(const Vector3 &p_offset);
	void scale(const Vector3 &p_ratio);
	void global_rotate(const Vector3 &p_axis, real_t p_angle);
	void global_translate(const Vector3 &p_offset);
	void orthonormalize();
	void set_identity() { set_transform(Transform()); }
	void look_at(const Vector3 &p_target, const Vector3 &p_up);
	void look_at_from_pos(const Vector3 &p_pos, const Vector3 &p_target, const Vector3 &p_up);

	void show();
	void hide();
	/* The own flag and that of every Spatial up the parent-Spatial chain. */
	bool is_visible() const { return data.visible && !data.hidden_above; }
	void set_hidden(bool p_hidden);
	bool is_hidden() const { return !data.visible; }
	void _set_visible_(bool p_visible);
	bool _is_visible_() const { return data.visible; }

	/* Editor hooks: this build keeps no gizmo. */
	void update_gizmo() {}
	void set_gizmo(const Ref<SpatialGizmo> &p_gizmo) { (void)p_gizmo; }
	Ref<SpatialGizmo> get_gizmo() const { return Ref<SpatialGizmo>(); }

	/* Queues the node for NOTIFICATION_TRANSFORM_CHANGED, marking nothing. */
	void _notify_dirty();
	void _propagate_transform_changed();
	void _propagate_visibility_changed();

	Spatial();
};

#endif // SPATIAL_H
