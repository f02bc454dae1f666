/* CanvasItem: the base of everything drawn on a 2D canvas. It owns a canvas
 * item of the visual server (handed out while the item is in the tree), a
 * hidden flag with the "visibility_changed" signal, and its transforms: the
 * local one (identity here, overridden by the nodes built on it), the global
 * one through its canvas-item ancestors, and the one including the canvas
 * transform of its viewport. Drawing and canvas layers come with the canvas
 * nodes. */
#ifndef CANVAS_ITEM_H
#define CANVAS_ITEM_H

#include "core/math/math_2d.h"
#include "scene/main/node.h"

class World2D;

class CanvasItem : public Node {
	OBJ_TYPE(CanvasItem, Node);

	RID canvas_item;
	bool hidden = false;

	void _visibility_changed();

protected:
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

	RID get_canvas_item() const { return is_inside_tree() ? canvas_item : RID(); }
	CanvasItem *get_parent_item() const;

	virtual Matrix32 get_transform() const { return Matrix32(); }
	Matrix32 get_global_transform() const;
	Matrix32 get_global_transform_with_canvas() const;
	Ref<World2D> get_world_2d() const;

	CanvasItem();
	~CanvasItem();
};

#endif // CANVAS_ITEM_H
