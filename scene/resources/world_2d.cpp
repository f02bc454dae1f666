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

#include "core/globals.h"
#include "core/math/real_to_int.h"
#include "core/object_type_db.h"
#include "core/set.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/main/viewport.h"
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
		bool operator<(const CellKey &p_key) const { return key() < p_key.key(); }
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
	struct Held {
		T *ptr = nullptr;
		uint32_t id = 0;
		Held() {}
		explicit Held(T *p_ptr)
		    : ptr(p_ptr), id(p_ptr->get_instance_ID()) {}
		bool alive() const { return ObjectDB::get_instance(id) == ptr; }
	};

	Map<CellKey, CellData> cells;
	int cell_size = 100;
	Map<VisibilityNotifier2D *, Rect2> notifiers;
	Set<VisibilityNotifier2D *> set_aside; // notifiers too large to file in cells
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
				Map<CellKey, CellData>::Element *E = cells.find(ck);
				if (p_add) {
					if (!E)
						E = cells.insert(ck, CellData());
					Map<VisibilityNotifier2D *, CellRef>::Element *F = E->get().notifiers.find(p_notifier);
					if (!F)
						F = E->get().notifiers.insert(p_notifier, CellRef());
					F->get().ref++;
				} else {
					ERR_CONTINUE(!E);
					Map<VisibilityNotifier2D *, CellRef>::Element *F = E->get().notifiers.find(p_notifier);
					if (!F)
						continue;
					if (--F->get().ref == 0) {
						E->get().notifiers.erase(F);
						if (E->get().notifiers.empty())
							cells.erase(E);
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
			if (visible_cells > MAX_WALKED_CELLS) {
				for (Map<CellKey, CellData>::Element *E = cells.front(); E; E = E->next()) {
					const CellKey &k = E->key();
					if (k.x >= r.begin.x && k.x <= r.end.x && k.y >= r.begin.y && k.y <= r.end.y)
						_visit_cell(vd, E->get(), added);
				}
			} else {
				for (int64_t x = r.begin.x; x <= r.end.x; x++) {
					for (int64_t y = r.begin.y; y <= r.end.y; y++) {
						Map<CellKey, CellData>::Element *E = cells.find(CellKey((int32_t)x, (int32_t)y));
						if (E)
							_visit_cell(vd, E->get(), added);
					}
				}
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
