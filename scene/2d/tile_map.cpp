/* TileMap: cells, grid geometry and the stored "tile_data"; quadrants with
 * their bodies, canvas items, navigation polygons and occluders; and the
 * deferred rebuild of the dirty quadrants. A cell key and its quadrant key
 * always agree because set_cell takes only coordinates that fit a key. */
#include "scene/2d/tile_map.h"

#include <cmath>

#include "core/io/record_reader.h"
#include "core/math/real_to_int.h"
#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "scene/resources/world_2d.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

namespace {

/* Which offset a non-square tile moves for each (x flip, y flip, transpose):
 * a tall tile's y by height - width, a wide tile's x by width - height. */
struct NonSquareRule {
	bool tall;
	bool wide;
};
// The row number is the three flags read as bits, flip_h as 4, flip_v as 2 and transpose as 1, so
// the order of the rows is part of the rule.
const NonSquareRule non_square_rules[8] = {
	{ false, false }, // -, -, -
	{ false, false }, // -, -, transposed
	{ true, false }, // -, y, -
	{ false, true }, // -, y, transposed
	{ false, true }, // x, -, -
	{ true, false }, // x, -, transposed
	{ true, true }, // x, y, -
	{ true, true }, // x, y, transposed
};

// Square tiles match neither branch and keep their offset. For a 16x32 tile flipped only
// vertically the index is 2, whose row has tall set, so the offset's y grows by 32 - 16 = 16.
void adjust_non_square(Vector2 &r_offset, const Size2 &p_size, const TileMap::Cell &p_cell) {
	const NonSquareRule &rule = non_square_rules[(p_cell.flip_h << 2) | (p_cell.flip_v << 1) | p_cell.transpose];
	if (p_size.y > p_size.x) {
		if (rule.tall)
			r_offset.y += p_size.y - p_size.x;
	} else if (p_size.x > p_size.y) {
		if (rule.wide)
			r_offset.x += p_size.x - p_size.y;
	}
}

/* What the rebuild reads of one tile, fetched once for each run of cells
 * with the same id. */
struct TileInfo {
	// Marks that nothing has been fetched; set_cell stores no negative id, so a real cell cannot
	// match it.
	int id = -1;
	bool exists = false;
	Ref<Texture> texture;
	Vector2 texture_offset;
	Ref<CanvasItemMaterial> material;
	Rect2 region;
	Vector<Ref<Shape2D>> shapes;
	Vector2 shape_offset;
	Ref<NavigationPolygon> navigation_polygon;
	Vector2 navigation_offset;
	Ref<OccluderPolygon2D> occluder;
	Vector2 occluder_offset;

	void fetch(const TileSet &p_set, int p_id) {
		// A missing tile is remembered as well, so a run of cells with an unknown id asks the tile
		// set once.
		if (p_id == id)
			return;
		*this = TileInfo();
		// Set after the reset above, which puts id back to -1. The reset also drops the previous
		// tile's texture, shapes and polygons, so a missing tile cannot inherit them.
		id = p_id;
		exists = p_set.has_tile(p_id);
		if (!exists)
			return;
		texture = p_set.tile_get_texture(p_id);
		texture_offset = p_set.tile_get_texture_offset(p_id);
		material = p_set.tile_get_material(p_id);
		region = p_set.tile_get_region(p_id);
		shapes = p_set.tile_get_shapes(p_id);
		shape_offset = p_set.tile_get_shape_offset(p_id);
		navigation_polygon = p_set.tile_get_navigation_polygon(p_id);
		navigation_offset = p_set.tile_get_navigation_polygon_offset(p_id);
		occluder = p_set.tile_get_light_occluder(p_id);
		occluder_offset = p_set.tile_get_occluder_offset(p_id);
	}
};

Matrix32 translation(const Vector2 &p_origin) {
	Matrix32 xform;
	xform.set_origin(p_origin);
	return xform;
}

} // namespace

/* Cells */

TileMap::PosKey TileMap::_quadrant_key(int p_x, int p_y) const {
	// Integer division truncates toward zero: with a size of 16 the coordinates -15 to 15 give 0,
	// 16 gives 1 and -16 gives -1. set_cell and _recreate_quadrants both group through this
	// method, which is what lets a cell's quadrant be found again.
	int s = _get_quadrant_size();
	return PosKey(p_x / s, p_y / s);
}

TileMap::QuadrantElement *TileMap::_find_quadrant(const PosKey &p_qk) {
	// Neighbouring cells tend to share a quadrant, so the last one used is tried before the map is
	// searched. _erase_quadrant has to clear this pointer when its quadrant goes. A failed search
	// leaves it as it was.
	if (last_quadrant && last_quadrant->key() == p_qk)
		return last_quadrant;
	QuadrantElement *Q = quadrant_map.find(p_qk);
	if (Q)
		last_quadrant = Q;
	return Q;
}

// Stores, changes or, with INVALID_CELL, removes one cell, and keeps tile_map and the quadrant's
// own cell set in agreement. Nothing is drawn or given to physics shapes here: the quadrant is
// marked dirty and rebuilt later.
void TileMap::set_cell(int p_x, int p_y, int p_tile, bool p_flip_x, bool p_flip_y, bool p_transpose) {
	ERR_FAIL_COND(p_x < MIN_CELL_COORD || p_x > MAX_CELL_COORD || p_y < MIN_CELL_COORD || p_y > MAX_CELL_COORD);
	ERR_FAIL_COND(p_tile != INVALID_CELL && (p_tile < 0 || p_tile > MAX_TILE_ID));

	PosKey pk(p_x, p_y);
	// Maps mostly load row by row: a key past the last one needs no search.
	Map<PosKey, Cell>::Element *last = last_cell ? last_cell : tile_map.back();
	// last_cell is either null or the element with the greatest key, and back() supplies it when
	// null. An empty map, or a key greater than that one, proves the cell is absent without a
	// search.
	const bool past_last = !last || last->key() < pk;
	Map<PosKey, Cell>::Element *E = past_last ? nullptr : tile_map.find(pk);
	// Removing a cell that is not there changes nothing and marks nothing.
	if (!E && p_tile == INVALID_CELL)
		return;

	PosKey qk = _quadrant_key(p_x, p_y);
	QuadrantElement *Q = _find_quadrant(qk);
	if (p_tile == INVALID_CELL) {
		// The shortcut must go before the element it points to is erased; the next call then takes
		// back() instead.
		if (E == last_cell)
			last_cell = nullptr;
		tile_map.erase(E);
		ERR_FAIL_COND(!Q);
		Quadrant &q = Q->get();
		q.cells.erase(pk);
		// A quadrant without cells is erased at once, so no empty body or canvas item stays on the
		// servers.
		if (q.cells.empty())
			_erase_quadrant(Q);
		else
			_make_quadrant_dirty(Q);
		return;
	}

	if (E) {
		ERR_FAIL_COND(!Q);
		const Cell &c = E->get();
		// Writing the same tile and flags again returns before the dirty mark, which saves a
		// rebuild of the whole quadrant.
		if (c.id == p_tile && bool(c.flip_h) == p_flip_x && bool(c.flip_v) == p_flip_y && bool(c.transpose) == p_transpose)
			return;
	} else {
		E = tile_map.insert(pk, Cell());
		// Keeps the pointer on the greatest key: the new element if it went past the end, else the
		// former last one.
		last_cell = past_last ? E : last;
		if (!Q)
			Q = _create_quadrant(qk);
		// Needed only for a new cell; a changed one is already in its quadrant's set.
		Q->get().cells.insert(pk);
	}

	Cell &c = E->get();
	c.id = p_tile;
	c.flip_h = p_flip_x;
	c.flip_v = p_flip_y;
	c.transpose = p_transpose;
	_make_quadrant_dirty(Q);
}

// A coordinate too large for an int saturates instead of wrapping, so set_cell refuses it and no
// unrelated cell is written.
void TileMap::set_cellv(const Vector2 &p_pos, int p_tile, bool p_flip_x, bool p_flip_y, bool p_transpose) {
	set_cell(real_to_int32_saturate(p_pos.x), real_to_int32_saturate(p_pos.y), p_tile, p_flip_x, p_flip_y, p_transpose);
}

const TileMap::Cell *TileMap::_cell_at(int p_x, int p_y) const {
	// A key keeps 16 bits of each coordinate: a larger one would name another cell.
	if (p_x < MIN_CELL_COORD || p_x > MAX_CELL_COORD || p_y < MIN_CELL_COORD || p_y > MAX_CELL_COORD)
		return nullptr;
	const Map<PosKey, Cell>::Element *E = tile_map.find(PosKey(p_x, p_y));
	return E ? &E->get() : nullptr;
}

// An empty cell and coordinates outside the key range both give INVALID_CELL.
int TileMap::get_cell(int p_x, int p_y) const {
	const Cell *c = _cell_at(p_x, p_y);
	return c ? int(c->id) : int(INVALID_CELL);
}

int TileMap::get_cellv(const Vector2 &p_pos) const {
	return get_cell(real_to_int32_saturate(p_pos.x), real_to_int32_saturate(p_pos.y));
}

bool TileMap::is_cell_x_flipped(int p_x, int p_y) const {
	const Cell *c = _cell_at(p_x, p_y);
	return c && c->flip_h;
}

bool TileMap::is_cell_y_flipped(int p_x, int p_y) const {
	const Cell *c = _cell_at(p_x, p_y);
	return c && c->flip_v;
}

bool TileMap::is_cell_transposed(int p_x, int p_y) const {
	const Cell *c = _cell_at(p_x, p_y);
	return c && c->transpose;
}

// The cells come in the key order of the map, not in the order they were set.
Array TileMap::get_used_cells() const {
	Array a;
	a.resize(tile_map.size());
	int i = 0;
	for (const Map<PosKey, Cell>::Element *E = tile_map.front(); E; E = E->next())
		a[i++] = Vector2(E->key().x, E->key().y);
	return a;
}

void TileMap::clear() {
	_clear_quadrants();
	tile_map.clear();
	// The pointer refers to an element that is now gone; set_cell would otherwise compare its key
	// with the next cell's. last_quadrant was already reset as its quadrant was erased.
	last_cell = nullptr;
}

/* Stored form: per cell x and y in the low and high halves of one int, then
 * the id with the flags in bits 29, 30 and 31. */

void TileMap::_set_tile_data(const DVector<int> &p_data) {
	int size = p_data.size();
	if (size % 2 != 0)
		ERR_PRINT("The tile data ends in an unpaired int; it is ignored.");
	DVector<int>::Read r = p_data.read();
	RecordReader<int> records(r.ptr(), size);
	const int *pair;
	while (records.take(2, pair)) {
		// Worked on as unsigned, so that the shifts and the top flag bit are not disturbed by a
		// sign.
		uint32_t pos = uint32_t(pair[0]);
		uint32_t data = uint32_t(pair[1]);
		int x = int(pos & 0xFFFF);
		int y = int(pos >> 16);
		// Restores the sign of each 16-bit half. A position of 0xFFFE0003 gives x = 3 and y =
		// 65534, which becomes -2.
		if (x >= 0x8000)
			x -= 0x10000;
		if (y >= 0x8000)
			y -= 0x10000;
		// The low 29 bits are the id: 0x20000005 is tile 5 flipped in x. Going through set_cell
		// applies its range checks and builds the quadrants along the way.
		set_cell(x, y, int(data & ((1u << 29) - 1)), data & (1u << 29), data & (1u << 30), data & (1u << 31));
	}
}

// Writes the pairs that _set_tile_data reads. They leave in key order, so when they are loaded
// into an empty map each key lies past the last one and set_cell skips its search.
DVector<int> TileMap::_get_tile_data() const {
	DVector<int> data;
	data.resize(tile_map.size() * 2);
	DVector<int>::Write w = data.write();
	int i = 0;
	for (const Map<PosKey, Cell>::Element *E = tile_map.front(); E; E = E->next()) {
		const PosKey &k = E->key();
		const Cell &c = E->get();
		// The id must fit below bit 29, since the three bits above it are given to the flags.
		uint32_t val = uint32_t(int32_t(c.id));
		if (c.flip_h)
			val |= 1u << 29;
		if (c.flip_v)
			val |= 1u << 30;
		if (c.transpose)
			val |= 1u << 31;
		// Narrowing to 16 bits first stops a negative x from spilling ones into the half that
		// holds y: (-1, 2) is stored as 0x0002FFFF.
		w[i++] = int(uint32_t(uint16_t(k.x)) | (uint32_t(uint16_t(k.y)) << 16));
		w[i++] = int(val);
	}
	return data;
}

/* Grid geometry */

Matrix32 TileMap::get_cell_transform() const {
	// elements[0] is the step for one cell in x, elements[1] the step for one in y. An isometric
	// 64x32 cell steps by (32, 16) and (-32, 16), so cell (1, 1) lies at (0, 32). The custom
	// transform also brings its own origin.
	Matrix32 m;
	switch (mode) {
		case MODE_SQUARE:
			m.elements[0] = Vector2(cell_size_x, 0);
			m.elements[1] = Vector2(0, cell_size_y);
			break;
		case MODE_ISOMETRIC:
			m.elements[0] = Vector2(cell_size_x * 0.5, cell_size_y * 0.5);
			m.elements[1] = Vector2(-cell_size_x * 0.5, cell_size_y * 0.5);
			break;
		case MODE_CUSTOM:
			m = custom_transform;
			break;
	}
	return m;
}

// The distance from a cell's mapped point to the top left of the area it spans. An isometric cell
// reaches half its width to the left of that point.
Vector2 TileMap::get_cell_draw_offset() const {
	switch (mode) {
		case MODE_SQUARE:
			return Vector2();
		case MODE_ISOMETRIC:
			return Vector2(-cell_size_x * 0.5, 0);
		case MODE_CUSTOM: {
			const Vector2 &a = custom_transform.elements[0];
			const Vector2 &b = custom_transform.elements[1];
			// The least of both steps and zero on each axis: steps (10, 5) and (-8, 12) give (-8,
			// 0).
			return Vector2(MIN(MIN(a.x, b.x), 0), MIN(MIN(a.y, b.y), 0));
		}
	}
	return Vector2();
}

// Scales the two grid steps by the whole cell coordinates and adds the transform's origin;
// fractions in p_pos are dropped first. p_ignore_ofs leaves out the half-cell stagger.
Vector2 TileMap::map_to_world(const Vector2 &p_pos, bool p_ignore_ofs) const {
	Matrix32 m = get_cell_transform();
	int i = real_to_int32_saturate(p_pos.x);
	int j = real_to_int32_saturate(p_pos.y);
	Vector2 r(m.elements[0].x * i + m.elements[1].x * j, m.elements[0].y * i + m.elements[1].y * j);
	r += m.elements[2];
	if (!p_ignore_ofs) {
		// The low bit picks out odd rows for negative numbers too, as -1 & 1 is 1. With 64x64
		// square cells cell (2, 3) moves from x = 128 to x = 160.
		if (half_offset == HALF_OFFSET_X && (j & 1))
			r += m.elements[0] * 0.5;
		else if (half_offset == HALF_OFFSET_Y && (i & 1))
			r += m.elements[1] * 0.5;
	}
	return r;
}

Vector2 TileMap::world_to_map(const Vector2 &p_pos) const {
	// Undoes map_to_world: back into grid units, then the stagger, then the floor. With 64x64
	// square cells staggered in x, world (10, 70) becomes about (0.16, 1.09); row 1 is odd, so x
	// drops to -0.34 and the cell is (-1, 1). A negative odd row is caught as well, because its
	// remainder is -1, not 0.
	Vector2 r = get_cell_transform().affine_inverse().xform(p_pos);
	// The rows (or columns) map_to_world shifts by half a cell.
	if (half_offset == HALF_OFFSET_X && std::fmod(std::floor(r.y), 2.0) != 0)
		r.x -= 0.5;
	else if (half_offset == HALF_OFFSET_Y && std::fmod(std::floor(r.x), 2.0) != 0)
		r.y -= 0.5;
	return r.floor();
}

/* Settings */

void TileMap::set_mode(Mode p_mode) {
	// The grid settings share this path: quadrants go, the value is stored, and the quadrants are
	// made again from tile_map. A quadrant's position and grouping were worked out from the old
	// setting and cannot be patched. The cells survive, and the signal comes last, when the new
	// quadrants exist.
	_clear_quadrants();
	mode = p_mode;
	_recreate_quadrants();
	emit_signal("settings_changed");
}

void TileMap::set_half_offset(HalfOffset p_half_offset) {
	_clear_quadrants();
	half_offset = p_half_offset;
	_recreate_quadrants();
	emit_signal("settings_changed");
}

void TileMap::set_tile_origin(TileOrigin p_tile_origin) {
	_clear_quadrants();
	tile_origin = p_tile_origin;
	_recreate_quadrants();
	emit_signal("settings_changed");
}

void TileMap::set_custom_transform(const Matrix32 &p_xform) {
	_clear_quadrants();
	custom_transform = p_xform;
	_recreate_quadrants();
	emit_signal("settings_changed");
}

void TileMap::set_cell_size(Size2 p_size) {
	// Written so that a NaN component fails too.
	ERR_FAIL_COND_TEXT(!(p_size.x >= 1 && p_size.y >= 1), "p_size.x<1 || p_size.y<1");
	_clear_quadrants();
	// Fractions are cut after the check, so 16.9 is accepted and stored as 16.
	cell_size_x = real_to_int32_saturate(p_size.x);
	cell_size_y = real_to_int32_saturate(p_size.y);
	_recreate_quadrants();
	emit_signal("settings_changed");
}

void TileMap::set_quadrant_size(int p_size) {
	// The quadrant size is a divisor in _quadrant_key, so zero must not get in.
	ERR_FAIL_COND_SQUEEZED(p_size < 1);
	_clear_quadrants();
	quadrant_size = p_size;
	_recreate_quadrants();
	emit_signal("settings_changed");
}

void TileMap::set_center_x(bool p_enable) {
	center_x = p_enable;
	_recreate_quadrants();
	emit_signal("settings_changed");
}

void TileMap::set_center_y(bool p_enable) {
	center_y = p_enable;
	_recreate_quadrants();
	emit_signal("settings_changed");
}

void TileMap::set_y_sort_mode(bool p_enable) {
	_clear_quadrants();
	y_sort_mode = p_enable;
	// The quadrants' canvas items are children of this node's own item, so the sorting flag
	// belongs on that item.
	VisualServer::get_singleton()->canvas_item_set_sort_children_by_y(get_canvas_item(), y_sort_mode);
	_recreate_quadrants();
	emit_signal("settings_changed");
}

// The body mode is chosen when a quadrant is created, so changing it means making the quadrants
// again.
void TileMap::set_collision_use_kinematic(bool p_use_kinematic) {
	_clear_quadrants();
	use_kinematic = p_use_kinematic;
	_recreate_quadrants();
}

// Sent straight to the existing bodies without a rebuild. The member is kept because
// _create_quadrant reads it for later ones; the mask, friction and bounce setters work the same
// way.
void TileMap::set_collision_layer(uint32_t p_layer) {
	collision_layer = p_layer;
	for (QuadrantElement *E = quadrant_map.front(); E; E = E->next())
		Physics2DServer::get_singleton()->body_set_layer_mask(E->get().body, collision_layer);
}

void TileMap::set_collision_mask(uint32_t p_mask) {
	collision_mask = p_mask;
	for (QuadrantElement *E = quadrant_map.front(); E; E = E->next())
		Physics2DServer::get_singleton()->body_set_collision_mask(E->get().body, collision_mask);
}

void TileMap::set_collision_friction(float p_friction) {
	friction = p_friction;
	for (QuadrantElement *E = quadrant_map.front(); E; E = E->next())
		Physics2DServer::get_singleton()->body_set_param(E->get().body, Physics2DServer::BODY_PARAM_FRICTION, friction);
}

void TileMap::set_collision_bounce(float p_bounce) {
	bounce = p_bounce;
	for (QuadrantElement *E = quadrant_map.front(); E; E = E->next())
		Physics2DServer::get_singleton()->body_set_param(E->get().body, Physics2DServer::BODY_PARAM_BOUNCE, bounce);
}

// Updates the occluders that exist now; those made later take the stored mask in
// _rebuild_quadrant.
void TileMap::set_occluder_light_mask(int p_mask) {
	occluder_light_mask = p_mask;
	for (QuadrantElement *E = quadrant_map.front(); E; E = E->next()) {
		for (Map<PosKey, Quadrant::Occluder>::Element *F = E->get().occluder_instances.front(); F; F = F->next())
			VisualServer::get_singleton()->canvas_light_occluder_set_light_mask(F->get().id, occluder_light_mask);
	}
}

void TileMap::set_light_mask(int p_light_mask) {
	// The base class has to take the value first, since the loop reads it back with
	// get_light_mask. The items visited include the collision debug ones.
	CanvasItem::set_light_mask(p_light_mask);
	for (QuadrantElement *E = quadrant_map.front(); E; E = E->next()) {
		for (List<RID>::Element *F = E->get().canvas_items.front(); F; F = F->next())
			VisualServer::get_singleton()->canvas_item_set_light_mask(F->get(), get_light_mask());
	}
}

void TileMap::set_tileset(const Ref<TileSet> &p_tileset) {
	// Disconnects while tile_set still names the old set, so later edits to that set no longer
	// rebuild this map. The new set's "changed" signal is then wired to rebuild the quadrants.
	// Passing null goes further than dropping the picture: clear() deletes the cells too.
	if (tile_set.is_valid())
		tile_set->disconnect("changed", this, "_recreate_quadrants");
	_clear_quadrants();
	tile_set = p_tileset;
	if (tile_set.is_valid())
		tile_set->connect("changed", this, "_recreate_quadrants");
	else
		clear();
	_recreate_quadrants();
	emit_signal("settings_changed");
}

/* Quadrants */

TileMap::QuadrantElement *TileMap::_create_quadrant(const PosKey &p_qk) {
	int s = _get_quadrant_size();
	Quadrant q;
	// The quadrant sits at the cell whose coordinates are the key times the size. With size 16 and
	// 64x64 square cells at the top left origin, key (1, 0) means cell (16, 0) and position (1024,
	// 0). The tile origin's shift is added below, and _rebuild_quadrant places each cell relative
	// to the result.
	q.pos = map_to_world(Vector2(p_qk.x * s, p_qk.y * s)) + get_cell_draw_offset();
	if (tile_origin == TILE_ORIGIN_CENTER)
		q.pos += Vector2(cell_size_x / 2, cell_size_y / 2);
	else if (tile_origin == TILE_ORIGIN_BOTTOM_LEFT)
		q.pos.y += cell_size_y;

	Matrix32 xform = translation(q.pos);
	Physics2DServer *ps = Physics2DServer::get_singleton();
	q.body = ps->body_create(use_kinematic ? Physics2DServer::BODY_MODE_KINEMATIC : Physics2DServer::BODY_MODE_STATIC);
	// Lets physics results that hit this body be traced back to this TileMap.
	ps->body_attach_object_instance_ID(q.body, get_instance_ID());
	ps->body_set_layer_mask(q.body, collision_layer);
	ps->body_set_collision_mask(q.body, collision_mask);
	ps->body_set_param(q.body, Physics2DServer::BODY_PARAM_FRICTION, friction);
	ps->body_set_param(q.body, Physics2DServer::BODY_PARAM_BOUNCE, bounce);
	// Outside the tree there is no space to join and no global transform, so the body gets its
	// map-local place; NOTIFICATION_ENTER_TREE puts both right.
	if (is_inside_tree()) {
		xform = get_global_transform() * xform;
		ps->body_set_space(q.body, get_world_2d()->get_space());
	}
	ps->body_set_state(q.body, Physics2DServer::BODY_STATE_TRANSFORM, xform);

	quadrant_order_dirty = true;
	// The caller usually adds more cells to the same quadrant, so the new one becomes the one
	// _find_quadrant tries first.
	last_quadrant = quadrant_map.insert(p_qk, q);
	return last_quadrant;
}

/* Navigation polygons and occluders: what leaving the tree drops. */
void TileMap::_clear_quadrant_records(Quadrant &p_q) {
	// The polygon ids belong to the Navigation2D, so they can be removed only while that pointer
	// is set. Clearing each map after its ids are released keeps a later call from releasing them
	// twice.
	if (navigation) {
		for (Map<PosKey, Quadrant::NavPoly>::Element *E = p_q.navpoly_ids.front(); E; E = E->next())
			navigation->navpoly_remove(E->get().id);
		p_q.navpoly_ids.clear();
	}
	VisualServer *vs = VisualServer::get_singleton();
	for (Map<PosKey, Quadrant::Occluder>::Element *E = p_q.occluder_instances.front(); E; E = E->next())
		vs->free(E->get().id);
	p_q.occluder_instances.clear();
}

// The list holds both the tile items and their debug items, and is emptied so that the next
// rebuild starts from none.
void TileMap::_free_canvas_items(Quadrant &p_q) {
	VisualServer *vs = VisualServer::get_singleton();
	for (List<RID>::Element *E = p_q.canvas_items.front(); E; E = E->next())
		vs->free(E->get());
	p_q.canvas_items.clear();
}

// Releases what the quadrant holds on the servers, then removes it from the map. The pointer p_q
// is dead afterwards.
void TileMap::_erase_quadrant(QuadrantElement *p_q) {
	Quadrant &q = p_q->get();
	Physics2DServer::get_singleton()->free(q.body);
	_free_canvas_items(q);
	// The list link is a member of the quadrant, so it has to be taken out of the dirty list
	// before the quadrant is destroyed, or the update would walk into it.
	if (q.dirty_list.in_list())
		dirty_quadrant_list.remove(&q.dirty_list);
	_clear_quadrant_records(q);
	if (last_quadrant == p_q)
		last_quadrant = nullptr;
	quadrant_map.erase(p_q);
}

// Lists the quadrant once and queues at most one update however many marks follow: filling a
// thousand cells in a row asks for a single call.
void TileMap::_make_quadrant_dirty(QuadrantElement *p_q) {
	Quadrant &q = p_q->get();
	if (!q.dirty_list.in_list())
		dirty_quadrant_list.add(&q.dirty_list);
	// A call is already on its way, or entering the tree will run the update. A refused request
	// does not count, so it is tried again below.
	if (pending_update && !update_refused)
		return;
	pending_update = true;
	update_refused = false;
	if (!is_inside_tree())
		return; // entering the tree runs the update
	// Refused only at the end of a runaway flush: the next mark asks again.
	update_refused = MessageQueue::get_singleton()->push_update_call(this, "_update_dirty_quadrants") != OK;
}

void TileMap::_clear_quadrants() {
	// Takes the front element again on each turn, because _erase_quadrant removes the one it is
	// given and no iterator would survive.
	while (quadrant_map.size())
		_erase_quadrant(quadrant_map.front());
}

void TileMap::_recreate_quadrants() {
	// Regroups each stored cell from nothing, which also makes this the answer to a changed tile
	// set. The dirty marks leave the drawing and shapes to the deferred update.
	_clear_quadrants();
	for (Map<PosKey, Cell>::Element *E = tile_map.front(); E; E = E->next()) {
		PosKey qk = _quadrant_key(E->key().x, E->key().y);
		QuadrantElement *Q = _find_quadrant(qk);
		if (!Q)
			Q = _create_quadrant(qk);
		Q->get().cells.insert(E->key());
		_make_quadrant_dirty(Q);
	}
}

void TileMap::_update_quadrant_space(const RID &p_space) {
	// An empty RID takes the bodies out of their space, which is how leaving the tree uses this.
	for (QuadrantElement *E = quadrant_map.front(); E; E = E->next())
		Physics2DServer::get_singleton()->body_set_space(E->get().body, p_space);
}

void TileMap::_update_quadrant_transform() {
	if (!is_inside_tree())
		return;
	Matrix32 global_transform = get_global_transform();
	Matrix32 nav_rel;
	if (navigation)
		nav_rel = get_relative_transform_to_parent(navigation);
	for (QuadrantElement *E = quadrant_map.front(); E; E = E->next()) {
		Quadrant &q = E->get();
		// Shapes are stored relative to the quadrant, so moving the body moves them all and none
		// needs to be added again.
		Physics2DServer::get_singleton()->body_set_state(q.body, Physics2DServer::BODY_STATE_TRANSFORM, global_transform * translation(q.pos));
		if (navigation) {
			for (Map<PosKey, Quadrant::NavPoly>::Element *F = q.navpoly_ids.front(); F; F = F->next())
				navigation->navpoly_set_transform(F->get().id, nav_rel * F->get().xform);
		}
		for (Map<PosKey, Quadrant::Occluder>::Element *F = q.occluder_instances.front(); F; F = F->next())
			VisualServer::get_singleton()->canvas_light_occluder_set_transform(F->get().id, global_transform * F->get().xform);
	}
}

void TileMap::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// A Navigation2D above a node that is not a Node2D is not found;
			// past the nearest TileMap above, in the tree before this one,
			// what it found.
			navigation = nullptr;
			for (Node *c = get_parent(); c && c->cast_to<Node2D>(); c = c->get_parent()) {
				navigation = c->cast_to<Navigation2D>();
				if (navigation)
					break;
				if (TileMap *above = c->cast_to<TileMap>()) {
					navigation = above->navigation;
					break;
				}
			}
			// Leaving the tree dropped every occluder and navigation polygon,
			// so every quadrant is built again, not only the dirty ones.
			for (QuadrantElement *E = quadrant_map.front(); E; E = E->next()) {
				if (!E->get().dirty_list.in_list())
					dirty_quadrant_list.add(&E->get().dirty_list);
			}
			// Forced on, because _update_dirty_quadrants returns at once without it, and
			// re-entering the tree need not have set it.
			pending_update = true;
			_update_dirty_quadrants();
			RID space = get_world_2d()->get_space();
			// Bodies created outside the tree still have map-local transforms. The update does not
			// reach them when there is no tile set, so the transform and the space are set here
			// for every quadrant, the transform first so that a body joins at its proper place.
			_update_quadrant_transform();
			_update_quadrant_space(space);
		} break;
		case NOTIFICATION_EXIT_TREE: {
			// Bodies and canvas items are kept for a later return; the bodies just leave the
			// space.
			_update_quadrant_space(RID());
			for (QuadrantElement *E = quadrant_map.front(); E; E = E->next())
				_clear_quadrant_records(E->get());
			// Reset after the loop above, which needs the pointer to remove the navigation
			// polygons.
			navigation = nullptr;
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			_update_quadrant_transform();
		} break;
	}
}

/* The rebuild */

void TileMap::_fix_cell_transform(Matrix32 &r_xform, const Cell &p_cell, const Vector2 &p_offset, const Size2 &p_size) const {
	// Turns one tile's offset and flags into the transform for a shape, navigation polygon or
	// occluder; r_xform arrives with the cell's position as its origin. Take a 16x32 tile at the
	// top left origin, offset (3, 5), transposed and flipped in x: the non-square rule adds 16 to
	// y for (3, 21), the swap gives (21, 3) and size 32x16, and the flip makes x 32 - 21 = 11, so
	// (11, 3) is added.
	Size2 s = p_size;
	Vector2 offset = p_offset;
	if (tile_origin == TILE_ORIGIN_BOTTOM_LEFT)
		offset.y += cell_size_y;
	adjust_non_square(offset, s, p_cell);

	if (p_cell.transpose) {
		// Swapping x and y in both basis vectors mirrors across the diagonal. The offset and size
		// swap with them, before the flips, so that the flips measure against the tile as it now
		// lies.
		SWAP(r_xform.elements[0].x, r_xform.elements[0].y);
		SWAP(r_xform.elements[1].x, r_xform.elements[1].y);
		SWAP(offset.x, offset.y);
		SWAP(s.x, s.y);
	}
	if (p_cell.flip_h) {
		// Negating the x of both basis vectors mirrors left to right around the shape's own
		// origin; the offset is then measured from the tile's other side to bring it back over the
		// tile.
		r_xform.elements[0].x = -r_xform.elements[0].x;
		r_xform.elements[1].x = -r_xform.elements[1].x;
		if (tile_origin == TILE_ORIGIN_TOP_LEFT || tile_origin == TILE_ORIGIN_BOTTOM_LEFT)
			offset.x = s.x - offset.x;
	}
	if (p_cell.flip_v) {
		r_xform.elements[0].y = -r_xform.elements[0].y;
		r_xform.elements[1].y = -r_xform.elements[1].y;
		// The top left origin mirrors the offset within the tile's height, while the bottom left
		// one moves it by a full height, upward or, when transposed, downward.
		if (tile_origin == TILE_ORIGIN_TOP_LEFT)
			offset.y = s.y - offset.y;
		else if (tile_origin == TILE_ORIGIN_BOTTOM_LEFT)
			offset.y += p_cell.transpose ? s.y : -s.y;
	}
	// Added directly to the origin, so the mirrored basis does not turn the offset a second time.
	r_xform.elements[2] += offset;
}

// Builds a quadrant's canvas items, shapes, navigation polygons and occluders again from its
// cells. The caller must have a tile set and be in the tree: the set is dereferenced, and the
// global transform and canvas are read here.
void TileMap::_rebuild_quadrant(Quadrant &p_q, const RID &p_space, const Matrix32 &p_nav_rel, bool p_debug, const Color &p_debug_color) {
	VisualServer *vs = VisualServer::get_singleton();
	Physics2DServer *ps = Physics2DServer::get_singleton();
	const Vector2 draw_ofs = get_cell_draw_offset();
	const Vector2 half_cell(cell_size_x / 2, cell_size_y / 2);

	// Whatever the last build made is released first, so a rebuild replaces and does not add.
	_free_canvas_items(p_q);
	// A body in a space registers all its shapes again on each shape added:
	// the shapes go in while it is out, and it registers them once on return.
	ps->body_set_space(p_q.body, RID());
	ps->body_clear_shapes(p_q.body);
	_clear_quadrant_records(p_q);

	// Following cells with the same material draw into one canvas item. The comparison is with the
	// previous drawn cell only, so materials A, A, B, A take three items, and the order of drawing
	// is kept.
	Ref<CanvasItemMaterial> prev_material;
	RID prev_canvas_item;
	RID prev_debug_canvas_item;
	int shape_idx = 0;
	TileInfo tile;

	for (int i = 0; i < p_q.cells.size(); i++) {
		const PosKey &key = p_q.cells[i];
		const Map<PosKey, Cell>::Element *E = tile_map.find(key);
		ERR_CONTINUE(!E);
		const Cell &c = E->get();
		int id = c.id;
		tile.fetch(**tile_set, id);
		// An id the tile set does not know stays stored in the map but produces nothing.
		if (!tile.exists)
			continue;
		const Ref<Texture> &tex = tile.texture;
		Vector2 tile_ofs = tile.texture_offset;
		// The cell's place relative to the quadrant. Adding draw_ofs cancels the one inside
		// p_q.pos, but the tile origin's shift stays subtracted: with 64x64 cells and a centred
		// origin the quadrant's first cell gets (-32, -32). The origin cases below make up for it.
		Vector2 wofs = map_to_world(Vector2(key.x, key.y)) - p_q.pos + draw_ofs;
		// A tile without a texture (a server's map often keeps only the
		// shapes) draws nothing but keeps its shapes, navigation polygon and
		// occluder, placed as if it covered its region, or else its cell.

		const Ref<CanvasItemMaterial> &mat = tile.material;
		RID canvas_item;
		RID debug_canvas_item;
		// The validity test makes the first drawn cell create an item even when its material is
		// null, which would otherwise equal the initial prev_material.
		if (prev_canvas_item.is_valid() && mat.ptr() == prev_material.ptr()) {
			canvas_item = prev_canvas_item;
			debug_canvas_item = prev_debug_canvas_item;
		} else {
			canvas_item = vs->canvas_item_create();
			if (mat.is_valid())
				vs->canvas_item_set_material(canvas_item, mat->get_rid());
			vs->canvas_item_set_parent(canvas_item, get_canvas_item());
			// The item is moved to the quadrant's position, so the rectangles drawn into it stay
			// relative to the quadrant.
			vs->canvas_item_set_transform(canvas_item, translation(p_q.pos));
			vs->canvas_item_set_light_mask(canvas_item, get_light_mask());
			p_q.canvas_items.push_back(canvas_item);
			if (p_debug) {
				debug_canvas_item = vs->canvas_item_create();
				// As a child of the tile item it takes over that item's place, which is why it
				// gets no transform of its own.
				vs->canvas_item_set_parent(debug_canvas_item, canvas_item);
				vs->canvas_item_set_z_as_relative_to_parent(debug_canvas_item, false);
				vs->canvas_item_set_z(debug_canvas_item, VisualServer::CANVAS_ITEM_Z_MAX - 1); // above the tiles of every quadrant
				p_q.canvas_items.push_back(debug_canvas_item);
				prev_debug_canvas_item = debug_canvas_item;
			}
			prev_canvas_item = canvas_item;
			prev_material = mat;
		}

		Rect2 r = tile.region;
		// An all-zero region stands for the whole texture.
		const bool whole_texture = r == Rect2();
		Size2 s;
		if (whole_texture) {
			s = tex.is_valid() ? tex->get_size() : get_cell_size();
		} else {
			// The size is taken before the inset, so the tile keeps its full size on screen and
			// only the part read from the texture shrinks.
			s = r.size;
			// Twice the inset, because the start moves in by one and the far edge must come in by
			// one too. The subtraction is done in double and rounded once to real_t.
			const double inset2 = 2.0 * double(fp_adjust);
			r.pos.x += fp_adjust;
			r.pos.y += fp_adjust;
			r.size.x = real_t(r.size.x - inset2);
			r.size.y = real_t(r.size.y - inset2);
		}

		Rect2 rect;
		// Floored so that the cell starts on a whole pixel of the quadrant; shapes, polygons and
		// occluders below use the same floor and stay aligned with the picture.
		rect.pos = wofs.floor();
		rect.size = s;

		// The non-square rule comes first, on the untransposed offset, as in _fix_cell_transform.
		// The swap follows and then the flips, which negate the size to mirror the picture and
		// turn the offset round with it.
		adjust_non_square(tile_ofs, s, c);
		if (c.transpose)
			SWAP(tile_ofs.x, tile_ofs.y);
		if (c.flip_h) {
			rect.size.x = -rect.size.x;
			tile_ofs.x = -tile_ofs.x;
		}
		if (c.flip_v) {
			rect.size.y = -rect.size.y;
			tile_ofs.y = -tile_ofs.y;
		}

		Vector2 center_ofs;
		switch (tile_origin) {
			case TILE_ORIGIN_TOP_LEFT: {
				rect.pos += tile_ofs;
			} break;
			case TILE_ORIGIN_BOTTOM_LEFT: {
				rect.pos += tile_ofs;
				// The shift of one cell runs along y, or along x for a transposed tile, and
				// changes sign with the flip on that axis.
				if (c.transpose)
					rect.pos.x += c.flip_h ? -cell_size_x : cell_size_x;
				else
					rect.pos.y += c.flip_v ? -cell_size_y : cell_size_y;
			} break;
			case TILE_ORIGIN_CENTER: {
				// Undoes the half cell that p_q.pos contains, so the first cell of a 64x64 grid
				// returns from (-32, -32) to (0, 0), the quadrant's origin and the cell's centre.
				// A 32x32 tile is then moved back by 16 to lie centred on it.
				rect.pos += half_cell;
				Vector2 center = (s / 2) - tile_ofs;
				// The gap between the cell's edge and a centred tile's edge, for the shapes,
				// polygon and occluder: 32 - 16 = 16 for a 32 pixel tile in a 64 pixel cell. It
				// stays zero for the other two origins.
				center_ofs = half_cell - (s / 2);
				// A flipped tile has had its offset negated, and this makes up for it: width 32
				// and offset 4 give a centre of 12, flipped the centre is 20 and 32 - 20 is again
				// 12.
				rect.pos.x -= c.flip_h ? s.x - center.x : center.x;
				rect.pos.y -= c.flip_v ? s.y - center.y : center.y;
			} break;
		}

		if (tex.is_valid() && whole_texture)
			tex->draw_rect(canvas_item, rect, false, Color(1, 1, 1, 1), c.transpose);
		else if (tex.is_valid())
			tex->draw_rect_region(canvas_item, rect, r, Color(1, 1, 1, 1), c.transpose);

		const Vector<Ref<Shape2D>> &shapes = tile.shapes;
		const Vector2 shape_ofs = tile.shape_offset;
		for (int j = 0; j < shapes.size(); j++) {
			Ref<Shape2D> shape = shapes[j];
			if (shape.is_null())
				continue;
			// Relative to the quadrant, like the body the shape is added to.
			Matrix32 xform = translation(wofs.floor());
			_fix_cell_transform(xform, c, shape_ofs + center_ofs, s);
			if (debug_canvas_item.is_valid()) {
				vs->canvas_item_add_set_transform(debug_canvas_item, xform);
				shape->draw(debug_canvas_item, p_debug_color);
			}
			ps->body_add_shape(p_q.body, shape->get_rid(), xform);
			// The index counts just the shapes added since body_clear_shapes, so a null shape must
			// not advance it, or the metadata would land on the wrong shape. The stored value is
			// the cell, which lets a collision with this shape be traced to it.
			ps->body_set_shape_metadata(p_q.body, shape_idx++, Vector2(key.x, key.y));
		}
		if (debug_canvas_item.is_valid())
			vs->canvas_item_add_set_transform(debug_canvas_item, Matrix32());

		if (navigation) {
			const Ref<NavigationPolygon> &navpoly = tile.navigation_polygon;
			if (navpoly.is_valid()) {
				// Unlike a shape, the polygon does not hang on the quadrant's body, so p_q.pos is
				// added to make the transform local to the map.
				Matrix32 xform = translation(wofs.floor() + p_q.pos);
				_fix_cell_transform(xform, c, tile.navigation_offset + center_ofs, s);
				Quadrant::NavPoly np;
				np.id = navigation->navpoly_create(navpoly, p_nav_rel * xform);
				// Kept without p_nav_rel, so _update_quadrant_transform can combine it with a new
				// relative transform when the map moves.
				np.xform = xform;
				p_q.navpoly_ids.insert(key, np);
			}
		}

		const Ref<OccluderPolygon2D> &occluder = tile.occluder;
		if (occluder.is_valid()) {
			// Local to the map for the same reason as the navigation polygon; the server gets it
			// combined with the global transform, and the local form is kept for later moves.
			Matrix32 xform = translation(wofs.floor() + p_q.pos);
			_fix_cell_transform(xform, c, tile.occluder_offset + center_ofs, s);
			Quadrant::Occluder occ;
			occ.id = vs->canvas_light_occluder_create();
			occ.xform = xform;
			vs->canvas_light_occluder_set_transform(occ.id, get_global_transform() * xform);
			vs->canvas_light_occluder_set_polygon(occ.id, occluder->get_rid());
			vs->canvas_light_occluder_attach_to_canvas(occ.id, get_canvas());
			vs->canvas_light_occluder_set_light_mask(occ.id, occluder_light_mask);
			p_q.occluder_instances.insert(key, occ);
		}
	}
	ps->body_set_space(p_q.body, p_space);
}

void TileMap::_update_dirty_quadrants() {
	// The queued call may find the work already done, because get_item_rect and entering the tree
	// run this method directly.
	if (!pending_update)
		return;
	if (!is_inside_tree())
		return; // entering the tree runs the update
	if (tile_set.is_null()) {
		// The next dirty mark (set_tileset's rebuild among them) queues a new call.
		pending_update = false;
		return;
	}

	// Read once here and handed to each rebuild, as none of it depends on the quadrant.
	const RID space = get_world_2d()->get_space();
	Matrix32 nav_rel;
	if (navigation)
		nav_rel = get_relative_transform_to_parent(navigation);
	SceneTree *st = SceneTree::get_singleton();
	const bool debug = st && st->is_debugging_collisions_hint();
	const Color debug_color = debug ? st->get_debug_collisions_color() : Color();

	while (SelfList<Quadrant> *dirty = dirty_quadrant_list.first()) {
		_rebuild_quadrant(*dirty->owner(), space, nav_rel, debug, debug_color);
		// Taken off the list only after its rebuild; the removal is what moves the loop on to the
		// next one.
		dirty_quadrant_list.remove(dirty);
		// A rebuilt quadrant's new items were created last and would lie over quadrants left
		// alone, so the order has to be made again.
		quadrant_order_dirty = true;
	}
	pending_update = false;

	VisualServer *vs = VisualServer::get_singleton();
	if (quadrant_order_dirty) {
		// Raising each item in the order of the quadrant keys leaves them stacked in that order,
		// whichever quadrants were rebuilt and when.
		for (QuadrantElement *E = quadrant_map.front(); E; E = E->next()) {
			for (List<RID>::Element *F = E->get().canvas_items.front(); F; F = F->next())
				vs->canvas_item_raise(F->get());
		}
		quadrant_order_dirty = false;
	}
	// Child nodes are drawn above the tiles.
	for (int i = 0; i < get_child_count(); i++) {
		// Children that are not canvas items have nothing to raise and are passed over.
		CanvasItem *c = get_child(i)->cast_to<CanvasItem>();
		if (c)
			vs->canvas_item_raise(c->get_canvas_item());
	}
}

Rect2 TileMap::get_item_rect() const {
	// Carries out a waiting rebuild at once, although the method is const, so that a caller does
	// not read the map ahead of its pending changes.
	const_cast<TileMap *>(this)->_update_dirty_quadrants();
	return rect_cache;
}

TileMap::~TileMap() {
	// The bodies, canvas items and occluders live on the servers and are known here by RID, so
	// they must be released one by one; destroying the map would not free them.
	_clear_quadrants();
	tile_map.clear();
}

void TileMap::_bind_methods() {
	ObjectTypeDB::bind_method("set_tileset", &TileMap::set_tileset);
	ObjectTypeDB::bind_method("get_tileset:TileSet", &TileMap::get_tileset);
	ObjectTypeDB::bind_method("set_mode", &TileMap::set_mode);
	ObjectTypeDB::bind_method("get_mode", &TileMap::get_mode);
	ObjectTypeDB::bind_method("set_half_offset", &TileMap::set_half_offset);
	ObjectTypeDB::bind_method("get_half_offset", &TileMap::get_half_offset);
	ObjectTypeDB::bind_method("set_custom_transform", &TileMap::set_custom_transform);
	ObjectTypeDB::bind_method("get_custom_transform", &TileMap::get_custom_transform);
	ObjectTypeDB::bind_method("set_cell_size", &TileMap::set_cell_size);
	ObjectTypeDB::bind_method("get_cell_size", &TileMap::get_cell_size);
	ObjectTypeDB::bind_method("_set_old_cell_size", &TileMap::_set_old_cell_size);
	ObjectTypeDB::bind_method("_get_old_cell_size", &TileMap::_get_old_cell_size);
	ObjectTypeDB::bind_method("set_quadrant_size", &TileMap::set_quadrant_size);
	ObjectTypeDB::bind_method("get_quadrant_size", &TileMap::get_quadrant_size);
	ObjectTypeDB::bind_method("set_tile_origin", &TileMap::set_tile_origin);
	ObjectTypeDB::bind_method("get_tile_origin", &TileMap::get_tile_origin);
	ObjectTypeDB::bind_method("set_center_x", &TileMap::set_center_x);
	ObjectTypeDB::bind_method("get_center_x", &TileMap::get_center_x);
	ObjectTypeDB::bind_method("set_center_y", &TileMap::set_center_y);
	ObjectTypeDB::bind_method("get_center_y", &TileMap::get_center_y);
	ObjectTypeDB::bind_method("set_y_sort_mode", &TileMap::set_y_sort_mode);
	ObjectTypeDB::bind_method("is_y_sort_mode_enabled", &TileMap::is_y_sort_mode_enabled);
	ObjectTypeDB::bind_method("set_collision_use_kinematic", &TileMap::set_collision_use_kinematic);
	ObjectTypeDB::bind_method("get_collision_use_kinematic", &TileMap::get_collision_use_kinematic);
	ObjectTypeDB::bind_method("set_collision_layer", &TileMap::set_collision_layer);
	ObjectTypeDB::bind_method("get_collision_layer", &TileMap::get_collision_layer);
	ObjectTypeDB::bind_method("set_collision_mask", &TileMap::set_collision_mask);
	ObjectTypeDB::bind_method("get_collision_mask", &TileMap::get_collision_mask);
	ObjectTypeDB::bind_method("set_collision_friction", &TileMap::set_collision_friction);
	ObjectTypeDB::bind_method("get_collision_friction", &TileMap::get_collision_friction);
	ObjectTypeDB::bind_method("set_collision_bounce", &TileMap::set_collision_bounce);
	ObjectTypeDB::bind_method("get_collision_bounce", &TileMap::get_collision_bounce);
	ObjectTypeDB::bind_method("set_occluder_light_mask", &TileMap::set_occluder_light_mask);
	ObjectTypeDB::bind_method("get_occluder_light_mask", &TileMap::get_occluder_light_mask);
	// The three trailing values are the defaults of the last parameters, so a script may give just
	// the position and the tile.
	ObjectTypeDB::bind_method("set_cell", &TileMap::set_cell, false, false, false);
	ObjectTypeDB::bind_method("set_cellv", &TileMap::set_cellv, false, false, false);
	ObjectTypeDB::bind_method("get_cell", &TileMap::get_cell);
	ObjectTypeDB::bind_method("get_cellv", &TileMap::get_cellv);
	ObjectTypeDB::bind_method("is_cell_x_flipped", &TileMap::is_cell_x_flipped);
	ObjectTypeDB::bind_method("is_cell_y_flipped", &TileMap::is_cell_y_flipped);
	ObjectTypeDB::bind_method("is_cell_transposed", &TileMap::is_cell_transposed);
	ObjectTypeDB::bind_method("clear", &TileMap::clear);
	ObjectTypeDB::bind_method("get_used_cells", &TileMap::get_used_cells);
	ObjectTypeDB::bind_method("map_to_world", &TileMap::map_to_world, false);
	ObjectTypeDB::bind_method("world_to_map", &TileMap::world_to_map);
	ObjectTypeDB::bind_method("_clear_quadrants", &TileMap::_clear_quadrants);
	// Bound although internal, like _update_dirty_quadrants below: the tile set's "changed" signal
	// and the message queue call them by name, so renaming either means changing those strings
	// too.
	ObjectTypeDB::bind_method("_recreate_quadrants", &TileMap::_recreate_quadrants);
	ObjectTypeDB::bind_method("_update_dirty_quadrants", &TileMap::_update_dirty_quadrants);
	ObjectTypeDB::bind_method("_set_tile_data", &TileMap::_set_tile_data);
	ObjectTypeDB::bind_method("_get_tile_data", &TileMap::_get_tile_data);

	ObjectTypeDB::add_property("TileMap", PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Square,Isometric,Custom"), "set_mode", "get_mode");
	ObjectTypeDB::add_property("TileMap", PropertyInfo(Variant::OBJECT, "tile_set", PROPERTY_HINT_RESOURCE_TYPE, "TileSet"), "set_tileset", "get_tileset");
	// The usage of 0 keeps this form out of saved data and the editor, while it can still be set
	// by name; "cell/size" is the one that is stored.
	ObjectTypeDB::add_property("TileMap", PropertyInfo(Variant::INT, "cell_size", PROPERTY_HINT_RANGE, "1,8192,1", 0), "_set_old_cell_size", "_get_old_cell_size");
	ObjectTypeDB::add_property("TileMap", PropertyInfo(Variant::VECTOR2, "cell/size", PROPERTY_HINT_RANGE, "1,8192,1"), "set_cell_size", "get_cell_size");
	ObjectTypeDB::add_property("TileMap", PropertyInfo(Variant::INT, "cell/quadrant_size", PROPERTY_HINT_RANGE, "1,128,1"), "set_quadrant_size", "get_quadrant_size");
	ObjectTypeDB::add_property("TileMap", PropertyInfo(Variant::MATRIX32, "cell/custom_transform"), "set_custom_transform", "get_custom_transform");
	// The property holds the enum's number, so the names in such a hint must follow the order of
	// the enum values.
	ObjectTypeDB::add_property("TileMap", PropertyInfo(Variant::INT, "cell/half_offset", PROPERTY_HINT_ENUM, "Offset X,Offset Y,Disabled"), "set_half_offset", "get_half_offset");
	ObjectTypeDB::add_property("TileMap", PropertyInfo(Variant::INT, "cell/tile_origin", PROPERTY_HINT_ENUM, "Top Left,Center,Bottom Left"), "set_tile_origin", "get_tile_origin");
	ObjectTypeDB::add_property("TileMap", PropertyInfo(Variant::BOOL, "cell/y_sort"), "set_y_sort_mode", "is_y_sort_mode_enabled");
	ObjectTypeDB::add_property("TileMap", PropertyInfo(Variant::BOOL, "collision/use_kinematic"), "set_collision_use_kinematic", "get_collision_use_kinematic");
	ObjectTypeDB::add_property("TileMap", PropertyInfo(Variant::REAL, "collision/friction", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_collision_friction", "get_collision_friction");
	ObjectTypeDB::add_property("TileMap", PropertyInfo(Variant::REAL, "collision/bounce", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_collision_bounce", "get_collision_bounce");
	ObjectTypeDB::add_property("TileMap", PropertyInfo(Variant::INT, "collision/layers", PROPERTY_HINT_ALL_FLAGS), "set_collision_layer", "get_collision_layer");
	ObjectTypeDB::add_property("TileMap", PropertyInfo(Variant::INT, "collision/mask", PROPERTY_HINT_ALL_FLAGS), "set_collision_mask", "get_collision_mask");
	ObjectTypeDB::add_property("TileMap", PropertyInfo(Variant::INT, "occluder/light_mask", PROPERTY_HINT_ALL_FLAGS), "set_occluder_light_mask", "get_occluder_light_mask");
	// Registered after the grid settings and the tile set, so that loading in this order brings
	// the cells in last: a later grid setting would tear the fresh quadrants down again, and a
	// null tile set would delete the cells.
	ObjectTypeDB::add_property("TileMap", PropertyInfo(Variant::INT_ARRAY, "tile_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_tile_data", "_get_tile_data");

	ObjectTypeDB::add_signal("TileMap", MethodInfo("settings_changed"));

	BIND_CONSTANT(INVALID_CELL);
	BIND_CONSTANT(MODE_SQUARE);
	BIND_CONSTANT(MODE_ISOMETRIC);
	BIND_CONSTANT(MODE_CUSTOM);
	BIND_CONSTANT(HALF_OFFSET_X);
	BIND_CONSTANT(HALF_OFFSET_Y);
	BIND_CONSTANT(HALF_OFFSET_DISABLED);
	BIND_CONSTANT(TILE_ORIGIN_TOP_LEFT);
	BIND_CONSTANT(TILE_ORIGIN_CENTER);
	BIND_CONSTANT(TILE_ORIGIN_BOTTOM_LEFT);
}
