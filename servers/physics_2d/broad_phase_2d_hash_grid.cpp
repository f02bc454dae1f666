/* The hash-grid broad phase: cells found through a bucket array of chains (made
 * as the first cell is entered) keyed by the packed cell coordinates, elements
 * and pairs in ordered maps, culls stamped with a pass counter so that an
 * element spanning several cells is reported once. */
#include "servers/physics_2d/broad_phase_2d_hash_grid.h"

#include <cmath>

#include "core/globals.h"
#include "core/math/box_segment.h"
#include "core/math/math_funcs.h"
#include "servers/physics_common.h"

// A ray direction of 0 on an axis is nudged to this, so that the cell walk
// divides by no zero.
static constexpr double RAY_MIN_DIRECTION = 0.000001;

// The server installs the same at construction; the hash grid is the only
// broad phase, so a space made before it still gets one.
BroadPhase2DSW::CreateFunction BroadPhase2DSW::create_func = BroadPhase2DHashGrid::_create;

/* The large test scales the box by this factor, just above 1. */
static const float LARGE_FACTOR = 1.01239812374115;

_FORCE_INLINE_ bool BroadPhase2DHashGrid::_in_grid(const Rect2 &p_aabb) {
	if (p_aabb == Rect2())
		return false;
	// A non-finite box (a script's NaN or infinite transform) pairs with
	// nothing and stays out of the cells until it is finite again.
	return std::isfinite(p_aabb.pos.x) && std::isfinite(p_aabb.pos.y) && std::isfinite(p_aabb.size.x) && std::isfinite(p_aabb.size.y) && std::isfinite(p_aabb.pos.x + p_aabb.size.x) && std::isfinite(p_aabb.pos.y + p_aabb.size.y);
}

_FORCE_INLINE_ int BroadPhase2DHashGrid::_cell_coord(real_t p_coord) const {
	float c = Math::floor(p_coord / cell_size);
	if (c < -CELL_COORD_LIMIT)
		return -CELL_COORD_LIMIT;
	if (c > CELL_COORD_LIMIT)
		return CELL_COORD_LIMIT;
	return int(c);
}

_FORCE_INLINE_ BroadPhase2DHashGrid::CellRange BroadPhase2DHashGrid::_cell_range(const Rect2 &p_aabb) const {
	CellRange r;
	r.from_x = _cell_coord(p_aabb.pos.x);
	r.from_y = _cell_coord(p_aabb.pos.y);
	r.to_x = _cell_coord(p_aabb.pos.x + p_aabb.size.x);
	r.to_y = _cell_coord(p_aabb.pos.y + p_aabb.size.y);
	return r;
}

_FORCE_INLINE_ bool BroadPhase2DHashGrid::_is_large(const Rect2 &p_aabb) const {
	Vector2 s = (p_aabb.size / cell_size) * LARGE_FACTOR;
	if (s.x > LARGE_SPAN_CELLS || s.y > LARGE_SPAN_CELLS)
		return true;
	return s.x * s.y > large_object_min_surface;
}

static _FORCE_INLINE_ uint64_t cell_key(int p_x, int p_y) {
	return (uint64_t(uint32_t(p_y)) << 32) | uint64_t(uint32_t(p_x));
}

_FORCE_INLINE_ uint32_t BroadPhase2DHashGrid::_bucket(uint64_t p_key) const {
	// Thomas Wang's 64-bit to 32-bit integer hash.
	uint64_t k = p_key;
	k = (k << 18) - k - 1;
	k = k ^ (k >> 31);
	k = k * 21;
	k = k ^ (k >> 11);
	k = k * 65;
	k = k ^ (k >> 22);
	return uint32_t(k) % hash_table_size;
}

BroadPhase2DHashGrid::PosBin *BroadPhase2DHashGrid::_find_bin(uint64_t p_key) const {
	if (unlikely(!hash_table))
		return nullptr;
	PosBin *pb = hash_table[_bucket(p_key)];
	while (pb && pb->key != p_key)
		pb = pb->next;
	return pb;
}

/* The table is made with the first bin: a space nothing enters (a canvas
 * layer's or a viewport's own 2D world, most often) keeps none. */
BroadPhase2DHashGrid::PosBin *BroadPhase2DHashGrid::_get_or_create_bin(uint64_t p_key) {
	if (unlikely(!hash_table)) {
		hash_table = memnew_arr(PosBin *, hash_table_size);
		ERR_FAIL_COND_V(!hash_table, nullptr);
		for (uint32_t i = 0; i < hash_table_size; i++)
			hash_table[i] = nullptr;
	}
	uint32_t idx = _bucket(p_key);
	PosBin *pb = hash_table[idx];
	while (pb && pb->key != p_key)
		pb = pb->next;
	if (!pb) {
		pb = memnew(PosBin);
		ERR_FAIL_COND_V(!pb, nullptr);
		pb->key = p_key;
		pb->next = hash_table[idx];
		hash_table[idx] = pb;
		bin_count++;
	}
	return pb;
}

void BroadPhase2DHashGrid::_free_bin(PosBin *p_bin) {
	uint32_t idx = _bucket(p_bin->key);
	if (hash_table[idx] == p_bin) {
		hash_table[idx] = p_bin->next;
	} else {
		PosBin *px = hash_table[idx];
		while (px && px->next != p_bin)
			px = px->next;
		ERR_FAIL_COND(!px);
		px->next = p_bin->next;
	}
	memdelete(p_bin);
	bin_count--;
}

void BroadPhase2DHashGrid::_pair_attempt(Element *p_elem, Element *p_with) {
	int E = p_elem->paired.find(p_with);

	ERR_FAIL_COND(p_elem->_static && p_with->_static);

	if (E >= 0) {
		p_elem->paired.value_at(E).data->ref_count++;
		return;
	}
	PairData *pd = PhysicsRoom::is_out() ? nullptr : memnew(PairData);
	bool made = pd && _add_partner(p_elem, p_with, pd);
	if (made && !_add_partner(p_with, p_elem, pd)) {
		_remove_partner(p_elem, p_elem->paired.find(p_with));
		made = false;
	}
	if (made)
		return;
	// No room: the pair is skipped, and its unpairing is then no fault.
	memdelete(pd);
	skipped_pairs = true;
	PHYSICS_RAN_OUT("!pair");
}

void BroadPhase2DHashGrid::_unpair_attempt(Element *p_elem, Element *p_with) {
	int E = p_elem->paired.find(p_with);
	// A pair that found no room was never made.
	if (E < 0 && skipped_pairs)
		return;
	ERR_FAIL_COND_TEXT(E < 0, "!E");

	PairData *pd = p_elem->paired.value_at(E).data;
	pd->ref_count--;
	if (pd->ref_count > 0)
		return;

	if (pd->colliding && unpair_callback)
		unpair_callback(p_elem->owner, p_elem->subindex, p_with->owner, p_with->subindex, pd->user_data, unpair_userdata);

	memdelete(pd);
	_remove_partner(p_elem, E);
	int other = p_with->paired.find(p_elem);
	if (other >= 0)
		_remove_partner(p_with, other);
}

int BroadPhase2DHashGrid::_count_in(CellMap &p_map, Element *p_elem) {
	int at = p_map.find(p_elem);
	if (at < 0) {
		int size = p_map.size();
		at = p_map.insert(p_elem, RC());
		if (p_map.size() == size) {
			PHYSICS_RAN_OUT("!entered");
			return 0;
		}
	}
	return p_map.value_at(at).inc();
}

bool BroadPhase2DHashGrid::_add_partner(Element *p_elem, Element *p_with, PairData *p_data) {
	int size = p_elem->paired.size();
	int at = p_elem->paired.insert(p_with, PairRef(p_data));
	if (p_elem->paired.size() == size)
		return false;
	if (p_elem->partner_checks.insert(at, p_with->slot << 1) != OK) {
		p_elem->paired.remove(at);
		return false;
	}
	return true;
}

void BroadPhase2DHashGrid::_remove_partner(Element *p_elem, int p_index) {
	p_elem->paired.remove(p_index);
	p_elem->partner_checks.remove(p_index);
}

void BroadPhase2DHashGrid::_check_motion(Element *p_elem) {
	const PairMap &paired = p_elem->paired;
	const Rect2 *boxes = slot_boxes.ptr();
	const Rect2 box = p_elem->aabb;
	const real_t box_end_x = box.pos.x + box.size.width;
	const real_t box_end_y = box.pos.y + box.size.height;
	for (int i = 0; i < p_elem->partner_checks.size(); i++) {
		uint32_t check = p_elem->partner_checks.ptr()[i];
		// Rect2::intersects with its four comparisons joined without a branch
		// between them: in a crowded cell whether each one fails is a coin
		// toss, and the one branch left (did the overlap change) rarely turns.
		const Rect2 &other = boxes[check >> 1];
		bool apart = (box.pos.x >= other.pos.x + other.size.width) | (box_end_x <= other.pos.x) |
		        (box.pos.y >= other.pos.y + other.size.height) | (box_end_y <= other.pos.y);
		bool overlap = !apart;
		if (overlap == bool(check & 1))
			continue;
		Element *with = _element_of(paired.key_at(i));
		PairData *pd = paired.value_at(i).data;
		if (overlap) {
			if (pair_callback)
				pd->user_data = pair_callback(p_elem->owner, p_elem->subindex, with->owner, with->subindex, pair_userdata);
		} else {
			if (unpair_callback)
				unpair_callback(p_elem->owner, p_elem->subindex, with->owner, with->subindex, pd->user_data, unpair_userdata);
		}
		_set_colliding(p_elem, i, with, overlap);
	}
}

void BroadPhase2DHashGrid::_set_colliding(Element *p_elem, int p_index, Element *p_with, bool p_colliding) {
	p_elem->paired.value_at(p_index).data->colliding = p_colliding;
	uint32_t *mine = p_elem->partner_checks.ptr();
	mine[p_index] = (mine[p_index] & ~1u) | uint32_t(p_colliding);
	int other = p_with->paired.find(p_elem);
	if (other >= 0) {
		uint32_t *theirs = p_with->partner_checks.ptr();
		theirs[other] = (theirs[other] & ~1u) | uint32_t(p_colliding);
	}
}

void BroadPhase2DHashGrid::_enter_grid(Element *p_elem, const Rect2 &p_rect, bool p_static) {
	if (_is_large(p_rect)) {
		for (Map<ID, Element>::Element *E = elements.front(); E; E = E->next()) {
			Element *other = &E->get();
			// An element out of the grid pairs with nothing; it pairs with
			// this one when it enters.
			if (other == p_elem || other->owner == p_elem->owner || (other->_static && p_static) || !_in_grid(other->aabb))
				continue;
			_pair_attempt(p_elem, other);
		}
		_count_in(large_elements, p_elem);
		return;
	}

	_enter_cells(p_elem, _cell_range(p_rect), p_static, nullptr);

	for (int k = 0; k < large_elements.size(); k++) {
		Element *large = _element_of(large_elements.key_at(k));
		if (large == p_elem || large->owner == p_elem->owner || (large->_static && p_static))
			continue;
		_pair_attempt(large, p_elem);
	}
}

void BroadPhase2DHashGrid::_enter_cells(Element *p_elem, const CellRange &p_range, bool p_static, const CellRange *p_skip) {
	for (int i = p_range.from_x; i <= p_range.to_x; i++) {
		for (int j = p_range.from_y; j <= p_range.to_y; j++) {
			if (p_skip && p_skip->has(i, j))
				continue;
			PosBin *pb = _get_or_create_bin(cell_key(i, j));
			if (!pb)
				continue; // reported: no room for the table
			int count = _count_in(p_static ? pb->static_objects : pb->objects, p_elem);
			if (count != 1)
				continue; // in the cell before, or no room to enter it

			for (int k = 0; k < pb->objects.size(); k++) {
				Element *other = _element_of(pb->objects.key_at(k));
				if (other->owner != p_elem->owner)
					_pair_attempt(p_elem, other);
			}
			if (!p_static) {
				for (int k = 0; k < pb->static_objects.size(); k++) {
					Element *other = _element_of(pb->static_objects.key_at(k));
					if (other->owner != p_elem->owner)
						_pair_attempt(p_elem, other);
				}
			}
		}
	}
}

void BroadPhase2DHashGrid::_exit_grid(Element *p_elem, const Rect2 &p_rect, bool p_static) {
	if (_is_large(p_rect)) {
		// The walk reads a copy: each release takes a partner out of the map.
		const PairMap partners = p_elem->paired;
		for (int k = 0; k < partners.size(); k++)
			_unpair_attempt(p_elem, _element_of(partners.key_at(k)));
		int L = large_elements.find(p_elem);
		if (L >= 0 && large_elements.value_at(L).dec() == 0)
			large_elements.remove(L);
		return;
	}

	_exit_cells(p_elem, _cell_range(p_rect), p_static, nullptr);

	for (int k = 0; k < large_elements.size(); k++) {
		Element *large = _element_of(large_elements.key_at(k));
		if (large == p_elem || large->owner == p_elem->owner || (large->_static && p_static))
			continue;
		_unpair_attempt(p_elem, large);
	}
}

void BroadPhase2DHashGrid::_exit_cells(Element *p_elem, const CellRange &p_range, bool p_static, const CellRange *p_skip) {
	for (int i = p_range.from_x; i <= p_range.to_x; i++) {
		for (int j = p_range.from_y; j <= p_range.to_y; j++) {
			if (p_skip && p_skip->has(i, j))
				continue;
			PosBin *pb = _find_bin(cell_key(i, j));
			ERR_CONTINUE(!pb);

			CellMap &own_map = p_static ? pb->static_objects : pb->objects;
			int R = own_map.find(p_elem);
			bool exited = R >= 0 && own_map.value_at(R).dec() == 0;
			if (exited) {
				own_map.remove(R);
				for (int k = 0; k < pb->objects.size(); k++) {
					Element *other = _element_of(pb->objects.key_at(k));
					if (other->owner != p_elem->owner)
						_unpair_attempt(p_elem, other);
				}
				if (!p_static) {
					for (int k = 0; k < pb->static_objects.size(); k++) {
						Element *other = _element_of(pb->static_objects.key_at(k));
						if (other->owner != p_elem->owner)
							_unpair_attempt(p_elem, other);
					}
				}
			}

			if (pb->objects.empty() && pb->static_objects.empty())
				_free_bin(pb);
		}
	}
}

BroadPhase2DSW::ID BroadPhase2DHashGrid::create(CollisionObject2DSW *p_object, int p_subindex) {
	++last_id;
	Element &e = elements.insert(last_id, Element())->get();
	element_index.set(last_id, &e);
	e.id = last_id;
	if (free_slots.empty()) {
		e.slot = slot_boxes.size();
		slot_boxes.push_back(Rect2());
		slot_elements.push_back(&e);
	} else {
		e.slot = free_slots[free_slots.size() - 1];
		free_slots.remove(free_slots.size() - 1);
		slot_boxes.set(e.slot, Rect2());
		slot_elements.set(e.slot, &e);
	}
	e.owner = p_object;
	e.subindex = p_subindex;
	return last_id;
}

void BroadPhase2DHashGrid::move(ID p_id, const Rect2 &p_aabb) {
	Element *E = _find_element(p_id);
	ERR_FAIL_COND(!E);

	Element &e = *E;
	if (p_aabb == e.aabb)
		return;

	bool old_in = _in_grid(e.aabb);
	bool new_in = _in_grid(p_aabb);
	if (old_in && new_in && !_is_large(e.aabb) && !_is_large(p_aabb)) {
		// From cells to cells: entering and then leaving a cell that both
		// ranges hold, or a large element, would count up and down again with
		// no callback, so only the cells that change are walked.
		CellRange from = _cell_range(e.aabb);
		CellRange to = _cell_range(p_aabb);
		if (!(from == to)) {
			_enter_cells(&e, to, e._static, &from);
			_exit_cells(&e, from, e._static, &to);
		}
	} else {
		if (new_in)
			_enter_grid(&e, p_aabb, e._static);
		if (old_in)
			_exit_grid(&e, e.aabb, e._static);
	}

	e.aabb = p_aabb;
	slot_boxes.set(e.slot, p_aabb);
	_check_motion(&e);
}

void BroadPhase2DHashGrid::set_static(ID p_id, bool p_static) {
	Element *E = _find_element(p_id);
	ERR_FAIL_COND(!E);

	Element &e = *E;
	if (e._static == p_static)
		return;

	bool in_grid = _in_grid(e.aabb);
	if (in_grid)
		_exit_grid(&e, e.aabb, e._static);
	e._static = p_static;
	if (in_grid) {
		_enter_grid(&e, e.aabb, e._static);
		_check_motion(&e);
	}
}

void BroadPhase2DHashGrid::remove(ID p_id) {
	Element *E = _find_element(p_id);
	ERR_FAIL_COND(!E);

	Element &e = *E;
	if (_in_grid(e.aabb))
		_exit_grid(&e, e.aabb, e._static);
	free_slots.push_back(e.slot);
	slot_elements.set(e.slot, nullptr);
	element_index.erase(p_id);
	elements.erase(p_id);
}

CollisionObject2DSW *BroadPhase2DHashGrid::get_object(ID p_id) const {
	const Element *E = _find_element(p_id);
	ERR_FAIL_COND_V(!E, NULL);
	return E->owner;
}

bool BroadPhase2DHashGrid::is_static(ID p_id) const {
	const Element *E = _find_element(p_id);
	ERR_FAIL_COND_V(!E, false);
	return E->_static;
}

int BroadPhase2DHashGrid::get_subindex(ID p_id) const {
	const Element *E = _find_element(p_id);
	ERR_FAIL_COND_V(!E, -1);
	return E->subindex;
}

template <class Test>
void BroadPhase2DHashGrid::_cull_map(const CellMap &p_map, const Test &p_test, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices, int &r_count) {
	for (int k = 0; k < p_map.size(); k++) {
		if (r_count >= p_max_results)
			return;
		Element *e = _element_of(p_map.key_at(k));
		if (e->pass == pass)
			continue;
		e->pass = pass;
		if (!p_test(e->aabb))
			continue;
		p_results[r_count] = e->owner;
		if (p_result_indices)
			p_result_indices[r_count] = e->subindex;
		r_count++;
	}
}

template <class Test>
void BroadPhase2DHashGrid::_cull_bin(PosBin *p_bin, const Test &p_test, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices, int &r_count) {
	_cull_map(p_bin->objects, p_test, p_results, p_max_results, p_result_indices, r_count);
	_cull_map(p_bin->static_objects, p_test, p_results, p_max_results, p_result_indices, r_count);
}

template <class Test>
void BroadPhase2DHashGrid::_cull_all_bins(const Test &p_test, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices, int &r_count) {
	if (!hash_table)
		return;
	for (uint32_t i = 0; i < hash_table_size; i++) {
		for (PosBin *pb = hash_table[i]; pb; pb = pb->next)
			_cull_bin(pb, p_test, p_results, p_max_results, p_result_indices, r_count);
	}
}

int BroadPhase2DHashGrid::cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices) {
	pass++;
	int count = 0;
	if (!_in_grid(p_aabb) && !(p_aabb == Rect2()))
		return 0;

	auto test = [&p_aabb](const Rect2 &p_box) { return p_box.intersects(p_aabb); };

	CellRange range = _cell_range(p_aabb);
	if (range.cells() > double(bin_count) + CULL_WALK_SLACK) {
		// Walking the range would visit more cells than there are occupied
		// ones: test those directly.
		_cull_all_bins(test, p_results, p_max_results, p_result_indices, count);
	} else {
		for (int i = range.from_x; i <= range.to_x; i++) {
			for (int j = range.from_y; j <= range.to_y; j++) {
				PosBin *pb = _find_bin(cell_key(i, j));
				if (pb)
					_cull_bin(pb, test, p_results, p_max_results, p_result_indices, count);
			}
		}
	}

	_cull_map(large_elements, test, p_results, p_max_results, p_result_indices, count);
	return count;
}

int BroadPhase2DHashGrid::cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices) {
	pass++;

	Vector2 dir = p_to - p_from;
	if (dir == Vector2())
		return 0;
	if (!std::isfinite(p_from.x) || !std::isfinite(p_from.y) || !std::isfinite(p_to.x) || !std::isfinite(p_to.y) || !std::isfinite(dir.x) || !std::isfinite(dir.y))
		return 0;

	int count = 0;
	// Rect2::intersects_segment's own test, in line.
	auto test = [&p_from, &p_to](const Rect2 &p_box) { return box_intersects_segment<2>(p_box.pos, p_box.size, p_from, p_to, (Vector2 *)nullptr, (Vector2 *)nullptr); };

	dir.normalize();
	if (dir.x == 0.0)
		dir.x = RAY_MIN_DIRECTION;
	if (dir.y == 0.0)
		dir.y = RAY_MIN_DIRECTION;
	Vector2 delta = Vector2(cell_size / Math::abs(dir.x), cell_size / Math::abs(dir.y));

	Point2i pos(_cell_coord(p_from.x), _cell_coord(p_from.y));
	Point2i end(_cell_coord(p_to.x), _cell_coord(p_to.y));
	Point2i step(dir.x < 0 ? -1 : 1, dir.y < 0 ? -1 : 1);

	// The walk visits one cell per step along either axis; past the number of
	// occupied cells, testing those directly is cheaper and keeps a ray of any
	// length bounded.
	double walk = std::fabs(double(end.x) - pos.x) + std::fabs(double(end.y) - pos.y) + 1;
	// An end past the last cells is walked from the cell it is clamped to,
	// where the steps no longer follow the segment and run on past the last
	// cell: every occupied cell is tested instead.
	const bool clamped = MAX(MAX(ABS(pos.x), ABS(pos.y)), MAX(ABS(end.x), ABS(end.y))) >= CELL_COORD_LIMIT;
	if (bin_count == 0) {
		// No cell holds anything: only the large elements are left.
	} else if (clamped || walk > double(bin_count) + CULL_WALK_SLACK) {
		_cull_all_bins(test, p_results, p_max_results, p_result_indices, count);
	} else {
		Vector2 max;
		max.x = (double(dir.x < 0 ? pos.x : pos.x + 1) * cell_size - p_from.x) / dir.x;
		max.y = (double(dir.y < 0 ? pos.y : pos.y + 1) * cell_size - p_from.y) / dir.y;

		// A cell's members are tested on the dense copy of their boxes, and
		// only those the segment meets are read: a member refused here is
		// refused in every other cell too, so testing before the walk's mark
		// keeps the results and their order.
		const Rect2 *boxes = slot_boxes.ptr();
		auto cull_cell = [&](const CellMap &p_map) {
			for (int k = 0; k < p_map.size(); k++) {
				if (count >= p_max_results)
					return;
				const ElementKey key = p_map.key_at(k);
				if (!test(boxes[key.slot()]))
					continue;
				Element *e = _element_of(key);
				if (e->pass == pass)
					continue;
				e->pass = pass;
				p_results[count] = e->owner;
				if (p_result_indices)
					p_result_indices[count] = e->subindex;
				count++;
			}
		};

		// The cells are taken in batches: the bins of a batch are looked up
		// together, so that their loads overlap instead of following one
		// another, and then culled in the walk's order.
		const int batch_max = 16;
		uint64_t keys[batch_max];
		PosBin *bins[batch_max];
		int batch = 0;
		bool reached_x = false;
		bool reached_y = false;
		bool last = false;
		while (!last) {
			keys[batch++] = cell_key(pos.x, pos.y);
			last = reached_x && reached_y;

			if (!last) {
				if (max.x < max.y) {
					max.x += delta.x;
					pos.x += step.x;
				} else {
					max.y += delta.y;
					pos.y += step.y;
				}

				if (step.x > 0 ? pos.x >= end.x : pos.x <= end.x)
					reached_x = true;
				if (step.y > 0 ? pos.y >= end.y : pos.y <= end.y)
					reached_y = true;
			}

			if (batch < batch_max && !last)
				continue;
			for (int i = 0; i < batch; i++)
				bins[i] = hash_table ? hash_table[_bucket(keys[i])] : nullptr;
			for (int i = 0; i < batch; i++) {
				PosBin *pb = bins[i];
				while (pb && pb->key != keys[i])
					pb = pb->next;
				bins[i] = pb;
			}
			for (int i = 0; i < batch; i++) {
				if (bins[i]) {
					cull_cell(bins[i]->objects);
					cull_cell(bins[i]->static_objects);
				}
			}
			batch = 0;
		}
	}

	_cull_map(large_elements, test, p_results, p_max_results, p_result_indices, count);
	return count;
}

void BroadPhase2DHashGrid::set_pair_callback(PairCallback p_pair_callback, void *p_userdata) {
	pair_callback = p_pair_callback;
	pair_userdata = p_userdata;
}

void BroadPhase2DHashGrid::set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) {
	unpair_callback = p_unpair_callback;
	unpair_userdata = p_userdata;
}

void BroadPhase2DHashGrid::update() {
}

BroadPhase2DSW *BroadPhase2DHashGrid::_create() {
	return memnew(BroadPhase2DHashGrid);
}

BroadPhase2DHashGrid::BroadPhase2DHashGrid() {
	int64_t table_setting = GLOBAL_DEF("physics_2d/bp_hash_table_size", 4096);
	if (table_setting < 1) {
		WARN_PRINT("\"physics_2d/bp_hash_table_size\" is below 1: using the smallest prime.");
		table_setting = 0;
	} else if (table_setting > 0x7FFFFFFF) {
		table_setting = 0x7FFFFFFF;
	}
	hash_table_size = Math::larger_prime(uint32_t(table_setting));
	if (hash_table_size == 0)
		hash_table_size = Math::larger_prime(0);

	cell_size = GLOBAL_DEF("physics_2d/cell_size", 128);
	if (cell_size < 1) {
		WARN_PRINT("\"physics_2d/cell_size\" is below 1: using 1.");
		cell_size = 1;
	}
	large_object_min_surface = GLOBAL_DEF("physics_2d/large_object_surface_treshold_in_cells", 512);
}

BroadPhase2DHashGrid::~BroadPhase2DHashGrid() {
	if (hash_table) {
		for (uint32_t i = 0; i < hash_table_size; i++) {
			while (hash_table[i]) {
				PosBin *pb = hash_table[i];
				hash_table[i] = pb->next;
				memdelete(pb);
			}
		}
		memdelete_arr(hash_table);
	}
	// Pairs still held by elements go with them; no callback is issued.
	for (Map<ID, Element>::Element *E = elements.front(); E; E = E->next()) {
		Element &e = E->get();
		for (int k = 0; k < e.paired.size(); k++) {
			if (e.paired.key_at(k).id() < e.id)
				memdelete(e.paired.value_at(k).data);
		}
	}
}
