/* CanvasLayer: a node whose 2D descendants draw on a canvas of its own (the
 * canvas of its own World2D), attached to its viewport, or to a chosen one,
 * as a layer with an index and a transform. The offset, rotation and scale
 * are the transform's parts; after set_transform they are derived from it at
 * the next read or part change. The chosen viewport is held by instance id
 * and looked up at each use, so a freed one is never read. */
#ifndef CANVAS_LAYER_H
#define CANVAS_LAYER_H

#include "scene/main/node.h"
#include "scene/resources/world_2d.h"

class Viewport;

class CanvasLayer : public Node {
	OBJ_TYPE(CanvasLayer, Node);

	// Derived from `transform` on reads while dirty.
	mutable bool locrotscale_dirty = false;
	mutable Vector2 offset;
	mutable Vector2 scale = Vector2(1, 1);
	mutable float rotation = 0;
	int layer = 1;
	Matrix32 transform;
	Ref<World2D> canvas;

	uint32_t custom_viewport_id = 0;
	RID viewport_rid; // valid exactly while the canvas is attached

	void _update_xform();
	void _update_locrotscale() const;
	/* The chosen viewport while it exists, else null. */
	Viewport *_get_custom_viewport() const;
	/* The chosen viewport while it exists, else the node's own. */
	Viewport *_get_used_viewport() const;
	void _attach(Viewport *p_vp);
	void _detach();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_layer(int p_layer);
	int get_layer() const { return layer; }
	void set_transform(const Matrix32 &p_xform);
	Matrix32 get_transform() const { return transform; }

	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const;
	void set_rotation(float p_radians);
	float get_rotation() const;
	void set_rotationd(float p_degrees);
	float get_rotationd() const;
	void set_scale(const Vector2 &p_scale);
	Vector2 get_scale() const;

	/* The old names, kept for scripts. */
	void _set_rotationd(float p_degrees);
	float _get_rotationd() const;

	void set_custom_viewport(Node *p_viewport);
	Node *get_custom_viewport() const;

	Ref<World2D> get_world_2d() const { return canvas; }
	/* The server viewport the canvas is attached to; invalid when detached. */
	RID get_viewport() const { return viewport_rid; }
	Size2 get_viewport_size() const;

	CanvasLayer();
};

#endif // CANVAS_LAYER_H
