/* The tile set's records, their script operations and their stored form.
 * Four setters (occluder, navigation polygon and their offsets) emit no
 * "changed": a tile map connected to the set does not rebuild for them. Ids
 * and region components read from outside saturate at the ends of the int
 * range instead of wrapping. */
#include "scene/resources/tile_set.h"

#include <climits>
#include <cmath>

#include "core/object_type_db.h"
#include "core/string_to_int_saturated.h"

int TileSet::parse_tile_id(const String &p_text) {
	return string_to_int_saturated(p_text);
}

static int saturated_int(real_t p_value) {
	if (std::isnan(p_value))
		return 0;
	if (p_value >= real_t(INT_MAX))
		return INT_MAX;
	if (p_value <= real_t(INT_MIN))
		return INT_MIN;
	return int(p_value); // truncation toward zero
}

void TileSet::create_tile(int p_id) {
	ERR_FAIL_COND(tile_map.has(p_id));
	tile_map[p_id] = Data();
	emit_changed();
}

void TileSet::tile_set_name(int p_id, const String &p_name) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	tile_map[p_id].name = p_name;
	emit_changed();
}

String TileSet::tile_get_name(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), String());
	return tile_map[p_id].name;
}

void TileSet::tile_set_texture(int p_id, const Ref<Texture> &p_texture) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	tile_map[p_id].texture = p_texture;
	emit_changed();
}

Ref<Texture> TileSet::tile_get_texture(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Ref<Texture>());
	return tile_map[p_id].texture;
}

void TileSet::tile_set_material(int p_id, const Ref<CanvasItemMaterial> &p_material) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	tile_map[p_id].material = p_material;
	emit_changed();
}

Ref<CanvasItemMaterial> TileSet::tile_get_material(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Ref<CanvasItemMaterial>());
	return tile_map[p_id].material;
}

void TileSet::tile_set_texture_offset(int p_id, const Vector2 &p_offset) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	tile_map[p_id].offset = p_offset;
	emit_changed();
}

Vector2 TileSet::tile_get_texture_offset(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Vector2());
	return tile_map[p_id].offset;
}

void TileSet::tile_set_shape_offset(int p_id, const Vector2 &p_offset) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	tile_map[p_id].shape_offset = p_offset;
	emit_changed();
}

Vector2 TileSet::tile_get_shape_offset(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Vector2());
	return tile_map[p_id].shape_offset;
}

void TileSet::tile_set_region(int p_id, const Rect2 &p_region) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	int *region = tile_map[p_id].region;
	region[0] = saturated_int(p_region.pos.x);
	region[1] = saturated_int(p_region.pos.y);
	region[2] = saturated_int(p_region.size.x);
	region[3] = saturated_int(p_region.size.y);
	emit_changed();
}

Rect2 TileSet::tile_get_region(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Rect2());
	const int *region = tile_map[p_id].region;
	return Rect2(region[0], region[1], region[2], region[3]);
}

void TileSet::tile_set_shape(int p_id, const Ref<Shape2D> &p_shape) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	Vector<Ref<Shape2D>> &shapes = tile_map[p_id].shapes;
	shapes.resize(1);
	shapes[0] = p_shape;
	emit_changed();
}

Ref<Shape2D> TileSet::tile_get_shape(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Ref<Shape2D>());
	const Vector<Ref<Shape2D>> &shapes = tile_map[p_id].shapes;
	return shapes.size() ? shapes[0] : Ref<Shape2D>();
}

void TileSet::tile_set_shapes(int p_id, const Vector<Ref<Shape2D>> &p_shapes) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	tile_map[p_id].shapes = p_shapes;
	emit_changed();
}

Vector<Ref<Shape2D>> TileSet::tile_get_shapes(int p_id) const {
	ERR_FAIL_COND_TEXT_RETURNED_V(!tile_map.has(p_id), "!tile_map.has(p_id)", "Vector<Ref<Shape2D> >()", Vector<Ref<Shape2D>>());
	return tile_map[p_id].shapes;
}

void TileSet::_tile_set_shapes(int p_id, const Array &p_shapes) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	Vector<Ref<Shape2D>> shapes;
	for (int i = 0; i < p_shapes.size(); i++) {
		Ref<Shape2D> shape = p_shapes[i];
		// A tile map takes every entry for a shape: keep nothing else.
		ERR_CONTINUE_TEXT(shape.is_null(), "p_shapes[i] is not a Shape2D");
		shapes.push_back(shape);
	}
	tile_set_shapes(p_id, shapes);
}

Array TileSet::_tile_get_shapes(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Array());
	const Vector<Ref<Shape2D>> &shapes = tile_map[p_id].shapes;
	Array out;
	out.resize(shapes.size());
	for (int i = 0; i < shapes.size(); i++)
		out[i] = shapes[i];
	return out;
}

void TileSet::tile_set_occluder_offset(int p_id, const Vector2 &p_offset) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	tile_map[p_id].occluder_offset = p_offset;
}

Vector2 TileSet::tile_get_occluder_offset(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Vector2());
	return tile_map[p_id].occluder_offset;
}

void TileSet::tile_set_light_occluder(int p_id, const Ref<OccluderPolygon2D> &p_occluder) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	tile_map[p_id].occluder = p_occluder;
}

Ref<OccluderPolygon2D> TileSet::tile_get_light_occluder(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Ref<OccluderPolygon2D>());
	return tile_map[p_id].occluder;
}

void TileSet::tile_set_navigation_polygon_offset(int p_id, const Vector2 &p_offset) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	tile_map[p_id].navigation_polygon_offset = p_offset;
}

Vector2 TileSet::tile_get_navigation_polygon_offset(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Vector2());
	return tile_map[p_id].navigation_polygon_offset;
}

void TileSet::tile_set_navigation_polygon(int p_id, const Ref<NavigationPolygon> &p_navigation_polygon) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	tile_map[p_id].navigation_polygon = p_navigation_polygon;
}

Ref<NavigationPolygon> TileSet::tile_get_navigation_polygon(int p_id) const {
	ERR_FAIL_COND_V(!tile_map.has(p_id), Ref<NavigationPolygon>());
	return tile_map[p_id].navigation_polygon;
}

void TileSet::remove_tile(int p_id) {
	ERR_FAIL_COND(!tile_map.has(p_id));
	tile_map.erase(p_id);
	emit_changed();
}

void TileSet::clear() {
	tile_map.clear();
	emit_changed();
}

int TileSet::get_last_unused_tile_id() const {
	if (tile_map.empty())
		return 0;
	int last = tile_map.back()->key();
	// No id lies above the largest int: the largest id itself is answered,
	// so that creating it is refused rather than wrapping to the smallest.
	ERR_FAIL_COND_V(last == INT_MAX, INT_MAX);
	return last + 1;
}

int TileSet::find_tile_by_name(const String &p_name) const {
	for (const Map<int, Data>::Element *E = tile_map.front(); E; E = E->next()) {
		if (E->get().name == p_name)
			return E->key();
	}
	return -1;
}

void TileSet::get_tile_list(List<int> *p_tiles) const {
	for (const Map<int, Data>::Element *E = tile_map.front(); E; E = E->next())
		p_tiles->push_back(E->key());
}

Array TileSet::_get_tiles_ids() const {
	Array ids;
	for (const Map<int, Data>::Element *E = tile_map.front(); E; E = E->next())
		ids.push_back(E->key());
	return ids;
}

bool TileSet::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	int slash = name.find("/");
	if (slash == -1)
		return false;
	int id = parse_tile_id(name.substr(0, slash));
	if (!tile_map.has(id))
		create_tile(id);
	String what = name.substr(slash + 1, name.length());

	if (what == "name")
		tile_set_name(id, p_value);
	else if (what == "texture")
		tile_set_texture(id, p_value);
	else if (what == "tex_offset")
		tile_set_texture_offset(id, p_value);
	else if (what == "material")
		tile_set_material(id, p_value);
	else if (what == "shape_offset")
		tile_set_shape_offset(id, p_value);
	else if (what == "region")
		tile_set_region(id, p_value);
	else if (what == "shape")
		tile_set_shape(id, p_value);
	else if (what == "shapes")
		_tile_set_shapes(id, p_value);
	else if (what == "occluder")
		tile_set_light_occluder(id, p_value);
	else if (what == "occluder_offset")
		tile_set_occluder_offset(id, p_value);
	else if (what == "navigation")
		tile_set_navigation_polygon(id, p_value);
	else if (what == "navigation_offset")
		tile_set_navigation_polygon_offset(id, p_value);
	else
		return false;
	return true;
}

bool TileSet::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	int slash = name.find("/");
	if (slash == -1)
		return false;
	int id = parse_tile_id(name.substr(0, slash));
	ERR_FAIL_COND_V(!tile_map.has(id), false);
	String what = name.substr(slash + 1, name.length());

	if (what == "name")
		r_ret = tile_get_name(id);
	else if (what == "texture")
		r_ret = tile_get_texture(id);
	else if (what == "tex_offset")
		r_ret = tile_get_texture_offset(id);
	else if (what == "material")
		r_ret = tile_get_material(id);
	else if (what == "shape_offset")
		r_ret = tile_get_shape_offset(id);
	else if (what == "region")
		r_ret = tile_get_region(id);
	else if (what == "shape")
		r_ret = tile_get_shape(id);
	else if (what == "shapes")
		r_ret = _tile_get_shapes(id);
	else if (what == "occluder")
		r_ret = tile_get_light_occluder(id);
	else if (what == "occluder_offset")
		r_ret = tile_get_occluder_offset(id);
	else if (what == "navigation")
		r_ret = tile_get_navigation_polygon(id);
	else if (what == "navigation_offset")
		r_ret = tile_get_navigation_polygon_offset(id);
	else
		return false;
	return true;
}

void TileSet::_get_property_list(List<PropertyInfo> *p_list) const {
	for (const Map<int, Data>::Element *E = tile_map.front(); E; E = E->next()) {
		String pre = itos(E->key()) + "/";
		p_list->push_back(PropertyInfo(Variant::STRING, pre + "name"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, pre + "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"));
		p_list->push_back(PropertyInfo(Variant::VECTOR2, pre + "tex_offset"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, pre + "material", PROPERTY_HINT_RESOURCE_TYPE, "CanvasItemMaterial"));
		p_list->push_back(PropertyInfo(Variant::RECT2, pre + "region"));
		p_list->push_back(PropertyInfo(Variant::VECTOR2, pre + "occluder_offset"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, pre + "occluder", PROPERTY_HINT_RESOURCE_TYPE, "OccluderPolygon2D"));
		p_list->push_back(PropertyInfo(Variant::VECTOR2, pre + "navigation_offset"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, pre + "navigation", PROPERTY_HINT_RESOURCE_TYPE, "NavigationPolygon"));
		p_list->push_back(PropertyInfo(Variant::VECTOR2, pre + "shape_offset"));
		p_list->push_back(PropertyInfo(Variant::OBJECT, pre + "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D", PROPERTY_USAGE_EDITOR));
		p_list->push_back(PropertyInfo(Variant::ARRAY, pre + "shapes", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
	}
}

void TileSet::_bind_methods() {
	ObjectTypeDB::bind_method("create_tile", &TileSet::create_tile);
	ObjectTypeDB::bind_method("tile_set_name", &TileSet::tile_set_name);
	ObjectTypeDB::bind_method("tile_get_name", &TileSet::tile_get_name);
	ObjectTypeDB::bind_method("tile_set_texture", &TileSet::tile_set_texture);
	ObjectTypeDB::bind_method("tile_get_texture:Texture", &TileSet::tile_get_texture);
	ObjectTypeDB::bind_method("tile_set_material", &TileSet::tile_set_material);
	ObjectTypeDB::bind_method("tile_get_material:CanvasItemMaterial", &TileSet::tile_get_material);
	ObjectTypeDB::bind_method("tile_set_texture_offset", &TileSet::tile_set_texture_offset);
	ObjectTypeDB::bind_method("tile_get_texture_offset", &TileSet::tile_get_texture_offset);
	ObjectTypeDB::bind_method("tile_set_shape_offset", &TileSet::tile_set_shape_offset);
	ObjectTypeDB::bind_method("tile_get_shape_offset", &TileSet::tile_get_shape_offset);
	ObjectTypeDB::bind_method("tile_set_region", &TileSet::tile_set_region);
	ObjectTypeDB::bind_method("tile_get_region", &TileSet::tile_get_region);
	ObjectTypeDB::bind_method("tile_set_shape", &TileSet::tile_set_shape);
	ObjectTypeDB::bind_method("tile_get_shape:Shape2D", &TileSet::tile_get_shape);
	ObjectTypeDB::bind_method("tile_set_shapes", &TileSet::_tile_set_shapes);
	ObjectTypeDB::bind_method("tile_get_shapes", &TileSet::_tile_get_shapes);
	ObjectTypeDB::bind_method("tile_set_navigation_polygon", &TileSet::tile_set_navigation_polygon);
	ObjectTypeDB::bind_method("tile_get_navigation_polygon:NavigationPolygon", &TileSet::tile_get_navigation_polygon);
	ObjectTypeDB::bind_method("tile_set_navigation_polygon_offset", &TileSet::tile_set_navigation_polygon_offset);
	ObjectTypeDB::bind_method("tile_get_navigation_polygon_offset", &TileSet::tile_get_navigation_polygon_offset);
	ObjectTypeDB::bind_method("tile_set_light_occluder", &TileSet::tile_set_light_occluder);
	ObjectTypeDB::bind_method("tile_get_light_occluder:OccluderPolygon2D", &TileSet::tile_get_light_occluder);
	ObjectTypeDB::bind_method("tile_set_occluder_offset", &TileSet::tile_set_occluder_offset);
	ObjectTypeDB::bind_method("tile_get_occluder_offset", &TileSet::tile_get_occluder_offset);
	ObjectTypeDB::bind_method("remove_tile", &TileSet::remove_tile);
	ObjectTypeDB::bind_method("clear", &TileSet::clear);
	ObjectTypeDB::bind_method("get_last_unused_tile_id", &TileSet::get_last_unused_tile_id);
	ObjectTypeDB::bind_method("find_tile_by_name", &TileSet::find_tile_by_name);
	ObjectTypeDB::bind_method("get_tiles_ids", &TileSet::_get_tiles_ids);
}
