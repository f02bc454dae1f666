/* GridMap: the items of a MeshLibrary placed on an integer grid of cells. The
 * cell table is the only data of its own; octants (cubes of octant_size
 * cells, split by area) hold the derived server objects: one multimesh
 * instance per item, one static body with one shape per cell, navigation
 * meshes, and an optional baked mesh. Every cell key lies in exactly one item
 * entry of the octant computed for it; edits mark octants dirty and one
 * deferred call per frame rebuilds them. */
#ifndef GRID_MAP_H
#define GRID_MAP_H

#include "core/map.h"
#include "core/set.h"
#include "scene/3d/navigation_mesh.h"
#include "scene/3d/spatial.h"
#include "scene/resources/mesh_library.h"
#include "scene/resources/multimesh.h"

class BakedLightInstance;
class Navigation;
class TriangleMesh;

class GridMap : public Spatial {
	OBJ_TYPE(GridMap, Spatial);

public:
	enum {
		INVALID_CELL_ITEM = -1
	};

	union IndexKey {
		struct {
			int16_t x;
			int16_t y;
			int16_t z;
		};
		uint64_t key;

		bool operator<(const IndexKey &p_key) const { return key < p_key.key; }
		bool operator==(const IndexKey &p_key) const { return key == p_key.key; }
		IndexKey() { key = 0; }
	};

	union OctantKey {
		struct {
			int16_t x;
			int16_t y;
			int16_t z;
			int16_t area;
		};
		uint64_t key;

		bool operator<(const OctantKey &p_key) const { return key < p_key.key; }
		OctantKey() { key = 0; }
	};

	union Cell {
		struct {
			unsigned int item : 16;
			unsigned int rot : 5;
			unsigned int layer : 11; // always zero
		};
		uint32_t cell;

		Cell() { cell = 0; }
	};

	struct Octant {
		struct NavMesh {
			int id = 0;
			Transform xform;
		};
		struct ItemInstances {
			Set<IndexKey> cells;
			Ref<Mesh> mesh;
			Ref<Shape> shape;
			Ref<MultiMesh> multimesh;
			RID multimesh_instance;
			Ref<NavigationMesh> navmesh;
		};

		Ref<Mesh> baked;
		RID baked_instance;
		RID collision_debug;
		RID collision_debug_instance;
		bool dirty = true;
		RID static_body;
		Map<int, ItemInstances> items;
		Map<IndexKey, NavMesh> navmesh_ids;
	};

	struct Area {
		struct Portal {
			Transform xform;
			RID instance;
		};
		String name;
		RID portal;
		RID room;
		IndexKey from;
		IndexKey to;
		Vector<Portal> portals;
		float portal_disable_distance = 0;
		Color portal_disable_color = Color(0, 0, 0, 1);
		bool exterior_portal = false;
	};

	struct BakeLight {
		int type = 0;
		Vector3 pos;
		Vector3 dir;
		float param[10] = {};
	};

private:
	Transform last_transform;
	float cell_size = 2.0;
	int octant_size = 4;
	bool center_x = true;
	bool center_y = true;
	bool center_z = true;
	bool bake = false;
	float cell_scale = 1.0;
	Navigation *navigation = nullptr;
	bool clip = false;
	bool clip_above = true;
	int clip_floor = 0;
	bool restoring_baked = false;
	Vector3::Axis clip_axis = Vector3::AXIS_Z;
	Ref<MeshLibrary> theme;
	Map<OctantKey, Octant *> octant_map;
	Map<IndexKey, Cell> cell_map;
	Map<int, Area *> area_map;
	bool awaiting_update = false;
	BakedLightInstance *baked_light_instance = nullptr;
	bool use_baked_light = false;

	/* Baked meshes of stored "data" whose octants belong to areas not made
	 * yet: the stored properties list "data" before the areas, so each stored
	 * area's bounds applies them again until the node enters the tree. */
	struct PendingBaked {
		OctantKey key;
		Ref<Mesh> mesh;
		bool applied = false;
	};
	Vector<PendingBaked> pending_baked;

	OctantKey _octant_key_of(const IndexKey &p_key) const;
	Transform _cell_transform(const IndexKey &p_key, const Cell &p_cell, bool p_clip, bool p_scale) const;
	Vector3 _octant_offset(const OctantKey &p_key) const;
	void _delete_octant(Octant *p_octant);
	void _destroy_area(Area *p_area);
	void _register_navmesh(Octant &p_octant, const IndexKey &p_key, const Transform &p_xform, const Ref<NavigationMesh> &p_navmesh);
	RID _baked_light_rid() const;
	bool _set_data(const Dictionary &p_data);
	void _apply_pending_baked(bool p_final);
	void _release_baked_light();

	void _recreate_octant_data();
	void _clear_internal(bool p_keep_areas);
	void _queue_dirty_map();
	void _update_dirty_map_callback();
	void _octant_update(const OctantKey &p_key);
	void _octant_enter_world(const OctantKey &p_key);
	void _octant_exit_world(const OctantKey &p_key);
	void _octant_transform(const OctantKey &p_key);
	void _octant_enter_tree(const OctantKey &p_key);
	void _octant_clear_navmesh(const OctantKey &p_key);
	void _octant_clear_baked(const OctantKey &p_key);
	void _octant_bake(const OctantKey &p_key, const TriangleMesh *p_tmesh, const Vector<BakeLight> &p_lights, List<Vector3> *r_prebake);
	void _find_baked_light();
	void _baked_light_changed();
	Array _get_baked_light_meshes();

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_theme(const Ref<MeshLibrary> &p_theme);
	Ref<MeshLibrary> get_theme() const { return theme; }

	void set_bake(bool p_bake);
	bool is_baking_enabled() const { return bake; }

	void set_cell_size(float p_size);
	float get_cell_size() const { return cell_size; }

	void set_octant_size(int p_size);
	int get_octant_size() const { return octant_size; }

	void set_center_x(bool p_enable);
	bool get_center_x() const { return center_x; }
	void set_center_y(bool p_enable);
	bool get_center_y() const { return center_y; }
	void set_center_z(bool p_enable);
	bool get_center_z() const { return center_z; }

	void set_cell_scale(float p_scale);
	float get_cell_scale() const { return cell_scale; }

	void set_cell_item(int p_x, int p_y, int p_z, int p_item, int p_orientation = 0);
	int get_cell_item(int p_x, int p_y, int p_z) const;
	int get_cell_item_orientation(int p_x, int p_y, int p_z) const;

	void set_clip(bool p_enabled, bool p_clip_above = true, int p_floor = 0, Vector3::Axis p_axis = Vector3::AXIS_X);

	void resource_changed(const RES &p_res);

	Error create_area(int p_id, const AABB &p_bounds);
	AABB area_get_bounds(int p_area) const;
	void area_set_exterior_portal(int p_area, bool p_enable);
	void area_set_name(int p_area, const String &p_name);
	String area_get_name(int p_area) const;
	bool area_is_exterior_portal(int p_area) const;
	void area_set_portal_disable_distance(int p_area, float p_distance);
	float area_get_portal_disable_distance(int p_area) const;
	void area_set_portal_disable_color(int p_area, Color p_color);
	Color area_get_portal_disable_color(int p_area) const;
	void erase_area(int p_area);
	int get_unused_area_id() const;
	void get_area_list(List<int> *p_areas) const;

	void bake_geometry();
	void set_use_baked_light(bool p_use);
	bool is_using_baked_light() const { return use_baked_light; }

	void clear();

	/* The octants and cells, for tests and tools. */
	const Map<OctantKey, Octant *> &get_octant_map() const { return octant_map; }
	const Map<IndexKey, Cell> &get_cell_map() const { return cell_map; }
	bool is_awaiting_update() const { return awaiting_update; }

	GridMap();
	~GridMap();
};

#endif // GRID_MAP_H
