/* RID: the opaque handle by which servers hand out their objects, and
 * RID_Owner<T>, a server's table from handles to its objects. Ids come from
 * one process-wide counter, so an id is unique across every owner; id 0 is no
 * object. RIDs compare by id alone. Owners do not delete what they hold. Once
 * the counter has wrapped, a new id is one that no live owner holds. */
#ifndef RID_H
#define RID_H

#include <atomic>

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
	/* The live RID_Owners, linked under the registry lock of rid.cpp. */
	RID_OwnerBase *prev_owner = nullptr;
	RID_OwnerBase *next_owner = nullptr;

	static uint32_t _new_ID_wrapped();
	static bool _held_anywhere(uint32_t p_id);

protected:
	/* The shared counter: 0 until init_rid, then the next id to hand out in
	 * its low 32 bits. COUNTER_WRAPPED is set once the last id has been
	 * handed out: from then on ids are drawn under the registry lock and
	 * checked against every live owner. */
	static constexpr uint64_t COUNTER_WRAPPED = uint64_t(1) << 32;
	static uint64_t current_id;

	/* Held around every change of an owner's table, and by the wrapped
	 * counter's search while it looks into that table from another thread.
	 * Lookups by the owner's own thread take no lock: they never race with
	 * its own changes, and the search only reads. */
	mutable std::atomic<bool> table_lock{ false };

	static uint32_t new_ID();

	void _wait_for_table() const;
	_FORCE_INLINE_ void _lock_table() const {
		if (unlikely(table_lock.exchange(true, std::memory_order_acquire)))
			_wait_for_table();
	}
	_FORCE_INLINE_ void _unlock_table() const { table_lock.store(false, std::memory_order_release); }

	/* Makes this owner's table one the wrapped counter's search looks into
	 * (for the lifetime of a fully built owner only: the search calls owns). */
	void _register_owner();
	void _unregister_owner();

	_FORCE_INLINE_ void _set_data(RID &r_rid, uint32_t p_id) const {
		r_rid.id = p_id;
		r_rid.owner = const_cast<RID_OwnerBase *>(this);
	}

public:
	virtual bool owns(const RID &p_rid) const = 0;
	virtual void get_owned_list(List<RID> *p_owned) const = 0;

	static void init_rid();

	RID_OwnerBase() {}
	RID_OwnerBase(const RID_OwnerBase &) = delete;
	RID_OwnerBase &operator=(const RID_OwnerBase &) = delete;
	virtual ~RID_OwnerBase() {}
};

/* Every owner of the engine is used by one thread at a time; the flag is part
 * of the type only. The only lock is the table's own, which keeps the
 * wrapped counter's search from reading a table while it changes. */
template <class T, bool thread_safe = false>
class RID_Owner : public RID_OwnerBase {
	HashMap<uint32_t, T *> id_map;

public:
	/* A zero id (before start-up set the counter) is never stored: it would
	 * make every default RID resolve to this object. */
	RID make_rid(T *p_data) {
		uint32_t id = new_ID();
		ERR_FAIL_COND_V(id==0, RID());
		_lock_table();
		id_map[id] = p_data;
		_unlock_table();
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
		_lock_table();
		id_map.erase(p_rid.get_id());
		_unlock_table();
	}

	RID_Owner() { _register_owner(); }
	~RID_Owner() { _unregister_owner(); }
};

#endif // RID_H
