/* Octree<T>: elements with boxes under 32-bit ids, culled by box, segment,
 * point and convex volume. The root is a cube that grows by doubling; an
 * element is stored in the first octants on each path whose edge is under
 * four times its size, possibly in several. With pairing on, every two
 * elements in the same or nested octants whose types and masks allow it share
 * a counted pair record, and the callbacks report when their boxes start and
 * stop overlapping. A 64-bit pass counter marks what a walk has visited, so
 * nothing is cleared between walks. Boxes with a NaN or infinite coordinate
 * never enter the tree; ids are never 0 and never one still in use. Octants
 * and the records that list elements in them come from blocks the octree
 * owns (kept for reuse until it goes), and the lists run through the records
 * themselves, so storing an element costs no allocation of its own; when no
 * block can be had the report says so and the element is left out of the
 * octants it could not be listed in. */
#ifndef OCTREE_H
#define OCTREE_H

#include "core/hash_map.h"
#include "core/list.h"
#include "core/map.h"
#include "core/math/aabb.h"
#include "core/math/box_segment.h"
#include "core/math/math_funcs.h"
#include "core/vector.h"

typedef uint32_t OctreeElementID;

#define OCTREE_ELEMENT_INVALID_ID 0
#define OCTREE_SIZE_LIMIT 1e15
// Boxes reach no farther from the origin: a root grown from any octant
// encloses them well below the size limit.
#define OCTREE_REACH_LIMIT (OCTREE_SIZE_LIMIT / 100)

struct _OctreeInspector; // lets tests see inside; defined only there

/* Records of one size for one octree, from blocks that double up to a bound;
 * a record given back is handed out again. Null, after the report, when no
 * block can be had. Records are constructed and destroyed by the pool. */
template <class R>
class _OctreePool {
	union Slot {
		Slot *next_free;
		alignas(R) unsigned char bytes[sizeof(R)];
	};
	struct Block {
		Block *next;
	};
	enum {
		FIRST_BLOCK = 16,
		MAX_BLOCK = 4096,
		// The slots start after the block's link, aligned for a record.
		HEADER = (sizeof(Block) + alignof(Slot) - 1) / alignof(Slot) * alignof(Slot),
	};

	Block *blocks = nullptr;
	Slot *free_slots = nullptr;
	Slot *cursor = nullptr; // the unused rest of the newest block
	Slot *cursor_end = nullptr;
	uint32_t next_block = FIRST_BLOCK;

	void *_take() {
		if (free_slots) {
			Slot *slot = free_slots;
			free_slots = slot->next_free;
			return slot;
		}
		if (cursor == cursor_end) {
			Block *block = (Block *)Memory::alloc_static(HEADER + sizeof(Slot) * next_block, "Octree");
			if (!block) {
				_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Out of memory");
				return nullptr;
			}
			block->next = blocks;
			blocks = block;
			cursor = reinterpret_cast<Slot *>(reinterpret_cast<uint8_t *>(block) + HEADER);
			cursor_end = cursor + next_block;
			if (next_block < MAX_BLOCK)
				next_block *= 2;
		}
		return cursor++;
	}

public:
	R *make() {
		void *at = _take();
		return at ? memnew_placement(at, R) : nullptr;
	}
	void unmake(R *p_record) {
		p_record->~R();
		Slot *slot = reinterpret_cast<Slot *>(p_record);
		slot->next_free = free_slots;
		free_slots = slot;
	}

	_OctreePool() {}
	_OctreePool(const _OctreePool &) = delete;
	void operator=(const _OctreePool &) = delete;
	/* Records still out must be trivially destructible by then. */
	~_OctreePool() {
		while (blocks) {
			Block *next = blocks->next;
			Memory::free_static(blocks);
			blocks = next;
		}
	}
};

/* Pair records are found by the two ids packed in 64 bits; neighbours have
 * near ids, so the bits are mixed before they pick a bucket. */
struct _OctreePairHasher {
	static _FORCE_INLINE_ uint32_t hash(uint64_t p_key) {
		p_key ^= p_key >> 33;
		p_key *= 0xff51afd7ed558ccdULL;
		p_key ^= p_key >> 33;
		return uint32_t(p_key);
	}
};

template <class T, bool use_pairs = false, class AL = DefaultAllocator>
class Octree {
public:
	typedef void *(*PairCallback)(void *, OctreeElementID, T *, int, OctreeElementID, T *, int);
	typedef void (*UnpairCallback)(void *, OctreeElementID, T *, int, OctreeElementID, T *, int, void *);

private:
	friend struct _OctreeInspector;

	struct PairKey {
		union {
			struct {
				OctreeElementID A;
				OctreeElementID B;
			};
			uint64_t key;
		};

		_FORCE_INLINE_ bool operator<(const PairKey &p_pair) const { return key < p_pair.key; }

		_FORCE_INLINE_ PairKey(OctreeElementID p_A, OctreeElementID p_B) {
			if (p_A < p_B) {
				A = p_A;
				B = p_B;
			} else {
				B = p_A;
				A = p_B;
			}
		}

		_FORCE_INLINE_ PairKey() {}
	};

	struct Element;
	struct Owner;

	/* The elements stored in an octant, in the order they came. */
	struct OwnerList {
		Owner *first = nullptr;
		Owner *last = nullptr;

		_FORCE_INLINE_ bool empty() const { return first == nullptr; }
	};

	struct Octant {
		// What a cull reads first, together.
		AABB aabb;
		OwnerList elements;
		OwnerList pairable_elements;
		/* Where a cull goes on from here: this octant, or, when it holds
		 * nothing and has one child, that child's own. Small boxes each sit
		 * at the end of a long chain of such octants, which a cull would
		 * otherwise read one by one. An octant inside the query's volume is
		 * inside every larger one, and the chain holds no element, so
		 * jumping over it finds the same elements in the same order. */
		Octant *chain_end = this;
		Octant *cull_children[8] = {}; // each child's chain_end

		uint64_t last_pass = 0;
		Octant *parent = nullptr;
		Octant *children[8] = {};
		int children_count = 0;
		int parent_index = -1;
	};

	/* One element stored in one octant: a link of the octant's list and of
	 * the element's own list of octants, in the order it was stored. */
	struct Owner {
		Element *element = nullptr;
		Octant *octant = nullptr;
		Owner *prev = nullptr; // in the octant's list
		Owner *next = nullptr;
		Owner *next_owner = nullptr; // the element's next octant
		uint32_t slot = 0; // the element's, so that a cull with pairing on tests its box without reading it
	};

	struct PairData;

	/* One of an element's pair records, with where the other element's box
	 * is kept (see slot_boxes) and whether their boxes overlapped at the last
	 * check, so that the check after a move reads the record only when that
	 * changes. */
	struct PairRef {
		PairData *pair = nullptr;
		uint32_t other_slot = 0;
		bool intersect = false;
	};

	struct Element {
		Octree *octree = nullptr;

		T *userdata = nullptr;
		int subindex = 0;
		bool pairable = false;
		uint32_t pairable_mask = 0;
		uint32_t pairable_type = 0;

		uint64_t last_pass = 0;
		OctreeElementID _id = 0;
		uint32_t slot = 0; // its box's place in slot_boxes
		Octant *common_parent = nullptr;

		AABB aabb;
		AABB container_aabb;

		Vector<PairRef> pair_refs; // in the order the records were made

		Owner *owners = nullptr; // the octants it is stored in
		Owner *owners_last = nullptr;
	};

	struct PairData {
		int refcount = 0;
		bool intersect = false;
		Element *A = nullptr;
		Element *B = nullptr;
		void *ud = nullptr;
	};

	typedef Map<OctreeElementID, Element, Comparator<OctreeElementID>, AL> ElementMap;
	typedef HashMap<uint64_t, PairData, _OctreePairHasher> PairMap; // records never move

	// Before the maps, so that they go last.
	_OctreePool<Octant> octant_pool;
	_OctreePool<Owner> owner_pool;

	ElementMap element_map;
	PairMap pair_map;
	/* With pairing, every element's box again, densely by slot (slots of
	 * erased elements are reused), so that the check after a move reads the
	 * other boxes of its pair records, and a cull the boxes of the elements
	 * it meets, from one small array instead of scattered elements. */
	Vector<AABB> slot_boxes;
	Vector<uint32_t> free_slots;

	PairCallback pair_callback = nullptr;
	UnpairCallback unpair_callback = nullptr;
	void *pair_callback_userdata = nullptr;
	void *unpair_callback_userdata = nullptr;

	OctreeElementID last_element_id = 1;
	bool ids_wrapped = false; // from then on, ids still in use are skipped
	uint64_t pass = 1;

	real_t unit_size;

	Octant *root = nullptr;
	int octant_count = 0;
	int pair_count = 0;
	// New pair records are held back: by the owner (it found no room), or
	// for the rest of a call in which a record found none; and whether a
	// record found no room since the owner last asked.
	bool pairs_held = false;
	bool held_for_call = false;
	bool pair_room_ran_out = false;

	_FORCE_INLINE_ void _pair_room_out() {
		held_for_call = true;
		pair_room_ran_out = true;
	}

	/* Touching boxes overlap. */
	static _FORCE_INLINE_ bool _overlaps(const AABB &p_a, const AABB &p_b) { return p_a.intersects_inclusive(p_b); }

	/* Strictly past the far end: a box that reaches the cube's far faces does
	 * not fit, so growth always leaves room. */
	static _FORCE_INLINE_ bool _encloses(const AABB &p_a, const AABB &p_b) {
		Vector3 src_min = p_a.pos;
		Vector3 src_max = p_a.pos + p_a.size;
		Vector3 dst_min = p_b.pos;
		Vector3 dst_max = p_b.pos + p_b.size;
		return ((src_min.x <= dst_min.x) && (src_max.x > dst_max.x) &&
		        (src_min.y <= dst_min.y) && (src_max.y > dst_max.y) &&
		        (src_min.z <= dst_min.z) && (src_max.z > dst_max.z));
	}

	static _FORCE_INLINE_ bool _has_surface(const AABB &p_aabb) { return !p_aabb.has_no_surface(); }

	static _FORCE_INLINE_ bool _is_finite(const AABB &p_aabb) {
		for (int i = 0; i < 3; i++) {
			if (Math::is_nan(p_aabb.pos[i]) || Math::is_inf(p_aabb.pos[i]) || Math::is_nan(p_aabb.size[i]) || Math::is_inf(p_aabb.size[i]))
				return false;
		}
		return true;
	}

	/* The box between the corners of one given with a negative size along an
	 * axis (a shape of negative extents gives one): stored as it was given,
	 * it would be placed by its far corner and unpaired from octants it was
	 * never placed in, leaving its pairs behind. */
	static _FORCE_INLINE_ AABB _between_corners(const AABB &p_aabb) {
		AABB aabb = p_aabb;
		for (int i = 0; i < 3; i++) {
			if (aabb.size[i] < 0) {
				aabb.pos[i] += aabb.size[i];
				aabb.size[i] = -aabb.size[i];
			}
		}
		return aabb;
	}

	/* Within OCTREE_REACH_LIMIT of the origin on every axis, and so finite
	 * (a comparison with NaN fails): a box past it would grow the root past
	 * its limit and be stored where the root does not enclose it, paired
	 * with elements no removal walk reaches. */
	static _FORCE_INLINE_ bool _within_reach(const AABB &p_aabb) {
		for (int i = 0; i < 3; i++) {
			if (!(p_aabb.pos[i] >= -OCTREE_REACH_LIMIT && p_aabb.pos[i] + p_aabb.size[i] <= OCTREE_REACH_LIMIT))
				return false;
		}
		return true;
	}

	/* The box an element given p_aabb is placed by: p_aabb between its
	 * corners, or the zero box (out of the tree), with p_function's report,
	 * for one no root could enclose. */
	static _FORCE_INLINE_ AABB _placed_box(const AABB &p_aabb, const char *p_function, bool p_created) {
		const AABB aabb = _between_corners(p_aabb);
		if (likely(_within_reach(aabb)))
			return aabb;
		if (!_is_finite(aabb)) {
			// Such a box could never be enclosed: the element lives on outside the tree.
			if (p_created)
				ERR_PRINT_COND_TEXT_IN(p_function, "!_is_finite(p_aabb)", " The element is kept out of the tree.");
			else
				ERR_PRINT_COND_TEXT_IN(p_function, "!_is_finite(p_aabb)", " The element is taken out of the tree.");
		} else if (p_created) {
			ERR_PRINT_COND_TEXT_IN(p_function, "!_within_reach(p_aabb)", " The element is kept out of the tree.");
		} else {
			ERR_PRINT_COND_TEXT_IN(p_function, "!_within_reach(p_aabb)", " The element is taken out of the tree.");
		}
		return AABB();
	}

	/* No plane has the box's most-inward corner strictly above it. */
	static _FORCE_INLINE_ bool _inside_convex(const AABB &p_aabb, const Plane *p_planes, int p_plane_count) {
		Vector3 end = p_aabb.pos + p_aabb.size;
		for (int i = 0; i < p_plane_count; i++) {
			const Plane &p = p_planes[i];
			Vector3 point(
			        (p.normal.x > 0) ? p_aabb.pos.x : end.x,
			        (p.normal.y > 0) ? p_aabb.pos.y : end.y,
			        (p.normal.z > 0) ? p_aabb.pos.z : end.z);
			if (p.is_point_over(point))
				return false;
		}
		return true;
	}

	/* Lists p_element in the octant (at the end of p_list) and the octant in
	 * the element (at the end of its owners); false, after the report, when no
	 * record can be had. */
	bool _store(Element *p_element, Octant *p_octant, OwnerList &p_list) {
		Owner *owner = owner_pool.make();
		if (!owner)
			return false;
		owner->element = p_element;
		owner->octant = p_octant;
		owner->slot = p_element->slot;
		owner->prev = p_list.last;
		const bool was_empty = p_list.empty();
		if (p_list.last)
			p_list.last->next = owner;
		else
			p_list.first = owner;
		p_list.last = owner;
		if (was_empty)
			_refresh_chain(p_octant);
		if (p_element->owners_last)
			p_element->owners_last->next_owner = owner;
		else
			p_element->owners = owner;
		p_element->owners_last = owner;
		return true;
	}

	/* Takes the record out of its octant's list p_list (its owner chain is the caller's). */
	_FORCE_INLINE_ void _unlist(OwnerList &p_list, Owner *p_owner) {
		if (p_owner->prev)
			p_owner->prev->next = p_owner->next;
		else
			p_list.first = p_owner->next;
		if (p_owner->next)
			p_owner->next->prev = p_owner->prev;
		else
			p_list.last = p_owner->prev;
		if (p_list.empty())
			_refresh_chain(p_owner->octant);
	}

	/* The octant's chain_end as its lists and children are now. */
	static _FORCE_INLINE_ Octant *_chain_end_of(Octant *p_octant) {
		if (p_octant->children_count != 1 || !p_octant->elements.empty() || !p_octant->pairable_elements.empty())
			return p_octant;
		for (int i = 0; i < 8; i++) {
			if (p_octant->children[i])
				return p_octant->children[i]->chain_end;
		}
		return p_octant;
	}

	/* After the octant's lists or children changed: its chain_end, and those
	 * of the octants above it for as far as they change. */
	static void _refresh_chain(Octant *p_octant) {
		for (Octant *o = p_octant; o; o = o->parent) {
			Octant *end = _chain_end_of(o);
			if (end == o->chain_end)
				return;
			o->chain_end = end;
			if (o->parent)
				o->parent->cull_children[o->parent_index] = end;
		}
	}

	/* The list an element is kept in within an octant. */
	_FORCE_INLINE_ OwnerList &_list_of(Element *p_element, Octant *p_octant) {
		return (use_pairs && p_element->pairable) ? p_octant->pairable_elements : p_octant->elements;
	}

	/* The element's box, and its copy by slot. */
	_FORCE_INLINE_ void _set_box(Element &r_element, const AABB &p_aabb) {
		r_element.aabb = p_aabb;
		if (use_pairs)
			slot_boxes.ptr()[r_element.slot] = p_aabb;
	}

	Octant *_new_octant() {
		Octant *o = octant_pool.make();
		if (o)
			octant_count++;
		return o;
	}
	void _delete_octant(Octant *p_octant) {
		octant_pool.unmake(p_octant);
		octant_count--;
	}

	_FORCE_INLINE_ OctreeElementID _next_id();

	/* The reference to p_pair among p_element's, or -1. */
	static _FORCE_INLINE_ int _find_ref(const Element *p_element, const PairData *p_pair) {
		const PairRef *refs = p_element->pair_refs.ptr();
		int count = p_element->pair_refs.size();
		for (int i = 0; i < count; i++) {
			if (refs[i].pair == p_pair)
				return i;
		}
		return -1;
	}

	/* The pair's boxes started (p_intersect) or stopped overlapping. */
	void _set_intersect(PairData *p_pair, bool p_intersect) {
		if (p_intersect) {
			if (pair_callback)
				p_pair->ud = pair_callback(pair_callback_userdata, p_pair->A->_id, p_pair->A->userdata, p_pair->A->subindex, p_pair->B->_id, p_pair->B->userdata, p_pair->B->subindex);
			pair_count++;
		} else {
			if (unpair_callback)
				unpair_callback(unpair_callback_userdata, p_pair->A->_id, p_pair->A->userdata, p_pair->A->subindex, p_pair->B->_id, p_pair->B->userdata, p_pair->B->subindex, p_pair->ud);
			pair_count--;
		}
		p_pair->intersect = p_intersect;
		Element *sides[2] = { p_pair->A, p_pair->B };
		for (Element *side : sides) {
			int at = _find_ref(side, p_pair);
			if (at >= 0)
				side->pair_refs.ptr()[at].intersect = p_intersect;
		}
	}

	_FORCE_INLINE_ void _add_pair_reference(Element *p_A, Element *p_B) {
		if (p_A == p_B || (p_A->userdata == p_B->userdata && p_A->userdata))
			return;
		if (!(p_A->pairable_type & p_B->pairable_mask) && !(p_B->pairable_type & p_A->pairable_mask))
			return; // neither may pair with the other

		PairKey key(p_A->_id, p_B->_id);
		PairData *pd = pair_map.getptr(key.key);
		if (pd) {
			pd->refcount++;
			return;
		}
		if (pairs_held || held_for_call)
			return;
		pair_map.set(key.key, PairData());
		pd = pair_map.getptr(key.key);
		if (unlikely(!pd)) {
			// Reported: no room for the record, as if they never shared an octant.
			_pair_room_out();
			return;
		}
		pd->refcount = 1;
		pd->A = p_A;
		pd->B = p_B;
		PairRef ref;
		ref.pair = pd;
		ref.other_slot = p_B->slot;
		if (p_A->pair_refs.push_back(ref)) {
			pair_map.erase(key.key); // reported: no record, as if they never shared an octant
			_pair_room_out();
			return;
		}
		ref.other_slot = p_A->slot;
		if (p_B->pair_refs.push_back(ref)) {
			p_A->pair_refs.remove(p_A->pair_refs.size() - 1);
			pair_map.erase(key.key);
			_pair_room_out();
		}
	}

	_FORCE_INLINE_ void _drop_pair_reference(Element *p_A, Element *p_B) {
		if (p_A == p_B)
			return;

		PairKey key(p_A->_id, p_B->_id);
		PairData *pd = pair_map.getptr(key.key);
		if (!pd)
			return;

		pd->refcount--;
		if (pd->refcount > 0)
			return;
		if (pd->intersect) {
			if (unpair_callback)
				unpair_callback(unpair_callback_userdata, p_A->_id, p_A->userdata, p_A->subindex, p_B->_id, p_B->userdata, p_B->subindex, pd->ud);
			pair_count--;
		}
		Element *sides[2] = { pd->A, pd->B };
		for (Element *side : sides) {
			int at = _find_ref(side, pd);
			if (at >= 0)
				side->pair_refs.remove(at);
		}
		pair_map.erase(key.key);
	}

	/* After p_element's box changed: every pair record whose overlap changed
	 * reports it, in the order the records were made. */
	_FORCE_INLINE_ void _check_pairs(Element *p_element) {
		for (int i = 0; i < p_element->pair_refs.size(); i++) {
			const PairRef &ref = p_element->pair_refs.ptr()[i];
			bool intersect = _overlaps(p_element->aabb, slot_boxes.ptr()[ref.other_slot]);
			if (intersect != ref.intersect)
				_set_intersect(ref.pair, intersect);
		}
	}

	/* Every element of the list that this walk has not met yet gets one more
	 * reference with p_element (PAIR) or one fewer. */
	template <bool PAIR>
	_FORCE_INLINE_ void _meet_unmet(Element *p_element, OwnerList &p_list) {
		for (Owner *o = p_list.first; o; o = o->next) {
			if (o->element->last_pass != pass) {
				if (PAIR)
					_add_pair_reference(p_element, o->element);
				else
					_drop_pair_reference(p_element, o->element);
				o->element->last_pass = pass;
			}
		}
	}

	/* The same for every element of the subtree. */
	template <bool PAIR>
	void _walk_subtree_pairs(Element *p_element, Octant *p_octant) {
		_meet_unmet<PAIR>(p_element, p_octant->pairable_elements);
		if (p_element->pairable)
			_meet_unmet<PAIR>(p_element, p_octant->elements);
		p_octant->last_pass = pass;

		if (p_octant->children_count == 0)
			return;
		for (int i = 0; i < 8; i++) {
			if (p_octant->children[i])
				_walk_subtree_pairs<PAIR>(p_element, p_octant->children[i]);
		}
	}

	void _pair_with_subtree(Element *p_element, Octant *p_octant) { _walk_subtree_pairs<true>(p_element, p_octant); }
	void _unpair_from_subtree(Element *p_element, Octant *p_octant) { _walk_subtree_pairs<false>(p_element, p_octant); }

	void _insert(Element *p_element, Octant *p_octant);
	void _grow_root(const AABB &p_aabb);
	bool _remove_from_octant(Element *p_element, Octant *p_octant, Octant *p_limit = nullptr);
	void _remove_from_tree(Element *p_element);

	/* Drops roots that no longer branch. */
	void _prune_root();

	struct _CullConvexData {
		const Plane *planes;
		int plane_count;
		T **result_array;
		int *result_idx;
		int result_max;
		uint32_t mask;
	};

	/* One query walk; the test decides for elements and octants alike. */
	template <class Test>
	void _cull(Octant *p_octant, const Test &p_test, T **p_result_array, int *p_result_idx, int p_result_max, int *p_subindex_array, uint32_t p_mask);

	/* Every element of the list that this walk meets for the first time and
	 * that passes; false once the results are full. */
	template <class Test>
	_FORCE_INLINE_ bool _cull_list(OwnerList &p_list, const Test &p_test, T **p_result_array, int *p_result_idx, int p_result_max, int *p_subindex_array, uint32_t p_mask) {
		// With pairing on, the box first, from the dense copy: an element the
		// test refuses here is refused wherever else the walk meets it, so
		// only the ones kept are read and marked, and the results and their
		// order stay.
		const AABB *boxes = use_pairs ? slot_boxes.ptr() : nullptr;
		for (Owner *I = p_list.first; I; I = I->next) {
			if (use_pairs && !p_test(boxes[I->slot]))
				continue;
			Element *e = I->element;
			if (e->last_pass == pass || (use_pairs && !(e->pairable_type & p_mask)))
				continue;
			e->last_pass = pass;
			if (!use_pairs && !p_test(e->aabb))
				continue;
			if (*p_result_idx < p_result_max) {
				p_result_array[*p_result_idx] = e->userdata;
				if (p_subindex_array)
					p_subindex_array[*p_result_idx] = e->subindex;
				(*p_result_idx)++;
			} else {
				return false;
			}
		}
		return true;
	}

public:
	OctreeElementID create(T *p_userdata, const AABB &p_aabb = AABB(), int p_subindex = 0, bool p_pairable = false, uint32_t p_pairable_type = 0, uint32_t p_pairable_mask = 1);
	void move(OctreeElementID p_id, const AABB &p_aabb);
	void set_pairable(OctreeElementID p_id, bool p_pairable = false, uint32_t p_pairable_type = 0, uint32_t p_pairable_mask = 1);
	void erase(OctreeElementID p_id);

	bool is_pairable(OctreeElementID p_id) const;
	T *get(OctreeElementID p_id) const;
	int get_subindex(OctreeElementID p_id) const;

	int cull_convex(const Vector<Plane> &p_convex, T **p_result_array, int p_result_max, uint32_t p_mask = 0xFFFFFFFF);
	int cull_AABB(const AABB &p_aabb, T **p_result_array, int p_result_max, int *p_subindex_array = nullptr, uint32_t p_mask = 0xFFFFFFFF);
	int cull_segment(const Vector3 &p_from, const Vector3 &p_to, T **p_result_array, int p_result_max, int *p_subindex_array = nullptr, uint32_t p_mask = 0xFFFFFFFF);
	int cull_point(const Vector3 &p_point, T **p_result_array, int p_result_max, int *p_subindex_array = nullptr, uint32_t p_mask = 0xFFFFFFFF);

	void set_pair_callback(PairCallback p_callback, void *p_userdata);
	void set_unpair_callback(UnpairCallback p_callback, void *p_userdata);

	int get_octant_count() const { return octant_count; }
	int get_pair_count() const { return pair_count; }
	/* While held, elements that come to share an octant make no new pair
	 * record (those they have are kept); a record that finds no room holds
	 * the rest of its call's new records. */
	void set_pairs_held(bool p_held) { pairs_held = p_held; }
	/* Whether a record found no room since the last call. */
	bool take_pair_room_ran_out() {
		bool ran_out = pair_room_ran_out;
		pair_room_ran_out = false;
		return ran_out;
	}

	Octree(real_t p_unit_size = 1.0);
	~Octree() {} // the pools free the octants and records

	Octree(const Octree &) = delete;
	Octree &operator=(const Octree &) = delete;
};

/* Octree implementation */

template <class T, bool use_pairs, class AL>
OctreeElementID Octree<T, use_pairs, AL>::_next_id() {
	OctreeElementID oid = last_element_id++;
	if (unlikely(last_element_id == 0))
		ids_wrapped = true;
	if (unlikely(ids_wrapped)) {
		// Ids were handed out from 1 up to the top once: skip 0 and any id an
		// element still has.
		while (oid == OCTREE_ELEMENT_INVALID_ID || element_map.has(oid))
			oid = last_element_id++;
	}
	return oid;
}

template <class T, bool use_pairs, class AL>
void Octree<T, use_pairs, AL>::_insert(Element *p_element, Octant *p_octant) {
	real_t element_size = (double)p_element->aabb.get_longest_axis_size() * 1.01;

	if (element_size > (p_octant->aabb.size.x / 4)) {
		// Small enough compared with this cube: stored here.
		if (!_store(p_element, p_octant, _list_of(p_element, p_octant)))
			return; // reported: the element is not in this octant

		if (p_element->common_parent == nullptr) {
			p_element->common_parent = p_octant;
			p_element->container_aabb = p_octant->aabb;
		} else {
			p_element->container_aabb.merge_with(p_octant->aabb);
		}

		if (use_pairs && p_octant->children_count > 0) {
			pass++; // one walk, so one reference per element below however often it is stored
			for (int i = 0; i < 8; i++) {
				if (p_octant->children[i])
					_pair_with_subtree(p_element, p_octant->children[i]);
			}
		}
	} else {
		// Too small here: into every child cube the box touches.
		int splits = 0;
		bool candidate = p_element->common_parent == nullptr;

		// Which half of the cube the box touches on each axis, computed as the
		// child cubes' own overlap tests would: a child overlaps when it does
		// on all three axes, so the eight boxes need not be built and tested.
		const AABB &box = p_element->aabb;
		Vector3 box_end = box.pos + box.size;
		Vector3 half = p_octant->aabb.size * 0.5;
		uint8_t lower = 0, upper = 0;
		for (int a = 0; a < 3; a++) {
			real_t start = p_octant->aabb.pos[a];
			real_t mid = start + half[a];
			if (!(start > box_end[a] || start + half[a] < box.pos[a]))
				lower |= 1 << a;
			if (!(mid > box_end[a] || mid + half[a] < box.pos[a]))
				upper |= 1 << a;
		}

		for (int i = 0; i < 8; i++) {
			bool touches = true;
			for (int a = 0; a < 3; a++)
				touches = touches && (((i >> a) & 1) ? (upper >> a) & 1 : (lower >> a) & 1);
			if (!touches)
				continue;

			Octant *child = p_octant->children[i];
			if (!child) {
				child = _new_octant();
				if (!child)
					continue; // reported: the element is not stored below here
				p_octant->children[i] = child;
				child->parent = p_octant;
				child->parent_index = i;
				child->aabb.size = half;
				child->aabb.pos = p_octant->aabb.pos;
				for (int a = 0; a < 3; a++) {
					if ((i >> a) & 1)
						child->aabb.pos[a] += half[a];
				}
				p_octant->children_count++;
				p_octant->cull_children[i] = child;
				_refresh_chain(p_octant);
			}
			_insert(p_element, child);
			splits++;
		}

		if (candidate && splits > 1)
			p_element->common_parent = p_octant;
	}

	if (use_pairs) {
		for (Owner *o = p_octant->pairable_elements.first; o; o = o->next)
			_add_pair_reference(p_element, o->element);
		if (p_element->pairable) {
			for (Owner *o = p_octant->elements.first; o; o = o->next)
				_add_pair_reference(p_element, o->element);
		}
	}
}

template <class T, bool use_pairs, class AL>
void Octree<T, use_pairs, AL>::_grow_root(const AABB &p_aabb) {
	if (!root) {
		AABB base(Vector3(), Vector3(1.0, 1.0, 1.0) * unit_size);

		while (!_encloses(base, p_aabb)) {
			if (base.size.x > OCTREE_SIZE_LIMIT) {
				// The box is out of any sensible range: the root stays this big.
				_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/Function Failed.");
				break;
			}
			if (ABS(base.pos.x + base.size.x) <= ABS(base.pos.x)) {
				base.size *= 2.0;
			} else {
				base.pos -= base.size;
				base.size *= 2.0;
			}
		}

		root = _new_octant();
		if (!root)
			return; // reported: the element stays out of the tree
		root->parent = nullptr;
		root->parent_index = -1;
		root->aabb = base;
	} else {
		AABB base = root->aabb;

		while (!_encloses(base, p_aabb)) {
			if (base.size.x > OCTREE_SIZE_LIMIT)
				ERR_FAIL();

			Octant *grown = _new_octant();
			if (!grown)
				return; // reported: the tree stays as large as it is
			root->parent = grown;

			if (ABS(base.pos.x + base.size.x) <= ABS(base.pos.x)) {
				base.size *= 2.0;
				grown->aabb = base;
				grown->children[0] = root;
				grown->cull_children[0] = root->chain_end;
				root->parent_index = 0;
			} else {
				base.pos -= base.size;
				base.size *= 2.0;
				grown->aabb = base;
				grown->children[(1 << 0) | (1 << 1) | (1 << 2)] = root;
				grown->cull_children[(1 << 0) | (1 << 1) | (1 << 2)] = root->chain_end;
				root->parent_index = (1 << 0) | (1 << 1) | (1 << 2);
			}

			grown->children_count = 1;
			_refresh_chain(grown);
			root = grown;
		}
	}
}

template <class T, bool use_pairs, class AL>
bool Octree<T, use_pairs, AL>::_remove_from_octant(Element *p_element, Octant *p_octant, Octant *p_limit) {
	bool octant_removed = false;

	while (true) {
		if (p_octant == p_limit || !p_octant)
			return octant_removed;

		bool unpaired = false;

		if (use_pairs && p_octant->last_pass != pass) {
			for (Owner *o = p_octant->pairable_elements.first; o; o = o->next)
				_drop_pair_reference(p_element, o->element);
			if (p_element->pairable) {
				for (Owner *o = p_octant->elements.first; o; o = o->next)
					_drop_pair_reference(p_element, o->element);
			}
			p_octant->last_pass = pass;
			unpaired = true;
		}

		bool removed = false;
		Octant *parent = p_octant->parent;

		if (p_octant->children_count == 0 && p_octant->elements.empty() && p_octant->pairable_elements.empty()) {
			if (p_octant == root) {
				root = nullptr;
			} else {
				ERR_FAIL_INDEX_V(p_octant->parent_index, 8, octant_removed);
				parent->children[p_octant->parent_index] = nullptr;
				parent->cull_children[p_octant->parent_index] = nullptr;
				parent->children_count--;
			}

			_delete_octant(p_octant);
			if (parent)
				_refresh_chain(parent);
			removed = true;
			octant_removed = true;
		}

		if (!removed && !unpaired)
			return octant_removed; // kept, and already unpaired in this pass: nothing above changes

		p_octant = parent;
	}
}

template <class T, bool use_pairs, class AL>
void Octree<T, use_pairs, AL>::_remove_from_tree(Element *p_element) {
	pass++;

	if (!use_pairs) {
		for (Owner *I = p_element->owners; I; I = I->next_owner) {
			Octant *o = I->octant;
			_unlist(o->elements, I);
			_remove_from_octant(p_element, o);
		}
	} else {
		// The upward walks run while the element is still listed, so they drop
		// references without freeing the octants it is stored in.
		for (Owner *I = p_element->owners; I; I = I->next_owner)
			_remove_from_octant(p_element, I->octant);

		for (Owner *I = p_element->owners; I; I = I->next_owner) {
			Octant *o = I->octant;

			pass++; // one reference per element below, dropped once
			for (int i = 0; i < 8; i++) {
				if (o->children[i])
					_unpair_from_subtree(p_element, o->children[i]);
			}

			_unlist(_list_of(p_element, o), I);
		}
	}

	for (Owner *I = p_element->owners; I;) {
		Owner *next = I->next_owner;
		owner_pool.unmake(I);
		I = next;
	}
	p_element->owners = nullptr;
	p_element->owners_last = nullptr;

	if (use_pairs) {
		int remaining = p_element->pair_refs.size();
		ERR_FAIL_COND(remaining);
	}
}

template <class T, bool use_pairs, class AL>
void Octree<T, use_pairs, AL>::_prune_root() {
	while (root && root->children_count < 2 && root->elements.empty() && !(use_pairs && !root->pairable_elements.empty())) {
		Octant *new_root = nullptr;
		if (root->children_count == 1) {
			for (int i = 0; i < 8; i++) {
				if (root->children[i]) {
					new_root = root->children[i];
					root->children[i] = nullptr;
					root->cull_children[i] = nullptr;
					break;
				}
			}
			ERR_FAIL_COND(!new_root);
			new_root->parent = nullptr;
			new_root->parent_index = -1;
		}

		_delete_octant(root);
		root = new_root;
	}
}

template <class T, bool use_pairs, class AL>
OctreeElementID Octree<T, use_pairs, AL>::create(T *p_userdata, const AABB &p_aabb, int p_subindex, bool p_pairable, uint32_t p_pairable_type, uint32_t p_pairable_mask) {
	const AABB aabb = _placed_box(p_aabb, FUNCTION_STR, true);
	held_for_call = false;

	OctreeElementID oid = _next_id();
	typename ElementMap::Element *E = element_map.insert(oid, Element());
	ERR_FAIL_COND_V(!E, OCTREE_ELEMENT_INVALID_ID);
	Element &e = E->get();

	if (use_pairs) {
		if (free_slots.empty()) {
			e.slot = slot_boxes.size();
			if (slot_boxes.push_back(AABB())) {
				element_map.erase(E); // reported: no room for its box
				return OCTREE_ELEMENT_INVALID_ID;
			}
		} else {
			e.slot = free_slots[free_slots.size() - 1];
			free_slots.remove(free_slots.size() - 1);
		}
	}

	_set_box(e, aabb);
	e.userdata = p_userdata;
	e.subindex = p_subindex;
	e.last_pass = 0;
	e.octree = this;
	e.pairable = p_pairable;
	e.pairable_type = p_pairable_type;
	e.pairable_mask = p_pairable_mask;
	e._id = oid;

	if (_has_surface(e.aabb)) {
		_grow_root(e.aabb);
		if (root)
			_insert(&e, root);
		if (use_pairs)
			_check_pairs(&e);
	}

	return oid;
}

template <class T, bool use_pairs, class AL>
void Octree<T, use_pairs, AL>::move(OctreeElementID p_id, const AABB &p_aabb) {
	typename ElementMap::Element *E = element_map.find(p_id);
	ERR_FAIL_COND(!E);
	Element &e = E->get();
	held_for_call = false;

	const AABB aabb = _placed_box(p_aabb, FUNCTION_STR, false);

	bool old_has_surf = _has_surface(e.aabb);
	bool new_has_surf = _has_surface(aabb);

	if (old_has_surf != new_has_surf) {
		if (old_has_surf) {
			_remove_from_tree(&e);
			e.common_parent = nullptr;
			_set_box(e, AABB());
			_prune_root();
		} else {
			_grow_root(aabb);
			e.common_parent = nullptr;
			_set_box(e, aabb);
			if (root)
				_insert(&e, root);
			if (use_pairs)
				_check_pairs(&e);
		}
		return;
	}

	if (!old_has_surf)
		return;

	// Still within the cubes it is stored in: the tree need not change.
	if (_encloses(e.container_aabb, aabb)) {
		_set_box(e, aabb);
		if (use_pairs)
			_check_pairs(&e);
		return;
	}

	AABB combined = e.aabb;
	combined.merge_with(aabb);
	_grow_root(combined);

	if (!e.owners) {
		// Left out of every octant when its records could not be had: placed anew.
		e.common_parent = nullptr;
		_set_box(e, aabb);
		if (root)
			_insert(&e, root);
		if (use_pairs)
			_check_pairs(&e);
		return;
	}

	Octant *common_parent = e.common_parent;
	ERR_FAIL_COND(!common_parent);

	// Re-insert from the lowest octant above the old ones that holds the new box.
	pass++;

	while (common_parent && !_encloses(common_parent->aabb, aabb))
		common_parent = common_parent->parent;

	ERR_FAIL_COND(!common_parent);

	// The old records come off the element; the new ones are made by the insertion.
	Owner *owners = e.owners;
	e.owners = nullptr;
	e.owners_last = nullptr;
	e.common_parent = nullptr;
	_set_box(e, aabb);

	_insert(&e, common_parent);

	pass++;

	// Octants that survived (their records kept on this chain) still hold
	// references to elements below them.
	Owner *surviving = nullptr;
	Owner **surviving_tail = &surviving;
	for (Owner *I = owners; I;) {
		Octant *o = I->octant;
		Owner *N = I->next_owner;

		_unlist(_list_of(&e, o), I);

		if (_remove_from_octant(&e, o, common_parent->parent)) {
			owner_pool.unmake(I);
		} else {
			I->next_owner = nullptr;
			*surviving_tail = I;
			surviving_tail = &I->next_owner;
		}

		I = N;
	}

	if (use_pairs) {
		for (Owner *I = surviving; I; I = I->next_owner) {
			Octant *o = I->octant;

			pass++;
			for (int i = 0; i < 8; i++) {
				if (o->children[i])
					_unpair_from_subtree(&e, o->children[i]);
			}
		}

		_check_pairs(&e);
	}

	for (Owner *I = surviving; I;) {
		Owner *N = I->next_owner;
		owner_pool.unmake(I);
		I = N;
	}

	_prune_root();
}

template <class T, bool use_pairs, class AL>
void Octree<T, use_pairs, AL>::set_pairable(OctreeElementID p_id, bool p_pairable, uint32_t p_pairable_type, uint32_t p_pairable_mask) {
	typename ElementMap::Element *E = element_map.find(p_id);
	ERR_FAIL_COND(!E);
	held_for_call = false;

	Element &e = E->get();

	if (p_pairable == e.pairable && e.pairable_type == p_pairable_type && e.pairable_mask == p_pairable_mask)
		return;

	if (_has_surface(e.aabb))
		_remove_from_tree(&e);

	e.pairable = p_pairable;
	e.pairable_type = p_pairable_type;
	e.pairable_mask = p_pairable_mask;
	e.common_parent = nullptr;

	if (_has_surface(e.aabb)) {
		_grow_root(e.aabb);
		if (root)
			_insert(&e, root);
		if (use_pairs)
			_check_pairs(&e);
	}
}

template <class T, bool use_pairs, class AL>
void Octree<T, use_pairs, AL>::erase(OctreeElementID p_id) {
	typename ElementMap::Element *E = element_map.find(p_id);
	ERR_FAIL_COND(!E);

	Element &e = E->get();

	if (_has_surface(e.aabb))
		_remove_from_tree(&e);

	if (use_pairs)
		free_slots.push_back(e.slot);
	element_map.erase(p_id);
	_prune_root();
}

template <class T, bool use_pairs, class AL>
template <class Test>
void Octree<T, use_pairs, AL>::_cull(Octant *p_octant, const Test &p_test, T **p_result_array, int *p_result_idx, int p_result_max, int *p_subindex_array, uint32_t p_mask) {
	if (*p_result_idx == p_result_max)
		return;

	if (!p_octant->elements.empty() && !_cull_list(p_octant->elements, p_test, p_result_array, p_result_idx, p_result_max, p_subindex_array, p_mask))
		return;

	if (use_pairs && !p_octant->pairable_elements.empty() && !_cull_list(p_octant->pairable_elements, p_test, p_result_array, p_result_idx, p_result_max, p_subindex_array, p_mask))
		return;

	// The children are asked for together, so that their loads overlap
	// instead of each waiting for the walk below the one before.
	for (int i = 0; i < 8; i++) {
		if (p_octant->cull_children[i])
			__builtin_prefetch(p_octant->cull_children[i]);
	}
	for (int i = 0; i < 8; i++) {
		Octant *next = p_octant->cull_children[i];
		if (next && p_test(next->aabb))
			_cull(next, p_test, p_result_array, p_result_idx, p_result_max, p_subindex_array, p_mask);
	}
}

template <class T, bool use_pairs, class AL>
int Octree<T, use_pairs, AL>::cull_convex(const Vector<Plane> &p_convex, T **p_result_array, int p_result_max, uint32_t p_mask) {
	if (!root)
		return 0;

	int result_count = 0;
	pass++;
	_CullConvexData cdata;
	cdata.planes = &p_convex[0]; // an empty vector reports here and tests no plane
	cdata.plane_count = p_convex.size();
	cdata.result_array = p_result_array;
	cdata.result_max = p_result_max;
	cdata.result_idx = &result_count;
	cdata.mask = p_mask;

	_cull(
	        root, [&cdata](const AABB &p_box) { return _inside_convex(p_box, cdata.planes, cdata.plane_count); },
	        cdata.result_array, cdata.result_idx, cdata.result_max, nullptr, cdata.mask);

	return result_count;
}

template <class T, bool use_pairs, class AL>
int Octree<T, use_pairs, AL>::cull_AABB(const AABB &p_aabb, T **p_result_array, int p_result_max, int *p_subindex_array, uint32_t p_mask) {
	if (!root)
		return 0;

	int result_count = 0;
	pass++;
	_cull(
	        root, [&p_aabb](const AABB &p_box) { return _overlaps(p_aabb, p_box); },
	        p_result_array, &result_count, p_result_max, p_subindex_array, p_mask);

	return result_count;
}

template <class T, bool use_pairs, class AL>
int Octree<T, use_pairs, AL>::cull_segment(const Vector3 &p_from, const Vector3 &p_to, T **p_result_array, int p_result_max, int *p_subindex_array, uint32_t p_mask) {
	if (!root)
		return 0;

	int result_count = 0;
	pass++;
	// AABB::intersects_segment's slab test, after the same comparisons it
	// starts each axis with made for all three axes at once: a box beside the
	// segment's own box is refused before any division.
	const Vector3 low(MIN(p_from.x, p_to.x), MIN(p_from.y, p_to.y), MIN(p_from.z, p_to.z));
	const Vector3 high(MAX(p_from.x, p_to.x), MAX(p_from.y, p_to.y), MAX(p_from.z, p_to.z));
	auto test = [&p_from, &p_to, &low, &high](const AABB &p_box) {
		const Vector3 end = p_box.pos + p_box.size;
		if ((low.x > end.x) | (high.x < p_box.pos.x) | (low.y > end.y) | (high.y < p_box.pos.y) | (low.z > end.z) | (high.z < p_box.pos.z))
			return false;
		return box_intersects_segment<3>(p_box.pos, p_box.size, p_from, p_to, (Vector3 *)nullptr, (Vector3 *)nullptr);
	};
	_cull(root, test, p_result_array, &result_count, p_result_max, p_subindex_array, p_mask);

	return result_count;
}

template <class T, bool use_pairs, class AL>
int Octree<T, use_pairs, AL>::cull_point(const Vector3 &p_point, T **p_result_array, int p_result_max, int *p_subindex_array, uint32_t p_mask) {
	if (!root)
		return 0;

	int result_count = 0;
	pass++;
	_cull(
	        root, [&p_point](const AABB &p_box) { return p_box.has_point(p_point); },
	        p_result_array, &result_count, p_result_max, p_subindex_array, p_mask);

	return result_count;
}

template <class T, bool use_pairs, class AL>
bool Octree<T, use_pairs, AL>::is_pairable(OctreeElementID p_id) const {
	const typename ElementMap::Element *E = element_map.find(p_id);
	ERR_FAIL_COND_V(!E, false);
	return E->get().pairable;
}

template <class T, bool use_pairs, class AL>
T *Octree<T, use_pairs, AL>::get(OctreeElementID p_id) const {
	const typename ElementMap::Element *E = element_map.find(p_id);
	ERR_FAIL_COND_V(!E, NULL);
	return E->get().userdata;
}

template <class T, bool use_pairs, class AL>
int Octree<T, use_pairs, AL>::get_subindex(OctreeElementID p_id) const {
	const typename ElementMap::Element *E = element_map.find(p_id);
	ERR_FAIL_COND_V(!E, -1);
	return E->get().subindex;
}

template <class T, bool use_pairs, class AL>
void Octree<T, use_pairs, AL>::set_pair_callback(PairCallback p_callback, void *p_userdata) {
	pair_callback = p_callback;
	pair_callback_userdata = p_userdata;
}

template <class T, bool use_pairs, class AL>
void Octree<T, use_pairs, AL>::set_unpair_callback(UnpairCallback p_callback, void *p_userdata) {
	unpair_callback = p_callback;
	unpair_callback_userdata = p_userdata;
}

template <class T, bool use_pairs, class AL>
Octree<T, use_pairs, AL>::Octree(real_t p_unit_size) {
	unit_size = p_unit_size;
}

#endif // OCTREE_H
