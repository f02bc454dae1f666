/* SelfList<T>: an intrusive doubly linked list. The link is a member of the
 * listed object, so adding and removing allocate nothing; a link is in at most
 * one list at a time. A SelfList::List owns nothing: the links belong to their
 * objects, and a link removes itself from its list when it is destroyed. */
#ifndef SELF_LIST_H
#define SELF_LIST_H

#include "core/error_macros.h"
#include "core/typedefs.h"

template <class T>
class SelfList {
public:
	class List {
		SelfList<T> *_first = nullptr;

	public:
		void add(SelfList<T> *p_elem) {
			ERR_FAIL_COND(p_elem->_root);

			p_elem->_root = this;
			p_elem->_next = _first;
			p_elem->_prev = nullptr;
			if (_first)
				_first->_prev = p_elem;
			_first = p_elem;
		}

		/* Links p_elem in right after p_pos, a link of this list: a walk can
		 * hold its place with a link of its own that stays put whatever else
		 * leaves the list. */
		void add_after(SelfList<T> *p_pos, SelfList<T> *p_elem) {
			ERR_FAIL_COND(p_pos->_root!=this);
			ERR_FAIL_COND(p_elem->_root);

			p_elem->_root = this;
			p_elem->_prev = p_pos;
			p_elem->_next = p_pos->_next;
			if (p_pos->_next)
				p_pos->_next->_prev = p_elem;
			p_pos->_next = p_elem;
		}

		void remove(SelfList<T> *p_elem) {
			ERR_FAIL_COND(p_elem->_root!=this);

			if (p_elem->_next)
				p_elem->_next->_prev = p_elem->_prev;
			if (p_elem->_prev)
				p_elem->_prev->_next = p_elem->_next;
			if (_first == p_elem)
				_first = p_elem->_next;

			p_elem->_next = nullptr;
			p_elem->_prev = nullptr;
			p_elem->_root = nullptr;
		}

		_FORCE_INLINE_ SelfList<T> *first() { return _first; }
		_FORCE_INLINE_ const SelfList<T> *first() const { return _first; }

		List() {}

		/* The owners should have taken their links out first. The links of a
		 * list that goes anyway are unlinked, so that none is left pointing at
		 * it. */
		~List() {
			if (unlikely(_first != NULL)) {
				ERR_PRINT_COND_TEXT(_STR(_first!=NULL), "");
				while (_first)
					remove(_first);
			}
		}
	};

private:
	List *_root = nullptr;
	T *_owner;
	SelfList<T> *_next = nullptr;
	SelfList<T> *_prev = nullptr;

public:
	_FORCE_INLINE_ bool in_list() const { return _root != nullptr; }
	/* The list the link is in, null when none. */
	_FORCE_INLINE_ const List *get_list() const { return _root; }
	_FORCE_INLINE_ SelfList<T> *next() { return _next; }
	_FORCE_INLINE_ SelfList<T> *prev() { return _prev; }
	_FORCE_INLINE_ const SelfList<T> *next() const { return _next; }
	_FORCE_INLINE_ const SelfList<T> *prev() const { return _prev; }
	_FORCE_INLINE_ T *owner() const { return _owner; }

	_FORCE_INLINE_ SelfList(T *p_owner)
	    : _owner(p_owner) {}

	// A copy would claim a list place it does not hold, for an owner it is not in.
	SelfList(const SelfList &) = delete;
	SelfList &operator=(const SelfList &) = delete;

	inline ~SelfList() {
		if (_root)
			_root->remove(this);
	}
};

#endif // SELF_LIST_H
