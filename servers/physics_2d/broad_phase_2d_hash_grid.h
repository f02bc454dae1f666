/* BroadPhase2DHashGrid: the 2D broad phase as a spatial hash of square cells.
 * An element in the grid sits in every cell its box touches (ranges are
 * inclusive, so a far edge on a cell line also takes the next cell); boxes
 * too large for the grid skip the cells and are paired against every element
 * and culled linearly. A pair is reference-counted, one count per shared cell
 * and one per large pairing, and a move enters the new cells before it leaves
 * the old ones, so an overlap that persists across a move is never unpaired.
 * Only a box that is finite and not the all-zero box is in the grid. */
#ifndef BROAD_PHASE_2D_HASH_GRID_H
#define BROAD_PHASE_2D_HASH_GRID_H

#include "core/hash_map.h"
#include "core/map.h"
#include "core/vmap.h"
#include "servers/physics_2d/broad_phase_2d_sw.h"

class BroadPhase2DHashGrid : public BroadPhase2DSW {
	struct PairData;
	struct Element;

	/* An element as the key of the sorted arrays below: its id above its
	 * slot, so partners and cell members are walked (and pairs reported) in
	 * the order the elements were made, whatever their addresses, and the
	 * element is found again from its slot. */
	struct ElementKey {
		uint64_t bits = 0;
		ElementKey() {}
		_FORCE_INLINE_ ElementKey(const Element *p_element);
		_FORCE_INLINE_ ID id() const { return ID(bits >> 32); }
		_FORCE_INLINE_ uint32_t slot() const { return uint32_t(bits); }
		_FORCE_INLINE_ bool operator<(const ElementKey &p_key) const { return bits < p_key.bits; }
	};

	/* Partners and cell members in sorted arrays: they are short, walked
	 * on every move, and read best contiguous. */
	struct PairRef {
		PairData *data = nullptr;
		PairRef() {}
		PairRef(PairData *p_data)
		    : data(p_data) {}
	};
	typedef VMap<ElementKey, PairRef> PairMap;

	struct Element {
		ID id = 0;
		CollisionObject2DSW *owner = nullptr;
		bool _static = false;
		Rect2 aabb;
		int subindex = 0;
		uint64_t pass = 0;
		uint32_t slot = 0;
		PairMap paired;
		/* Beside each partner of `paired`, at the same index: where its box
		 * is kept (see slot_boxes) shifted up by one, and in the low bit
		 * whether the pair is colliding. The check after a move reads only
		 * these, four bytes a partner, and the pair only when that changes. */
		Vector<uint32_t> partner_checks;
	};

	struct PairData {
		bool colliding = false;
		int ref_count = 1;
		void *user_data = nullptr;
	};

	struct RC {
		int count = 0;
		_FORCE_INLINE_ int inc() { return ++count; }
		_FORCE_INLINE_ int dec() { return --count; }
	};

	typedef VMap<ElementKey, RC> CellMap;

	struct PosBin {
		uint64_t key = 0;
		CellMap objects;
		CellMap static_objects;
		PosBin *next = nullptr;
	};

	/* A cell range, inclusive on both ends. */
	struct CellRange {
		int from_x, from_y, to_x, to_y;
		double cells() const { return (double(to_x) - from_x + 1) * (double(to_y) - from_y + 1); }
		bool has(int p_x, int p_y) const { return p_x >= from_x && p_x <= to_x && p_y >= from_y && p_y <= to_y; }
		bool operator==(const CellRange &p_r) const { return from_x == p_r.from_x && from_y == p_r.from_y && to_x == p_r.to_x && to_y == p_r.to_y; }
	};

	Map<ID, Element> elements; // owns them, in id order
	HashMap<ID, Element *, HashMapHasherDefault, 3, 1> element_index; // finds them, one per bucket
	/* Every element's box again, densely by slot, so the check after a move
	 * reads its partners' boxes from one small array; slots of removed
	 * elements are reused. */
	Vector<Rect2> slot_boxes;
	Vector<Element *> slot_elements; // the element in each slot
	Vector<uint32_t> free_slots;
	CellMap large_elements;

	ID last_id = 0;
	uint64_t pass = 1;
	// Some pair found no room and was skipped: a pair missing as its
	// elements part is then no fault.
	bool skipped_pairs = false;

	int cell_size = 128;
	int large_object_min_surface = 512;

	PairCallback pair_callback = nullptr;
	void *pair_userdata = nullptr;
	UnpairCallback unpair_callback = nullptr;
	void *unpair_userdata = nullptr;

	uint32_t hash_table_size = 0;
	PosBin **hash_table = nullptr;
	int bin_count = 0;

	_FORCE_INLINE_ Element *_element_of(const ElementKey &p_key) const { return slot_elements.ptr()[p_key.slot()]; }
	_FORCE_INLINE_ Element *_find_element(ID p_id) const {
		Element *const *e = element_index.getptr(p_id);
		return e ? *e : nullptr;
	}
	static _FORCE_INLINE_ bool _in_grid(const Rect2 &p_aabb);
	_FORCE_INLINE_ int _cell_coord(real_t p_coord) const;
	_FORCE_INLINE_ CellRange _cell_range(const Rect2 &p_aabb) const;
	_FORCE_INLINE_ bool _is_large(const Rect2 &p_aabb) const;
	_FORCE_INLINE_ uint32_t _bucket(uint64_t p_key) const;
	PosBin *_find_bin(uint64_t p_key) const;
	PosBin *_get_or_create_bin(uint64_t p_key);
	void _free_bin(PosBin *p_bin);

	void _pair_attempt(Element *p_elem, Element *p_with);
	void _unpair_attempt(Element *p_elem, Element *p_with);
	void _enter_grid(Element *p_elem, const Rect2 &p_rect, bool p_static);
	void _exit_grid(Element *p_elem, const Rect2 &p_rect, bool p_static);
	/* The cell part of entering and leaving, skipping the cells of p_skip. */
	void _enter_cells(Element *p_elem, const CellRange &p_range, bool p_static, const CellRange *p_skip);
	void _exit_cells(Element *p_elem, const CellRange &p_range, bool p_static, const CellRange *p_skip);
	/* Counts the element into a cell's (or the large elements') map and
	 * returns its count there; 0, with the map as it was, without room. */
	static int _count_in(CellMap &p_map, Element *p_elem);
	/* False, with the partners as they were, without room. */
	static bool _add_partner(Element *p_elem, Element *p_with, PairData *p_data);
	static void _remove_partner(Element *p_elem, int p_index);
	void _check_motion(Element *p_elem);
	void _set_colliding(Element *p_elem, int p_index, Element *p_with, bool p_colliding);

	template <class Test>
	void _cull_bin(PosBin *p_bin, const Test &p_test, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices, int &r_count);
	template <class Test>
	void _cull_map(const CellMap &p_map, const Test &p_test, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices, int &r_count);
	template <class Test>
	void _cull_all_bins(const Test &p_test, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices, int &r_count);

public:
	/* A box spanning more cells than this on either axis is large whatever
	 * its area: a long thin box would otherwise sit in unboundedly many
	 * cells. */
	static const int LARGE_SPAN_CELLS = 4096;
	/* Cell coordinates are kept within this bound, so that a far position
	 * converts to int without overflow (such boxes share the border cells). */
	static const int CELL_COORD_LIMIT = 1 << 29;
	/* A cull that would walk more cells than the grid has bins (plus this)
	 * tests the occupied cells' elements directly instead. */
	static const int CULL_WALK_SLACK = 64;

	ID create(CollisionObject2DSW *p_object, int p_subindex = 0) override;
	void move(ID p_id, const Rect2 &p_aabb) override;
	void set_static(ID p_id, bool p_static) override;
	void remove(ID p_id) override;

	CollisionObject2DSW *get_object(ID p_id) const override;
	bool is_static(ID p_id) const override;
	int get_subindex(ID p_id) const override;

	int cull_segment(const Vector2 &p_from, const Vector2 &p_to, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices = nullptr) override;
	int cull_aabb(const Rect2 &p_aabb, CollisionObject2DSW **p_results, int p_max_results, int *p_result_indices = nullptr) override;

	void set_pair_callback(PairCallback p_pair_callback, void *p_userdata) override;
	void set_unpair_callback(UnpairCallback p_unpair_callback, void *p_userdata) override;

	void update() override;

	/* What the tests and the server's counters read. */
	uint32_t get_hash_table_size() const { return hash_table_size; }
	int get_cell_size() const { return cell_size; }
	int get_bin_count() const { return bin_count; }

	static BroadPhase2DSW *_create();

	BroadPhase2DHashGrid();
	~BroadPhase2DHashGrid();
};

BroadPhase2DHashGrid::ElementKey::ElementKey(const Element *p_element)
    : bits((uint64_t(p_element->id) << 32) | p_element->slot) {}

#endif // BROAD_PHASE_2D_HASH_GRID_H
