/* The parallax layer's placement from its background and its mirroring in
 * the background's canvas. */
#include "scene/2d/parallax_layer.h"

#include <cmath>

#include "core/object_type_db.h"
#include "scene/2d/parallax_background.h"
#include "scene/main/scene_main_loop.h"
#include "servers/visual_server.h"

// The setters of the motion scale and offset end here, so a change shows at once instead of at the
// background's next move. With another kind of parent, or outside the tree, nothing is placed.
void ParallaxLayer::_reapply() {
	ParallaxBackground *pb = get_parent() ? get_parent()->cast_to<ParallaxBackground>() : nullptr;
	if (pb && is_inside_tree())
		set_base_offset_and_scale(pb->get_final_offset(), pb->get_layer_scale());
}

void ParallaxLayer::set_motion_scale(const Size2 &p_scale) {
	motion_scale = p_scale;
	_reapply();
}

void ParallaxLayer::set_motion_offset(const Size2 &p_offset) {
	motion_offset = p_offset;
	_reapply();
}

// Called from the setter and again on tree entry, because the setter may run before the layer has
// a parent; the stored distance is then sent on entry.
void ParallaxLayer::_update_mirroring() {
	ParallaxBackground *pb = get_parent() ? get_parent()->cast_to<ParallaxBackground>() : nullptr;
	if (!pb)
		return;
	RID c = pb->get_world_2d()->get_canvas();
	VisualServer::get_singleton()->canvas_set_item_mirroring(c, get_canvas_item(), mirroring);
}

void ParallaxLayer::set_mirroring(const Size2 &p_mirroring) {
	mirroring = p_mirroring;
	if (mirroring.x < 0)
		mirroring.x = 0;
	if (mirroring.y < 0)
		mirroring.y = 0;
	_update_mirroring();
}

/* Wraps p_value into (-d, 0]; an axis without a usable distance stays as it is. */
static float wrap_mirrored(float p_value, float p_distance) {
	if (p_distance == 0 || !std::isfinite(p_distance))
		return p_value;
	// The division is done in double. With a distance of 100, a value of 250 gives ceil(2.5) = 3
	// and so -50, 200 gives 0, and -30 stays -30.
	double d = p_distance;
	return float(p_value - d * std::ceil(p_value / d));
}

// Motion scale and p_scale act on the sum of both offsets, while motion_offset is added last and
// stays unscaled: entry 10, offset -110, motion scale 0.5, scale 2 and motion offset 5 give -95.
// In the editor the node keeps the position it was given.
void ParallaxLayer::set_base_offset_and_scale(const Point2 &p_offset, float p_scale) {
	if (!is_inside_tree())
		return;
	if (get_tree()->is_editor_hint())
		return;

	// The entry position moves with the offset, at the same rate.
	Point2 new_ofs = ((orig_offset + p_offset) * motion_scale) * p_scale + motion_offset;
	if (mirroring.x != 0)
		new_ofs.x = wrap_mirrored(new_ofs.x, mirroring.x * p_scale);
	if (mirroring.y != 0)
		new_ofs.y = wrap_mirrored(new_ofs.y, mirroring.y * p_scale);

	set_pos_and_scale(new_ofs, Vector2(1, 1) * p_scale);
}

void ParallaxLayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// Kept apart from the node's position, which each placement overwrites; adding the
			// offset to the current position would accumulate the motion.
			orig_offset = get_pos();
			_update_mirroring();
		} break;
	}
}

void ParallaxLayer::_bind_methods() {
	ObjectTypeDB::bind_method("set_motion_scale", &ParallaxLayer::set_motion_scale);
	ObjectTypeDB::bind_method("get_motion_scale", &ParallaxLayer::get_motion_scale);
	ObjectTypeDB::bind_method("set_motion_offset", &ParallaxLayer::set_motion_offset);
	ObjectTypeDB::bind_method("get_motion_offset", &ParallaxLayer::get_motion_offset);
	ObjectTypeDB::bind_method("set_mirroring", &ParallaxLayer::set_mirroring);
	ObjectTypeDB::bind_method("get_mirroring", &ParallaxLayer::get_mirroring);

	ObjectTypeDB::add_property("ParallaxLayer", PropertyInfo(Variant::VECTOR2, "motion/scale"), "set_motion_scale", "get_motion_scale");
	ObjectTypeDB::add_property("ParallaxLayer", PropertyInfo(Variant::VECTOR2, "motion/offset"), "set_motion_offset", "get_motion_offset");
	ObjectTypeDB::add_property("ParallaxLayer", PropertyInfo(Variant::VECTOR2, "motion/mirroring"), "set_mirroring", "get_mirroring");
}
