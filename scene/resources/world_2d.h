/* World2D: one 2D world, holding a visual canvas, a 2D physics space and a
 * 2D positional-sound space for as long as it lives, and the indexer that
 * tells each VisibilityNotifier2D which viewports see it. The indexer files
 * notifiers in square cells of 100 canvas units; a notifier and a viewport
 * that touch a common cell see each other, and every change of that relation
 * is delivered once, as a call on the notifier. */
#ifndef WORLD_2D_H
#define WORLD_2D_H

#include "core/math/math_2d.h"
#include "core/resource.h"

class Viewport;
class VisibilityNotifier2D;
class Physics2DDirectSpaceState;
struct SpatialIndexer2D;

class World2D : public Resource {
	OBJ_TYPE(World2D, Resource);

	RID canvas;
	RID space;
	RID sound_space;
	SpatialIndexer2D *indexer = nullptr;

protected:
	static void _bind_methods();

public:
	RID get_canvas() const { return canvas; }
	RID get_space() const { return space; }
	RID get_sound_space() const { return sound_space; }
	Physics2DDirectSpaceState *get_direct_space_state();

	/* Kept informed by the viewports and the notifiers of the world. */
	void _register_viewport(Viewport *p_viewport, const Rect2 &p_rect);
	void _update_viewport(Viewport *p_viewport, const Rect2 &p_rect);
	void _remove_viewport(Viewport *p_viewport);
	void _register_notifier(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect);
	void _update_notifier(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect);
	void _remove_notifier(VisibilityNotifier2D *p_notifier);
	/* The visibility pass; runs whenever something changed since the last. */
	void _update();

	World2D();
	~World2D();
};

#endif // WORLD_2D_H
