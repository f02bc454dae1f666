/* TileMap: a sparse grid of cells, each naming a tile of a TileSet with its
 * flip and transpose flags. Cells group into quadrants (square blocks of the
 * grid, one cell each in y-sort mode) that own every server object of their
 * cells: canvas items, one static or kinematic body, navigation polygons and
 * light occluders. Every cell is listed in exactly the quadrant at its
 * quadrant key, and every quadrant lists at least one cell; a cell change only
 * marks its quadrant dirty, and one deferred update rebuilds the dirty ones. */
#ifndef TILE_MAP_H
#define TILE_MAP_H

#include "core/self_list.h"
#include "core/vset.h"
#include "scene/2d/navigation2d.h"
#include "scene/2d/node_2d.h"
#include "scene/resources/tile_set.h"

class TileMap : public Node2D {
	OBJ_TYPE(TileMap, Node2D);

public:
	enum Mode : int {
		MODE_SQUARE,
		MODE_ISOMETRIC,
		MODE_CUSTOM
	};

	enum HalfOffset : int {
		HALF_OFFSET_X,
		HALF_OFFSET_Y,
		HALF_OFFSET_DISABLED,
	};

	enum TileOrigin : int {
		TILE_ORIGIN_TOP_LEFT,
		TILE_ORIGIN_CENTER,
		TILE_ORIGIN_BOTTOM_LEFT
	};

	enum {
		INVALID_CELL = -1,
		// Ids keep 24 bits in a cell and must not reach the stored flag bits.
		MAX_TILE_ID = (1 << 23) - 1,
		MIN_CELL_COORD = -32768,
		MAX_CELL_COORD = 32767,
	};

	/* One map coordinate; keys run row by row from the smallest y. */
	struct PosKey {
		int16_t x = 0;
		int16_t y = 0;

		// y, then x, as one unsigned compare: each half biased to unsigned order.
		_FORCE_INLINE_ uint32_t order() const { return (uint32_t(uint16_t(y) ^ 0x8000u) << 16) | (uint16_t(x) ^ 0x8000u); }
		_FORCE_INLINE_ bool operator<(const PosKey &p_k) const { return order() < p_k.order(); }
		_FORCE_INLINE_ bool operator==(const PosKey &p_k) const { return x == p_k.x && y == p_k.y; }

		PosKey() {}
		PosKey(int p_x, int p_y)
		    : x(int16_t(p_x)), y(int16_t(p_y)) {}
	};

	/* One 32-bit cell: the id's low 24 bits and the three flags. */
	struct Cell {
		int32_t id : 24;
		uint32_t flip_h : 1;
		uint32_t flip_v : 1;
		uint32_t transpose : 1;

		Cell()
		    : id(0), flip_h(0), flip_v(0), transpose(0) {}
	};

private:
	struct Quadrant {
		struct NavPoly {
			int id = 0;
			Matrix32 xform;
		};
		struct Occluder {
			RID id;
			Matrix32 xform;
		};

		Vector2 pos;
		List<RID> canvas_items;
		RID body;
		SelfList<Quadrant> dirty_list;
		Map<PosKey, NavPoly> navpoly_ids;
		Map<PosKey, Occluder> occluder_instances;
		VSet<PosKey> cells;

		// A copy is in no dirty list: the link always refers to its own quadrant.
		Quadrant(const Quadrant &p_q)
		    : pos(p_q.pos), canvas_items(p_q.canvas_items), body(p_q.body), dirty_list(this), navpoly_ids(p_q.navpoly_ids), occluder_instances(p_q.occluder_instances), cells(p_q.cells) {}
		Quadrant()
		    : dirty_list(this) {}
		// The link stays where it is: it belongs to this quadrant, not the copy.
		Quadrant &operator=(const Quadrant &p_q) {
			pos = p_q.pos;
			canvas_items = p_q.canvas_items;
			body = p_q.body;
			navpoly_ids = p_q.navpoly_ids;
			occluder_instances = p_q.occluder_instances;
			cells = p_q.cells;
			return *this;
		}
	};

	typedef Map<PosKey, Quadrant>::Element QuadrantElement;

	Ref<TileSet> tile_set;
	int cell_size_x = 64;
	int cell_size_y = 64;
	int quadrant_size = 16;
	bool center_x = false;
	bool center_y = false;
	Mode mode = MODE_SQUARE;
	Matrix32 custom_transform;
	HalfOffset half_offset = HALF_OFFSET_DISABLED;
	bool use_kinematic = false;
	Navigation2D *navigation = nullptr;

	Map<PosKey, Cell> tile_map;
	// The cell with the greatest key, or null when not known.
	Map<PosKey, Cell>::Element *last_cell = nullptr;
	Map<PosKey, Quadrant> quadrant_map;
	SelfList<Quadrant>::List dirty_quadrant_list;
	// The quadrant the last set_cell used; cells mostly arrive in runs.
	QuadrantElement *last_quadrant = nullptr;

	bool pending_update = false;
	bool update_refused = false; // the queue refused the update pending_update asked for
	Rect2 rect_cache;
	bool quadrant_order_dirty = false;
	bool y_sort_mode = false;
	float fp_adjust = 0.00001;
	float friction = 1.0;
	float bounce = 0.0;
	uint32_t collision_layer = 1;
	uint32_t collision_mask = 1;
	TileOrigin tile_origin = TILE_ORIGIN_TOP_LEFT;
	int occluder_light_mask = 1;

	int _get_quadrant_size() const { return y_sort_mode ? 1 : quadrant_size; }
	PosKey _quadrant_key(int p_x, int p_y) const;
	QuadrantElement *_find_quadrant(const PosKey &p_qk);
	QuadrantElement *_create_quadrant(const PosKey &p_qk);
	void _erase_quadrant(QuadrantElement *p_q);
	void _make_quadrant_dirty(QuadrantElement *p_q);
	void _clear_quadrant_records(Quadrant &p_q);
	void _free_canvas_items(Quadrant &p_q);
	const Cell *_cell_at(int p_x, int p_y) const;
	void _rebuild_quadrant(Quadrant &p_q, const RID &p_space, const Matrix32 &p_nav_rel, bool p_debug, const Color &p_debug_color);
	void _fix_cell_transform(Matrix32 &r_xform, const Cell &p_cell, const Vector2 &p_offset, const Size2 &p_size) const;
	void _update_quadrant_space(const RID &p_space);
	void _update_quadrant_transform();

	void _set_old_cell_size(int p_size) { set_cell_size(Size2(p_size, p_size)); }
	int _get_old_cell_size() const { return cell_size_x; }

	void _set_tile_data(const DVector<int> &p_data);
	DVector<int> _get_tile_data() const;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_tileset(const Ref<TileSet> &p_tileset);
	Ref<TileSet> get_tileset() const { return tile_set; }

	void set_mode(Mode p_mode);
	Mode get_mode() const { return mode; }
	void set_half_offset(HalfOffset p_half_offset);
	HalfOffset get_half_offset() const { return half_offset; }
	void set_tile_origin(TileOrigin p_tile_origin);
	TileOrigin get_tile_origin() const { return tile_origin; }
	void set_custom_transform(const Matrix32 &p_xform);
	Matrix32 get_custom_transform() const { return custom_transform; }
	void set_cell_size(Size2 p_size);
	Size2 get_cell_size() const { return Size2(cell_size_x, cell_size_y); }
	void set_quadrant_size(int p_size);
	int get_quadrant_size() const { return quadrant_size; }
	void set_center_x(bool p_enable);
	bool get_center_x() const { return center_x; }
	void set_center_y(bool p_enable);
	bool get_center_y() const { return center_y; }
	void set_y_sort_mode(bool p_enable);
	bool is_y_sort_mode_enabled() const { return y_sort_mode; }

	void set_collision_use_kinematic(bool p_use_kinematic);
	bool get_collision_use_kinematic() const { return use_kinematic; }
	void set_collision_layer(uint32_t p_layer);
	uint32_t get_collision_layer() const { return collision_layer; }
	void set_collision_mask(uint32_t p_mask);
	uint32_t get_collision_mask() const { return collision_mask; }
	void set_collision_friction(float p_friction);
	float get_collision_friction() const { return friction; }
	void set_collision_bounce(float p_bounce);
	float get_collision_bounce() const { return bounce; }
	void set_occluder_light_mask(int p_mask);
	int get_occluder_light_mask() const { return occluder_light_mask; }
	void set_light_mask(int p_light_mask) override;

	void set_cell(int p_x, int p_y, int p_tile, bool p_flip_x = false, bool p_flip_y = false, bool p_transpose = false);
	void set_cellv(const Vector2 &p_pos, int p_tile, bool p_flip_x = false, bool p_flip_y = false, bool p_transpose = false);
	int get_cell(int p_x, int p_y) const;
	int get_cellv(const Vector2 &p_pos) const;
	bool is_cell_x_flipped(int p_x, int p_y) const;
	bool is_cell_y_flipped(int p_x, int p_y) const;
	bool is_cell_transposed(int p_x, int p_y) const;
	Array get_used_cells() const;
	void clear();

	Vector2 map_to_world(const Vector2 &p_pos, bool p_ignore_ofs = false) const;
	Vector2 world_to_map(const Vector2 &p_pos) const;
	Matrix32 get_cell_transform() const;
	Vector2 get_cell_draw_offset() const;

	void _clear_quadrants();
	void _recreate_quadrants();
	void _update_dirty_quadrants();

	Rect2 get_item_rect() const override;
	String get_configuration_warning() const override { return String(); }

	TileMap() {}
	~TileMap();
};

#endif // TILE_MAP_H
