/* The 2D world and its cell indexer. Only occupied cells are stored, keyed by
 * row then column as one unsigned 64-bit number. Per registered viewport the
 * indexer keeps the notifiers counted as seen, each stamped with the last
 * pass that found it in a cell the viewport touches. A notifier whose cells
 * would number more than 65536 is not filed in cells at all: it is kept aside
 * and matched against each viewport by overlap of the two cell ranges, which
 * gives the same seen sets without filing billions of cells. Calls are
 * delivered from lists taken before the first of them; each receiver is
 * looked up again right before its call, so callbacks that free, remove or
 * add notifiers and viewports never reach one that has left. */
#include "scene/resources/world_2d.h"

#include <iterator>
#include <map>

#include "core/globals.h"
#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "core/set.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/main/viewport.h"
#include "scene/resources/held_object.h"
#include "servers/physics_2d_server.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/visual_server.h"

struct SpatialIndexer2D {
	enum {
		MAX_NOTIFIER_CELLS = 65536, // beyond this a notifier is kept aside
		MAX_WALKED_CELLS = 10000, // beyond this a pass walks the occupied cells
	};

	struct CellKey {
		int32_t x = 0;
		int32_t y = 0;
		/* Row in the high half, column as unsigned in the low half. */
		uint64_t key() const { return ((uint64_t)(uint32_t)y << 32) | (uint64_t)(uint32_t)x; }
		/* Column in the high half, row in the low half, each biased so that
		 * unsigned order is signed order. */
		uint64_t column_key() const { return ((uint64_t)((uint32_t)x ^ 0x80000000u) << 32) | ((uint32_t)y ^ 0x80000000u); }
		CellKey(int32_t p_x, int32_t p_y)
		    : x(p_x), y(p_y) {}
	};

	struct CellRef {
		int ref = 0;
	};

	struct CellData {
		Map<VisibilityNotifier2D *, CellRef> notifiers;
	};

	struct ViewportData {
		Map<VisibilityNotifier2D *, uint64_t> notifiers;
		Rect2 rect;
	};

	/* Both corners' cells; the range includes both ends. */
	struct CellRange {
		Point2i begin;
		Point2i end;
		int64_t cell_count() const {
			if (end.x < begin.x || end.y < begin.y)
				return 0;
			return ((int64_t)end.x - begin.x + 1) * ((int64_t)end.y - begin.y + 1);
		}
		bool overlaps(const CellRange &p_with) const {
			return begin.x <= p_with.end.x && p_with.begin.x <= end.x && begin.y <= p_with.end.y && p_with.begin.y <= end.y;
		}
	};

	template <class T>
	using Held = HeldObject<T>;

	// The occupied cells by key (row, then column, both unsigned), and the same
	// cells by column, then row, both signed: the two orders a pass visits
	// cells in, so that a pass reaches only occupied cells, never probing
	// empty ones, and still visits them in the order its walk defines.
	std::map<uint64_t, CellData> cells;
	std::map<uint64_t, CellData *> columns;
	int cell_size = 100;
	Map<VisibilityNotifier2D *, Rect2> notifiers;
	Set<VisibilityNotifier2D *> set_aside; // notifiers too large to file in cells
	int empty_ranges = 0; // notifiers whose rectangle covers no cell at all
	Map<Viewport *, ViewportData> viewports;
	bool changed = false;
	uint64_t pass = 0;

	CellRange _range_of(const Rect2 &p_rect) const {
		CellRange r;
		r.begin = Point2i(real_to_int32_saturate(p_rect.pos.x) / cell_size, real_to_int32_saturate(p_rect.pos.y) / cell_size);
		Vector2 end = p_rect.pos + p_rect.size;
		r.end = Point2i(real_to_int32_saturate(end.x) / cell_size, real_to_int32_saturate(end.y) / cell_size);
		return r;
	}

	bool _is_set_aside(const Rect2 &p_rect) const {
		return _range_of(p_rect).cell_count() > MAX_NOTIFIER_CELLS;
	}

	void _notifier_update_cells(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect, bool p_add) {
		CellRange r = _range_of(p_rect);
		for (int64_t x = r.begin.x; x <= r.end.x; x++) {
			for (int64_t y = r.begin.y; y <= r.end.y; y++) {
				CellKey ck((int32_t)x, (int32_t)y);
				std::map<uint64_t, CellData>::iterator E = cells.find(ck.key());
				if (p_add) {
					if (E == cells.end()) {
						E = cells.emplace(ck.key(), CellData()).first;
						columns.emplace(ck.column_key(), &E->second);
					}
					Map<VisibilityNotifier2D *, CellRef>::Element *F = E->second.notifiers.find(p_notifier);
					if (!F)
						F = E->second.notifiers.insert(p_notifier, CellRef());
					F->get().ref++;
				} else {
					ERR_CONTINUE(E == cells.end());
					Map<VisibilityNotifier2D *, CellRef>::Element *F = E->second.notifiers.find(p_notifier);
					if (!F)
						continue;
					if (--F->get().ref == 0) {
						E->second.notifiers.erase(F);
						if (E->second.notifiers.empty()) {
							columns.erase(ck.column_key());
							cells.erase(E);
						}
					}
				}
			}
		}
	}

	/* Files or unfiles the notifier's rectangle, in cells or aside. */
	void _file(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect, bool p_add) {
		if (_is_set_aside(p_rect)) {
			if (p_add)
				set_aside.insert(p_notifier);
			else
				set_aside.erase(p_notifier);
		} else {
			if (_range_of(p_rect).cell_count() == 0)
				empty_ranges += p_add ? 1 : -1;
			_notifier_update_cells(p_notifier, p_rect, p_add);
		}
	}

	void _notifier_add(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect) {
		ERR_FAIL_COND(notifiers.has(p_notifier));
		notifiers.insert(p_notifier, p_rect);
		_file(p_notifier, p_rect, true);
		changed = true;
	}

	void _notifier_update(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect) {
		Map<VisibilityNotifier2D *, Rect2>::Element *E = notifiers.find(p_notifier);
		ERR_FAIL_COND(!E);
		if (E->get() == p_rect)
			return;
		Rect2 old = E->get();
		_file(p_notifier, p_rect, true);
		_file(p_notifier, old, false);
		if (_is_set_aside(p_rect))
			set_aside.insert(p_notifier); // both rectangles set aside: keep it there
		E->get() = p_rect;
		changed = true;
	}

	void _notifier_remove(VisibilityNotifier2D *p_notifier) {
		Map<VisibilityNotifier2D *, Rect2>::Element *E = notifiers.find(p_notifier);
		ERR_FAIL_COND(!E);
		_file(p_notifier, E->get(), false);
		notifiers.erase(E);

		List<Held<Viewport>> removed;
		for (Map<Viewport *, ViewportData>::Element *F = viewports.front(); F; F = F->next()) {
			if (F->get().notifiers.erase(p_notifier))
				removed.push_back(Held<Viewport>(F->key()));
		}
		Held<VisibilityNotifier2D> notifier(p_notifier);
		for (List<Held<Viewport>>::Element *F = removed.front(); F; F = F->next()) {
			if (!notifier.alive())
				break;
			if (F->get().alive())
				p_notifier->_exit_viewport(F->get().ptr);
		}
		changed = true;
	}

	void _add_viewport(Viewport *p_viewport, const Rect2 &p_rect) {
		ERR_FAIL_COND(viewports.has(p_viewport));
		ViewportData vd;
		vd.rect = p_rect;
		viewports.insert(p_viewport, vd);
		changed = true;
	}

	void _update_viewport(Viewport *p_viewport, const Rect2 &p_rect) {
		Map<Viewport *, ViewportData>::Element *E = viewports.find(p_viewport);
		ERR_FAIL_COND(!E);
		if (E->get().rect == p_rect)
			return;
		E->get().rect = p_rect;
		changed = true;
	}

	void _remove_viewport(Viewport *p_viewport) {
		ERR_FAIL_COND(!viewports.has(p_viewport));
		List<Held<VisibilityNotifier2D>> removed;
		for (Map<VisibilityNotifier2D *, uint64_t>::Element *E = viewports[p_viewport].notifiers.front(); E; E = E->next())
			removed.push_back(Held<VisibilityNotifier2D>(E->key()));
		// The entry goes first so that a callback finds the viewport gone.
		viewports.erase(p_viewport);
		Held<Viewport> viewport(p_viewport);
		for (List<Held<VisibilityNotifier2D>>::Element *E = removed.front(); E; E = E->next()) {
			if (E->get().alive() && viewport.alive())
				E->get().ptr->_exit_viewport(p_viewport);
		}
	}

	ViewportData *_live_viewport(const Held<Viewport> &p_viewport) {
		if (!p_viewport.alive())
			return nullptr;
		Map<Viewport *, ViewportData>::Element *E = viewports.find(p_viewport.ptr);
		return E ? &E->get() : nullptr;
	}

	/* Stamps a notifier found in the viewport's cells, or lists it as new. */
	_FORCE_INLINE_ void _visit(ViewportData *p_vd, VisibilityNotifier2D *p_notifier, List<Held<VisibilityNotifier2D>> &r_added) {
		Map<VisibilityNotifier2D *, uint64_t>::Element *E = p_vd->notifiers.find(p_notifier);
		if (E)
			E->get() = pass;
		else
			r_added.push_back(Held<VisibilityNotifier2D>(p_notifier));
	}

	void _visit_cell(ViewportData *p_vd, const CellData &p_cell, List<Held<VisibilityNotifier2D>> &r_added) {
		for (const Map<VisibilityNotifier2D *, CellRef>::Element *F = p_cell.notifiers.front(); F; F = F->next())
			_visit(p_vd, F->key(), r_added);
	}

	/* The signed interval [p_begin, p_end] as one or two unsigned intervals,
	 * in unsigned order (negative values come after the others). */
	static int _unsigned_intervals(int32_t p_begin, int32_t p_end, uint32_t r_from[2], uint32_t r_to[2]) {
		if (p_begin >= 0 || p_end < 0) {
			r_from[0] = (uint32_t)p_begin;
			r_to[0] = (uint32_t)p_end;
			return 1;
		}
		r_from[0] = 0;
		r_to[0] = (uint32_t)p_end;
		r_from[1] = (uint32_t)p_begin;
		r_to[1] = 0xFFFFFFFFu;
		return 2;
	}

	/* The occupied cells of the range in key order: what walking every
	 * occupied cell and keeping those in the range visits. */
	void _walk_key_order(ViewportData *p_vd, const CellRange &p_range, List<Held<VisibilityNotifier2D>> &r_added) {
		uint32_t row_from[2], row_to[2], col_from[2], col_to[2];
		int rows = _unsigned_intervals(p_range.begin.y, p_range.end.y, row_from, row_to);
		int cols = _unsigned_intervals(p_range.begin.x, p_range.end.x, col_from, col_to);
		for (int ri = 0; ri < rows; ri++) {
			std::map<uint64_t, CellData>::iterator it = cells.lower_bound((uint64_t)row_from[ri] << 32);
			while (it != cells.end()) {
				uint32_t row = (uint32_t)(it->first >> 32);
				if (row > row_to[ri])
					break;
				uint32_t col = (uint32_t)it->first;
				int ci = 0;
				while (ci < cols && col > col_to[ci])
					ci++;
				if (ci == cols) {
					if (row == 0xFFFFFFFFu)
						break;
					it = cells.lower_bound((uint64_t)(row + 1) << 32); // the rest of this row is outside
				} else if (col < col_from[ci]) {
					it = cells.lower_bound(((uint64_t)row << 32) | col_from[ci]);
				} else {
					_visit_cell(p_vd, it->second, r_added);
					++it;
				}
			}
		}
	}

	/* The occupied cells of the range column by column, each column row by
	 * row: what probing every cell of the range visits. */
	void _walk_column_order(ViewportData *p_vd, const CellRange &p_range, List<Held<VisibilityNotifier2D>> &r_added) {
		std::map<uint64_t, CellData *>::iterator it = columns.lower_bound(CellKey(p_range.begin.x, p_range.begin.y).column_key());
		while (it != columns.end()) {
			int32_t x = (int32_t)((uint32_t)(it->first >> 32) ^ 0x80000000u);
			if (x > p_range.end.x)
				break;
			int32_t y = (int32_t)((uint32_t)it->first ^ 0x80000000u);
			if (y < p_range.begin.y) {
				it = columns.lower_bound(CellKey(x, p_range.begin.y).column_key());
			} else if (y > p_range.end.y) {
				if (x == INT32_MAX)
					break;
				it = columns.lower_bound(CellKey(x + 1, p_range.begin.y).column_key());
			} else {
				_visit_cell(p_vd, *it->second, r_added);
				++it;
			}
		}
	}

	/* Whether a pass over this viewport would change nothing: it already sees
	 * every notifier and its range holds every occupied cell and meets every
	 * set-aside notifier, so every notifier would be found again. A viewport
	 * zoomed out over the whole world then costs nothing per pass. */
	bool _sees_everything(const ViewportData *p_vd, const CellRange &p_range) {
		if (p_vd->notifiers.size() != notifiers.size() || empty_ranges)
			return false;
		if (!cells.empty()) {
			int32_t min_x = (int32_t)((uint32_t)(columns.begin()->first >> 32) ^ 0x80000000u);
			int32_t max_x = (int32_t)((uint32_t)(columns.rbegin()->first >> 32) ^ 0x80000000u);
			// Rows are in unsigned order: the negative ones come last.
			std::map<uint64_t, CellData>::iterator negative = cells.lower_bound((uint64_t)0x80000000u << 32);
			int32_t min_y = (int32_t)((negative != cells.end() ? negative : cells.begin())->first >> 32);
			int32_t max_y = (int32_t)((negative != cells.begin() ? std::prev(negative) : std::prev(cells.end()))->first >> 32);
			if (min_x < p_range.begin.x || max_x > p_range.end.x || min_y < p_range.begin.y || max_y > p_range.end.y)
				return false;
		}
		for (Set<VisibilityNotifier2D *>::Element *E = set_aside.front(); E; E = E->next()) {
			if (!_range_of(notifiers[E->get()]).overlaps(p_range))
				return false;
		}
		return true;
	}

	void _update() {
		if (!changed)
			return;

		List<Held<Viewport>> order;
		for (Map<Viewport *, ViewportData>::Element *E = viewports.front(); E; E = E->next())
			order.push_back(Held<Viewport>(E->key()));

		List<Held<VisibilityNotifier2D>> added;
		List<Held<VisibilityNotifier2D>> removed;
		for (List<Held<Viewport>>::Element *V = order.front(); V; V = V->next()) {
			ViewportData *vd = _live_viewport(V->get());
			if (!vd)
				continue;
			CellRange r = _range_of(vd->rect);
			pass++;
			added.clear();
			removed.clear();

			int64_t visible_cells = ((int64_t)r.end.x - r.begin.x) * ((int64_t)r.end.y - r.begin.y);
			if (_sees_everything(vd, r))
				continue;
			if (r.end.x < r.begin.x || r.end.y < r.begin.y) {
				// An empty range touches no cell.
			} else if (visible_cells > MAX_WALKED_CELLS) {
				_walk_key_order(vd, r, added);
			} else {
				_walk_column_order(vd, r, added);
			}
			for (Set<VisibilityNotifier2D *>::Element *E = set_aside.front(); E; E = E->next()) {
				if (_range_of(notifiers[E->get()]).overlaps(r))
					_visit(vd, E->get(), added);
			}

			for (Map<VisibilityNotifier2D *, uint64_t>::Element *E = vd->notifiers.front(); E; E = E->next()) {
				if (E->get() != pass)
					removed.push_back(Held<VisibilityNotifier2D>(E->key()));
			}

			Viewport *viewport = V->get().ptr;
			for (List<Held<VisibilityNotifier2D>>::Element *E = added.front(); E; E = E->next()) {
				vd = _live_viewport(V->get());
				if (!vd)
					break;
				VisibilityNotifier2D *n = E->get().ptr;
				if (!E->get().alive() || !notifiers.has(n) || vd->notifiers.has(n))
					continue;
				vd->notifiers.insert(n, pass);
				n->_enter_viewport(viewport);
			}
			for (List<Held<VisibilityNotifier2D>>::Element *E = removed.front(); E; E = E->next()) {
				vd = _live_viewport(V->get());
				if (!vd)
					break;
				VisibilityNotifier2D *n = E->get().ptr;
				Map<VisibilityNotifier2D *, uint64_t>::Element *F = vd->notifiers.find(n);
				if (!F || F->get() == pass || !E->get().alive())
					continue;
				vd->notifiers.erase(F);
				n->_exit_viewport(viewport);
			}
		}
		changed = false;
	}
};

Physics2DDirectSpaceState *World2D::get_direct_space_state() {
	return Physics2DServer::get_singleton()->space_get_direct_state(space);
}

void World2D::_register_viewport(Viewport *p_viewport, const Rect2 &p_rect) {
	indexer->_add_viewport(p_viewport, p_rect);
}

void World2D::_update_viewport(Viewport *p_viewport, const Rect2 &p_rect) {
	indexer->_update_viewport(p_viewport, p_rect);
}

void World2D::_remove_viewport(Viewport *p_viewport) {
	indexer->_remove_viewport(p_viewport);
}

void World2D::_register_notifier(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect) {
	indexer->_notifier_add(p_notifier, p_rect);
}

void World2D::_update_notifier(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect) {
	indexer->_notifier_update(p_notifier, p_rect);
}

void World2D::_remove_notifier(VisibilityNotifier2D *p_notifier) {
	indexer->_notifier_remove(p_notifier);
}

void World2D::_update() {
	indexer->_update();
}

void World2D::_bind_methods() {
	ObjectTypeDB::bind_method("get_canvas", &World2D::get_canvas);
	ObjectTypeDB::bind_method("get_space", &World2D::get_space);
	ObjectTypeDB::bind_method("get_sound_space", &World2D::get_sound_space);
	ObjectTypeDB::bind_method("get_direct_space_state:Physics2DDirectSpaceState", &World2D::get_direct_space_state);
}

World2D::World2D() {
	canvas = VisualServer::get_singleton()->canvas_create();
	space = Physics2DServer::get_singleton()->space_create();
	sound_space = SpatialSound2DServer::get_singleton()->space_create();

	Physics2DServer::get_singleton()->space_set_active(space, true);
	Physics2DServer::get_singleton()->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, GLOBAL_DEF("physics_2d/default_gravity", 98));
	Physics2DServer::get_singleton()->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, GLOBAL_DEF("physics_2d/default_gravity_vector", Vector2(0, 1)));

	// Projects made before the setting was renamed still carry the old key.
	Globals *g = Globals::get_singleton();
	Variant density = g && g->has("physics_2d/default_density") ? g->get("physics_2d/default_density") : Variant();
	Variant linear_damp = g && g->has("physics_2d/default_linear_damp") ? g->get("physics_2d/default_linear_damp") : Variant();
	if (g && (bool)density && !(bool)linear_damp) {
		WARN_PRINT("Deprecated parameter 'physics_2d/default_density'. It was renamed to 'physics_2d/default_linear_damp', adjusting your project settings accordingly (make sure to adjust scripts that potentially rely on 'physics_2d/default_density'.");
		g->set("physics_2d/default_linear_damp", density);
		g->set_persisting("physics_2d/default_linear_damp", true);
		g->set_persisting("physics_2d/default_density", false);
		if (g->save() != OK)
			ERR_PRINT("Could not save the project settings with 'physics_2d/default_linear_damp'.");
	}

	Physics2DServer::get_singleton()->area_set_param(space, Physics2DServer::AREA_PARAM_LINEAR_DAMP, GLOBAL_DEF("physics_2d/default_linear_damp", 0.1));
	Physics2DServer::get_singleton()->area_set_param(space, Physics2DServer::AREA_PARAM_ANGULAR_DAMP, GLOBAL_DEF("physics_2d/default_angular_damp", 1));

	indexer = memnew(SpatialIndexer2D);
}

World2D::~World2D() {
	VisualServer::get_singleton()->free(canvas);
	Physics2DServer::get_singleton()->free(space);
	SpatialSound2DServer::get_singleton()->free(sound_space);
	memdelete(indexer);
}
