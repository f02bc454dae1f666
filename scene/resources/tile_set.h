/* TileSet: numbered tiles for tile maps. Each tile names a texture region and
 * carries its drawing offset, material, collision shapes, light occluder and
 * navigation polygon, each with its offset. Any int is an id; walks go in
 * ascending id order. The set is stored entirely as dynamic properties named
 * "<id>/<key>". */
#ifndef TILE_SET_H
#define TILE_SET_H

#include "core/map.h"
#include "core/resource.h"
#include "scene/2d/canvas_item.h"
#include "scene/2d/light_occluder_2d.h"
#include "scene/2d/navigation_polygon.h"
#include "scene/resources/shape_2d.h"
#include "scene/resources/texture.h"

class TileSet : public Resource {
	OBJ_TYPE(TileSet, Resource);

	struct Data {
		String name;
		Ref<Texture> texture;
		Vector2 offset;
		Vector2 shape_offset;
		int region[4] = { 0, 0, 0, 0 }; // x, y, width, height
		Vector<Ref<Shape2D>> shapes;
		Vector2 occluder_offset;
		Ref<OccluderPolygon2D> occluder;
		Vector2 navigation_polygon_offset;
		Ref<NavigationPolygon> navigation_polygon;
		Ref<CanvasItemMaterial> material;
	};

	Map<int, Data> tile_map;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

	void _tile_set_shapes(int p_id, const Array &p_shapes);
	Array _tile_get_shapes(int p_id) const;
	Array _get_tiles_ids() const;

public:
	/* The id a "<id>/<key>" property name starts with: the text before the
	 * first "/" read as an integer, saturating at the ends of the int range. */
	static int parse_tile_id(const String &p_text);

	void create_tile(int p_id);
	bool has_tile(int p_id) const { return tile_map.has(p_id); }

	void tile_set_name(int p_id, const String &p_name);
	String tile_get_name(int p_id) const;
	void tile_set_texture(int p_id, const Ref<Texture> &p_texture);
	Ref<Texture> tile_get_texture(int p_id) const;
	void tile_set_texture_offset(int p_id, const Vector2 &p_offset);
	Vector2 tile_get_texture_offset(int p_id) const;
	void tile_set_shape_offset(int p_id, const Vector2 &p_offset);
	Vector2 tile_get_shape_offset(int p_id) const;
	void tile_set_region(int p_id, const Rect2 &p_region);
	Rect2 tile_get_region(int p_id) const;
	void tile_set_shape(int p_id, const Ref<Shape2D> &p_shape);
	Ref<Shape2D> tile_get_shape(int p_id) const;
	void tile_set_shapes(int p_id, const Vector<Ref<Shape2D>> &p_shapes);
	Vector<Ref<Shape2D>> tile_get_shapes(int p_id) const;
	void tile_set_material(int p_id, const Ref<CanvasItemMaterial> &p_material);
	Ref<CanvasItemMaterial> tile_get_material(int p_id) const;
	void tile_set_occluder_offset(int p_id, const Vector2 &p_offset);
	Vector2 tile_get_occluder_offset(int p_id) const;
	void tile_set_light_occluder(int p_id, const Ref<OccluderPolygon2D> &p_occluder);
	Ref<OccluderPolygon2D> tile_get_light_occluder(int p_id) const;
	void tile_set_navigation_polygon_offset(int p_id, const Vector2 &p_offset);
	Vector2 tile_get_navigation_polygon_offset(int p_id) const;
	void tile_set_navigation_polygon(int p_id, const Ref<NavigationPolygon> &p_navigation_polygon);
	Ref<NavigationPolygon> tile_get_navigation_polygon(int p_id) const;

	void remove_tile(int p_id);
	void clear();
	int get_last_unused_tile_id() const;
	int find_tile_by_name(const String &p_name) const;
	void get_tile_list(List<int> *p_tiles) const;

	TileSet() {}
};

#endif // TILE_SET_H
