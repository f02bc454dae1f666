/* Light2D: the setters' server calls, the light's place in the canvas, its
 * enabled state (the node's flag, its visibility and, with no editor in this
 * build, never an editor-only light) and the item rectangle of its texture. */
#include "scene/2d/light_2d.h"

#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "servers/visual_server.h"

static VisualServer *vs() {
	return VisualServer::get_singleton();
}

void Light2D::_update_light_visibility() {
	if (!is_inside_tree())
		return;
	vs()->canvas_light_set_enabled(canvas_light, enabled && is_visible() && !editor_only);
}

void Light2D::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			vs()->canvas_light_attach_to_canvas(canvas_light, get_canvas());
			_update_light_visibility();
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			vs()->canvas_light_set_transform(canvas_light, get_global_transform());
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			_update_light_visibility();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			vs()->canvas_light_attach_to_canvas(canvas_light, RID());
			_update_light_visibility();
		} break;
	}
}

/* The texture's size under the scale and its offset, in whole pixels, centred
 * on the offset; never smaller than one pixel. */
Rect2 Light2D::get_item_rect() const {
	if (texture.is_null())
		return Rect2(0, 0, 1, 1);
	// Saturated, so that a scale or offset from a file cannot overflow.
	Size2 scaled = texture->get_size() * _scale;
	int64_t w = real_to_int32_saturate(scaled.x), h = real_to_int32_saturate(scaled.y);
	int64_t x = real_to_int32_saturate(texture_offset.x) - w / 2;
	int64_t y = real_to_int32_saturate(texture_offset.y) - h / 2;
	if (w == 0 && h == 0)
		w = h = 1;
	return Rect2(x, y, w, h);
}

void Light2D::set_enabled(bool p_enabled) {
	enabled = p_enabled;
	_update_light_visibility();
}

void Light2D::set_editor_only(bool p_editor_only) {
	editor_only = p_editor_only;
	_update_light_visibility();
}

void Light2D::set_texture(const Ref<Texture> &p_texture) {
	texture = p_texture;
	vs()->canvas_light_set_texture(canvas_light, texture.is_valid() ? texture->get_rid() : RID());
	update_configuration_warning();
}

void Light2D::set_texture_offset(const Vector2 &p_offset) {
	texture_offset = p_offset;
	vs()->canvas_light_set_texture_offset(canvas_light, texture_offset);
	item_rect_changed();
}

void Light2D::set_texture_scale(float p_scale) {
	_scale = p_scale;
	vs()->canvas_light_set_scale(canvas_light, _scale);
	item_rect_changed();
}

void Light2D::set_color(const Color &p_color) {
	color = p_color;
	vs()->canvas_light_set_color(canvas_light, color);
}

void Light2D::set_height(float p_height) {
	height = p_height;
	vs()->canvas_light_set_height(canvas_light, height);
}

void Light2D::set_energy(float p_energy) {
	energy = p_energy;
	vs()->canvas_light_set_energy(canvas_light, energy);
}

void Light2D::set_z_range_min(int p_min) {
	z_min = p_min;
	vs()->canvas_light_set_z_range(canvas_light, z_min, z_max);
}

void Light2D::set_z_range_max(int p_max) {
	z_max = p_max;
	vs()->canvas_light_set_z_range(canvas_light, z_min, z_max);
}

void Light2D::set_layer_range_min(int p_min) {
	layer_min = p_min;
	vs()->canvas_light_set_layer_range(canvas_light, layer_min, layer_max);
}

void Light2D::set_layer_range_max(int p_max) {
	layer_max = p_max;
	vs()->canvas_light_set_layer_range(canvas_light, layer_min, layer_max);
}

void Light2D::set_item_mask(int p_mask) {
	item_mask = p_mask;
	vs()->canvas_light_set_item_mask(canvas_light, item_mask);
}

void Light2D::set_item_shadow_mask(int p_mask) {
	item_shadow_mask = p_mask;
	vs()->canvas_light_set_item_shadow_mask(canvas_light, item_shadow_mask);
}

void Light2D::set_mode(Mode p_mode) {
	mode = p_mode;
	vs()->canvas_light_set_mode(canvas_light, VisualServer::CanvasLightMode(int(mode)));
}

void Light2D::set_shadow_enabled(bool p_enabled) {
	shadow = p_enabled;
	vs()->canvas_light_set_shadow_enabled(canvas_light, shadow);
}

void Light2D::set_shadow_buffer_size(int p_size) {
	shadow_buffer_size = p_size;
	vs()->canvas_light_set_shadow_buffer_size(canvas_light, shadow_buffer_size);
}

void Light2D::set_shadow_esm_multiplier(float p_multiplier) {
	shadow_esm_multiplier = p_multiplier;
	vs()->canvas_light_set_shadow_esm_multiplier(canvas_light, shadow_esm_multiplier);
}

void Light2D::set_shadow_color(const Color &p_color) {
	shadow_color = p_color;
	vs()->canvas_light_set_shadow_color(canvas_light, shadow_color);
}

void Light2D::_bind_methods() {
	ObjectTypeDB::bind_method("set_enabled", &Light2D::set_enabled);
	ObjectTypeDB::bind_method("is_enabled", &Light2D::is_enabled);
	ObjectTypeDB::bind_method("set_editor_only", &Light2D::set_editor_only);
	ObjectTypeDB::bind_method("is_editor_only", &Light2D::is_editor_only);
	ObjectTypeDB::bind_method("set_texture", &Light2D::set_texture);
	ObjectTypeDB::bind_method("get_texture", &Light2D::get_texture);
	ObjectTypeDB::bind_method("set_texture_offset", &Light2D::set_texture_offset);
	ObjectTypeDB::bind_method("get_texture_offset", &Light2D::get_texture_offset);
	ObjectTypeDB::bind_method("set_color", &Light2D::set_color);
	ObjectTypeDB::bind_method("get_color", &Light2D::get_color);
	ObjectTypeDB::bind_method("set_height", &Light2D::set_height);
	ObjectTypeDB::bind_method("get_height", &Light2D::get_height);
	ObjectTypeDB::bind_method("set_energy", &Light2D::set_energy);
	ObjectTypeDB::bind_method("get_energy", &Light2D::get_energy);
	ObjectTypeDB::bind_method("set_texture_scale", &Light2D::set_texture_scale);
	ObjectTypeDB::bind_method("get_texture_scale", &Light2D::get_texture_scale);
	ObjectTypeDB::bind_method("set_z_range_min", &Light2D::set_z_range_min);
	ObjectTypeDB::bind_method("get_z_range_min", &Light2D::get_z_range_min);
	ObjectTypeDB::bind_method("set_z_range_max", &Light2D::set_z_range_max);
	ObjectTypeDB::bind_method("get_z_range_max", &Light2D::get_z_range_max);
	ObjectTypeDB::bind_method("set_layer_range_min", &Light2D::set_layer_range_min);
	ObjectTypeDB::bind_method("get_layer_range_min", &Light2D::get_layer_range_min);
	ObjectTypeDB::bind_method("set_layer_range_max", &Light2D::set_layer_range_max);
	ObjectTypeDB::bind_method("get_layer_range_max", &Light2D::get_layer_range_max);
	ObjectTypeDB::bind_method("set_item_mask", &Light2D::set_item_mask);
	ObjectTypeDB::bind_method("get_item_mask", &Light2D::get_item_mask);
	ObjectTypeDB::bind_method("set_item_shadow_mask", &Light2D::set_item_shadow_mask);
	ObjectTypeDB::bind_method("get_item_shadow_mask", &Light2D::get_item_shadow_mask);
	ObjectTypeDB::bind_method("set_mode", &Light2D::set_mode);
	ObjectTypeDB::bind_method("get_mode", &Light2D::get_mode);
	ObjectTypeDB::bind_method("set_shadow_enabled", &Light2D::set_shadow_enabled);
	ObjectTypeDB::bind_method("is_shadow_enabled", &Light2D::is_shadow_enabled);
	ObjectTypeDB::bind_method("set_shadow_buffer_size", &Light2D::set_shadow_buffer_size);
	ObjectTypeDB::bind_method("get_shadow_buffer_size", &Light2D::get_shadow_buffer_size);
	ObjectTypeDB::bind_method("set_shadow_esm_multiplier", &Light2D::set_shadow_esm_multiplier);
	ObjectTypeDB::bind_method("get_shadow_esm_multiplier", &Light2D::get_shadow_esm_multiplier);
	ObjectTypeDB::bind_method("set_shadow_color", &Light2D::set_shadow_color);
	ObjectTypeDB::bind_method("get_shadow_color", &Light2D::get_shadow_color);

	const String z_range = itos(VisualServer::CANVAS_ITEM_Z_MIN) + "," + itos(VisualServer::CANVAS_ITEM_Z_MAX) + ",1";
	const struct {
		Variant::Type type;
		const char *name;
		PropertyHint hint;
		String hint_string;
		const char *setter;
		const char *getter;
	} properties[] = {
		{ Variant::BOOL, "enabled", PROPERTY_HINT_NONE, "", "set_enabled", "is_enabled" },
		{ Variant::BOOL, "editor_only", PROPERTY_HINT_NONE, "", "set_editor_only", "is_editor_only" },
		{ Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture", "set_texture", "get_texture" },
		{ Variant::VECTOR2, "offset", PROPERTY_HINT_NONE, "", "set_texture_offset", "get_texture_offset" },
		{ Variant::REAL, "scale", PROPERTY_HINT_RANGE, "0.01,50,0.01", "set_texture_scale", "get_texture_scale" },
		{ Variant::COLOR, "color", PROPERTY_HINT_NONE, "", "set_color", "get_color" },
		{ Variant::REAL, "energy", PROPERTY_HINT_RANGE, "0.01,100,0.01", "set_energy", "get_energy" },
		{ Variant::INT, "mode", PROPERTY_HINT_ENUM, "Add,Sub,Mix,Mask", "set_mode", "get_mode" },
		{ Variant::REAL, "range/height", PROPERTY_HINT_RANGE, "-100,100,0.1", "set_height", "get_height" },
		{ Variant::INT, "range/z_min", PROPERTY_HINT_RANGE, z_range, "set_z_range_min", "get_z_range_min" },
		{ Variant::INT, "range/z_max", PROPERTY_HINT_RANGE, z_range, "set_z_range_max", "get_z_range_max" },
		{ Variant::INT, "range/layer_min", PROPERTY_HINT_RANGE, "-512,512,1", "set_layer_range_min", "get_layer_range_min" },
		{ Variant::INT, "range/layer_max", PROPERTY_HINT_RANGE, "-512,512,1", "set_layer_range_max", "get_layer_range_max" },
		{ Variant::INT, "range/item_mask", PROPERTY_HINT_ALL_FLAGS, "", "set_item_mask", "get_item_mask" },
		{ Variant::BOOL, "shadow/enabled", PROPERTY_HINT_NONE, "", "set_shadow_enabled", "is_shadow_enabled" },
		{ Variant::COLOR, "shadow/color", PROPERTY_HINT_NONE, "", "set_shadow_color", "get_shadow_color" },
		{ Variant::INT, "shadow/buffer_size", PROPERTY_HINT_RANGE, "32,16384,1", "set_shadow_buffer_size", "get_shadow_buffer_size" },
		{ Variant::REAL, "shadow/esm_multiplier", PROPERTY_HINT_RANGE, "1,4096,0.1", "set_shadow_esm_multiplier", "get_shadow_esm_multiplier" },
		{ Variant::INT, "shadow/item_mask", PROPERTY_HINT_ALL_FLAGS, "", "set_item_shadow_mask", "get_item_shadow_mask" },
	};
	for (const auto &p : properties)
		ObjectTypeDB::add_property("Light2D", PropertyInfo(p.type, p.name, p.hint, p.hint_string), p.setter, p.getter);

	BIND_CONSTANT(MODE_ADD);
	BIND_CONSTANT(MODE_SUB);
	BIND_CONSTANT(MODE_MIX);
	BIND_CONSTANT(MODE_MASK);
}

Light2D::Light2D() {
	canvas_light = vs()->canvas_light_create();
}

Light2D::~Light2D() {
	vs()->free(canvas_light);
}
