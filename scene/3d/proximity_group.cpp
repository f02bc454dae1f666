/* The proximity group's cell names, stale sweep and broadcasts. */
#include "scene/3d/proximity_group.h"

#include <cmath>

#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"

// Joins the scene-tree group only for a name not yet in the map. A known name just gets the
// current serial, which saves it from the next sweep.
void ProximityGroup::_new_group(const StringName &p_name) {
	Map<StringName, uint32_t>::Element *E = current_groups.find(p_name);
	if (!E) {
		add_to_group(p_name);
		current_groups[p_name] = update_serial;
		return;
	}
	E->get() = update_serial;
}

// Names are collected first and erased afterwards, so the walk never steps from an erased element.
// A full batch that stops short of the end starts again from the front: 40 stale names go in
// rounds of 16, 16 and 8.
void ProximityGroup::_clear_groups() {
	StringName stale[STALE_BATCH];
	bool more;
	do {
		int count = 0;
		Map<StringName, uint32_t>::Element *E = current_groups.front();
		while (E && count < STALE_BATCH) {
			if (E->get() != update_serial)
				stale[count++] = E->key();
			E = E->next();
		}
		more = E != nullptr;
		for (int i = 0; i < count; i++)
			current_groups.erase(stale[i]);
	} while (more);
}

// Each level of the recursion appends one axis, and the z level registers the finished name. For
// base "g", cell (2, 0, -1) and radius 1 on each axis, the names run from "g|1|-1|-2" to
// "g|3|1|0", 27 in all.
void ProximityGroup::_add_groups(const int *p_cell, const String &p_base, int p_axis) {
	String prefix = p_base + "|";
	real_t radius = grid_radius[p_axis];
	if (radius == 0) {
		if (p_axis == 2)
			_new_group(prefix);
		else
			_add_groups(p_cell, prefix, p_axis + 1);
	}
	real_t c = p_cell[p_axis];
	// Saturated: a radius or position from a scene file may be anything.
	int64_t first = real_to_int32_saturate(c - radius);
	int64_t last = real_to_int32_saturate(c + radius);
	// The 64-bit counter can step past a last cell equal to the largest 32-bit value; a 32-bit one
	// would overflow there.
	for (int64_t i = first; i <= last; i++) {
		String name = prefix + itos(i);
		if (p_axis == 2)
			_new_group(name);
		else
			_add_groups(p_cell, name, p_axis + 1);
	}
}

// The half takes the sign of the value, so both sides of zero are treated alike: 1.4 is converted
// from 1.9, and -1.4 from -1.9.
static int cell_of(real_t p_scaled) {
	return real_to_int32_saturate(p_scaled > 0 ? p_scaled + 0.5 : p_scaled - 0.5);
}

void ProximityGroup::_update_groups() {
	if (grid_radius == Vector3(0, 0, 0))
		return;
	// The serial must move before the names are stamped; otherwise the sweep could not tell
	// confirmed names from old ones.
	update_serial++;

	// The position is measured in cells: x = 6 with a cell size of 2 gives 3.
	Vector3 pos = get_global_transform().get_origin() * (1.0 / grid_cell_size);
	int cell[3] = { cell_of(pos.x), cell_of(pos.y), cell_of(pos.z) };
	_add_groups(cell, group_name, 0);
	_clear_groups();
}

void ProximityGroup::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_EXIT_TREE: {
			// With a new serial and nothing stamped, every entry is stale and the sweep empties
			// the map.
			update_serial++;
			_clear_groups();
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			_update_groups();
		} break;
	}
}

void ProximityGroup::set_grid_cell_size(real_t p_size) {
	// The negated comparison also refuses NaN, which a test for p_size <= 0 would let through.
	// _update_groups divides by this value.
	ERR_FAIL_COND(!(p_size > 0) || !std::isfinite(p_size));
	grid_cell_size = p_size;
}

void ProximityGroup::broadcast(const String &p_name, const Variant &p_param) {
	if (!is_inside_tree())
		return;
	// One group call goes out per name, so a node sharing several names is reached through each.
	// The sender belongs to these groups as well.
	for (Map<StringName, uint32_t>::Element *E = current_groups.front(); E; E = E->next())
		get_tree()->call_group(SceneTree::GROUP_CALL_DEFAULT, E->key(), "_proximity_group_broadcast", p_name, p_param);
}

void ProximityGroup::_proximity_group_broadcast(const String &p_name, const Variant &p_param) {
	if (dispatch_mode == 0) {
		Node *parent = get_parent();
		if (parent)
			parent->call(p_name, p_param);
	} else {
		emit_signal("broadcast", p_name, p_param);
	}
}

Vector<StringName> ProximityGroup::get_current_groups() const {
	Vector<StringName> out;
	for (const Map<StringName, uint32_t>::Element *E = current_groups.front(); E; E = E->next())
		out.push_back(E->key());
	return out;
}

void ProximityGroup::_bind_methods() {
	ObjectTypeDB::bind_method("set_group_name", &ProximityGroup::set_group_name);
	ObjectTypeDB::bind_method("broadcast", &ProximityGroup::broadcast);
	ObjectTypeDB::bind_method("set_dispatch_mode", &ProximityGroup::set_dispatch_mode);
	// Bound although private, because broadcast reaches it by name through call_group.
	ObjectTypeDB::bind_method("_proximity_group_broadcast", &ProximityGroup::_proximity_group_broadcast);
	ObjectTypeDB::bind_method("set_grid_radius", &ProximityGroup::set_grid_radius);
	ObjectTypeDB::bind_method("get_grid_radius", &ProximityGroup::get_grid_radius);

	ObjectTypeDB::add_property("ProximityGroup", PropertyInfo(Variant::VECTOR3, "grid_radius"), "set_grid_radius", "get_grid_radius");
	ObjectTypeDB::add_signal("ProximityGroup", MethodInfo("broadcast", PropertyInfo(Variant::STRING, "name"), PropertyInfo(Variant::ARRAY, "parameters")));
}
