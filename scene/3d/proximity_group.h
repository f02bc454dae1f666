/* ProximityGroup: a 3D node that joins scene-tree groups named after its
 * group name and the grid cells around its own, so that near nodes share
 * groups and reach each other with broadcast. Groups are stamped with the
 * serial of the update that last confirmed them; stale names are swept in
 * rounds of at most 16 through a fixed buffer. A dropped name only leaves
 * current_groups: the node stays in that scene-tree group. */
#ifndef PROXIMITY_GROUP_H
#define PROXIMITY_GROUP_H

#include "core/map.h"
#include "scene/3d/spatial.h"

class ProximityGroup : public Spatial {
	OBJ_TYPE(ProximityGroup, Spatial);

	enum {
		STALE_BATCH = 16,
	};

	String group_name;
	int dispatch_mode = 0; // 0 calls the parent's method, anything else emits "broadcast"
	Vector3 grid_radius = Vector3(1, 1, 1);
	real_t grid_cell_size = 1.0;
	Map<StringName, uint32_t> current_groups;
	uint32_t update_serial = 0;

	void _new_group(const StringName &p_name);
	void _clear_groups();
	void _update_groups();
	void _add_groups(const int *p_cell, const String &p_base, int p_axis);
	void _proximity_group_broadcast(const String &p_name, const Variant &p_param);

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_group_name(const String &p_group_name) { group_name = p_group_name; }
	void set_dispatch_mode(int p_mode) { dispatch_mode = p_mode; }
	void set_grid_radius(const Vector3 &p_radius) { grid_radius = p_radius; }
	Vector3 get_grid_radius() const { return grid_radius; }

	/* Native only: the edge of a cell in world units, positive and finite;
	 * takes effect at the next transform change. */
	void set_grid_cell_size(real_t p_size);
	real_t get_grid_cell_size() const { return grid_cell_size; }

	void broadcast(const String &p_name, const Variant &p_param);

	/* The groups this node has put itself in, in map order. */
	Vector<StringName> get_current_groups() const;

	ProximityGroup() {}
};

#endif // PROXIMITY_GROUP_H
