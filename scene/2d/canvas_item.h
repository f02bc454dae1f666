/* CanvasItem: the base of everything drawn on a 2D canvas. It owns a canvas
 * item of the visual server (handed out while the item is in the tree), a
 * hidden flag with the "visibility_changed" signal, the top-level flag, and
 * its transforms: the local one (identity here, overridden by the nodes built
 * on it), the global one through its canvas-item ancestors, and the one
 * including the transform of its canvas (its canvas layer's, else its
 * viewport's). It enters the canvas when it enters the tree and leaves it
 * when it leaves (ENTER_CANVAS, EXIT_CANVAS). Drawing comes with the canvas
 * nodes. */
#ifndef CANVAS_ITEM_H
#define CANVAS_ITEM_H

#include "core/math/math_2d.h"
#include "scene/main/node.h"

class CanvasLayer;
class World2D;

class CanvasItem : public Node {
	OBJ_TYPE(CanvasItem, Node);

	RID canvas_item;
	bool hidden = false;
	bool toplevel = false;
	CanvasLayer *canvas_layer = nullptr; // valid while inside the canvas

	void _visibility_changed();
	void _propagate_visibility_changed();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	enum {
		NOTIFICATION_TRANSFORM_CHANGED = 29,
		NOTIFICATION_VISIBILITY_CHANGED = 31,
		NOTIFICATION_ENTER_CANVAS = 32,
		NOTIFICATION_EXIT_CANVAS = 33,
	};

	/* False outside the tree; else whether this item and its canvas-item
	 * ancestors are all shown. */
	bool is_visible() const;
	bool is_hidden() const { return hidden; }
	void show();
	void hide();
	/* Queues a redraw; drawing comes with the canvas nodes. */
	void update() {}

	void set_as_toplevel(bool p_toplevel);
	bool is_set_as_toplevel() const { return toplevel; }

	RID get_canvas_item() const { return is_inside_tree() ? canvas_item : RID(); }
	/* Null when set as top-level; else the parent when it is a canvas item. */
	CanvasItem *get_parent_item() const;

	virtual Matrix32 get_transform() const { return Matrix32(); }
	Matrix32 get_global_transform() const;
	/* The transform of the canvas the item draws on. */
	Matrix32 get_canvas_transform() const;
	Matrix32 get_global_transform_with_canvas() const;
	/* The visible rect of the item's viewport; empty outside the tree. */
	Rect2 get_viewport_rect() const;
	/* The layer index of the item's canvas layer, 0 without one. */
	int get_canvas_layer() const;
	Ref<World2D> get_world_2d() const;

	CanvasItem();
	~CanvasItem();
};

#endif // CANVAS_ITEM_H
