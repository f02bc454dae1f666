/* The parallax background's scroll: camera transforms in, the limited offset
 * out to the layers. The child count is read again before each child, so a
 * layer that adds or removes siblings while it moves is handled. */
#include "scene/2d/parallax_background.h"

#include "core/object_type_db.h"
#include "scene/2d/parallax_layer.h"

void ParallaxBackground::_camera_moved(const Matrix32 &p_transform) {
	set_scroll_offset(p_transform.get_origin());
	// Taken after the layers moved: a zoom change reaches them at the next
	// update.
	set_scroll_scale(p_transform.get_scale().dot(Vector2(0.5, 0.5)));
}

void ParallaxBackground::_update_scroll() {
	if (!is_inside_tree())
		return;

	Vector2 ofs = scroll_base_ofs + scroll_ofs * scroll_base_scale;
	Size2 vps = get_viewport_size();

	// The top-left of the visible area, limited per axis where the span is
	// not empty; below the begin wins over past the end.
	ofs = -ofs;
	for (int axis = 0; axis < 2; axis++) {
		if (limit_begin[axis] >= limit_end[axis])
			continue;
		if (ofs[axis] < limit_begin[axis])
			ofs[axis] = limit_begin[axis];
		else if (ofs[axis] + vps[axis] > limit_end[axis])
			ofs[axis] = limit_end[axis] - vps[axis];
	}
	ofs = -ofs;
	final_offset = ofs;

	float scale = get_layer_scale();
	for (int i = 0; i < get_child_count(); i++) {
		ParallaxLayer *l = get_child(i)->cast_to<ParallaxLayer>();
		if (l)
			l->set_base_offset_and_scale(ofs, scale);
	}
}

void ParallaxBackground::set_scroll_offset(const Point2 &p_ofs) {
	scroll_ofs = p_ofs;
	_update_scroll();
}

void ParallaxBackground::set_scroll_base_offset(const Point2 &p_ofs) {
	scroll_base_ofs = p_ofs;
	_update_scroll();
}

void ParallaxBackground::set_scroll_base_scale(const Point2 &p_ofs) {
	scroll_base_scale = p_ofs;
	_update_scroll();
}

void ParallaxBackground::set_limit_begin(const Point2 &p_ofs) {
	limit_begin = p_ofs;
	_update_scroll();
}

void ParallaxBackground::set_limit_end(const Point2 &p_ofs) {
	limit_end = p_ofs;
	_update_scroll();
}

void ParallaxBackground::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// The name every Camera2D of this viewport calls.
			group_name = "__cameras_" + itos(get_viewport().get_id());
			add_to_group(group_name, false);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			remove_from_group(group_name);
		} break;
	}
}

void ParallaxBackground::_bind_methods() {
	ObjectTypeDB::bind_method("_camera_moved", &ParallaxBackground::_camera_moved);
	ObjectTypeDB::bind_method("set_scroll_offset", &ParallaxBackground::set_scroll_offset);
	ObjectTypeDB::bind_method("get_scroll_offset", &ParallaxBackground::get_scroll_offset);
	ObjectTypeDB::bind_method("set_scroll_base_offset", &ParallaxBackground::set_scroll_base_offset);
	ObjectTypeDB::bind_method("get_scroll_base_offset", &ParallaxBackground::get_scroll_base_offset);
	ObjectTypeDB::bind_method("set_scroll_base_scale", &ParallaxBackground::set_scroll_base_scale);
	ObjectTypeDB::bind_method("get_scroll_base_scale", &ParallaxBackground::get_scroll_base_scale);
	ObjectTypeDB::bind_method("set_limit_begin", &ParallaxBackground::set_limit_begin);
	ObjectTypeDB::bind_method("get_limit_begin", &ParallaxBackground::get_limit_begin);
	ObjectTypeDB::bind_method("set_limit_end", &ParallaxBackground::set_limit_end);
	ObjectTypeDB::bind_method("get_limit_end", &ParallaxBackground::get_limit_end);
	ObjectTypeDB::bind_method("set_ignore_camera_zoom", &ParallaxBackground::set_ignore_camera_zoom);
	ObjectTypeDB::bind_method("is_ignore_camera_zoom", &ParallaxBackground::is_ignore_camera_zoom);

	ObjectTypeDB::add_property("ParallaxBackground", PropertyInfo(Variant::VECTOR2, "scroll/offset"), "set_scroll_offset", "get_scroll_offset");
	ObjectTypeDB::add_property("ParallaxBackground", PropertyInfo(Variant::VECTOR2, "scroll/base_offset"), "set_scroll_base_offset", "get_scroll_base_offset");
	ObjectTypeDB::add_property("ParallaxBackground", PropertyInfo(Variant::VECTOR2, "scroll/base_scale"), "set_scroll_base_scale", "get_scroll_base_scale");
	ObjectTypeDB::add_property("ParallaxBackground", PropertyInfo(Variant::VECTOR2, "scroll/limit_begin"), "set_limit_begin", "get_limit_begin");
	ObjectTypeDB::add_property("ParallaxBackground", PropertyInfo(Variant::VECTOR2, "scroll/limit_end"), "set_limit_end", "get_limit_end");
	ObjectTypeDB::add_property("ParallaxBackground", PropertyInfo(Variant::BOOL, "scroll/ignore_camera_zoom"), "set_ignore_camera_zoom", "is_ignore_camera_zoom");
}

ParallaxBackground::ParallaxBackground() {
	set_layer(-1); // behind the scene's own canvas
}
