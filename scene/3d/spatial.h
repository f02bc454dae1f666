/* Spatial: the base of 3D nodes, with a local and a global transform (identity
 * at first) and a visibility flag. Inside a viewport it lives in that
 * viewport's 3D world: it enters the world when it enters the tree, leaves it
 * when it leaves, and follows the viewport's world changes through
 * NOTIFICATION_ENTER_WORLD and NOTIFICATION_EXIT_WORLD. The global transform
 * is the parent spatial's global transform times the local one, computed when
 * the local transform is set; descendants are not refreshed yet. Scripts
 * reach the local transform and its translation (origin) by name. */
#ifndef SPATIAL_H
#define SPATIAL_H

#include "core/math/transform.h"
#include "scene/main/node.h"

class World;

class Spatial : public Node {
	OBJ_TYPE(Spatial, Node);

	Transform local_transform;
	Transform global_transform;
	bool visible = true;
	bool inside_world = false;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	enum {
		NOTIFICATION_TRANSFORM_CHANGED = 29,
		NOTIFICATION_ENTER_WORLD = 41,
		NOTIFICATION_EXIT_WORLD = 42,
	};

	void set_transform(const Transform &p_transform);
	Transform get_transform() const { return local_transform; }
	void set_translation(const Vector3 &p_translation);
	Vector3 get_translation() const { return local_transform.origin; }
	Transform get_global_transform() const { return global_transform; }
	bool is_visible() const { return visible; }

	bool is_inside_world() const { return inside_world; }
	/* The world of the viewport above, while the node is in a world. */
	Ref<World> get_world() const;

	Spatial() {}
};

#endif // SPATIAL_H
