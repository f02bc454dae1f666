/* GridMap's cells, octants and their life in the world; its areas; baking
 * octants into lit meshes; and the stored properties. Cell coordinates fit the
 * 16-bit key fields and item numbers 16 bits, so a cell and its octant entry
 * always agree; every server object an octant makes is freed with it. */
#include "modules/gridmap/grid_map.h"

#include "core/math/triangle_mesh.h"
#include "core/message_queue.h"
#include "core/print_string.h"
#include "scene/3d/baked_light_instance.h"
#include "scene/3d/light.h"
#include "scene/3d/navigation.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/material.h"
#include "scene/resources/surface_tool.h"
#include "scene/resources/world.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

// The outer bound on a coordinate's magnitude: setters and getters report an error past it. The
// tighter KEY_RANGE is reported as an error only when setting; the getters answer quietly that
// there is no cell.
static const int MAX_CELL_RANGE = 1 << 20;
/* The magnitude of a coordinate, without overflow at the lowest int. */
static inline int64_t _magnitude(int p_value) {
	// The value is widened before it is negated: -2147483648 gives 2147483648, which an int cannot
	// hold.
	return p_value < 0 ? -int64_t(p_value) : int64_t(p_value);
}
// 32768, so storable coordinates run from -32768 to 32767 on each axis.
static const int KEY_RANGE = 1 << 15;

/* Cells and octants */

GridMap::OctantKey GridMap::_octant_key_of(const IndexKey &p_key) const {
	// The key depends on octant_size and on the areas as they are now. A cell must be looked up
	// with the same settings it was inserted under, so a change to either has to be followed by
	// _recreate_octant_data. The division truncates toward zero: with an octant size of 8, cells
	// -7 to 7 fall in octant 0, and -8 to -15 in octant -1.
	OctantKey ok;
	ok.x = p_key.x / octant_size;
	ok.y = p_key.y / octant_size;
	ok.z = p_key.z / octant_size;
	ok.area = 0;
	// Area bounds are half-open: from is inside, to is not. Since create_area refuses overlaps, at
	// most one area can match and the first hit is enough. Key 0 stands for no area, which is why
	// create_area refuses that id.
	for (const Map<int, Area *>::Element *E = area_map.front(); E; E = E->next()) {
		const Area &a = *E->get();
		if (p_key.x >= a.from.x && p_key.x < a.to.x && p_key.y >= a.from.y && p_key.y < a.to.y && p_key.z >= a.from.z && p_key.z < a.to.z) {
			ok.area = E->key();
			break;
		}
	}
	return ok;
}

// Places a cell in the GridMap's own space, before the node's global transform. p_clip lets the
// clip plane hide the cell, and p_scale applies cell_scale; baking turns both off.
Transform GridMap::_cell_transform(const IndexKey &p_key, const Cell &p_cell, bool p_clip, bool p_scale) const {
	Transform xform;
	bool hidden = false;
	// The floor layer itself stays visible: with clip_floor 3 and clip_above set, cell 4 is hidden
	// and cell 3 is not. A hidden cell gets a zero basis instead of being left out, so the
	// multimesh still has one instance per cell.
	if (p_clip && clip) {
		float f = clip_floor;
		float c = clip_axis == Vector3::AXIS_X ? p_key.x : (clip_axis == Vector3::AXIS_Y ? p_key.y : p_key.z);
		hidden = clip_above ? c > f : c < f;
	}
	if (hidden)
		xform.basis = Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0);
	else
		xform.basis.set_orthogonal_index(p_cell.rot);
	float half = (float)(cell_size * 0.5);
	// With a cell size of 2, cell 3 starts at 6, or at 7 when that axis is centred.
	xform.origin = Vector3(p_key.x * cell_size + (center_x ? half : 0), p_key.y * cell_size + (center_y ? half : 0), p_key.z * cell_size + (center_z ? half : 0));
	// Scaling touches the basis alone, so a cell's item grows or shrinks about its origin and the
	// spacing of the grid stays the same.
	if (p_scale)
		xform.basis.scale(Vector3(cell_scale, cell_scale, cell_scale));
	return xform;
}

// The origin that baked vertices are relative to. _octant_bake subtracts it, and the baked
// instance's transform adds it back. With octant size 8 and cell size 2, octant -1 lies at -16.
Vector3 GridMap::_octant_offset(const OctantKey &p_key) const {
	return Vector3(p_key.x * octant_size * cell_size, p_key.y * octant_size * cell_size, p_key.z * octant_size * cell_size);
}

// Without a baked light instance this is an empty RID, which is also what clears the setting on
// the visual instances.
RID GridMap::_baked_light_rid() const {
	return baked_light_instance ? baked_light_instance->get_baked_light_instance() : RID();
}

// Frees the octant and the server objects it owns, but leaves its octant_map entry in place. The
// caller must erase that entry or clear the map, as the pointer in it is dangling afterwards.
void GridMap::_delete_octant(Octant *p_octant) {
	if (navigation) {
		// An id of 0 means that no navmesh was registered for the cell. Removal needs the
		// Navigation node, so the tree exit clears the ids before it forgets the node.
		for (Map<IndexKey, Octant::NavMesh>::Element *E = p_octant->navmesh_ids.front(); E; E = E->next()) {
			if (E->get().id)
				navigation->navmesh_remove(E->get().id);
		}
		p_octant->navmesh_ids.clear();
	}
	VisualServer *vs = VisualServer::get_singleton();
	for (Map<int, Octant::ItemInstances>::Element *E = p_octant->items.front(); E; E = E->next())
		vs->free(E->get().multimesh_instance);
	if (p_octant->baked_instance.is_valid())
		vs->free(p_octant->baked_instance);
	// The debug instance goes before the mesh it is based on.
	if (p_octant->collision_debug_instance.is_valid())
		vs->free(p_octant->collision_debug_instance);
	if (p_octant->collision_debug.is_valid())
		vs->free(p_octant->collision_debug);
	PhysicsServer::get_singleton()->free(p_octant->static_body);
	memdelete(p_octant);
}

// Changes one cell in two steps: an existing cell is first taken out of its octant, then the new
// item is put in. A negative item stops after the first step and so erases the cell. Meshes,
// shapes and navmeshes are not touched here; the octant is marked dirty and _octant_update
// rebuilds it later.
void GridMap::set_cell_item(int p_x, int p_y, int p_z, int p_item, int p_orientation) {
	ERR_FAIL_INDEX_TEXT(_magnitude(p_x), MAX_CELL_RANGE, "((p_x<0)?(-(p_x)):(p_x))", "1<<20");
	ERR_FAIL_INDEX_TEXT(_magnitude(p_y), MAX_CELL_RANGE, "((p_y<0)?(-(p_y)):(p_y))", "1<<20");
	ERR_FAIL_INDEX_TEXT(_magnitude(p_z), MAX_CELL_RANGE, "((p_z<0)?(-(p_z)):(p_z))", "1<<20");
	// The key fields hold 16 bits: -32768 is the one magnitude of 1<<15 that fits.
	ERR_FAIL_INDEX_TEXT(p_x < 0 ? -(p_x + 1) : p_x, KEY_RANGE, "((p_x<0)?(-(p_x)):(p_x))", "1<<15");
	ERR_FAIL_INDEX_TEXT(p_y < 0 ? -(p_y + 1) : p_y, KEY_RANGE, "((p_y<0)?(-(p_y)):(p_y))", "1<<15");
	ERR_FAIL_INDEX_TEXT(p_z < 0 ? -(p_z + 1) : p_z, KEY_RANGE, "((p_z<0)?(-(p_z)):(p_z))", "1<<15");
	// Negative items pass this check because they mean erasing.
	ERR_FAIL_COND_SQUEEZED(p_item > 65535);

	IndexKey key;
	key.x = p_x;
	key.y = p_y;
	key.z = p_z;
	OctantKey octantkey = _octant_key_of(key);

	if (Map<IndexKey, Cell>::Element *C = cell_map.find(key)) {
		int prev_item = C->get().item;
		Map<OctantKey, Octant *>::Element *O = octant_map.find(octantkey);
		// These three checks come before any change, so when one of them fails both the cell and
		// the octant stay as they were.
		ERR_FAIL_COND_TEXT(!O, "!octant_map.has(octantkey)");
		Octant &g = *O->get();
		Map<int, Octant::ItemInstances>::Element *I = g.items.find(prev_item);
		ERR_FAIL_COND_TEXT(!I, "!g.items.has(prev_item)");
		ERR_FAIL_COND_TEXT(!I->get().cells.has(key), "!g.items[prev_item].cells.has(key)");
		I->get().cells.erase(key);
		// The last cell of this item in the octant is gone, so its visual instance goes with it.
		// An entry in items thus has at least one cell.
		if (I->get().cells.empty()) {
			VisualServer::get_singleton()->free(I->get().multimesh_instance);
			g.items.erase(I);
		}
		// A baked mesh still shows the removed cell, so it is dropped and the item instances are
		// drawn again. While stored meshes are being restored it is left alone.
		if (!g.items.empty()) {
			if (!restoring_baked && g.baked.is_valid())
				_octant_clear_baked(octantkey);
			g.dirty = true;
		} else {
			// An octant without items is not kept. The element is erased after the octant it
			// points to has been deleted.
			_delete_octant(O->get());
			octant_map.erase(O);
		}
		cell_map.erase(C);
		_queue_dirty_map();
	}

	if (p_item < 0)
		return;

	// Looked up again on purpose: replacing the sole cell of an octant has just deleted that
	// octant, and a new one is needed.
	Map<OctantKey, Octant *>::Element *O = octant_map.find(octantkey);
	if (!O) {
		Octant *g = memnew(Octant);
		PhysicsServer *ps = PhysicsServer::get_singleton();
		g->static_body = ps->body_create(PhysicsServer::BODY_MODE_STATIC);
		// Ties the body to this node, so that physics results can name the GridMap as the
		// collider.
		ps->body_attach_object_instance_ID(g->static_body, get_instance_ID());
		// Outside a world the body gets no space yet; _octant_enter_world supplies the transform
		// and the space later.
		if (is_inside_world()) {
			ps->body_set_state(g->static_body, PhysicsServer::BODY_STATE_TRANSFORM, get_global_transform());
			ps->body_set_space(g->static_body, get_world()->get_space());
		}
		SceneTree *st = SceneTree::get_singleton();
		// The debug mesh exists only when collision debugging was on as the octant was made. Later
		// code tests its RID instead of asking the scene tree again.
		if (st && st->is_debugging_collisions_hint()) {
			VisualServer *vs = VisualServer::get_singleton();
			g->collision_debug = vs->mesh_create();
			g->collision_debug_instance = vs->instance_create();
			vs->instance_set_base(g->collision_debug_instance, g->collision_debug);
			if (is_inside_world()) {
				vs->instance_set_scenario(g->collision_debug_instance, get_world()->get_scenario());
				vs->instance_set_transform(g->collision_debug_instance, get_global_transform());
			}
		}
		O = octant_map.insert(octantkey, g);
	}
	Octant &g = *O->get();

	Map<int, Octant::ItemInstances>::Element *I = g.items.find(p_item);
	// First cell of this item in the octant. The item's resources are fetched from the theme once
	// and kept here, so a changed theme needs a full rebuild.
	if (!I) {
		Octant::ItemInstances ii;
		// An item the theme lacks still gets its entry, with null mesh, shape and navmesh. The
		// cell is kept and shows up once a theme that has the item is set.
		if (theme.is_valid() && theme->has_item(p_item)) {
			ii.mesh = theme->get_item_mesh(p_item);
			ii.shape = theme->get_item_shape(p_item);
			ii.navmesh = theme->get_item_navmesh(p_item);
		}
		ii.multimesh = Ref<MultiMesh>(memnew(MultiMesh));
		ii.multimesh->set_mesh(ii.mesh);
		VisualServer *vs = VisualServer::get_singleton();
		ii.multimesh_instance = vs->instance_create();
		vs->instance_set_base(ii.multimesh_instance, ii.multimesh->get_rid());
		vs->instance_geometry_set_baked_light(ii.multimesh_instance, _baked_light_rid());
		// During a restore the instance stays out of the scenario, because the baked mesh is to
		// stand in for it and both together would draw the cells twice. Otherwise a present bake
		// lacks this new item and is dropped.
		if (!restoring_baked) {
			if (g.baked.is_valid())
				_octant_clear_baked(octantkey);
			if (is_inside_world()) {
				vs->instance_set_scenario(ii.multimesh_instance, get_world()->get_scenario());
				vs->instance_set_transform(ii.multimesh_instance, get_global_transform());
			}
		}
		I = g.items.insert(p_item, ii);
	}
	I->get().cells.insert(key);
	g.dirty = true;
	_queue_dirty_map();

	Cell c;
	c.item = p_item;
	c.rot = p_orientation;
	// The cell is recorded after its key went into the octant. That order works because the
	// rebuild is deferred: _octant_update looks the cell up in cell_map and finds it there by
	// then.
	cell_map[key] = c;
}

// Gives INVALID_CELL_ITEM both for an empty cell and for coordinates out of range.
int GridMap::get_cell_item(int p_x, int p_y, int p_z) const {
	ERR_FAIL_INDEX_TEXT_V(_magnitude(p_x), MAX_CELL_RANGE, "((p_x<0)?(-(p_x)):(p_x))", "1<<20", INVALID_CELL_ITEM);
	ERR_FAIL_INDEX_TEXT_V(_magnitude(p_y), MAX_CELL_RANGE, "((p_y<0)?(-(p_y)):(p_y))", "1<<20", INVALID_CELL_ITEM);
	ERR_FAIL_INDEX_TEXT_V(_magnitude(p_z), MAX_CELL_RANGE, "((p_z<0)?(-(p_z)):(p_z))", "1<<20", INVALID_CELL_ITEM);
	// This has to come before the key is filled: the 16-bit fields would wrap, and x = 65536 would
	// be read as cell 0.
	if (p_x < -KEY_RANGE || p_x >= KEY_RANGE || p_y < -KEY_RANGE || p_y >= KEY_RANGE || p_z < -KEY_RANGE || p_z >= KEY_RANGE)
		return INVALID_CELL_ITEM; // no cell can be stored there
	IndexKey key;
	key.x = p_x;
	key.y = p_y;
	key.z = p_z;
	const Map<IndexKey, Cell>::Element *C = cell_map.find(key);
	return C ? (int)C->get().item : INVALID_CELL_ITEM;
}

// Works like get_cell_item, with -1 for an empty cell or one out of range.
int GridMap::get_cell_item_orientation(int p_x, int p_y, int p_z) const {
	ERR_FAIL_INDEX_TEXT_V(_magnitude(p_x), MAX_CELL_RANGE, "((p_x<0)?(-(p_x)):(p_x))", "1<<20", -1);
	ERR_FAIL_INDEX_TEXT_V(_magnitude(p_y), MAX_CELL_RANGE, "((p_y<0)?(-(p_y)):(p_y))", "1<<20", -1);
	ERR_FAIL_INDEX_TEXT_V(_magnitude(p_z), MAX_CELL_RANGE, "((p_z<0)?(-(p_z)):(p_z))", "1<<20", -1);
	if (p_x < -KEY_RANGE || p_x >= KEY_RANGE || p_y < -KEY_RANGE || p_y >= KEY_RANGE || p_z < -KEY_RANGE || p_z >= KEY_RANGE)
		return -1;
	IndexKey key;
	key.x = p_x;
	key.y = p_y;
	key.z = p_z;
	const Map<IndexKey, Cell>::Element *C = cell_map.find(key);
	return C ? (int)C->get().rot : -1;
}

// Defers the rebuild, so that many cell changes in a row cost one update. Outside a world nothing
// is queued, as entering the world updates the octants itself.
void GridMap::_queue_dirty_map() {
	if (!is_inside_world())
		return;
	MessageQueue::get_singleton()->push_update_call_once(this, "_update_dirty_map_callback", awaiting_update);
}

void GridMap::_update_dirty_map_callback() {
	// Entering the world and set_clip update at once and reset the flag. A call still in the queue
	// then finds it false and has nothing to do.
	if (!awaiting_update)
		return;
	for (Map<OctantKey, Octant *>::Element *E = octant_map.front(); E; E = E->next())
		_octant_update(E->key());
	awaiting_update = false;
}

// Registers one cell's navmesh and keeps its id under the cell's key for later removal. Callers
// must have checked that navigation is set, and must have cleared older ids first, since an
// overwritten id could no longer be removed.
void GridMap::_register_navmesh(Octant &p_octant, const IndexKey &p_key, const Transform &p_xform, const Ref<NavigationMesh> &p_navmesh) {
	Octant::NavMesh nm;
	nm.id = navigation->navmesh_create(p_navmesh, p_xform, this);
	nm.xform = p_xform;
	p_octant.navmesh_ids[p_key] = nm;
}

// Rebuilds what an octant derives from its cells: multimesh transforms, collision shapes,
// navmeshes and debug lines. Octants that are not dirty return at once, which lets callers run it
// over the whole map.
void GridMap::_octant_update(const OctantKey &p_key) {
	Map<OctantKey, Octant *>::Element *O = octant_map.find(p_key);
	ERR_FAIL_COND_TEXT(!O, "!octant_map.has(p_key)");
	Octant &g = *O->get();
	if (!g.dirty)
		return;

	// The old navmeshes and shapes go first; the loop below adds them anew for each cell, and they
	// would pile up otherwise.
	_octant_clear_navmesh(p_key);
	PhysicsServer::get_singleton()->body_clear_shapes(g.static_body);
	VisualServer *vs = VisualServer::get_singleton();
	if (g.collision_debug.is_valid())
		vs->mesh_clear(g.collision_debug);

	DVector<Vector3> lines;
	for (Map<int, Octant::ItemInstances>::Element *E = g.items.front(); E; E = E->next()) {
		Octant::ItemInstances &ii = E->get();
		// The count has to be set before the transforms, which are written by index.
		ii.multimesh->set_instance_count(ii.cells.size());
		AABB mesh_aabb = ii.mesh.is_valid() ? ii.mesh->get_aabb() : AABB();
		AABB aabb;
		int idx = 0;
		for (Set<IndexKey>::Element *F = ii.cells.front(); F; F = F->next()) {
			const IndexKey &key = F->get();
			const Map<IndexKey, Cell>::Element *C = cell_map.find(key);
			ERR_CONTINUE_SQUEEZED(!C);
			// Clip and scale are both on, and the same transform serves the drawn instance, the
			// collision shape and the navmesh.
			Transform xform = _cell_transform(key, C->get(), true, true);
			ii.multimesh->set_instance_transform(idx, xform);
			ii.multimesh->set_instance_color(idx, Color(1, 1, 1, 1));
			// The first box replaces the empty one. Merging with it would stretch the bounds to
			// the origin even when the cells lie far from it.
			if (idx == 0)
				aabb = xform.xform(mesh_aabb);
			else
				aabb.merge_with(xform.xform(mesh_aabb));
			if (ii.shape.is_valid()) {
				PhysicsServer::get_singleton()->body_add_shape(g.static_body, ii.shape->get_rid(), xform);
				if (g.collision_debug.is_valid())
					ii.shape->add_vertices_to_array(lines, xform);
			}
			if (navigation && ii.navmesh.is_valid())
				_register_navmesh(g, key, xform, ii.navmesh);
			idx++;
		}
		ii.multimesh->set_aabb(aabb);
	}

	// Lines are gathered only when the debug mesh exists, so a non-empty list means that there is
	// a mesh to add the surface to.
	if (lines.size()) {
		Array arr;
		arr.resize(VisualServer::ARRAY_MAX);
		arr[VisualServer::ARRAY_VERTEX] = lines;
		vs->mesh_add_surface(g.collision_debug, VisualServer::PRIMITIVE_LINES, arr, Array(), false);
		SceneTree *st = SceneTree::get_singleton();
		if (st) {
			Ref<Material> material = st->get_debug_collision_material();
			// Surface 0 is the one just added, because the mesh was cleared at the start of the
			// update.
			vs->mesh_surface_set_material(g.collision_debug, 0, material.is_valid() ? material->get_rid() : RID(), false);
		}
	}
	g.dirty = false;
}

// Removes the octant's navmeshes from the Navigation node. A missing octant or a missing node is
// no error here: there is simply nothing to remove.
void GridMap::_octant_clear_navmesh(const OctantKey &p_key) {
	Map<OctantKey, Octant *>::Element *O = octant_map.find(p_key);
	if (!O || !navigation)
		return;
	Octant &g = *O->get();
	for (Map<IndexKey, Octant::NavMesh>::Element *E = g.navmesh_ids.front(); E; E = E->next()) {
		if (E->get().id)
			navigation->navmesh_remove(E->get().id);
	}
	g.navmesh_ids.clear();
}

// Puts an octant into the world: its body into the space, and either the baked mesh or the item
// instances into the scenario, not both. Baking and dropping a bake call it again to switch from
// one set to the other.
void GridMap::_octant_enter_world(const OctantKey &p_key) {
	Map<OctantKey, Octant *>::Element *O = octant_map.find(p_key);
	ERR_FAIL_COND_TEXT(!O, "!octant_map.has(p_key)");
	Octant &g = *O->get();
	Transform global = get_global_transform();
	RID scenario = get_world()->get_scenario();
	PhysicsServer::get_singleton()->body_set_state(g.static_body, PhysicsServer::BODY_STATE_TRANSFORM, global);
	PhysicsServer::get_singleton()->body_set_space(g.static_body, get_world()->get_space());
	VisualServer *vs = VisualServer::get_singleton();
	if (g.collision_debug_instance.is_valid()) {
		vs->instance_set_scenario(g.collision_debug_instance, scenario);
		vs->instance_set_transform(g.collision_debug_instance, global);
	}
	if (g.baked.is_valid()) {
		// The baked mesh's vertices are relative to the octant, so its origin is the octant offset
		// taken through the node's transform. An offset of (16, 0, 0) under an unrotated node at
		// (5, 0, 0) gives (21, 0, 0).
		Transform bxform = global;
		bxform.origin = global.xform(_octant_offset(p_key));
		vs->instance_set_transform(g.baked_instance, bxform);
		vs->instance_set_scenario(g.baked_instance, scenario);
	} else {
		for (Map<int, Octant::ItemInstances>::Element *E = g.items.front(); E; E = E->next()) {
			vs->instance_set_scenario(E->get().multimesh_instance, scenario);
			vs->instance_set_transform(E->get().multimesh_instance, global);
		}
	}
}

// Takes out the item instances whether or not the octant is baked. _octant_bake relies on this: it
// calls this first, and the later entry brings back the baked mesh alone.
void GridMap::_octant_exit_world(const OctantKey &p_key) {
	Map<OctantKey, Octant *>::Element *O = octant_map.find(p_key);
	ERR_FAIL_COND_TEXT(!O, "!octant_map.has(p_key)");
	Octant &g = *O->get();
	PhysicsServer::get_singleton()->body_set_state(g.static_body, PhysicsServer::BODY_STATE_TRANSFORM, get_global_transform());
	PhysicsServer::get_singleton()->body_set_space(g.static_body, RID());
	VisualServer *vs = VisualServer::get_singleton();
	if (g.baked.is_valid())
		vs->instance_set_scenario(g.baked_instance, RID());
	if (g.collision_debug_instance.is_valid())
		vs->instance_set_scenario(g.collision_debug_instance, RID());
	for (Map<int, Octant::ItemInstances>::Element *E = g.items.front(); E; E = E->next())
		vs->instance_set_scenario(E->get().multimesh_instance, RID());
}

// Moves the octant with the node. Cell transforms are relative to the GridMap, so a move needs no
// rebuild and the octant is not marked dirty.
void GridMap::_octant_transform(const OctantKey &p_key) {
	Map<OctantKey, Octant *>::Element *O = octant_map.find(p_key);
	ERR_FAIL_COND_TEXT(!O, "!octant_map.has(p_key)");
	Octant &g = *O->get();
	Transform global = get_global_transform();
	PhysicsServer::get_singleton()->body_set_state(g.static_body, PhysicsServer::BODY_STATE_TRANSFORM, global);
	VisualServer *vs = VisualServer::get_singleton();
	if (g.collision_debug_instance.is_valid())
		vs->instance_set_transform(g.collision_debug_instance, global);
	// Only the set being drawn is moved; the other one gets the current transform when
	// _octant_enter_world brings it in.
	if (g.baked.is_valid()) {
		Transform bxform = global;
		bxform.origin = global.xform(_octant_offset(p_key));
		vs->instance_set_transform(g.baked_instance, bxform);
	} else {
		for (Map<int, Octant::ItemInstances>::Element *E = g.items.front(); E; E = E->next())
			vs->instance_set_transform(E->get().multimesh_instance, global);
	}
}

// Registers the navmeshes of cells that are already there once a Navigation node has been found.
// Clearing first avoids registering a cell twice.
void GridMap::_octant_enter_tree(const OctantKey &p_key) {
	Map<OctantKey, Octant *>::Element *O = octant_map.find(p_key);
	ERR_FAIL_COND_TEXT(!O, "!octant_map.has(p_key)");
	if (!navigation)
		return;
	_octant_clear_navmesh(p_key);
	Octant &g = *O->get();
	for (Map<int, Octant::ItemInstances>::Element *E = g.items.front(); E; E = E->next()) {
		Octant::ItemInstances &ii = E->get();
		for (Set<IndexKey>::Element *F = ii.cells.front(); F; F = F->next()) {
			const Map<IndexKey, Cell>::Element *C = cell_map.find(F->get());
			ERR_CONTINUE_SQUEEZED(!C);
			if (ii.navmesh.is_valid())
				_register_navmesh(g, F->get(), _cell_transform(F->get(), C->get(), true, true), ii.navmesh);
		}
	}
}

// Rebuilds every octant by setting the cells again under the present settings. The cells are
// copied first because clearing empties cell_map. The areas stay, as the new octant keys depend on
// them. Baked meshes are freed with the old octants, so they survive only through pending_baked.
void GridMap::_recreate_octant_data() {
	Map<IndexKey, Cell> cells = cell_map;
	_clear_internal(true);
	for (Map<IndexKey, Cell>::Element *E = cells.front(); E; E = E->next())
		set_cell_item(E->key().x, E->key().y, E->key().z, E->get().item, E->get().rot);
}

// Frees the octants and cells, and the areas too unless p_keep_areas is set. Octants leave the
// world before they are deleted, and the map is cleared only after the walk over it.
void GridMap::_clear_internal(bool p_keep_areas) {
	for (Map<OctantKey, Octant *>::Element *E = octant_map.front(); E; E = E->next()) {
		if (is_inside_world())
			_octant_exit_world(E->key());
		_delete_octant(E->get());
	}
	octant_map.clear();
	cell_map.clear();
	if (p_keep_areas)
		return;
	for (Map<int, Area *>::Element *E = area_map.front(); E; E = E->next())
		_destroy_area(E->get());
	area_map.clear();
}

void GridMap::clear() {
	// Stored meshes still waiting for their octants are dropped as well, so they cannot turn up on
	// cells set later.
	pending_baked.clear();
	_clear_internal(false);
}

/* Settings */

void GridMap::set_theme(const Ref<MeshLibrary> &p_theme) {
	// Deregistering from the old library comes before the switch, while its reference is still
	// held; afterwards its changes no longer reach this node.
	if (theme.is_valid())
		theme->unregister_owner(this);
	theme = p_theme;
	if (theme.is_valid())
		theme->register_owner(this);
	_recreate_octant_data();
}

// The octants hold meshes, shapes and navmeshes taken from the library when they were made, so a
// change in it calls for the same rebuild as a new theme.
void GridMap::resource_changed(const RES &) {
	_recreate_octant_data();
}

void GridMap::set_cell_size(float p_size) {
	// A size of zero or a non-finite one makes every cell transform degenerate.
	ERR_FAIL_COND_TEXT(!(p_size > 0) || Math::is_inf(p_size), "!(p_size>0) || Math::is_inf(p_size)");
	cell_size = p_size;
	_recreate_octant_data();
}

void GridMap::set_octant_size(int p_size) {
	// Out of range values are reported and clamped, and the call goes on. The size is a divisor in
	// _octant_key_of, so it must never be 0.
	if (p_size < 1 || p_size > 1024) {
		ERR_PRINT_COND_TEXT("p_size<1 || p_size>1024", " Clamped to 1..1024.");
		p_size = CLAMP(p_size, 1, 1024);
	}
	octant_size = p_size;
	_recreate_octant_data();
}

void GridMap::set_center_x(bool p_enable) {
	center_x = p_enable;
	_recreate_octant_data();
}

void GridMap::set_center_y(bool p_enable) {
	center_y = p_enable;
	_recreate_octant_data();
}

void GridMap::set_center_z(bool p_enable) {
	center_z = p_enable;
	_recreate_octant_data();
}

void GridMap::set_cell_scale(float p_scale) {
	// Written as a negated comparison so that NaN is refused along with zero and negative values.
	ERR_FAIL_COND_TEXT(!(p_scale > 0) || Math::is_inf(p_scale), "!(p_scale>0) || Math::is_inf(p_scale)");
	cell_scale = p_scale;
	// The scale does not enter the octant keys, so the octants are kept and just marked for an
	// update of their transforms.
	for (Map<OctantKey, Octant *>::Element *E = octant_map.front(); E; E = E->next())
		E->get()->dirty = true;
	_queue_dirty_map();
}

void GridMap::set_clip(bool p_enabled, bool p_clip_above, int p_floor, Vector3::Axis p_axis) {
	// When clipping is off and stays off, the other arguments are not stored.
	if (!p_enabled && !clip)
		return;
	if (p_enabled && clip && p_floor == clip_floor && p_clip_above == clip_above && p_axis == clip_axis)
		return;
	clip = p_enabled;
	clip_floor = p_floor;
	clip_axis = p_axis;
	clip_above = p_clip_above;
	for (Map<OctantKey, Octant *>::Element *E = octant_map.front(); E; E = E->next())
		E->get()->dirty = true;
	// The callback does nothing unless the flag is set. Setting it and calling directly applies
	// the clip now instead of waiting for the message queue.
	awaiting_update = true;
	_update_dirty_map_callback();
}

/* Life in the tree and the world */

void GridMap::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			// Entering comes before updating. The update handles octants changed while outside the
			// world, when nothing was queued, and the flag is then reset because no octant is left
			// dirty.
			for (Map<OctantKey, Octant *>::Element *E = octant_map.front(); E; E = E->next()) {
				_octant_enter_world(E->key());
				_octant_update(E->key());
			}
			awaiting_update = false;
			// Remembered so that a transform notification without a real change costs nothing.
			last_transform = get_global_transform();
			if (use_baked_light)
				_find_baked_light();
		} break;
		case NOTIFICATION_ENTER_TREE: {
			// The last chance for stored baked meshes: entries whose octant is still missing are
			// reported, and the list is emptied.
			_apply_pending_baked(true);
			// The nearest Navigation up the Spatial chain; past the nearest
			// GridMap above, in the tree before this one, what it found.
			navigation = nullptr;
			for (Spatial *c = get_parent_spatial(); c; c = c->get_parent_spatial()) {
				navigation = c->cast_to<Navigation>();
				if (navigation)
					break;
				// The search ends at a GridMap even if that one found no Navigation, since it has
				// already looked further up.
				if (GridMap *above = c->cast_to<GridMap>()) {
					navigation = above->navigation;
					break;
				}
			}
			if (navigation) {
				for (Map<OctantKey, Octant *>::Element *E = octant_map.front(); E; E = E->next())
					_octant_enter_tree(E->key());
			}
			_queue_dirty_map();
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			Transform global = get_global_transform();
			if (global == last_transform)
				break;
			for (Map<OctantKey, Octant *>::Element *E = octant_map.front(); E; E = E->next())
				_octant_transform(E->key());
			last_transform = global;
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			for (Map<OctantKey, Octant *>::Element *E = octant_map.front(); E; E = E->next())
				_octant_exit_world(E->key());
			// The baked light instance is an ancestor found by walking up the tree. The pointer
			// and the signal connection are given up here and looked for again on the next entry.
			if (use_baked_light)
				_release_baked_light();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// The navmeshes must be removed while the node is still known: _octant_clear_navmesh
			// does nothing once navigation is null.
			if (navigation) {
				for (Map<OctantKey, Octant *>::Element *E = octant_map.front(); E; E = E->next())
					_octant_clear_navmesh(E->key());
			}
			navigation = nullptr;
		} break;
	}
}

/* Areas */

void GridMap::_destroy_area(Area *p_area) {
	// Frees an area and its server objects. The area_map entry stays for the caller to erase, and
	// octants keyed by the area need a rebuild if their cells are kept.
	VisualServer *vs = VisualServer::get_singleton();
	if (p_area->room.is_valid())
		vs->free(p_area->room);
	for (int i = 0; i < p_area->portals.size(); i++) {
		if (p_area->portals[i].instance.is_valid())
			vs->free(p_area->portals[i].instance);
	}
	if (p_area->portal.is_valid())
		vs->free(p_area->portal);
	memdelete(p_area);
}

// Adds an area over a box given in cell coordinates. Ids already in use, id 0, empty boxes, and
// ids or corners beyond 16 bits are refused before anything is created.
Error GridMap::create_area(int p_id, const AABB &p_bounds) {
	ERR_FAIL_COND_TEXT_RETURNED_V(area_map.has(p_id), "area_map.has(p_id)", "ERR_ALREADY_EXISTS", ERR_ALREADY_EXISTS);
	ERR_FAIL_COND_TEXT_RETURNED_V(p_id == 0, "p_id==0", "ERR_INVALID_PARAMETER", ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_TEXT_RETURNED_V(p_bounds.has_no_area(), "p_bounds.has_no_area()", "ERR_INVALID_PARAMETER", ERR_INVALID_PARAMETER);
	// The octant key keeps the id in 16 bits, and each corner is a 16-bit cell coordinate.
	ERR_FAIL_COND_TEXT_RETURNED_V(p_id < -32768 || p_id > 32767, "p_id<-32768 || p_id>32767", "ERR_INVALID_PARAMETER", ERR_INVALID_PARAMETER);
	Vector3 end = p_bounds.pos + p_bounds.size;
	bool fits = true;
	for (int i = 0; i < 3; i++) {
		// Truncation toward zero keeps values above -32769 and below 32768 in range; NaN fails.
		fits = fits && p_bounds.pos[i] > -32769.0f && p_bounds.pos[i] < 32768.0f && end[i] > -32769.0f && end[i] < 32768.0f;
	}
	ERR_FAIL_COND_TEXT_RETURNED_V(!fits, "!p_bounds fits 16-bit cells", "ERR_INVALID_PARAMETER", ERR_INVALID_PARAMETER);

	// The casts drop fractions: a box at 2.9 starts at cell 2. The to corner is exclusive, so
	// position 2 and size 3 give from 2 and to 5, covering cells 2, 3 and 4.
	IndexKey from, to;
	from.x = (int)p_bounds.pos.x;
	from.y = (int)p_bounds.pos.y;
	from.z = (int)p_bounds.pos.z;
	to.x = (int)end.x;
	to.y = (int)end.y;
	to.z = (int)end.z;

	for (Map<int, Area *>::Element *E = area_map.front(); E; E = E->next()) {
		const Area &a = *E->get();
		// Boxes overlap when they do so on all three axes. Areas that merely touch are allowed: 0
		// to 4 and 4 to 8 share no cell, and 4 < 4 is false. This keeps a cell in at most one
		// area.
		if (from.x < a.to.x && a.from.x < to.x && from.y < a.to.y && a.from.y < to.y && from.z < a.to.z && a.from.z < to.z)
			return ERR_INVALID_PARAMETER;
	}

	Area *area = memnew(Area);
	VisualServer *vs = VisualServer::get_singleton();
	area->portal = vs->portal_create();
	Vector<Vector2> shape;
	shape.push_back(Vector2(0, 1));
	shape.push_back(Vector2(1, 1));
	shape.push_back(Vector2(1, 0));
	shape.push_back(Vector2(0, 0));
	vs->portal_set_shape(area->portal, shape);
	area->from = from;
	area->to = to;
	area->name = "Area " + itos(p_id);
	area_map[p_id] = area;
	// Cells inside the box now belong to octants with another key, so they have to be sorted in
	// again.
	_recreate_octant_data();
	return OK;
}

AABB GridMap::area_get_bounds(int p_area) const {
	ERR_FAIL_COND_TEXT_RETURNED_V(!area_map.has(p_area), "!area_map.has(p_area)", "AABB()", AABB());
	const Area *a = area_map[p_area];
	// Built from the whole-cell corners, so fractions given to create_area do not come back.
	return AABB(Vector3(a->from.x, a->from.y, a->from.z), Vector3(a->to.x - a->from.x, a->to.y - a->from.y, a->to.z - a->from.z));
}

void GridMap::area_set_name(int p_area, const String &p_name) {
	ERR_FAIL_COND_SQUEEZED(!area_map.has(p_area));
	area_map[p_area]->name = p_name;
}

String GridMap::area_get_name(int p_area) const {
	ERR_FAIL_COND_TEXT_RETURNED_V(!area_map.has(p_area), "!area_map.has(p_area)", "\"\"", "");
	return area_map[p_area]->name;
}

void GridMap::area_set_exterior_portal(int p_area, bool p_enable) {
	ERR_FAIL_COND_SQUEEZED(!area_map.has(p_area));
	Area *a = area_map[p_area];
	// An unchanged value returns early, because the rebuild below throws away baked meshes.
	if (a->exterior_portal == p_enable)
		return;
	a->exterior_portal = p_enable;
	_recreate_octant_data();
}

bool GridMap::area_is_exterior_portal(int p_area) const {
	ERR_FAIL_COND_TEXT_RETURNED_V(!area_map.has(p_area), "!area_map.has(p_area)", "false", false);
	return area_map[p_area]->exterior_portal;
}

void GridMap::area_set_portal_disable_distance(int p_area, float p_distance) {
	ERR_FAIL_COND_SQUEEZED(!area_map.has(p_area));
	area_map[p_area]->portal_disable_distance = p_distance;
}

float GridMap::area_get_portal_disable_distance(int p_area) const {
	ERR_FAIL_COND_TEXT_RETURNED_V(!area_map.has(p_area), "!area_map.has(p_area)", "0", 0);
	return area_map[p_area]->portal_disable_distance;
}

void GridMap::area_set_portal_disable_color(int p_area, Color p_color) {
	ERR_FAIL_COND_SQUEEZED(!area_map.has(p_area));
	area_map[p_area]->portal_disable_color = p_color;
}

Color GridMap::area_get_portal_disable_color(int p_area) const {
	ERR_FAIL_COND_TEXT_RETURNED_V(!area_map.has(p_area), "!area_map.has(p_area)", "Color()", Color(0, 0, 0, 1));
	return area_map[p_area]->portal_disable_color;
}

void GridMap::erase_area(int p_area) {
	ERR_FAIL_COND_SQUEEZED(!area_map.has(p_area));
	// The area is destroyed through its map entry, so the entry is erased second. The rebuild
	// comes last, when its cells fall back to key 0.
	_destroy_area(area_map[p_area]);
	area_map.erase(p_area);
	_recreate_octant_data();
}

int GridMap::get_unused_area_id() const {
	// The map is ordered by id, so the last key is the largest. Gaps are not reused: ids 1, 2 and
	// 5 give 6.
	return area_map.empty() ? 1 : area_map.back()->key() + 1;
}

void GridMap::get_area_list(List<int> *p_areas) const {
	for (const Map<int, Area *>::Element *E = area_map.front(); E; E = E->next())
		p_areas->push_back(E->key());
}

/* Baking */

void GridMap::_octant_clear_baked(const OctantKey &p_key) {
	// Drops an octant's baked mesh and goes back to drawing its item instances; an octant without
	// a bake is left untouched.
	Map<OctantKey, Octant *>::Element *O = octant_map.find(p_key);
	ERR_FAIL_COND_TEXT(!O, "!octant_map.has(p_key)");
	Octant &g = *O->get();
	if (!g.baked.is_valid())
		return;
	VisualServer::get_singleton()->free(g.baked_instance);
	g.baked_instance = RID();
	// This must be reset before _octant_enter_world runs, as that method chooses between the baked
	// mesh and the item instances by it.
	g.baked = Ref<Mesh>();
	if (is_inside_tree())
		_octant_enter_world(p_key);
	g.dirty = true;
	_queue_dirty_map();
}

// Runs in one of two modes. With r_prebake it only appends the octant's triangle vertices, in
// GridMap space, and changes nothing. Without it, it merges the cells' meshes by material into one
// baked mesh, shades the vertices against p_tmesh and shows the result in place of the item
// instances.
void GridMap::_octant_bake(const OctantKey &p_key, const TriangleMesh *p_tmesh, const Vector<BakeLight> &p_lights, List<Vector3> *r_prebake) {
	Map<OctantKey, Octant *>::Element *O = octant_map.find(p_key);
	ERR_FAIL_COND_TEXT(!O, "!octant_map.has(p_key)");
	Octant &g = *O->get();
	// Takes the item instances out of the scenario; the entry at the end then brings in the baked
	// mesh alone.
	if (!r_prebake && is_inside_world())
		_octant_exit_world(p_key);

	Vector3 ofs = _octant_offset(p_key);
	Map<Ref<Material>, Ref<SurfaceTool>> surfaces;
	// 2% of a cell: 0.04 for a cell size of 2. It is half the side of the box searched for a
	// normal, and the distance by which a shadow ray starts off the surface.
	float e = (float)(cell_size * 0.02);

	for (Map<int, Octant::ItemInstances>::Element *E = g.items.front(); E; E = E->next()) {
		Octant::ItemInstances &ii = E->get();
		if (!ii.mesh.is_valid())
			continue;
		for (Set<IndexKey>::Element *F = ii.cells.front(); F; F = F->next()) {
			const Map<IndexKey, Cell>::Element *C = cell_map.find(F->get());
			ERR_CONTINUE_SQUEEZED(!C);
			// Baked geometry ignores the clip plane and cell_scale, unlike the item instances.
			Transform xform = _cell_transform(F->get(), C->get(), false, false);
			// The first pass stays in GridMap space, so that all octants fit into one triangle
			// mesh. The second is relative to the octant, and ofs is added back wherever a vertex
			// is tested against that mesh.
			if (!r_prebake)
				xform.origin -= ofs;
			for (int s = 0; s < ii.mesh->get_surface_count(); s++) {
				if (r_prebake) {
					if (ii.mesh->surface_get_primitive_type(s) != Mesh::PRIMITIVE_TRIANGLES)
						continue;
					Array arrays = ii.mesh->surface_get_arrays(s);
					DVector<Vector3> verts = arrays[Mesh::ARRAY_VERTEX];
					DVector<int> indices = arrays[Mesh::ARRAY_INDEX];
					DVector<Vector3>::Read vr = verts.read();
					// Indexed surfaces are written out vertex by vertex, since the triangle mesh
					// takes plain triples without indices.
					if (indices.size()) {
						DVector<int>::Read ir = indices.read();
						for (int i = 0; i < indices.size(); i++) {
							if (ir[i] >= 0 && ir[i] < verts.size())
								r_prebake->push_back(xform.xform(vr[ir[i]]));
						}
					} else {
						for (int i = 0; i < verts.size(); i++)
							r_prebake->push_back(xform.xform(vr[i]));
					}
					continue;
				}
				Ref<Material> m = ii.mesh->surface_get_material(s);
				// One SurfaceTool per material, so cells that share a material end up in the same
				// surface of the baked mesh.
				Map<Ref<Material>, Ref<SurfaceTool>>::Element *S = surfaces.find(m);
				if (!S)
					S = surfaces.insert(m, Ref<SurfaceTool>(memnew(SurfaceTool)));
				Ref<SurfaceTool> st = S->get();
				// Earlier cells may have filled the tool already. Shading starts at this position
				// so that their vertices are not worked on again.
				int first = st->get_vertex_array().size();
				st->append_from(ii.mesh, s, xform);
				st->set_material(m);
				if (!p_tmesh)
					continue;
				for (int v = first; v < st->get_vertex_array().size(); v++) {
					Vector3 p = st->get_vertex_array()[v].vertex + ofs;
					Vector3 normal = p_tmesh->get_area_normal(AABB(p - Vector3(e, e, e), Vector3(e, e, e) * 2.0));
					// A zero normal means that no face was found around the vertex. It is reported
					// and skipped, as there is no direction in which to lift the ray.
					if (normal == Vector3()) {
						print_line("couldn't find for vertex: " + String(p));
					}
					ERR_CONTINUE_TEXT(normal == Vector3(), "normal== Vector3()");
					// Stays 1, plain white, when no directional light is blocked.
					float shade = 1;
					float best = 1;
					for (int l = 0; l < p_lights.size(); l++) {
						const BakeLight &bl = p_lights[l];
						// Other kinds of light take no part in the shading.
						if (bl.type != VisualServer::LIGHT_DIRECTIONAL)
							continue;
						Vector3 hit, hit_normal;
						// The start is lifted along the normal so that the ray does not hit the
						// face the vertex belongs to.
						if (p_tmesh->intersect_segment(p + normal * e, bl.dir * 5000, hit, hit_normal)) {
							float d = 1 - bl.param[Light::PARAM_SHADOW_DARKENING];
							if (best >= d) {
								best = d;
								shade = bl.param[Light::PARAM_SHADOW_DARKENING];
							}
						}
					}
					st->set_vertex_color(v, Color(shade, shade, shade, 1));
				}
				// Without this flag a FixedMaterial would ignore the vertex colours. It is set on
				// the mesh's own material, so other users of that material see it too. Materials
				// of other kinds are left as they are.
				Ref<FixedMaterial> fm = m;
				if (fm.is_valid())
					fm->set_fixed_flag(FixedMaterial::FLAG_USE_COLOR_ARRAY, true);
			}
		}
	}
	if (r_prebake)
		return;

	g.baked = Ref<Mesh>(memnew(Mesh));
	for (Map<Ref<Material>, Ref<SurfaceTool>>::Element *S = surfaces.front(); S; S = S->next())
		S->get()->commit(g.baked);
	VisualServer *vs = VisualServer::get_singleton();
	g.baked_instance = vs->instance_create();
	vs->instance_set_base(g.baked_instance, g.baked->get_rid());
	// The baked mesh is valid by now, so this shows it and not the item instances.
	if (is_inside_world())
		_octant_enter_world(p_key);
	g.dirty = true;
	_queue_dirty_map();
}

// Bakes in two passes. The first collects the triangles of every octant into one mesh, so that an
// octant can be shadowed by its neighbours; the second builds and shades each octant's mesh
// against it. Stored bakes still pending are dropped, or they could later replace the fresh ones.
void GridMap::bake_geometry() {
	pending_baked.clear();
	List<Vector3> vertices;
	for (Map<OctantKey, Octant *>::Element *E = octant_map.front(); E; E = E->next())
		_octant_bake(E->key(), nullptr, Vector<BakeLight>(), &vertices);

	DVector<Vector3> faces;
	if (faces.resize(vertices.size()) == OK) {
		DVector<Vector3>::Write w = faces.write();
		int i = 0;
		for (List<Vector3>::Element *E = vertices.front(); E; E = E->next())
			w[i++] = E->get();
	}
	TriangleMesh tmesh;
	tmesh.create(faces);

	Vector<BakeLight> lights;
	// Only lights that are direct children of the GridMap are taken.
	for (int i = 0; i < get_child_count(); i++) {
		Light *light = get_child(i)->cast_to<Light>();
		if (!light)
			continue;
		BakeLight bl;
		for (int j = 0; j < Light::PARAM_MAX && j < 10; j++)
			bl.param[j] = light->get_parameter(Light::Parameter(j));
		Transform t = light->get_global_transform();
		bl.type = light->get_light_type();
		bl.pos = t.origin;
		// Lights shine along their negative Z axis, so this axis points back toward the light, the
		// way the shadow rays go.
		bl.dir = t.basis.get_axis(2);
		lights.push_back(bl);
	}

	int i = 0;
	for (Map<OctantKey, Octant *>::Element *E = octant_map.front(); E; E = E->next()) {
		// The old bake has to go first: _octant_bake overwrites baked_instance, and the earlier
		// instance could no longer be freed.
		if (E->get()->baked.is_valid())
			_octant_clear_baked(E->key());
		_octant_bake(E->key(), &tmesh, lights, nullptr);
		print_line("baking " + itos(i) + "/" + itos(octant_map.size()));
		i++;
	}
}

// Turning it on only stores the flag; the work is done by bake_geometry. Turning it off removes
// present bakes and those still pending.
void GridMap::set_bake(bool p_bake) {
	bake = p_bake;
	if (bake)
		return;
	pending_baked.clear();
	for (Map<OctantKey, Octant *>::Element *E = octant_map.front(); E; E = E->next())
		_octant_clear_baked(E->key());
}

void GridMap::_release_baked_light() {
	if (baked_light_instance) {
		baked_light_instance->disconnect("baked_light_changed", this, "_baked_light_changed");
		baked_light_instance = nullptr;
	}
	// With the pointer gone this hands an empty RID to the item instances.
	_baked_light_changed();
}

void GridMap::set_use_baked_light(bool p_use) {
	if (use_baked_light == p_use)
		return;
	use_baked_light = p_use;
	// Outside a world the flag is enough, as entering the world looks for the baked light.
	if (!is_inside_world())
		return;
	if (use_baked_light)
		_find_baked_light();
	else
		_release_baked_light();
}

// Takes the nearest BakedLightInstance among the ancestors and follows its signal. The refresh at
// the end also runs when none was found, and then clears the setting.
void GridMap::_find_baked_light() {
	for (Node *n = get_parent(); n; n = n->get_parent()) {
		BakedLightInstance *bl = n->cast_to<BakedLightInstance>();
		if (bl) {
			baked_light_instance = bl;
			bl->connect("baked_light_changed", this, "_baked_light_changed");
			break;
		}
	}
	_baked_light_changed();
}

void GridMap::_baked_light_changed() {
	RID rid = _baked_light_rid();
	VisualServer *vs = VisualServer::get_singleton();
	for (Map<OctantKey, Octant *>::Element *E = octant_map.front(); E; E = E->next()) {
		for (Map<int, Octant::ItemInstances>::Element *F = E->get()->items.front(); F; F = F->next())
			vs->instance_geometry_set_baked_light(F->get().multimesh_instance, rid);
	}
}

// Returns a flat array of pairs, a transform followed by its mesh, for each cell whose item has a
// mesh. Transforms are in GridMap space, with cell_scale applied and clipping ignored.
Array GridMap::_get_baked_light_meshes() {
	Array meshes;
	if (theme.is_null())
		return meshes;
	for (Map<IndexKey, Cell>::Element *E = cell_map.front(); E; E = E->next()) {
		int item = E->get().item;
		if (!theme->has_item(item))
			continue;
		Ref<Mesh> mesh = theme->get_item_mesh(item);
		if (mesh.is_null())
			continue;
		meshes.push_back(_cell_transform(E->key(), E->get(), false, true));
		meshes.push_back(mesh);
	}
	return meshes;
}

/* Stored properties */

static bool _split_area_name(const String &p_name, int &r_id, String &r_field) {
	// "areas/3/name" gives id 3 and field "name". Without the prefix the outputs are left unset,
	// so callers check the prefix first.
	if (!p_name.begins_with("areas/"))
		return false;
	r_id = p_name.get_slicec('/', 1).to_int();
	r_field = p_name.get_slicec('/', 2);
	return true;
}

// Gives stored baked meshes to their octants. Entries stay in the list after being applied,
// because loading a further area rebuilds the octants and the meshes have to be put on again.
// p_final ends this: nothing waits any longer and the list is emptied.
void GridMap::_apply_pending_baked(bool p_final) {
	VisualServer *vs = VisualServer::get_singleton();
	for (int i = 0; i < pending_baked.size(); i++) {
		PendingBaked &pb = pending_baked[i];
		Map<OctantKey, Octant *>::Element *O = octant_map.find(pb.key);
		// An octant of an area that a later stored entry makes waits for it.
		bool waits = !O && pb.key.area != 0 && !area_map.has(pb.key.area) && !p_final;
		if (waits)
			continue;
		if (!O) {
			// The applied mark keeps a missing octant from being reported again on each later
			// pass.
			if (!pb.applied)
				ERR_PRINT_COND_TEXT("!octant_map.has(ok)", ERR_TAIL_CONTINUING);
			pb.applied = true;
			continue;
		}
		pb.applied = true;
		Octant &g = *O->get();
		// Already in place from an earlier pass, so the instance is kept.
		if (g.baked == pb.mesh)
			continue;
		if (g.baked_instance.is_valid())
			vs->free(g.baked_instance);
		g.baked = pb.mesh;
		g.baked_instance = vs->instance_create();
		vs->instance_set_base(g.baked_instance, g.baked->get_rid());
		vs->instance_geometry_set_baked_light(g.baked_instance, _baked_light_rid());
	}
	if (p_final)
		pending_baked.clear();
}

// Restores cells and baked meshes from the dictionary that _get writes. The types and the length
// are checked before the present cells are touched, so bad data leaves the grid as it was.
bool GridMap::_set_data(const Dictionary &p_data) {
	Dictionary baked;
	if (p_data.has("baked")) {
		const Variant &b = p_data["baked"];
		ERR_FAIL_COND_TEXT_V(b.get_type() != Variant::DICTIONARY, "d[\"baked\"] is not a Dictionary", false);
		baked = b;
	}
	if (p_data.has("cells")) {
		const Variant &v = p_data["cells"];
		ERR_FAIL_COND_TEXT_V(v.get_type() != Variant::INT_ARRAY && v.get_type() != Variant::ARRAY, "d[\"cells\"] is not an IntArray", false);
		DVector<int> cells = v;
		int amount = cells.size();
		// A cell takes three ints: the low and high halves of its key, then its packed contents.
		ERR_FAIL_COND_SQUEEZED_V(amount % 3, false);
		cell_map.clear();
		DVector<int>::Read r = cells.read();
		for (int i = 0; i < amount; i += 3) {
			IndexKey ik;
			// The casts to unsigned stop sign extension: a low half of -1 would otherwise set the
			// upper 32 bits too. Halves 5 and 1 give 0x100000005.
			ik.key = uint64_t(uint32_t(r[i])) | (uint64_t(uint32_t(r[i + 1])) << 32);
			ik.key &= 0xFFFFFFFFFFFFull; // bits 48-63 are zero in every key
			Cell cell;
			cell.cell = uint32_t(r[i + 2]);
			cell_map[ik] = cell;
		}
	}

	pending_baked.clear();
	// Held during the rebuild so that the new item instances stay out of the scenario where baked
	// meshes are to take their place.
	restoring_baked = !baked.empty();
	_recreate_octant_data();
	restoring_baked = false;

	Array keys = baked.keys();
	for (int i = 0; i < keys.size(); i++) {
		Ref<Mesh> b = baked[keys[i]];
		ERR_CONTINUE_SQUEEZED(!b.is_valid());
		ERR_CONTINUE_TEXT(keys[i].get_type() != Variant::PLANE, "baked key is not a Plane");
		// The Plane is a container for four numbers: normal (1, 0, -2) with d 3 means octant (1,
		// 0, -2) in area 3.
		Plane p = keys[i];
		float c[4] = { p.normal.x, p.normal.y, p.normal.z, p.d };
		bool fits = true;
		for (int j = 0; j < 4; j++)
			fits = fits && c[j] > -32769.0f && c[j] < 32768.0f; // no octant lies outside; NaN fails
		ERR_CONTINUE_TEXT(!fits, "!octant_map.has(ok)");
		PendingBaked pb;
		pb.key.x = (int)c[0];
		pb.key.y = (int)c[1];
		pb.key.z = (int)c[2];
		pb.key.area = (int)c[3];
		pb.mesh = b;
		pending_baked.push_back(pb);
	}
	// Octants of areas not created yet wait, because "data" can be set before the "areas/"
	// entries. Inside the tree no later entry step will come to finish the job, so the final pass
	// follows at once.
	_apply_pending_baked(false);
	if (is_inside_tree())
		_apply_pending_baked(true);
	return true;
}

bool GridMap::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (name == "theme/theme") {
		set_theme(p_value);
	} else if (name == "cell/size") {
		set_cell_size(p_value);
	} else if (name == "cell/octant_size") {
		set_octant_size(p_value);
	} else if (name == "cell/center_x") {
		set_center_x(p_value);
	} else if (name == "cell/center_y") {
		set_center_y(p_value);
	} else if (name == "cell/center_z") {
		set_center_z(p_value);
	} else if (name == "cell/scale") {
		set_cell_scale(p_value);
	} else if (name == "lighting/bake") {
		set_use_baked_light(p_value);
	} else if (name == "theme/bake") {
		set_bake(p_value);
	} else if (name == "data") {
		ERR_FAIL_COND_TEXT_V(p_value.get_type() != Variant::DICTIONARY, "p_value is not a Dictionary", false);
		return _set_data(p_value);
	} else if (name.begins_with("areas/")) {
		int which;
		String field;
		_split_area_name(name, which, field);
		if (field == "bounds") {
			// Setting the bounds is what creates the area, so they must come before its other
			// fields, and a second set of bounds for the same id is refused.
			ERR_FAIL_COND_SQUEEZED_V(area_map.has(which), false);
			// Stored baked meshes of this area's octants survive its rebuild.
			restoring_baked = !pending_baked.empty();
			create_area(which, p_value);
			restoring_baked = false;
			_apply_pending_baked(false);
			return true;
		}
		ERR_FAIL_COND_SQUEEZED_V(!area_map.has(which), false);
		if (field == "name")
			area_set_name(which, p_value);
		else if (field == "disable_distance")
			area_set_portal_disable_distance(which, p_value);
		else if (field == "disable_color")
			area_set_portal_disable_color(which, p_value);
		else if (field == "exterior_portal") {
			// Changing this field rebuilds the octants, so pending baked meshes are protected and
			// put back in the same way as for the bounds.
			restoring_baked = !pending_baked.empty();
			area_set_exterior_portal(which, p_value);
			restoring_baked = false;
			_apply_pending_baked(false);
		} else
			return false;
	} else {
		return false;
	}
	return true;
}

bool GridMap::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "theme/theme") {
		r_ret = theme;
	} else if (name == "cell/size") {
		r_ret = cell_size;
	} else if (name == "cell/octant_size") {
		r_ret = octant_size;
	} else if (name == "cell/center_x") {
		r_ret = center_x;
	} else if (name == "cell/center_y") {
		r_ret = center_y;
	} else if (name == "cell/center_z") {
		r_ret = center_z;
	} else if (name == "cell/scale") {
		r_ret = cell_scale;
	} else if (name == "theme/bake") {
		r_ret = bake;
	} else if (name == "lighting/bake") {
		r_ret = use_baked_light;
	} else if (name == "data") {
		Dictionary d;
		DVector<int> cells;
		// The same three ints per cell that _set_data reads.
		if (cells.resize(cell_map.size() * 3) == OK) {
			DVector<int>::Write w = cells.write();
			int i = 0;
			for (const Map<IndexKey, Cell>::Element *E = cell_map.front(); E; E = E->next(), i += 3) {
				w[i] = int(uint32_t(E->key().key & 0xFFFFFFFF));
				w[i + 1] = int(uint32_t(E->key().key >> 32));
				w[i + 2] = int(E->get().cell);
			}
		}
		d["cells"] = cells;
		Dictionary baked;
		for (const Map<OctantKey, Octant *>::Element *E = octant_map.front(); E; E = E->next()) {
			const Octant &g = *E->get();
			// The key has the octant coordinates as the normal and the area id as d.
			if (g.baked.is_valid())
				baked[Plane(E->key().x, E->key().y, E->key().z, E->key().area)] = g.baked;
		}
		// Left out when empty, so that loading takes the ordinary path without a restore.
		if (!baked.empty())
			d["baked"] = baked;
		r_ret = d;
	} else if (name.begins_with("areas/")) {
		int which;
		String field;
		_split_area_name(name, which, field);
		if (field == "bounds")
			r_ret = area_get_bounds(which);
		else if (field == "name")
			r_ret = area_get_name(which);
		else if (field == "disable_distance")
			r_ret = area_get_portal_disable_distance(which);
		else if (field == "disable_color")
			r_ret = area_get_portal_disable_color(which);
		else if (field == "exterior_portal")
			r_ret = area_is_exterior_portal(which);
		else
			return false;
	} else {
		return false;
	}
	return true;
}

void GridMap::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::OBJECT, "theme/theme", PROPERTY_HINT_RESOURCE_TYPE, "MeshLibrary"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "theme/bake"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "lighting/bake"));
	p_list->push_back(PropertyInfo(Variant::REAL, "cell/size", PROPERTY_HINT_RANGE, "0.01,16384,0.01"));
	p_list->push_back(PropertyInfo(Variant::INT, "cell/octant_size", PROPERTY_HINT_RANGE, "1,1024,1"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "cell/center_x"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "cell/center_y"));
	p_list->push_back(PropertyInfo(Variant::BOOL, "cell/center_z"));
	p_list->push_back(PropertyInfo(Variant::REAL, "cell/scale"));
	// Cells and areas are stored but not shown in the editor.
	p_list->push_back(PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
	for (const Map<int, Area *>::Element *E = area_map.front(); E; E = E->next()) {
		String base = "areas/" + itos(E->key()) + "/";
		// The bounds lead an area's entries because _set refuses the others until the area exists.
		p_list->push_back(PropertyInfo(Variant::_AABB, base + "bounds", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
		p_list->push_back(PropertyInfo(Variant::STRING, base + "name", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
		p_list->push_back(PropertyInfo(Variant::REAL, base + "disable_distance", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
		p_list->push_back(PropertyInfo(Variant::COLOR, base + "disable_color", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
		p_list->push_back(PropertyInfo(Variant::BOOL, base + "exterior_portal", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
	}
}

void GridMap::_bind_methods() {
	ObjectTypeDB::bind_method("set_theme", &GridMap::set_theme);
	ObjectTypeDB::bind_method("get_theme:MeshLibrary", &GridMap::get_theme);
	ObjectTypeDB::bind_method("set_bake", &GridMap::set_bake);
	ObjectTypeDB::bind_method("is_baking_enabled", &GridMap::is_baking_enabled);
	ObjectTypeDB::bind_method("set_cell_size", &GridMap::set_cell_size);
	ObjectTypeDB::bind_method("get_cell_size", &GridMap::get_cell_size);
	ObjectTypeDB::bind_method("set_octant_size", &GridMap::set_octant_size);
	ObjectTypeDB::bind_method("get_octant_size", &GridMap::get_octant_size);
	// The trailing value is the default for the orientation, so scripts may leave it out.
	ObjectTypeDB::bind_method("set_cell_item", &GridMap::set_cell_item, 0);
	ObjectTypeDB::bind_method("get_cell_item", &GridMap::get_cell_item);
	ObjectTypeDB::bind_method("get_cell_item_orientation", &GridMap::get_cell_item_orientation);
	// Bound because the message queue calls it by name; _baked_light_changed is bound below for
	// the same reason, for its signal connection.
	ObjectTypeDB::bind_method("_update_dirty_map_callback", &GridMap::_update_dirty_map_callback);
	ObjectTypeDB::bind_method("resource_changed", &GridMap::resource_changed);
	ObjectTypeDB::bind_method("set_center_x", &GridMap::set_center_x);
	ObjectTypeDB::bind_method("get_center_x", &GridMap::get_center_x);
	ObjectTypeDB::bind_method("set_center_y", &GridMap::set_center_y);
	ObjectTypeDB::bind_method("get_center_y", &GridMap::get_center_y);
	ObjectTypeDB::bind_method("set_center_z", &GridMap::set_center_z);
	ObjectTypeDB::bind_method("get_center_z", &GridMap::get_center_z);
	// The defaults cover the last three arguments: clip above, floor 0, X axis.
	ObjectTypeDB::bind_method("set_clip", &GridMap::set_clip, true, 0, Vector3::AXIS_X);
	ObjectTypeDB::bind_method("create_area", &GridMap::create_area);
	ObjectTypeDB::bind_method("area_get_bounds", &GridMap::area_get_bounds);
	ObjectTypeDB::bind_method("area_set_exterior_portal", &GridMap::area_set_exterior_portal);
	ObjectTypeDB::bind_method("area_set_name", &GridMap::area_set_name);
	ObjectTypeDB::bind_method("area_get_name", &GridMap::area_get_name);
	ObjectTypeDB::bind_method("area_is_exterior_portal", &GridMap::area_is_exterior_portal);
	ObjectTypeDB::bind_method("area_set_portal_disable_distance", &GridMap::area_set_portal_disable_distance);
	ObjectTypeDB::bind_method("area_get_portal_disable_distance", &GridMap::area_get_portal_disable_distance);
	ObjectTypeDB::bind_method("area_set_portal_disable_color", &GridMap::area_set_portal_disable_color);
	ObjectTypeDB::bind_method("area_get_portal_disable_color", &GridMap::area_get_portal_disable_color);
	ObjectTypeDB::bind_method("erase_area", &GridMap::erase_area);
	ObjectTypeDB::bind_method("get_unused_area_id", &GridMap::get_unused_area_id);
	ObjectTypeDB::bind_method("bake_geometry", &GridMap::bake_geometry);
	ObjectTypeDB::set_method_flags("GridMap", "bake_geometry", METHOD_FLAGS_DEFAULT | METHOD_FLAG_EDITOR);
	ObjectTypeDB::bind_method("_baked_light_changed", &GridMap::_baked_light_changed);
	ObjectTypeDB::bind_method("set_use_baked_light", &GridMap::set_use_baked_light);
	ObjectTypeDB::bind_method("is_using_baked_light", &GridMap::is_using_baked_light);
	ObjectTypeDB::bind_method("_get_baked_light_meshes", &GridMap::_get_baked_light_meshes);
	ObjectTypeDB::bind_method("clear", &GridMap::clear);

	ObjectTypeDB::bind_integer_constant(get_type_static(), "INVALID_CELL_ITEM", INVALID_CELL_ITEM);
}

GridMap::GridMap() {
}

GridMap::~GridMap() {
	// Leaves the library's owners first, so that it cannot notify a node that is being destroyed.
	// The octants and areas are then freed with their server objects.
	if (theme.is_valid())
		theme->unregister_owner(this);
	_clear_internal(false);
}
