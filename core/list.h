/* List<T>: a doubly linked list of values. The header (first, last, count) is
 * made by the insertion that finds the list empty and freed by the erasure
 * that empties it, so an empty list owns no memory. Every element knows its
 * list's header and keeps its address from insertion to erasure; sorting
 * relinks elements and never moves values. */
#ifndef LIST_H
#define LIST_H

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/sort.h"

template <class T, class A = DefaultAllocator>
class List {
	struct _Data;

public:
	class Element {
	private:
		friend class List<T, A>;

		T value;
		Element *next_ptr = nullptr;
		Element *prev_ptr = nullptr;
		_Data *data = nullptr;

	public:
		const Element *next() const { return next_ptr; }
		Element *next() { return next_ptr; }
		const Element *prev() const { return prev_ptr; }
		Element *prev() { return prev_ptr; }

		T &get() { return value; }
		const T &get() const { return value; }

		Element() {}
		explicit Element(const T &p_value)
		    : value(p_value) {}
	};

private:
	struct _Data {
		Element *first = nullptr;
		Element *last = nullptr;
		int size_cache = 0;

		bool erase(const Element *p_I) {
			ERR_FAIL_COND_V(!p_I, false);
			ERR_FAIL_COND_V(p_I->data!=this, false);

			if (first == p_I)
				first = p_I->next_ptr;
			if (last == p_I)
				last = p_I->prev_ptr;
			if (p_I->prev_ptr)
				p_I->prev_ptr->next_ptr = p_I->next_ptr;
			if (p_I->next_ptr)
				p_I->next_ptr->prev_ptr = p_I->prev_ptr;

			memdelete_allocator<Element, A>(const_cast<Element *>(p_I));
			size_cache--;
			return true;
		}
	};

	_Data *_data = nullptr;

	bool _make_header() {
		if (_data)
			return true;
		_data = memnew_allocator(_Data, A);
		return _data != nullptr; // a refusal has been reported by the pool
	}

	void _free_header_if_empty() {
		if (_data && _data->size_cache == 0) {
			memdelete_allocator<_Data, A>(_data);
			_data = nullptr;
		}
	}

	/* An element of this list, counted but not linked yet; null when it or the
	 * header cannot be allocated. */
	Element *_new_element(const T &p_value) {
		if (unlikely(!_make_header()))
			return nullptr;
		Element *n = memnew_allocator(Element(p_value), A);
		if (unlikely(!n)) {
			_free_header_if_empty();
			return nullptr;
		}
		n->data = _data;
		_data->size_cache++;
		return n;
	}

	template <class C>
	struct AuxiliaryComparator {
		C compare;
		_FORCE_INLINE_ bool operator()(const Element *a, const Element *b) const { return compare(a->value, b->value); }
	};

	void _copy_from(const List &p_list) {
		clear();
		for (const Element *it = p_list.front(); it; it = it->next())
			push_back(it->value);
	}

public:
	_FORCE_INLINE_ const Element *front() const { return _data ? _data->first : nullptr; }
	_FORCE_INLINE_ Element *front() { return _data ? _data->first : nullptr; }
	_FORCE_INLINE_ const Element *back() const { return _data ? _data->last : nullptr; }
	_FORCE_INLINE_ Element *back() { return _data ? _data->last : nullptr; }

	/* Null when the element cannot be allocated (the pool has reported it). */
	Element *push_back(const T &p_value) {
		Element *n = _new_element(p_value);
		if (unlikely(!n))
			return nullptr;
		n->prev_ptr = _data->last;
		if (_data->last)
			_data->last->next_ptr = n;
		_data->last = n;
		if (!_data->first)
			_data->first = n;
		return n;
	}

	Element *push_front(const T &p_value) {
		Element *n = _new_element(p_value);
		if (unlikely(!n))
			return nullptr;
		n->next_ptr = _data->first;
		if (_data->first)
			_data->first->prev_ptr = n;
		_data->first = n;
		if (!_data->last)
			_data->last = n;
		return n;
	}

	bool erase(const Element *p_I) {
		if (!_data)
			return false;
		bool ret = _data->erase(p_I);
		_free_header_if_empty();
		return ret;
	}

	_FORCE_INLINE_ bool empty() const { return (!_data || !_data->size_cache); }
	_FORCE_INLINE_ int size() const { return _data ? _data->size_cache : 0; }

	void clear() {
		while (front()) {
			if (!erase(front()))
				break; // a foreign element (reported): stop rather than spin
		}
	}

	void move_to_back(Element *p_I) {
		ERR_FAIL_COND(p_I->data!=_data);
		if (!p_I->next_ptr)
			return; // already last

		if (_data->first == p_I)
			_data->first = p_I->next_ptr;
		if (p_I->prev_ptr)
			p_I->prev_ptr->next_ptr = p_I->next_ptr;
		p_I->next_ptr->prev_ptr = p_I->prev_ptr;

		_data->last->next_ptr = p_I;
		p_I->prev_ptr = _data->last;
		p_I->next_ptr = nullptr;
		_data->last = p_I;
	}

	/* Walks from the front: O(index). A bad index is reported and the value
	 * handed out then is scratch. */
	T &operator[](int p_index) {
		if (unlikely(p_index < 0 || p_index >= size())) {
			T &aux = _scratch_element<T>();
			ERR_FAIL_COND_V(p_index<0 || p_index>=size(), aux);
		}
		_ERR_CHECK_PASSED();
		Element *I = front();
		for (int c = 0; I; c++, I = I->next_ptr) {
			if (c == p_index)
				return I->value;
		}
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/Function Failed, returning: " _STR(*((T*)0)));
		return _scratch_element<T>();
	}

	const T &operator[](int p_index) const {
		if (unlikely(p_index < 0 || p_index >= size())) {
			const T &aux = _nil_element<T>();
			ERR_FAIL_COND_V(p_index<0 || p_index>=size(), aux);
		}
		_ERR_CHECK_PASSED();
		const Element *I = front();
		for (int c = 0; I; c++, I = I->next_ptr) {
			if (c == p_index)
				return I->value;
		}
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/Function Failed, returning: " _STR(*((T*)0)));
		return _nil_element<T>();
	}

	/* Sorts by relinking: values stay where they are, so element handles stay
	 * valid. Not stable. */
	template <class C>
	void sort_custom() {
		if (!_data || _data->size_cache < 2)
			return;
		int s = _data->size_cache;
		Element **aux_buffer = memnew_arr(Element *, s);
		if (!aux_buffer)
			return; // reported by the allocation: the order stays as it was

		int idx = 0;
		for (Element *E = front(); E; E = E->next_ptr)
			aux_buffer[idx++] = E;

		SortArray<Element *, AuxiliaryComparator<C>> sort;
		sort.sort(aux_buffer, s);

		_data->first = aux_buffer[0];
		aux_buffer[0]->prev_ptr = nullptr;
		aux_buffer[0]->next_ptr = aux_buffer[1];

		_data->last = aux_buffer[s - 1];
		aux_buffer[s - 1]->prev_ptr = aux_buffer[s - 2];
		aux_buffer[s - 1]->next_ptr = nullptr;

		for (int i = 1; i < s - 1; i++) {
			aux_buffer[i]->prev_ptr = aux_buffer[i - 1];
			aux_buffer[i]->next_ptr = aux_buffer[i + 1];
		}

		memdelete_arr(aux_buffer);
	}

	void sort() { sort_custom<Comparator<T>>(); }

	/* Trades contents in constant time; the elements stay where they are. */
	void swap(List &p_list) { SWAP(_data, p_list._data); }

	void operator=(const List &p_list) {
		if (this == &p_list)
			return;
		_copy_from(p_list);
	}

	List(const List &p_list) { _copy_from(p_list); }

	List() {}

	~List() {
		clear();
		if (_data) {
			ERR_FAIL_COND(_data->size_cache);
			memdelete_allocator<_Data, A>(_data);
		}
	}
};

#endif // LIST_H
