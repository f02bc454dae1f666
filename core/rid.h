/* RID: the opaque handle by which servers hand out their objects, and
 * RID_Owner<T>, a server's table from handles to its objects. Ids come from
 * one process-wide counter, so an id is unique across every owner; id 0 is no
 * object. RIDs compare by id alone. Owners do not delete what they hold. */
#ifndef RID_H
#define RID_H

#include "core/error_macros.h"
#include "core/hash_map.h"
#include "core/list.h"
#include "core/typedefs.h"

class RID_OwnerBase;

class RID {
	friend class RID_OwnerBase;

	uint32_t id = 0;
	RID_OwnerBase *owner = nullptr;

public:
	_FORCE_INLINE_ bool operator==(const RID &p_rid) const { return id == p_rid.id; }
	_FORCE_INLINE_ bool operator!=(const RID &p_rid) const { return id != p_rid.id; }
	_FORCE_INLINE_ bool operator<(const RID &p_rid) const { return id < p_rid.id; }
	_FORCE_INLINE_ bool operator<=(const RID &p_rid) const { return id <= p_rid.id; }
	_FORCE_INLINE_ bool operator>(const RID &p_rid) const { return id > p_rid.id; }
	_FORCE_INLINE_ bool operator>=(const RID &p_rid) const { return id >= p_rid.id; }

	_FORCE_INLINE_ bool is_valid() const { return id != 0; }
	_FORCE_INLINE_ uint32_t get_id() const { return id; }

	RID() {}
};

class RID_OwnerBase {
protected:
	/* The shared counter: 0 until init_rid, then the next id to hand out. */
	static uint32_t current_id;

	static uint32_t new_ID();

	_FORCE_INLINE_ void _set_data(RID &r_rid, uint32_t p_id) const {
		r_rid.id = p_id;
		r_rid.owner = const_cast<RID_OwnerBase *>(this);
	}

public:
	virtual bool owns(const RID &p_rid) const = 0;
	virtual void get_owned_list(List<RID> *p_owned) const = 0;

	static void init_rid();

	virtual ~RID_OwnerBase() {}
};

/* Every owner of the engine is used by one thread at a time; the flag is part
 * of the type only, and no operation locks. */
template <class T, bool thread_safe = false>
class RID_Owner : public RID_OwnerBase {
	HashMap<uint32_t, T *> id_map;

public:
	/* A zero id (before start-up set the counter, or after it wrapped) is
	 * never stored: it would make every default RID resolve to this object. */
	RID make_rid(T *p_data) {
		uint32_t id = new_ID();
		ERR_FAIL_COND_V(id==0, RID());
		id_map[id] = p_data;
		RID rid;
		_set_data(rid, id);
		return rid;
	}

	_FORCE_INLINE_ T *get(const RID &p_rid) {
		T **elem = id_map.getptr(p_rid.get_id());
		ERR_FAIL_COND_V(!elem, NULL);
		return *elem;
	}

	bool owns(const RID &p_rid) const override { return id_map.has(p_rid.get_id()); }

	/* Appends a RID of this owner for every id held, in the table's order. */
	void get_owned_list(List<RID> *p_owned) const override {
		for (const uint32_t *id = id_map.next(nullptr); id; id = id_map.next(id)) {
			RID rid;
			_set_data(rid, *id);
			p_owned->push_back(rid);
		}
	}

	virtual void free(RID p_rid) {
		ERR_FAIL_COND(!owns(p_rid));
		id_map.erase(p_rid.get_id());
	}
};

#endif // RID_H
