/* The 2D side of the visual server: canvases, canvas items with their draw
 * commands and bounding rectangles, canvas item materials, 2D lights,
 * occluders and occluder polygons, the canvas render pass that links the
 * visible items into one list per z layer for the rasterizer, and the light
 * and occluder culling of the viewport pass. The item tree never holds a cycle: set_parent refuses the
 * item itself and its descendants. */
#include "servers/visual/visual_server_raster.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/math/triangulate.h"
#include "core/sort.h"

/* Rasterizer::CanvasItem. */

const Rect2 &Rasterizer::CanvasItem::get_rect() const {
	// Two cases share bounding_rect. With custom_rect it holds the rectangle given to
	// canvas_item_set_custom_rect and the commands are not looked at. Otherwise it caches the
	// union of the command bounds, rebuilt here once rect_needs_update has been set by a drawing
	// command or by clear().
	if (custom_rect || !rect_needs_update)
		return bounding_rect;
	if (commands.empty()) {
		bounding_rect = Rect2();
		rect_needs_update = false;
		return bounding_rect;
	}
	bool first = true;
	// Points into a transform command of this same list, which does not change during the loop. Of
	// two transforms in a row the later one wins, and one at the end of the list bounds nothing.
	const Matrix32 *pending = nullptr;
	for (int i = 0; i < (int)commands.size(); i++) {
		const Command *c = commands[i];
		Rect2 r;
		switch (c->type) {
			case Command::TYPE_LINE: {
				const CommandLine *line = static_cast<const CommandLine *>(c);
				r.pos = line->from;
				r = r.expand(line->to);
			} break;
			case Command::TYPE_RECT:
				r = static_cast<const CommandRect *>(c)->rect;
				break;
			case Command::TYPE_STYLE:
				r = static_cast<const CommandStyle *>(c)->rect;
				break;
			case Command::TYPE_PRIMITIVE:
			case Command::TYPE_POLYGON: {
				const Vector<Point2> &points = c->type == Command::TYPE_PRIMITIVE ? static_cast<const CommandPrimitive *>(c)->points : static_cast<const CommandPolygon *>(c)->points;
				if (points.size()) {
					// Growing starts from the first point, because a default rectangle would pull
					// the origin into the bounds. The points (5, 5), (9, 6) and (7, 12) give
					// position (5, 5) and size (4, 7).
					r.pos = points[0];
					for (int j = 1; j < points.size(); j++)
						r = r.expand(points[j]);
				} else {
					r.pos = points.get(0); // reports the bad index
				}
			} break;
			case Command::TYPE_POLYGON_PTR: {
				const CommandPolygonPtr *polygon = static_cast<const CommandPolygonPtr *>(c);
				// Without indices the vertices are taken in order, with them they are looked up.
				// In both cases count is the number of vertices drawn, three per triangle, and
				// canvas_item_add_triangle_array_ptr refuses a count of zero, so a first vertex
				// exists.
				if (polygon->indices) {
					r.pos = polygon->points[polygon->indices[0]];
					for (int j = 1; j < polygon->count; j++)
						r = r.expand(polygon->points[polygon->indices[j]]);
				} else {
					r.pos = polygon->points[0];
					for (int j = 1; j < polygon->count; j++)
						r = r.expand(polygon->points[j]);
				}
			} break;
			case Command::TYPE_CIRCLE: {
				const CommandCircle *circle = static_cast<const CommandCircle *>(c);
				// A circle at (10, 10) with radius 4 gives position (6, 6) and size (8, 8).
				r.pos = circle->position - Vector2(circle->radius, circle->radius);
				r.size = Vector2(circle->radius * 2.0, circle->radius * 2.0);
			} break;
			case Command::TYPE_TRANSFORM:
				pending = &static_cast<const CommandTransform *>(c)->transform;
				continue; // bounds the next command only
			default:
				break; // blend mode and clip ignore: the zero rectangle at the origin
		}
		if (pending) {
			// The result is the upright rectangle around the transformed corners, so with a
			// rotation it can be larger than what is drawn.
			r = pending->xform(r);
			pending = nullptr;
		}
		// The first rectangle replaces the old cached value. Merging into it instead would keep
		// the bounds of commands that are long gone.
		if (first) {
			bounding_rect = r;
			first = false;
		} else {
			bounding_rect = bounding_rect.merge(r);
		}
	}
	rect_needs_update = false;
	return bounding_rect;
}

// Works in two generations. The commands of the current drawing move to the spare list, where the
// next redraw can take them again instead of allocating, and the spares which that redraw left
// over from the time before are deleted first.
void Rasterizer::CanvasItem::clear() {
	for (Command *command : spare) {
		if (command)
			memdelete(command); // not taken again by the last redraw
	}
	spare.clear();
	// Taken by reference so that the slot itself can be set to null. The spare list therefore may
	// contain null entries, which is why the loop above tests for them.
	for (Command *&command : commands) {
		if (command->type == Command::TYPE_PRIMITIVE || command->type == Command::TYPE_POLYGON) {
			memdelete(command); // its arrays go now
			command = nullptr;
		}
	}
	// The spare list is empty at this point, so the swap also leaves the item without commands.
	spare.swap(commands);
	// Clipping is reset along with the drawing, so a caller that clears an item and wants it to
	// clip must set that again.
	clip = false;
	rect_needs_update = true;
	// The owner and source pointers refer to other items and were worked out by the last render
	// walk. The next walk sets them again before the item is drawn.
	clip_owner = nullptr;
	material_source = nullptr;
	masked_by_light = false;
}

Rasterizer::CanvasItem::~CanvasItem() {
	// The first call turns the commands into spares, the second deletes them.
	clear();
	clear(); // the spares too
	release_viewport_request();
	if (back_buffer_copy)
		memdelete(back_buffer_copy);
}

/* Canvases. */

auto VisualServerRaster::canvas_create() -> RID {
	return canvas_owner.make_rid(memnew(Canvas));
}
// The mirroring is kept in the canvas's entry for the item, not in the item. An item that hangs
// below another item has no such entry and is refused, and moving an item to another parent drops
// its mirroring with the entry.
void VisualServerRaster::canvas_set_item_mirroring(RID p_canvas, RID p_item, const Point2 &p_mirroring) {
	Canvas *canvas = canvas_owner.get(p_canvas);
	ERR_FAIL_COND(!canvas);
	CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	ERR_FAIL_COND(!canvas_item);
	int idx = canvas->items.index_of(canvas_item);
	ERR_FAIL_COND_SQUEEZED(idx == -1);
	canvas->items.at(idx).mirroring = p_mirroring;
}
auto VisualServerRaster::canvas_get_item_mirroring(RID p_canvas, RID p_item) const -> Point2 {
	const Canvas *canvas = canvas_owner.get(p_canvas);
	ERR_FAIL_COND_V(!canvas, Point2());
	const CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	int idx = canvas->items.index_of(canvas_item);
	ERR_FAIL_COND_SQUEEZED_V(idx == -1, Point2());
	return canvas->items.at(idx).mirroring;
}
void VisualServerRaster::canvas_set_modulate(RID p_canvas, const Color &p_color) {
	Canvas *canvas = canvas_owner.get(p_canvas);
	ERR_FAIL_COND(!canvas);
	canvas->modulate = p_color;
}

/* Canvas items. */

auto VisualServerRaster::canvas_item_create() -> RID {
	return canvas_item_owner.make_rid(memnew(CanvasItem));
}
/* Takes the item out of its parent's list and clears its parent. */
void VisualServerRaster::_canvas_item_detach(CanvasItem *p_item) {
	// An item without a parent is in no list, so there is nothing to take out. The parent is
	// stored as a RID and can name either a canvas or an item, hence the two ownership tests
	// below.
	if (!p_item->parent.is_valid())
		return;
	if (canvas_owner.owns(p_item->parent)) {
		Canvas *canvas = canvas_owner.get(p_item->parent);
		int idx = canvas->items.index_of(p_item);
		if (idx >= 0)
			canvas->items.remove(idx);
	} else if (canvas_item_owner.owns(p_item->parent)) {
		CanvasItem *parent = canvas_item_owner.get(p_item->parent);
		int idx = parent->children.index_of(p_item);
		if (idx >= 0)
			parent->children.remove(idx);
	}
	p_item->parent = RID();
}
void VisualServerRaster::canvas_item_set_parent(RID p_item, RID p_parent) {
	changes++;
	CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	ERR_FAIL_COND(!canvas_item);
	// The old link goes before the new parent is checked. An unknown or refused p_parent therefore
	// leaves the item with no parent, and the lists and the parent field still agree. An empty
	// p_parent uses this to detach.
	_canvas_item_detach(canvas_item);
	if (canvas_owner.owns(p_parent)) {
		Canvas *canvas = canvas_owner.get(p_parent);
		Canvas::ChildItem entry;
		entry.item = canvas_item;
		canvas->items.push_back(entry);
	} else if (canvas_item_owner.owns(p_parent)) {
		CanvasItem *parent = canvas_item_owner.get(p_parent);
		// A cycle would make the render walk endless: the new parent must
		// not be the item or hang below it. An item without children is
		// above none: a chain entering the tree parents first is linked
		// without a climb up the whole chain at each item.
		const CanvasItem *up = parent == canvas_item || !canvas_item->children.empty() ? parent : nullptr;
		// The climb ends with null at an item whose parent is a canvas or nothing. With B below A
		// and C below B, moving A under C visits C, then B, then A, and is refused.
		while (up && up != canvas_item)
			up = canvas_item_owner.owns(up->parent) ? canvas_item_owner.get(up->parent) : nullptr;
		ERR_FAIL_COND_TEXT(up == canvas_item, "p_parent is the item or one of its descendants");
		CanvasItem::ChildLink link;
		link.item = canvas_item;
		parent->children.push_back(link);
	} else if (p_parent.is_valid()) {
		ERR_FAIL();
	}
	// Reached only when the item was linked into the list of p_parent or p_parent is empty, so a
	// set parent field means that the parent's list has an entry for the item.
	canvas_item->parent = p_parent;
}
auto VisualServerRaster::canvas_item_get_parent(RID p_canvas_item) const -> RID {
	const CanvasItem *canvas_item = canvas_item_owner.get(p_canvas_item);
	ERR_FAIL_COND_V(!canvas_item, RID());
	return canvas_item->parent;
}
/* The setters of one field: count a change, find the item, store. */
#define CANVAS_ITEM_SET(m_field, m_value)                        \
	do {                                                         \
		changes++;                                               \
		CanvasItem *canvas_item = canvas_item_owner.get(p_item); \
		ERR_FAIL_COND(!canvas_item);                             \
		canvas_item->m_field = m_value;                          \
	} while (0)

void VisualServerRaster::canvas_item_set_visible(RID p_item, bool p_visible) {
	CANVAS_ITEM_SET(visible, p_visible);
}
auto VisualServerRaster::canvas_item_is_visible(RID p_item) const -> bool {
	const CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	ERR_FAIL_COND_V(!canvas_item, false);
	return canvas_item->visible;
}
void VisualServerRaster::canvas_item_set_light_mask(RID p_item, int p_mask) {
	changes++;
	CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	ERR_FAIL_COND(!canvas_item);
	if (canvas_item->light_mask != p_mask) {
		canvas_item->light_mask = p_mask;
		changes++;
	}
}
void VisualServerRaster::canvas_item_set_blend_mode(RID p_canvas_item, MaterialBlendMode p_blend) {
	changes++;
	CanvasItem *canvas_item = canvas_item_owner.get(p_canvas_item);
	ERR_FAIL_COND(!canvas_item);
	if (canvas_item->blend_mode != p_blend) {
		canvas_item->blend_mode = p_blend;
		changes++;
	}
}
void VisualServerRaster::canvas_item_attach_viewport(RID p_item, RID p_viewport) {
	CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	ERR_FAIL_COND(!canvas_item);
	changes++;
	// The RID is stored unchecked. The render walk tests that it names a live viewport each time
	// it enters the item, so the viewport may be freed while it is attached.
	canvas_item->viewport = p_viewport;
}
void VisualServerRaster::canvas_item_set_transform(RID p_item, const Matrix32 &p_transform) {
	CANVAS_ITEM_SET(transform, p_transform);
}
void VisualServerRaster::canvas_item_set_clip(RID p_item, bool p_clip) {
	CANVAS_ITEM_SET(clip, p_clip);
}
void VisualServerRaster::canvas_item_set_distance_field_mode(RID p_item, bool p_enable) {
	CANVAS_ITEM_SET(distance_field_mode, p_enable);
}
void VisualServerRaster::canvas_item_set_custom_rect(RID p_item, bool p_custom_rect, const Rect2 &p_rect) {
	CANVAS_ITEM_SET(custom_rect, p_custom_rect);
	// The macro above has already left the function if the item does not exist, so this second
	// lookup finds it.
	if (p_custom_rect)
		canvas_item_owner.get(p_item)->bounding_rect = p_rect;
}
void VisualServerRaster::canvas_item_set_opacity(RID p_item, float p_opacity) {
	CANVAS_ITEM_SET(opacity, p_opacity);
}
auto VisualServerRaster::canvas_item_get_opacity(RID p_item, float) const -> float {
	const CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	// An unknown item reports -1, which lies outside the normal opacity range of 0 to 1.
	ERR_FAIL_COND_V(!canvas_item, -1);
	return canvas_item->opacity;
}
void VisualServerRaster::canvas_item_set_self_opacity(RID p_item, float p_self_opacity) {
	CANVAS_ITEM_SET(self_opacity, p_self_opacity);
}
auto VisualServerRaster::canvas_item_get_self_opacity(RID p_item, float) const -> float {
	const CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	ERR_FAIL_COND_V(!canvas_item, -1);
	return canvas_item->self_opacity;
}
void VisualServerRaster::canvas_item_set_on_top(RID p_item, bool p_on_top) {
	CANVAS_ITEM_SET(on_top, p_on_top);
}
auto VisualServerRaster::canvas_item_is_on_top(RID p_item) const -> bool {
	const CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	ERR_FAIL_COND_V(!canvas_item, false);
	return canvas_item->on_top;
}
void VisualServerRaster::canvas_item_set_sort_children_by_y(RID p_item, bool p_enable) {
	CANVAS_ITEM_SET(sort_children_by_y, p_enable);
}
void VisualServerRaster::canvas_item_set_z(RID p_item, int p_z) {
	// The render walk turns z into an index into its layer arrays by subtracting
	// CANVAS_ITEM_Z_MIN, so a value outside the range must not get into an item. The test comes
	// first, so a refused call does not count as a change.
	ERR_FAIL_COND_TEXT(p_z < CANVAS_ITEM_Z_MIN || p_z > CANVAS_ITEM_Z_MAX, "p_z<CANVAS_ITEM_Z_MIN || p_z>CANVAS_ITEM_Z_MAX");
	CANVAS_ITEM_SET(z, p_z);
}
void VisualServerRaster::canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enable) {
	CANVAS_ITEM_SET(z_as_relative_to_parent, p_enable);
}
void VisualServerRaster::canvas_item_set_use_parent_material(RID p_item, bool p_enable) {
	CANVAS_ITEM_SET(use_parent_material, p_enable);
}
#undef CANVAS_ITEM_SET

void VisualServerRaster::canvas_item_set_material(RID p_item, RID p_material) {
	changes++;
	CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	ERR_FAIL_COND(!canvas_item);
	// Item and material point at each other: the item holds a plain pointer and the material holds
	// the set of its users. Both sides must change together, since freeing either one relies on
	// them to clear the other.
	if (canvas_item->material)
		canvas_item->material->users.erase(canvas_item);
	canvas_item->material = nullptr;
	// A RID that is not a canvas item material is not an error here; it leaves the item without
	// one.
	if (canvas_item_material_owner.owns(p_material)) {
		canvas_item->material = canvas_item_material_owner.get(p_material);
		canvas_item->material->users.insert(canvas_item);
	}
}
void VisualServerRaster::canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enable, const Rect2 &p_rect) {
	changes++;
	CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	ERR_FAIL_COND(!canvas_item);
	// A non-null back_buffer_copy is itself the on/off state, so the record is created or deleted
	// only when that state changes. Enabling it again keeps the record and just takes over the new
	// rectangle.
	if (p_enable != (canvas_item->back_buffer_copy != nullptr)) {
		if (!p_enable) {
			memdelete(canvas_item->back_buffer_copy);
			canvas_item->back_buffer_copy = nullptr;
			return;
		}
		canvas_item->back_buffer_copy = memnew(Rasterizer::CanvasItem::BackBufferCopy);
	}
	if (!p_enable)
		return;
	canvas_item->back_buffer_copy->local_rect = p_rect;
	// An all-zero rectangle asks for the whole screen.
	canvas_item->back_buffer_copy->whole_screen = p_rect == Rect2();
}
void VisualServerRaster::canvas_item_clear(RID p_item) {
	changes++;
	CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	ERR_FAIL_COND(!canvas_item);
	canvas_item->clear();
}
void VisualServerRaster::canvas_item_raise(RID p_item) {
	changes++;
	CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	ERR_FAIL_COND(!canvas_item);
	// An item without a parent has no siblings to be ordered among, so this is a quiet no-op and
	// not an error. Raising changes the order within the parent's list, not the z layer.
	if (!canvas_item->parent.is_valid())
		return;
	if (canvas_owner.owns(canvas_item->parent)) {
		Canvas *canvas = canvas_owner.get(canvas_item->parent);
		int idx = canvas->items.index_of(canvas_item);
		ERR_FAIL_COND_SQUEEZED(idx < 0);
		canvas->items.raise(idx);
	} else if (canvas_item_owner.owns(canvas_item->parent)) {
		CanvasItem *parent = canvas_item_owner.get(canvas_item->parent);
		int idx = parent->children.index_of(canvas_item);
		ERR_FAIL_COND_SQUEEZED(idx < 0);
		parent->children.raise(idx);
	}
}

/* Draw commands: each counts a change, finds the item and appends one
 * command; those that draw mark the rectangle for update. */

/* Counts a change, finds the item (leaving the function when it is not
 * there) and appends a new command of the type to it. */
#define CANVAS_ITEM_ADD(m_type, m_command, m_marks_rect)                                                    \
	changes++;                                                                                              \
	CanvasItem *canvas_item = canvas_item_owner.get(p_item);                                                \
	ERR_FAIL_COND(!canvas_item);                                                                            \
	Rasterizer::CanvasItem::m_type *m_command = canvas_item->add_command<Rasterizer::CanvasItem::m_type>(); \
	if (m_marks_rect)                                                                                       \
	canvas_item->rect_needs_update = true

void VisualServerRaster::_canvas_item_append(CanvasItem *p_item, Rasterizer::CanvasItem::Command *p_command) {
	// The item owns the command from here on and deletes it in clear() or in its destructor.
	p_item->commands.push_back(p_command);
	p_item->rect_needs_update = true;
}

void VisualServerRaster::canvas_item_add_line(RID p_item, const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width, bool p_antialiased) {
	// The macro declares canvas_item and the command variable in the scope of the function, so it
	// can stand only once in each function and must come before the fields are filled in.
	CANVAS_ITEM_ADD(CommandLine, line, true);
	line->from = p_from;
	line->to = p_to;
	line->color = p_color;
	line->width = p_width;
	line->antialiased = p_antialiased;
}
void VisualServerRaster::canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) {
	CANVAS_ITEM_ADD(CommandRect, rect, true);
	rect->rect = p_rect;
	rect->modulate = p_color;
}
void VisualServerRaster::canvas_item_add_circle(RID p_item, const Point2 &p_pos, float p_radius, const Color &p_color) {
	CANVAS_ITEM_ADD(CommandCircle, circle, true);
	circle->position = p_pos;
	circle->radius = p_radius;
	circle->color = p_color;
}
/* Negative sizes flip and are stored positive; transposing swaps them. */
static void _texture_rect_orient(Rasterizer::CanvasItem::CommandRect *r_rect, bool p_transpose) {
	// Must run after the caller has set its own flags, since these are added to them. A size of
	// (-32, 16) with transposing sets the horizontal flip and the transpose flag and stores the
	// size (16, 32). The position is left as it was given.
	typedef Rasterizer::CanvasItem::CommandRect CommandRect;
	if (r_rect->rect.size.x < 0) {
		r_rect->flags |= CommandRect::FLAG_FLIP_H;
		r_rect->rect.size.x = -r_rect->rect.size.x;
	}
	if (r_rect->rect.size.y < 0) {
		r_rect->flags |= CommandRect::FLAG_FLIP_V;
		r_rect->rect.size.y = -r_rect->rect.size.y;
	}
	if (p_transpose) {
		r_rect->flags |= CommandRect::FLAG_TRANSPOSE;
		SWAP(r_rect->rect.size.x, r_rect->rect.size.y);
	}
}
void VisualServerRaster::canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose) {
	typedef Rasterizer::CanvasItem::CommandRect CommandRect;
	CANVAS_ITEM_ADD(CommandRect, rect, true);
	rect->rect = p_rect;
	rect->texture = p_texture;
	rect->modulate = p_modulate;
	if (p_tile) {
		// Tiling is expressed as a region the size of the target rectangle. A 100 by 40 rectangle
		// gets the source region (0, 0, 100, 40), so a 32 pixel wide texture has to repeat to fill
		// it.
		rect->flags = CommandRect::FLAG_TILE | CommandRect::FLAG_REGION;
		rect->source_rect = Rect2(0, 0, p_rect.size.x, p_rect.size.y);
	}
	_texture_rect_orient(rect, p_transpose);
}
void VisualServerRaster::canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) {
	typedef Rasterizer::CanvasItem::CommandRect CommandRect;
	CANVAS_ITEM_ADD(CommandRect, rect, true);
	rect->rect = p_rect;
	rect->texture = p_texture;
	rect->modulate = p_modulate;
	rect->flags = CommandRect::FLAG_REGION;
	rect->source_rect = p_src_rect;
	_texture_rect_orient(rect, p_transpose);
}
void VisualServerRaster::canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, bool p_draw_center, const Color &p_modulate) {
	CANVAS_ITEM_ADD(CommandStyle, style, true);
	style->rect = p_rect;
	style->source_rect = p_source;
	style->texture = p_texture;
	// The margins are stored in the order left, top, right, bottom.
	style->margins[0] = p_topleft.x;
	style->margins[1] = p_topleft.y;
	style->margins[2] = p_bottomright.x;
	style->margins[3] = p_bottomright.y;
	style->draw_center = p_draw_center;
	style->color = p_modulate;
}
void VisualServerRaster::canvas_item_add_primitive(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, float p_width) {
	CANVAS_ITEM_ADD(CommandPrimitive, primitive, true);
	primitive->points = p_points;
	primitive->colors = p_colors;
	primitive->uvs = p_uvs;
	primitive->texture = p_texture;
	primitive->width = p_width;
}
void VisualServerRaster::canvas_item_add_polygon(RID p_item, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture) {
	changes++;
	CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	ERR_FAIL_COND(!canvas_item);
	Vector<int> indices;
	// The triangulation comes before the command is allocated, so a polygon that cannot be split
	// into triangles leaves the item's commands untouched and nothing to delete.
	if (!Triangulate::triangulate(p_points, indices) || indices.empty()) {
		ERR_FAIL_V();
	}
	Rasterizer::CanvasItem::CommandPolygon *polygon = memnew(Rasterizer::CanvasItem::CommandPolygon);
	polygon->indices = indices;
	polygon->points = p_points;
	polygon->uvs = p_uvs;
	polygon->colors = p_colors;
	polygon->texture = p_texture;
	// The count is in indices, not in points or triangles: a square yields two triangles and so a
	// count of 6.
	polygon->count = indices.size();
	_canvas_item_append(canvas_item, polygon);
}
void VisualServerRaster::canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs, RID p_texture, int p_count) {
	changes++;
	CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	ERR_FAIL_COND(!canvas_item);
	int ps = p_points.size();
	const Vector<int> &indices = p_indices;
	// There may be no colors, a single one, or one for each point. Other counts would not match
	// the points when the arrays are read side by side.
	ERR_FAIL_COND_TEXT(!p_colors.empty() && p_colors.size() != ps && p_colors.size() != 1, "!p_colors.empty() && p_colors.size()!=ps && p_colors.size()!=1");
	ERR_FAIL_COND_TEXT(!p_uvs.empty() && p_uvs.size() != ps, "!p_uvs.empty() && p_uvs.size()!=ps");
	if (indices.empty()) {
		// Without indices every three points in a row are a triangle, so 9 points are accepted and
		// 10 are refused.
		ERR_FAIL_COND(ps % 3 != 0);
	} else {
		ERR_FAIL_COND(indices.size() % 3 != 0);
		// The rasterizer reads the points through the indices.
		for (int i = 0; i < indices.size(); i++) {
			ERR_FAIL_INDEX(indices[i], ps);
		}
	}
	// p_count is given in triangles, while the command stores vertices, and -1 stands for
	// everything there is. With 12 indices, -1 gives a count of 12, 2 gives 6, and 5 is refused
	// because only 4 triangles are present.
	int available = indices.empty() ? ps : indices.size();
	int count = available;
	if (p_count != -1) {
		// What is drawn must be there: 3 x count indices or vertices.
		ERR_FAIL_COND_TEXT(p_count < 0 || p_count > available / 3, "p_count*3 out of the index or point count");
		count = p_count * 3;
	}
	Rasterizer::CanvasItem::CommandPolygon *polygon = memnew(Rasterizer::CanvasItem::CommandPolygon);
	polygon->indices = p_indices;
	polygon->points = p_points;
	polygon->colors = p_colors;
	polygon->uvs = p_uvs;
	polygon->texture = p_texture;
	polygon->count = count;
	_canvas_item_append(canvas_item, polygon);
}
// Unlike canvas_item_add_triangle_array, this keeps the pointers and copies none of the data. The
// arrays must stay alive and in place as long as the item holds the command, because both the
// bounds and the drawing read them later. Their lengths are not known here, so the indices go
// unchecked.
void VisualServerRaster::canvas_item_add_triangle_array_ptr(RID p_item, int p_count, const int *p_indices, const Point2 *p_points, const Color *p_colors, const Point2 *p_uvs, RID p_texture) {
	changes++;
	CanvasItem *canvas_item = canvas_item_owner.get(p_item);
	ERR_FAIL_COND(!canvas_item);
	ERR_FAIL_COND(p_count <= 0);
	ERR_FAIL_COND_TEXT(p_points == nullptr, "p_points == __null");
	// Three times the count must still be an int.
	ERR_FAIL_COND_TEXT(p_count > INT_MAX / 3, "p_count*3 overflows");
	Rasterizer::CanvasItem::CommandPolygonPtr *polygon = memnew(Rasterizer::CanvasItem::CommandPolygonPtr);
	polygon->indices = p_indices;
	polygon->points = p_points;
	polygon->colors = p_colors;
	polygon->uvs = p_uvs;
	polygon->texture = p_texture;
	polygon->count = p_count * 3;
	_canvas_item_append(canvas_item, polygon);
}
void VisualServerRaster::canvas_item_add_set_transform(RID p_item, const Matrix32 &p_transform) {
	// The last argument is false because a transform has no extent of its own. It affects the
	// bounds through the command drawn after it, and that one marks the rectangle.
	CANVAS_ITEM_ADD(CommandTransform, transform, false);
	transform->transform = p_transform;
}
void VisualServerRaster::canvas_item_add_set_blend_mode(RID p_item, MaterialBlendMode p_blend) {
	CANVAS_ITEM_ADD(CommandBlendMode, blend, false);
	blend->blend_mode = p_blend;
}
void VisualServerRaster::canvas_item_add_clip_ignore(RID p_item, bool p_ignore) {
	CANVAS_ITEM_ADD(CommandClipIgnore, ignore, false);
	ignore->ignore = p_ignore;
}

/* Canvas item materials. */

auto VisualServerRaster::canvas_item_material_create() -> RID {
	return canvas_item_material_owner.make_rid(memnew(Rasterizer::CanvasItemMaterial));
}
void VisualServerRaster::canvas_item_material_set_shader(RID p_material, RID p_shader) {
	changes++;
	Rasterizer::CanvasItemMaterial *material = canvas_item_material_owner.get(p_material);
	ERR_FAIL_COND(!material);
	material->shader = p_shader;
}
void VisualServerRaster::canvas_item_material_set_shader_param(RID p_material, const StringName &p_param, const Variant &p_value) {
	changes++;
	Rasterizer::CanvasItemMaterial *material = canvas_item_material_owner.get(p_material);
	ERR_FAIL_COND(!material);
	// A nil value removes the entry instead of storing nil, so that reading the parameter gives
	// the shader's default again.
	if (p_value.get_type() == Variant::NIL)
		material->shader_params.erase(p_param);
	else
		material->shader_params[p_param] = p_value;
}
auto VisualServerRaster::canvas_item_material_get_shader_param(RID p_material, const StringName &p_param) const -> Variant {
	const Rasterizer::CanvasItemMaterial *material = canvas_item_material_owner.get(p_material);
	ERR_FAIL_COND_V(!material, Variant());
	const Map<StringName, Variant>::Element *E = material->shader_params.find(p_param);
	if (E)
		return E->get();
	// With no value of its own the parameter comes from the shader, so a material without a shader
	// has nothing to answer with and reports an error.
	ERR_FAIL_COND_V(!material->shader.is_valid(), Variant());
	return rasterizer->shader_get_default_param(material->shader, p_param);
}
void VisualServerRaster::canvas_item_material_set_shading_mode(RID p_material, CanvasItemShadingMode p_mode) {
	changes++;
	Rasterizer::CanvasItemMaterial *material = canvas_item_material_owner.get(p_material);
	ERR_FAIL_COND(!material);
	material->shading_mode = p_mode;
}

/* Canvas lights. */

auto VisualServerRaster::canvas_light_create() -> RID {
	return canvas_light_owner.make_rid(memnew(Rasterizer::CanvasLight));
}
void VisualServerRaster::canvas_light_attach_to_canvas(RID p_light, RID p_canvas) {
	Rasterizer::CanvasLight *clight = canvas_light_owner.get(p_light);
	ERR_FAIL_COND(!clight);
	// The canvas stored in a light names a live canvas or is empty, because _free_canvas empties
	// it in its lights. That is why the lookup result is used without a test.
	if (clight->canvas.is_valid())
		canvas_owner.get(clight->canvas)->lights.erase(clight);
	if (!canvas_owner.owns(p_canvas))
		p_canvas = RID(); // anything but a canvas detaches
	clight->canvas = p_canvas;
	if (p_canvas.is_valid())
		canvas_owner.get(p_canvas)->lights.insert(clight);
}
/* The setters of one field: find the light, store. */
#define CANVAS_LIGHT_SET(m_field, m_value)                                 \
	do {                                                                   \
		Rasterizer::CanvasLight *clight = canvas_light_owner.get(p_light); \
		ERR_FAIL_COND(!clight);                                            \
		clight->m_field = m_value;                                         \
	} while (0)

void VisualServerRaster::canvas_light_set_enabled(RID p_light, bool p_enabled) {
	CANVAS_LIGHT_SET(enabled, p_enabled);
}
void VisualServerRaster::canvas_light_set_scale(RID p_light, float p_scale) {
	CANVAS_LIGHT_SET(scale, p_scale);
}
void VisualServerRaster::canvas_light_set_transform(RID p_light, const Matrix32 &p_transform) {
	CANVAS_LIGHT_SET(transform, p_transform);
}
void VisualServerRaster::canvas_light_set_texture(RID p_light, RID p_texture) {
	CANVAS_LIGHT_SET(texture, p_texture);
}
void VisualServerRaster::canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) {
	CANVAS_LIGHT_SET(texture_offset, p_offset);
}
void VisualServerRaster::canvas_light_set_color(RID p_light, const Color &p_color) {
	CANVAS_LIGHT_SET(color, p_color);
}
void VisualServerRaster::canvas_light_set_height(RID p_light, float p_height) {
	CANVAS_LIGHT_SET(height, p_height);
}
void VisualServerRaster::canvas_light_set_energy(RID p_light, float p_energy) {
	CANVAS_LIGHT_SET(energy, p_energy);
}
void VisualServerRaster::canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) {
	Rasterizer::CanvasLight *clight = canvas_light_owner.get(p_light);
	ERR_FAIL_COND(!clight);
	// The limits are inclusive and are taken as given. If the minimum is above the maximum, no
	// layer fits the range.
	clight->z_range_min = p_min_z;
	clight->z_range_max = p_max_z;
}
void VisualServerRaster::canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) {
	Rasterizer::CanvasLight *clight = canvas_light_owner.get(p_light);
	ERR_FAIL_COND(!clight);
	clight->layer_range_min = p_min_layer;
	clight->layer_range_max = p_max_layer;
}
void VisualServerRaster::canvas_light_set_item_mask(RID p_light, int p_mask) {
	CANVAS_LIGHT_SET(item_mask, p_mask);
}
void VisualServerRaster::canvas_light_set_item_shadow_mask(RID p_light, int p_mask) {
	CANVAS_LIGHT_SET(item_shadow_mask, p_mask);
}
void VisualServerRaster::canvas_light_set_mode(RID p_light, CanvasLightMode p_mode) {
	CANVAS_LIGHT_SET(mode, p_mode);
}
void VisualServerRaster::canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) {
	Rasterizer::CanvasLight *clight = canvas_light_owner.get(p_light);
	ERR_FAIL_COND(!clight);
	// A valid shadow buffer is itself the enabled state, so no flag is kept beside it. Asking for
	// the state that already holds must return here, or enabling twice would leak the first
	// buffer.
	if (clight->shadow_buffer.is_valid() == p_enabled)
		return;
	if (p_enabled) {
		clight->shadow_buffer = rasterizer->canvas_light_shadow_buffer_create(clight->shadow_buffer_size);
	} else {
		rasterizer->free(clight->shadow_buffer);
		clight->shadow_buffer = RID();
	}
}
void VisualServerRaster::canvas_light_set_shadow_buffer_size(RID p_light, int p_size) {
	Rasterizer::CanvasLight *clight = canvas_light_owner.get(p_light);
	ERR_FAIL_COND(!clight);
	ERR_FAIL_COND_TEXT(p_size < 32 || p_size > 16384, "p_size<32 || p_size>16384");
	// The size is rounded up to a power of two, for example 1000 to 1024. It is remembered even
	// while shadows are off and is used when they are turned on.
	clight->shadow_buffer_size = next_power_of_2(p_size);
	// An existing buffer cannot keep its old size, so it is replaced. The order matters: the old
	// one is freed while its RID is still known.
	if (clight->shadow_buffer.is_valid()) {
		rasterizer->free(clight->shadow_buffer);
		clight->shadow_buffer = rasterizer->canvas_light_shadow_buffer_create(clight->shadow_buffer_size);
	}
}
void VisualServerRaster::canvas_light_set_shadow_esm_multiplier(RID p_light, float p_multiplier) {
	CANVAS_LIGHT_SET(shadow_esm_multiplier, p_multiplier);
}
void VisualServerRaster::canvas_light_set_shadow_color(RID p_light, const Color &p_color) {
	CANVAS_LIGHT_SET(shadow_color, p_color);
}

/* Light occluders and their polygons. */

auto VisualServerRaster::canvas_light_occluder_create() -> RID {
	return canvas_light_occluder_owner.make_rid(memnew(Rasterizer::CanvasLightOccluderInstance));
}
void VisualServerRaster::canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) {
	Rasterizer::CanvasLightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_occluder);
	ERR_FAIL_COND(!occluder);
	// The canvas that loses the occluder and the one that gains it are both marked, as each may
	// have an index built from its old set of occluders.
	if (occluder->canvas.is_valid()) {
		canvas_owner.get(occluder->canvas)->occluders.erase(occluder);
		_canvas_occluders_moved(occluder->canvas);
	}
	if (!canvas_owner.owns(p_canvas))
		p_canvas = RID(); // anything but a canvas detaches
	occluder->canvas = p_canvas;
	if (p_canvas.is_valid()) {
		canvas_owner.get(p_canvas)->occluders.insert(occluder);
		_canvas_occluders_moved(p_canvas);
	}
}
void VisualServerRaster::canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) {
	Rasterizer::CanvasLightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_occluder);
	ERR_FAIL_COND(!occluder);
	occluder->enabled = p_enabled;
	// Enabling or disabling counts as a move, because the occluder index leaves disabled occluders
	// out and would otherwise go on using the old state.
	_canvas_occluders_moved(occluder->canvas);
}
void VisualServerRaster::canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) {
	Rasterizer::CanvasLightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_occluder);
	ERR_FAIL_COND(!occluder);
	if (occluder->polygon.is_valid() && canvas_light_occluder_polygon_owner.owns(occluder->polygon))
		canvas_light_occluder_polygon_owner.get(occluder->polygon)->users.erase(occluder);
	_canvas_occluders_moved(occluder->canvas);
	occluder->polygon = p_polygon;
	// Emptied before the new polygon is looked up, so that when the lookup fails the occluder does
	// not go on casting the old shape. An occluder without a buffer is skipped by the shadow pass.
	occluder->polygon_buffer = RID();
	if (!p_polygon.is_valid())
		return;
	CanvasLightOccluderPolygon *occluder_poly = canvas_light_occluder_polygon_owner.get(p_polygon);
	if (!occluder_poly) {
		// The unknown RID is dropped before the error returns, so the polygon field does not name
		// something that has no record of this user.
		occluder->polygon = RID();
		ERR_FAIL_COND(!occluder_poly);
	}
	// The occluder keeps its own copy of the buffer, the bounds and the cull mode, which lets the
	// shadow pass work without looking up the polygon. Being in users is what makes later changes
	// to the polygon reach these copies.
	occluder_poly->users.insert(occluder);
	occluder->polygon_buffer = occluder_poly->occluder;
	occluder->polygon_rect = occluder_poly->rect;
	occluder->cull_mode = occluder_poly->cull_mode;
}
void VisualServerRaster::canvas_light_occluder_set_transform(RID p_occluder, const Matrix32 &p_xform) {
	Rasterizer::CanvasLightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_occluder);
	ERR_FAIL_COND(!occluder);
	occluder->transform = p_xform;
	_canvas_occluders_moved(occluder->canvas);
}
void VisualServerRaster::canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) {
	Rasterizer::CanvasLightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_occluder);
	ERR_FAIL_COND(!occluder);
	// The mask is not part of the occluder index and has no effect on the bounds, so nothing has
	// to be invalidated here.
	occluder->light_mask = p_mask;
}
auto VisualServerRaster::canvas_occluder_polygon_create() -> RID {
	CanvasLightOccluderPolygon *occluder_poly = memnew(CanvasLightOccluderPolygon);
	// The polygon owns this rasterizer object, and _free_canvas_occluder_polygon frees it. The
	// occluders using the polygon only borrow its RID.
	occluder_poly->occluder = rasterizer->canvas_light_occluder_create();
	return canvas_light_occluder_polygon_owner.make_rid(occluder_poly);
}
void VisualServerRaster::canvas_occluder_polygon_set_shape(RID p_occluder_polygon, const DVector<Vector2> &p_shape, bool p_closed) {
	// Two points are already one segment and no points clear the shape, so both can be passed on
	// as they are. A single point is refused there as an odd count.
	if (p_shape.size() < 3) {
		canvas_occluder_polygon_set_shape_as_lines(p_occluder_polygon, p_shape);
		return;
	}
	// One segment from each point to the next; closed, the last returns to the first.
	int n = p_shape.size();
	// Four points make 3 segments when open and 4 when closed, stored as 6 or 8 points.
	int segments = p_closed ? n : n - 1;
	DVector<Vector2> lines;
	lines.resize(segments * 2);
	{
		DVector<Vector2>::Read r = p_shape.read();
		DVector<Vector2>::Write w = lines.write();
		for (int i = 0; i < segments; i++) {
			w[i * 2 + 0] = r[i];
			// The modulo matters for the closing segment only: with n = 4 and i = 3 it pairs the
			// last point with point 0. An open shape stops at i = 2 and does not wrap.
			w[i * 2 + 1] = r[(i + 1) % n];
		}
	}
	canvas_occluder_polygon_set_shape_as_lines(p_occluder_polygon, lines);
}
void VisualServerRaster::canvas_occluder_polygon_set_shape_as_lines(RID p_occluder_polygon, const DVector<Vector2> &p_shape) {
	CanvasLightOccluderPolygon *occluder_poly = canvas_light_occluder_polygon_owner.get(p_occluder_polygon);
	ERR_FAIL_COND(!occluder_poly);
	// The points are read in pairs, each pair being one segment, so an odd count would leave a
	// segment without an end.
	ERR_FAIL_COND_SQUEEZED(p_shape.size() & 1);
	Rect2 rect;
	int count = p_shape.size();
	if (count) {
		DVector<Vector2>::Read r = p_shape.read();
		// The bounds start at the first point so that the origin is not included by mistake. An
		// empty shape keeps the default rectangle.
		rect.pos = r[0];
		for (int i = 1; i < count; i++)
			rect.expand_to(r[i]);
	}
	occluder_poly->rect = rect;
	rasterizer->canvas_light_occluder_set_polylines(occluder_poly->occluder, p_shape);
	// The users hold copies of the bounds, so these are renewed here, and the canvas of each is
	// told that its occluder index no longer fits.
	for (Set<Rasterizer::CanvasLightOccluderInstance *>::Element *E = occluder_poly->users.front(); E; E = E->next()) {
		E->get()->polygon_rect = rect;
		_canvas_occluders_moved(E->get()->canvas);
	}
}
void VisualServerRaster::canvas_occluder_polygon_set_cull_mode(RID p_occluder_polygon, CanvasOccluderPolygonCullMode p_mode) {
	CanvasLightOccluderPolygon *occluder_poly = canvas_light_occluder_polygon_owner.get(p_occluder_polygon);
	ERR_FAIL_COND(!occluder_poly);
	occluder_poly->cull_mode = p_mode;
	// The cull mode does not influence which occluders are found, so unlike a new shape it leaves
	// the index of the canvases valid.
	for (Set<Rasterizer::CanvasLightOccluderInstance *>::Element *E = occluder_poly->users.front(); E; E = E->next())
		E->get()->cull_mode = p_mode;
}

/* Freeing. */

void VisualServerRaster::_free_canvas(RID p_rid) {
	Canvas *canvas = canvas_owner.get(p_rid);
	ERR_FAIL_COND(!canvas);
	// Each round removes the front entry from the set, which is what ends the loop. The viewports
	// must lose their entry because canvas_map holds a pointer to the canvas that is deleted
	// below.
	while (canvas->viewports.size()) {
		Viewport *vp = viewport_owner.get(canvas->viewports.front()->get());
		ERR_FAIL_COND(!vp);
		Map<RID, Viewport::CanvasData>::Element *E = vp->canvas_map.find(p_rid);
		ERR_FAIL_COND(!E);
		vp->canvas_map.erase(E);
		canvas->viewports.erase(canvas->viewports.front());
	}
	for (int i = 0; i < canvas->items.size(); i++) {
		// Items outlive their canvas and become parentless. The list goes away as a whole and not
		// entry by entry, so the fields that tie an item to it are reset by hand.
		canvas->items[i].item->parent = RID();
		canvas->items[i].item->place = -1;
	}
	// Detached, they are in no canvas's sets, so no pass reaches them.
	for (Set<Rasterizer::CanvasLight *>::Element *E = canvas->lights.front(); E; E = E->next())
		E->get()->canvas = RID();
	for (Set<Rasterizer::CanvasLightOccluderInstance *>::Element *E = canvas->occluders.front(); E; E = E->next())
		E->get()->canvas = RID();
	canvas_owner.free(p_rid);
	memdelete(canvas);
}
void VisualServerRaster::_free_canvas_item(RID p_rid) {
	CanvasItem *canvas_item = canvas_item_owner.get(p_rid);
	ERR_FAIL_COND(!canvas_item);
	// Leaves the parent's list first, since that list holds a plain pointer to the item. The
	// children are not freed with their parent; they are left without one and can be attached
	// elsewhere.
	_canvas_item_detach(canvas_item);
	for (int i = 0; i < canvas_item->children.size(); i++) {
		canvas_item->children[i].item->parent = RID();
		canvas_item->children[i].item->place = -1;
	}
	if (canvas_item->material)
		canvas_item->material->users.erase(canvas_item);
	// The request list holds plain pointers to items, so an entry left there would point at
	// deleted memory when the requests are released.
	if (canvas_item->viewport_request)
		viewport_requests.erase(std::remove(viewport_requests.begin(), viewport_requests.end(), canvas_item), viewport_requests.end());
	canvas_item_owner.free(p_rid);
	memdelete(canvas_item);
}
void VisualServerRaster::_free_canvas_item_material(RID p_rid) {
	Rasterizer::CanvasItemMaterial *material = canvas_item_material_owner.get(p_rid);
	ERR_FAIL_COND(!material);
	// Each user holds a plain pointer to the material, so it is cleared before the material is
	// deleted. The set itself need not be emptied, as it goes with the material.
	for (Set<Rasterizer::CanvasItem *>::Element *E = material->users.front(); E; E = E->next())
		E->get()->material = nullptr;
	canvas_item_material_owner.free(p_rid);
	memdelete(material);
}
void VisualServerRaster::_free_canvas_light(RID p_rid) {
	Rasterizer::CanvasLight *canvas_light = canvas_light_owner.get(p_rid);
	ERR_FAIL_COND(!canvas_light);
	if (canvas_light->canvas.is_valid())
		canvas_owner.get(canvas_light->canvas)->lights.erase(canvas_light);
	// The shadow buffer belongs to the light, so it is given back to the rasterizer here. The
	// light's texture is only referred to and is left alone.
	if (canvas_light->shadow_buffer.is_valid())
		rasterizer->free(canvas_light->shadow_buffer);
	canvas_light_owner.free(p_rid);
	memdelete(canvas_light);
}
void VisualServerRaster::_free_canvas_light_occluder(RID p_rid) {
	Rasterizer::CanvasLightOccluderInstance *occluder = canvas_light_occluder_owner.get(p_rid);
	ERR_FAIL_COND(!occluder);
	if (occluder->polygon.is_valid() && canvas_light_occluder_polygon_owner.owns(occluder->polygon))
		canvas_light_occluder_polygon_owner.get(occluder->polygon)->users.erase(occluder);
	if (occluder->canvas.is_valid() && canvas_owner.owns(occluder->canvas)) {
		canvas_owner.get(occluder->canvas)->occluders.erase(occluder);
		// The occluder index of the canvas may hold a pointer to this occluder. Marking it invalid
		// makes the next use rebuild it from the set, which no longer contains the occluder.
		_canvas_occluders_moved(occluder->canvas);
	}
	canvas_light_occluder_owner.free(p_rid);
	memdelete(occluder);
}
void VisualServerRaster::_free_canvas_occluder_polygon(RID p_rid) {
	CanvasLightOccluderPolygon *occluder_poly = canvas_light_occluder_polygon_owner.get(p_rid);
	ERR_FAIL_COND(!occluder_poly);
	rasterizer->free(occluder_poly->occluder);
	// Its users keep no copy of the freed rasterizer occluder.
	while (occluder_poly->users.size()) {
		Rasterizer::CanvasLightOccluderInstance *occluder = occluder_poly->users.front()->get();
		occluder->polygon = RID();
		occluder->polygon_buffer = RID();
		// Needed because entries taken from the occluder index are not tested again for a buffer.
		// Only a rebuild leaves out the occluders that have just lost theirs.
		_canvas_occluders_moved(occluder->canvas);
		occluder_poly->users.erase(occluder_poly->users.front());
	}
	canvas_light_occluder_polygon_owner.free(p_rid);
	memdelete(occluder_poly);
}

/* The canvas render pass. The walk keeps its own stack and a shared
 * snapshot array of children, so a deep or wide tree costs heap the server
 * keeps, never the call stack. */

Rasterizer::CanvasItem **VisualServerRaster::_z_lists_begin() {
	// Each nesting level has its own arrays, as drawing the items of one pass can start the pass
	// of a nested viewport. They are kept for later frames. Growing the outer vector moves only
	// the owning pointers, so the head array that an outer pass is using stays where it is.
	if ((int)z_lists.size() <= canvas_pass_depth) {
		z_lists.emplace_back(new Rasterizer::CanvasItem *[2 * CANVAS_Z_LAYERS]()); // all null
		z_used.push_back(ZRange());
	}
	// An empty range, with first above every index and last below it. The first item linked at
	// index k makes it k to k, and a pass that links nothing leaves the loop in _z_lists_end
	// without a single round.
	z_used[canvas_pass_depth] = { CANVAS_Z_LAYERS, -1 };
	// The first half of the array holds the heads of the layer lists and the second half, from
	// CANVAS_Z_LAYERS on, holds their tails.
	return z_lists[canvas_pass_depth++].get();
}
void VisualServerRaster::_z_lists_end(const Color &p_modulate, Rasterizer::CanvasLight *p_lights, Rasterizer::CanvasLight *p_masked_lights) {
	Rasterizer::CanvasItem **heads = z_lists[canvas_pass_depth - 1].get();
	// Copied and not referenced, because a nested viewport drawn from the loop below may grow
	// z_used and move its elements.
	const ZRange used = z_used[canvas_pass_depth - 1];
	for (int i = used.first; i <= used.last; i++) {
		if (!heads[i])
			continue;
		// Masking needs the finished list of the layer together with the screen rectangles that
		// the walk stored in its items, and the rasterizer must see the result, so it runs between
		// the two.
		if (p_masked_lights)
			_light_mask_canvas_items(CANVAS_ITEM_Z_MIN + i, heads[i], p_masked_lights);
		rasterizer->canvas_render_items(heads[i], CANVAS_ITEM_Z_MIN + i, p_modulate, p_lights);
	}
	// Restores the all-null state that the next pass at this depth relies on, touching just the
	// layers used: with 3 to 5 in use, three heads and three tails are cleared. A tail left over
	// would make that pass append to an old item and lose the new one.
	if (used.first <= used.last) {
		size_t count = sizeof(Rasterizer::CanvasItem *) * (used.last - used.first + 1);
		memset(heads + used.first, 0, count);
		memset(heads + CANVAS_Z_LAYERS + used.first, 0, count);
	}
	// Lowered last, so that a nested pass started by the rendering above took the next level and
	// not the arrays still being read here.
	canvas_pass_depth--;
}

// Prepares one item for the walk. An item with children gets a frame on walk_stack and the result
// is true, while a leaf is drawn at once and a hidden item is skipped, both giving false.
// p_clip_parent and p_material_parent are the nearest ancestors whose clip or material applies, or
// null.
bool VisualServerRaster::_canvas_item_enter(CanvasItem *p_item, const Matrix32 &p_transform, const Rect2 &p_clip_rect, float p_opacity, int p_z, CanvasItem *p_clip_parent, CanvasItem *p_material_parent, Rasterizer::CanvasItem **r_heads, Rasterizer::CanvasItem **r_tails) {
	CanvasItem *ci = p_item;
	if (!ci->visible || double(p_opacity) < 0.007)
		return false; // with the whole subtree
	const Rect2 &rect = ci->get_rect();
	Matrix32 xform = p_transform * ci->transform;
	Rect2 global_rect = xform.xform(rect);
	// The clip rectangle starts at the viewport's position on the screen, so the item is moved
	// there to be compared with it. In a viewport at x = 100 an item at x = 20 is tested at 120;
	// _canvas_item_draw takes the offset off again.
	global_rect.pos += p_clip_rect.pos;

	// Drops the request left from an earlier visit, so the item holds at most one, and none if its
	// viewport is now out of sight.
	ci->release_viewport_request();
	if (ci->viewport.is_valid() && global_rect.intersects(p_clip_rect) && viewport_owner.owns(ci->viewport)) {
		Rasterizer::CanvasItem::ViewportDrawRequest *request = memnew(Rasterizer::CanvasItem::ViewportDrawRequest);
		request->server = this;
		request->viewport = viewport_owner.get(ci->viewport);
		int x = int(xform.elements[2].x + float(viewport_rect.x));
		int y = int(xform.elements[2].y + float(viewport_rect.y));
		// The length of each basis vector is the scale along that axis. An item 100 by 50 under a
		// scale of 2 asks for a viewport of 200 by 100. A rotation does not change these lengths.
		int w = int(float(int(rect.size.x)) * xform.elements[0].length());
		int h = int(float(int(rect.size.y)) * xform.elements[1].length());
		request->screen_rect = Rect2(x, y, w, h);
		ci->viewport_request = request;
		viewport_requests.push_back(ci);
	}

	if (ci->use_parent_material && p_material_parent) {
		// The parent is passed down unchanged, so along a chain of items that use their parent's
		// material each gets the nearest ancestor that does not. In the other branch the item
		// becomes that ancestor for its own subtree.
		ci->material_source = p_material_parent;
	} else {
		ci->material_source = nullptr;
		p_material_parent = ci;
	}

	// The children are copied to the end of the shared array, and this item owns the range from
	// begin to end until its frame is popped. The frame stores indices and not pointers, because
	// the array may be reallocated deeper in the tree.
	int begin = (int)walk_children.size();
	for (int i = 0, count = ci->children.size(); i < count; i++)
		walk_children.push_back(ci->children[i].item);
	int end = (int)walk_children.size();

	if (ci->clip) {
		// Nested clips narrow each other: a clip from x = 0 to 100 around one from 60 to 150
		// leaves 60 to 100. The item is then the clip owner of its descendants until one of them
		// clips too.
		ci->draw_clip_rect = p_clip_parent ? p_clip_parent->draw_clip_rect.clip(global_rect) : global_rect;
		ci->clip_owner = ci;
	} else {
		ci->clip_owner = p_clip_parent;
	}
	if (ci->sort_children_by_y && end > begin) {
		// Sorts the copied range only, so the stored order of the children stays as it was and
		// returns when the option is turned off.
		SortArray<CanvasItem *, CanvasItemPtrSort> sorter;
		sorter.sort(walk_children.data() + begin, end - begin);
	}
	// A sum of relative values can leave the allowed range, so it is clamped: a parent at
	// CANVAS_ITEM_Z_MAX - 1 and a child with z 5 end at CANVAS_ITEM_Z_MAX. An absolute z was
	// checked by canvas_item_set_z. Either way the layer index stays inside the arrays.
	int z = ci->z_as_relative_to_parent ? CLAMP(p_z + ci->z, int(CANVAS_ITEM_Z_MIN), int(CANVAS_ITEM_Z_MAX)) : ci->z;

	WalkFrame frame;
	frame.item = ci;
	frame.xform = xform;
	// This is what the children inherit. The item's self_opacity is left out and is applied when
	// the item itself is drawn: with 0.5 inherited, an opacity of 0.5 and a self_opacity of 0.5,
	// the children get 0.25 and the item is drawn at 0.125.
	frame.opacity = p_opacity * ci->opacity;
	frame.z = z;
	frame.material_parent = p_material_parent;
	frame.global_rect = global_rect;
	frame.children_begin = begin;
	frame.children_end = end;
	frame.next = begin;
	frame.on_top_phase = false;
	if (begin == end) {
		_canvas_item_draw(ci, frame, p_clip_rect, r_heads, r_tails); // a leaf needs no frame
		return false;
	}
	walk_stack.push_back(frame);
	return true;
}
void VisualServerRaster::_canvas_item_draw(CanvasItem *p_item, const WalkFrame &p_frame, const Rect2 &p_clip_rect, Rasterizer::CanvasItem **r_heads, Rasterizer::CanvasItem **r_tails) {
	CanvasItem *ci = p_item;
	// Worked out before the visibility test, as an item with a back buffer copy is linked even if
	// it draws nothing itself.
	if (ci->back_buffer_copy)
		ci->back_buffer_copy->rect_on_screen = p_frame.xform.xform(ci->back_buffer_copy->local_rect).clip(p_clip_rect);
	// An item outside the clip rectangle is not linked for its commands, but this does not stop
	// its children, which are tested on their own.
	if (!((ci->commands.size() && p_clip_rect.intersects(p_frame.global_rect)) || ci->viewport_request || ci->back_buffer_copy))
		return;
	ci->draw_transform = p_frame.xform;
	ci->draw_opacity = p_frame.opacity * ci->self_opacity;
	ci->global_rect = p_frame.global_rect;
	// Stored without the viewport's screen offset, which is the space of the lights' global
	// transforms that _light_mask_canvas_items compares it with.
	ci->global_rect.pos -= p_clip_rect.pos;
	ci->masked_by_light = false;
	int idx = p_frame.z - CANVAS_ITEM_Z_MIN;
	ZRange &used = z_used[canvas_pass_depth - 1];
	used.first = MIN(used.first, idx);
	used.last = MAX(used.last, idx);
	// Appending at the tail keeps the order of the walk within a layer, so what is visited later
	// is drawn over what came before.
	if (r_tails[idx])
		r_tails[idx]->z_next = ci;
	else
		r_heads[idx] = ci;
	r_tails[idx] = ci;
	// Ends the list here and overwrites a link left from an earlier pass.
	ci->z_next = nullptr;
}
void VisualServerRaster::_render_canvas_item(CanvasItem *p_item, const Matrix32 &p_transform, const Rect2 &p_clip_rect, float p_opacity, int p_z, Rasterizer::CanvasItem **r_heads, Rasterizer::CanvasItem **r_tails, CanvasItem *p_clip_parent, CanvasItem *p_material_parent) {
	// The stack is shared, so the walk remembers its height at the start and finishes when it is
	// back there, leaving frames below it alone.
	const size_t base = walk_stack.size();
	if (!_canvas_item_enter(p_item, p_transform, p_clip_rect, p_opacity, p_z, p_clip_parent, p_material_parent, r_heads, r_tails))
		return;
	while (walk_stack.size() > base) {
		WalkFrame &frame = walk_stack.back();
		CanvasItem *next = nullptr;
		while (frame.next < frame.children_end) {
			CanvasItem *child = walk_children[frame.next++];
			// The children are scanned twice: those without on_top before the item is drawn, the
			// others after it. For an item P with the children A, B (on top) and C the order is A,
			// C, P, B.
			if (child->on_top == frame.on_top_phase) {
				next = child;
				break;
			}
		}
		if (next) {
			// Copied out: entering the child may move the stack.
			const Matrix32 xform = frame.xform;
			_canvas_item_enter(next, xform, p_clip_rect, frame.opacity, frame.z, static_cast<CanvasItem *>(frame.item->clip_owner), frame.material_parent, r_heads, r_tails);
			// The frame reference may be dangling after the call, so the loop starts over and
			// fetches the top of the stack again, which is the child's frame if one was pushed.
			continue;
		}
		if (!frame.on_top_phase) {
			_canvas_item_draw(frame.item, frame, p_clip_rect, r_heads, r_tails);
			frame.on_top_phase = true;
			frame.next = frame.children_begin;
			continue;
		}
		// The ranges of deeper items lie behind this one and are gone by now, so cutting the array
		// back to the start of the range frees exactly this item's children.
		walk_children.resize(frame.children_begin);
		walk_stack.pop_back();
	}
}
// Draws one top-level item with its subtree as a pass of its own, from empty layer lists to
// rendering.
void VisualServerRaster::_render_canvas_item_tree(CanvasItem *p_item, const Matrix32 &p_transform, const Rect2 &p_clip_rect, const Color &p_modulate, Rasterizer::CanvasLight *p_lights) {
	Rasterizer::CanvasItem **heads = _z_lists_begin();
	_render_canvas_item(p_item, p_transform, p_clip_rect, 1.0, 0, heads, heads + CANVAS_Z_LAYERS, nullptr, nullptr);
	_z_lists_end(p_modulate, p_lights, nullptr);
}
void VisualServerRaster::_render_canvas(Canvas *p_canvas, const Matrix32 &p_transform, Rasterizer::CanvasLight *p_lights, Rasterizer::CanvasLight *p_masked_lights) {
	rasterizer->canvas_begin();
	bool has_mirror = false;
	for (int i = 0; i < p_canvas->items.size(); i++) {
		const Point2 &mirroring = p_canvas->items[i].mirroring;
		if (mirroring.x || mirroring.y) {
			has_mirror = true;
			break;
		}
	}
	Rect2 clip_rect(viewport_rect.x, viewport_rect.y, viewport_rect.width, viewport_rect.height);
	// Without mirroring the items of the canvas share one set of layer lists, so z orders them
	// across the whole canvas. With mirroring each top-level item is rendered separately, so z
	// orders only inside its own tree.
	if (!has_mirror) {
		Rasterizer::CanvasItem **heads = _z_lists_begin();
		for (int i = 0; i < p_canvas->items.size(); i++)
			_render_canvas_item(p_canvas->items[i].item, p_transform, clip_rect, 1.0, 0, heads, heads + CANVAS_Z_LAYERS, nullptr, nullptr);
		_z_lists_end(p_canvas->modulate, p_lights, p_masked_lights);
		return;
	}
	for (int i = 0; i < p_canvas->items.size(); i++) {
		const Canvas::ChildItem &entry = p_canvas->items[i];
		CanvasItem *item = entry.item;
		const Point2 mirroring = entry.mirroring;
		// Each copy must be rendered before the next is walked, because an item has just one
		// z_next and one draw_transform, which the next walk overwrites. A mirroring of (100, 50)
		// draws the item at the offsets (0, 0), (100, 0), (0, 50) and (100, 50).
		_render_canvas_item_tree(item, p_transform, clip_rect, p_canvas->modulate, p_lights);
		if (mirroring.x)
			_render_canvas_item_tree(item, p_transform * Matrix32(0, Vector2(mirroring.x, 0)), clip_rect, p_canvas->modulate, p_lights);
		if (mirroring.y)
			_render_canvas_item_tree(item, p_transform * Matrix32(0, Vector2(0, mirroring.y)), clip_rect, p_canvas->modulate, p_lights);
		if (mirroring.x && mirroring.y)
			_render_canvas_item_tree(item, p_transform * Matrix32(0, mirroring), clip_rect, p_canvas->modulate, p_lights);
	}
}
void VisualServerRaster::_release_viewport_requests() {
	for (Rasterizer::CanvasItem *item : viewport_requests)
		item->release_viewport_request();
	viewport_requests.clear();
}
void VisualServerRaster::_render_canvas_item_viewport(VisualServer *p_server, void *p_viewport, const Rect2 &p_rect) {
	VisualServerRaster *self = static_cast<VisualServerRaster *>(p_server);
	// A viewport that shows an item that shows it would draw for ever.
	ERR_FAIL_COND(self->canvas_pass_depth >= MAX_NESTING_DEPTH);
	// p_viewport must be the Viewport that _canvas_item_enter stored in the request, as the cast
	// cannot check it. The nested pass leaves the rasterizer set up for its own drawing, so
	// canvas_begin follows before the outer canvas goes on.
	self->_draw_viewport(static_cast<Viewport *>(p_viewport), int(p_rect.pos.x), int(p_rect.pos.y), int(p_rect.size.x), int(p_rect.size.y));
	self->rasterizer->canvas_begin();
}

/* Canvas lights in the viewport pass. */

/* Whether p_rect placed by p_xform meets p_target. All four placed corners
 * beyond one edge of the target (touching it counts) keep them apart; then
 * each axis of the transform separates them when the projections of the two
 * corner sets do not overlap (touching intervals overlap). */
static bool _transformed_rect_meets(const Rect2 &p_target, const Rect2 &p_rect, const Matrix32 &p_xform) {
	const Vector2 corners[4] = {
		p_xform.xform(p_rect.pos),
		p_xform.xform(p_rect.pos + Vector2(p_rect.size.x, 0)),
		p_xform.xform(p_rect.pos + Vector2(0, p_rect.size.y)),
		p_xform.xform(p_rect.pos + p_rect.size),
	};
	const float left = p_target.pos.x;
	const float top = p_target.pos.y;
	const float right = p_target.pos.x + p_target.size.x;
	const float bottom = p_target.pos.y + p_target.size.y;
	int above = 0, below = 0, before = 0, after = 0;
	for (const Vector2 &c : corners) {
		// Each comparison adds 0 or 1, so a count of 4 means that all corners lie beyond that
		// edge.
		above += c.y <= top;
		below += c.y >= bottom;
		before += c.x <= left;
		after += c.x >= right;
	}
	if (above == 4 || below == 4 || before == 4 || after == 4)
		return false;
	const Vector2 target[4] = { Vector2(left, top), Vector2(right, top), Vector2(left, bottom), Vector2(right, bottom) };
	// Catches rotated rectangles that the edge test lets through. Take a target from (0, 0) to
	// (10, 10) and a square of side 4 turned by 45 degrees around (12, 12). Its corners reach back
	// to 9.17 on both axes, but along the diagonal it begins at 14.97 while the target ends at
	// 14.14, so they are apart.
	for (int axis = 0; axis < 2; axis++) {
		// The axis need not have unit length, since both projections are scaled by the same
		// factor.
		const Vector2 &a = p_xform.elements[axis];
		float target_min = a.dot(target[0]), target_max = target_min;
		float rect_min = a.dot(corners[0]), rect_max = rect_min;
		for (int i = 1; i < 4; i++) {
			float t = a.dot(target[i]);
			target_min = MIN(target_min, t);
			target_max = MAX(target_max, t);
			float r = a.dot(corners[i]);
			rect_min = MIN(rect_min, r);
			rect_max = MAX(rect_max, r);
		}
		if (target_min > rect_max || rect_min > target_max)
			return false;
	}
	return true;
}

// Builds up to three linked lists through separate fields of the lights: next_in_view for the
// visible ones, next_shadowed for those with a shadow buffer and next_masked for those in mask
// mode, so a light can be in several. Lights are added at the head, which reverses the order of
// the sets. The links hold until the next call builds them anew.
Rasterizer::CanvasLight *VisualServerRaster::_cull_canvas_lights(Viewport *p_viewport, const Rect2 &p_clip, Rasterizer::CanvasLight **r_mask_lights) {
	Rasterizer::CanvasLight *lights = nullptr;
	Rasterizer::CanvasLight *lights_with_shadow = nullptr;
	Rasterizer::CanvasLight *mask_lights = nullptr;
	Rect2 shadow_rect;
	for (Map<RID, Viewport::CanvasData>::Element *E = p_viewport->canvas_map.front(); E; E = E->next()) {
		const Canvas *canvas = E->get().canvas;
		if (canvas->lights.empty())
			continue;
		const Matrix32 xf = p_viewport->global_canvas_transform * E->get().transform;
		for (const Set<Rasterizer::CanvasLight *>::Element *L = canvas->lights.front(); L; L = L->next()) {
			Rasterizer::CanvasLight *cl = L->get();
			// A texture the rasterizer does not know (freed, or never one) is none.
			if (!cl->enabled || !cl->texture.is_valid() || !rasterizer->is_texture(cl->texture))
				continue;
			Vector2 size = Vector2(rasterizer->texture_get_width(cl->texture), rasterizer->texture_get_height(cl->texture)) * cl->scale;
			// The texture is centered on its offset. A 64 by 32 texture at scale 2 with the offset
			// (10, 0) has the size (128, 64) and starts at (-54, -32).
			cl->light_rect = Rect2(cl->texture_offset - size / 2.0, size);
			cl->global_transform = xf * cl->transform;
			if (!_transformed_rect_meets(p_clip, cl->light_rect, cl->global_transform))
				continue;
			// The unit square onto the light's rectangle, then into the viewport.
			Matrix32 unit(size.x, 0, 0, size.y, cl->light_rect.pos.x, cl->light_rect.pos.y);
			Matrix32 texture_to_viewport = cl->global_transform * unit;
			if (texture_to_viewport.basis_determinant() == 0)
				continue; // covers no area: lights nothing, and has no inverse
			cl->rasterizer_texture = nullptr;
			cl->next_in_view = lights;
			lights = cl;
			// The inverse takes a viewport position to texture space, where the light's first
			// corner is (0, 0) and the opposite one is (1, 1).
			cl->shader_transform = texture_to_viewport.affine_inverse();
			cl->shader_position = cl->global_transform.get_origin();
			if (cl->shadow_buffer.is_valid()) {
				// The corner already contains the translation, so the sides are added as basis
				// vectors alone. A rotated light can have its extremes at any of the four corners,
				// so all of them go into the bounds.
				Vector2 p = cl->global_transform.xform(cl->light_rect.pos);
				Vector2 ax = cl->global_transform.elements[0] * size.x;
				Vector2 ay = cl->global_transform.elements[1] * size.y;
				Rect2 bounds(p, Vector2());
				bounds.expand_to(p + ax);
				bounds.expand_to(p + ay);
				bounds.expand_to(p + ax + ay);
				// The first light sets the bounds and does not merge, as merging with the default
				// rectangle would stretch them to the origin.
				shadow_rect = lights_with_shadow ? shadow_rect.merge(bounds) : bounds;
				cl->next_shadowed = lights_with_shadow;
				lights_with_shadow = cl;
				// The diagonal of the light's rectangle in its own space, 143.1 for a size of 128
				// by 64. The depth range of the shadow pass is derived from it.
				cl->shadow_radius = cl->light_rect.size.length();
			}
			if (cl->mode == CANVAS_LIGHT_MODE_MASK) {
				cl->next_masked = mask_lights;
				mask_lights = cl;
			}
		}
	}
	// Waits for the end of the loop because the merged bounds must cover every shadowed light
	// before occluders are chosen by them.
	if (lights_with_shadow)
		_update_canvas_light_shadows(p_viewport, lights_with_shadow, shadow_rect);
	*r_mask_lights = mask_lights;
	return lights;
}
void VisualServerRaster::_canvas_occluders_moved(RID p_canvas) {
	if (!p_canvas.is_valid() || !canvas_owner.owns(p_canvas))
		return;
	Canvas *canvas = canvas_owner.get(p_canvas);
	// The two flags do different jobs. occluders_moved makes the next shadow pass test the
	// occluders directly, and occluder_index_valid forces a rebuild once a pass finds that nothing
	// moved. Occluders that move every frame thus cost no sorting.
	canvas->occluders_moved = true;
	canvas->occluder_index_valid = false;
}
/* Links p_occluder at the head of r_list when it meets the shadow bounds. */
static void _link_occluder(Rasterizer::CanvasLightOccluderInstance *p_occluder, const Matrix32 &p_xf, const Rect2 &p_shadow_rect, Rasterizer::CanvasLightOccluderInstance *&r_list) {
	p_occluder->global_transform = p_xf * p_occluder->transform;
	if (!_transformed_rect_meets(p_shadow_rect, p_occluder->polygon_rect, p_occluder->global_transform))
		return;
	// An occluder has a single next field and the list is rebuilt for each shadow pass, so the old
	// link is simply overwritten.
	p_occluder->next = r_list;
	r_list = p_occluder;
}
static void _build_occluder_index(VisualServerRaster::Canvas *p_canvas) {
	std::vector<VisualServerRaster::Canvas::OccluderBounds> &index = p_canvas->occluder_index;
	index.clear();
	float max_width = 0;
	for (const Set<Rasterizer::CanvasLightOccluderInstance *>::Element *O = p_canvas->occluders.front(); O; O = O->next()) {
		Rasterizer::CanvasLightOccluderInstance *occluder = O->get();
		if (!occluder->enabled || !occluder->polygon_buffer.is_valid())
			continue;
		// The bounds are kept in canvas space, without the viewport's transforms, so scrolling or
		// zooming leaves the index valid and several viewports can use it.
		Rect2 bounds = occluder->transform.xform(occluder->polygon_rect);
		index.push_back({ bounds.pos.x, bounds.pos.x + bounds.size.x, bounds.pos.y, bounds.pos.y + bounds.size.y, occluder });
		max_width = MAX(max_width, bounds.size.x);
	}
	// The search in _update_canvas_light_shadows relies on this order by left edge, and on the
	// largest width to know how far before the query it must begin.
	std::sort(index.begin(), index.end(), [](const VisualServerRaster::Canvas::OccluderBounds &p_a, const VisualServerRaster::Canvas::OccluderBounds &p_b) { return p_a.left < p_b.left; });
	p_canvas->occluder_index_max_width = max_width;
	p_canvas->occluder_index_valid = true;
}
// Collects in one list the occluders of the viewport's canvases that meet the merged bounds of the
// shadowed lights, then renders the shadow buffer of each light from that same list.
void VisualServerRaster::_update_canvas_light_shadows(Viewport *p_viewport, Rasterizer::CanvasLight *p_lights_with_shadow, const Rect2 &p_shadow_rect) {
	Rasterizer::CanvasLightOccluderInstance *occluders = nullptr;
	for (Map<RID, Viewport::CanvasData>::Element *E = p_viewport->canvas_map.front(); E; E = E->next()) {
		Canvas *canvas = E->get().canvas;
		if (canvas->occluders.empty())
			continue;
		const Matrix32 xf = p_viewport->global_canvas_transform * E->get().transform;
		// A transform without area has no inverse, so the query below could not be brought into
		// canvas space, and such a canvas takes the direct path as well.
		if (canvas->occluders_moved || xf.basis_determinant() == 0) {
			// Moved since the last pass: all of them this time, the index
			// once they stay put.
			canvas->occluders_moved = false;
			for (const Set<Rasterizer::CanvasLightOccluderInstance *>::Element *O = canvas->occluders.front(); O; O = O->next()) {
				// Without a polygon there is nothing to cast, nor a buffer to hand over.
				if (O->get()->enabled && O->get()->polygon_buffer.is_valid())
					_link_occluder(O->get(), xf, p_shadow_rect, occluders);
			}
			continue;
		}
		if (!canvas->occluder_index_valid)
			_build_occluder_index(canvas);
		// The shadow bounds in canvas space hold every occluder that can meet
		// them; a margin keeps rounding from losing one on the edge.
		Rect2 query = xf.affine_inverse().xform(p_shadow_rect);
		// The margin grows with the query: a size of 999 by 500 is widened by 1 on each side.
		// Extra candidates do no harm, because _link_occluder tests them exactly.
		query = query.grow(1e-3 * (1.0 + MAX(query.size.x, query.size.y)));
		const float left = query.pos.x, right = query.pos.x + query.size.x;
		const float top = query.pos.y, bottom = query.pos.y + query.size.y;
		const std::vector<Canvas::OccluderBounds> &index = canvas->occluder_index;
		// An occluder that reaches the query's left edge cannot start more than the largest width
		// before it. With a query from 100 to 200 and a largest width of 50 the scan starts at the
		// left edge 50 and stops after 200.
		auto from = std::lower_bound(index.begin(), index.end(), left - canvas->occluder_index_max_width, [](const Canvas::OccluderBounds &p_bounds, float p_left) { return p_bounds.left < p_left; });
		for (auto it = from; it != index.end() && it->left <= right; ++it) {
			// The sorting covers the left edges alone, so the other three sides are tested here.
			// In the same example an occluder from 60 to 80 is scanned but dropped, as it ends
			// before 100.
			if (it->right >= left && it->top <= bottom && it->bottom >= top)
				_link_occluder(it->occluder, xf, p_shadow_rect, occluders);
		}
	}
	for (Rasterizer::CanvasLight *cl = p_lights_with_shadow; cl; cl = cl->next_shadowed) {
		// A radius of 143.1 gives a range from about 0.143 to 157.4. Both ends scale with the
		// light, so their ratio stays the same for small and large lights.
		float z_near = float(double(cl->shadow_radius) * 0.001);
		float z_far = float(double(cl->shadow_radius) * 1.1);
		rasterizer->canvas_light_shadow_buffer_update(cl->shadow_buffer, cl->global_transform.affine_inverse(), cl->item_mask, z_near, z_far, occluders, &cl->shadow_projection);
	}
	// Rendering into the shadow buffers changes the rasterizer's viewport, so the one being drawn
	// is set again before its canvases follow.
	rasterizer->set_viewport(viewport_rect);
}
void VisualServerRaster::_light_mask_canvas_items(int p_z, Rasterizer::CanvasItem *p_items, Rasterizer::CanvasLight *p_masked_lights) {
	for (Rasterizer::CanvasItem *ci = p_items; ci; ci = ci->z_next) {
		for (Rasterizer::CanvasLight *cl = p_masked_lights; cl; cl = cl->next_masked) {
			// The cheap tests stand before the geometric one, and an item already masked skips it.
			// The masks need one bit in common: 2 and 3 share a bit, 2 and 4 do not. The flag was
			// reset by _canvas_item_draw when the item was linked, so it reflects this pass alone.
			if ((ci->light_mask & cl->item_mask) && p_z >= cl->z_range_min && p_z <= cl->z_range_max && !ci->masked_by_light && _transformed_rect_meets(ci->global_rect, cl->light_rect, cl->global_transform))
				ci->masked_by_light = true;
		}
	}
}
