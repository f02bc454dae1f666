/* Set<T>: an ordered set, a red-black tree whose elements are also threaded in
 * order (_next/_prev), so in-order walks cost O(1) a step. The tree hangs from
 * the left link of a root sentinel; the sentinel and this tree's own nil node
 * are bare links (no value) sharing one block made on first use, so an empty
 * set owns no memory and a set may be moved bytewise. Elements never move:
 * their addresses stay valid until they are erased. Values are equivalent when
 * neither is less. */
#ifndef SET_H
#define SET_H

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/rb_tree.h"

struct _TreeInspector; // lets tests check the tree's shape; defined only there

template <class T, class C = Comparator<T>, class A = DefaultAllocator>
class Set {
	typedef RBTreeLink _Node;
	typedef RBTree<Set> _Tree;
	friend _Tree;
	enum {
		RED = _Node::RED,
		BLACK = _Node::BLACK
	};

public:
	class Element : private RBTreeNode {
	private:
		friend class Set<T, C, A>;
		friend struct _TreeInspector;
		T value;

	public:
		const Element *next() const { return static_cast<const Element *>(_next); }
		Element *next() { return static_cast<Element *>(_next); }
		const Element *prev() const { return static_cast<const Element *>(_prev); }
		Element *prev() { return static_cast<Element *>(_prev); }
		const T &get() const { return value; }

		Element() {}
		explicit Element(const T &p_value)
		    : value(p_value) {}
	};

private:
	friend struct _TreeInspector;

	typedef RBTreeData<A> _Data;
	_Data _data;

	static _FORCE_INLINE_ Element *_elem(_Node *p_node) { return static_cast<Element *>(p_node); }

	inline void _set_color(_Node *p_node, int p_color) {
		ERR_FAIL_COND(p_node == _data._nil && p_color == RED);
		p_node->color = p_color;
	}

	Element *_find(const T &p_value) const {
		_Node *node = _data._root->left;
		const _Node *nil = _data._nil;
		C less;
		while (node != nil) {
			if (less(p_value, _elem(node)->value))
				node = node->left;
			else if (less(_elem(node)->value, p_value))
				node = node->right;
			else
				return _elem(node);
		}
		return nullptr;
	}

	// Links, threads and rebalances: see RBTree::attach.
	Element *_attach(_Node *p_parent, bool p_as_left, const T &p_value) {
		Element *new_node = memnew_allocator(Element(p_value), A);
		if (!new_node)
			return nullptr; // the pool has reported it
		_Tree::attach(*this, new_node, p_parent, p_as_left);
		return new_node;
	}

	Element *_insert_rb(const T &p_value) {
		_Node *new_parent = _data._root;
		_Node *node = _data._root->left;
		bool as_left = true;
		C less;
		while (node != _data._nil) {
			new_parent = node;
			if (less(p_value, _elem(node)->value)) {
				node = node->left;
				as_left = true;
			} else if (less(_elem(node)->value, p_value)) {
				node = node->right;
				as_left = false;
			} else {
				return _elem(node); // already present: unchanged
			}
		}
		return _attach(new_parent, as_left, p_value);
	}

	void _erase_fix(_Node *p_node) {
		_Tree::erase_fix(*this, p_node);
		ERR_FAIL_COND(_data._nil->color!=BLACK);
	}

	void _erase(Element *p_element) {
		_Node *p_node = p_element;
		_Node *node;
		_Node *rp = _Tree::splice_out(*this, p_node, node);
		if (rp != p_node) {
			ERR_FAIL_COND(rp == _data._nil);
			if (rp->color == BLACK)
				_erase_fix(node);
			_Tree::take_place(rp, p_node);
		} else {
			if (p_node->color == BLACK)
				_erase_fix(node);
		}
		_Tree::unthread(p_element);

		memdelete_allocator<Element, A>(p_element);
		_data.size_cache--;
		ERR_FAIL_COND(_data._nil->color==RED);
	}

	void _cleanup_tree(_Node *p_node) {
		if (p_node == _data._nil)
			return;
		_cleanup_tree(p_node->left);
		_cleanup_tree(p_node->right);
		memdelete_allocator<Element, A>(_elem(p_node));
	}

	/* Ascending keys always land right of the greatest element, so the copy
	 * appends there directly: the same tree an ordinary insertion would build,
	 * without the descent and its comparisons. */
	void _copy_from(const Set &p_set) {
		clear();
		if (!p_set._data._root || p_set._data.size_cache == 0)
			return;
		_data._create_root();
		if (!_data._root)
			return;
		_Node *last = _data._root;
		for (const Element *e = p_set.front(); e; e = e->next()) {
			Element *added = _attach(last, last == _data._root, e->value);
			if (!added)
				return; // out of memory: a shorter but consistent copy
			last = added;
		}
	}

public:
	const Element *find(const T &p_value) const {
		if (!_data._root)
			return nullptr;
		return _find(p_value);
	}

	Element *find(const T &p_value) {
		if (!_data._root)
			return nullptr;
		return _find(p_value);
	}

	bool has(const T &p_value) const {
		if (!_data._root)
			return false;
		return _find(p_value) != nullptr;
	}

	Element *insert(const T &p_value) {
		if (!_data._root)
			_data._create_root();
		if (unlikely(!_data._root))
			return nullptr;
		return _insert_rb(p_value);
	}

	void erase(Element *p_element) {
		if (!_data._root || !p_element)
			return;
		_erase(p_element);
		if (_data.size_cache == 0 && _data._root)
			_data._free_root();
	}

	/* Unlike Map's, frees the root sentinel when the set becomes empty. */
	bool erase(const T &p_value) {
		if (!_data._root)
			return false;
		Element *e = _find(p_value);
		if (!e)
			return false;
		_erase(e);
		if (_data.size_cache == 0 && _data._root)
			_data._free_root();
		return true;
	}

	Element *front() { return _elem(_Tree::template outermost<true>(*this)); }
	const Element *front() const { return const_cast<Set *>(this)->front(); }

	Element *back() { return _elem(_Tree::template outermost<false>(*this)); }
	const Element *back() const { return const_cast<Set *>(this)->back(); }

	inline bool empty() const { return _data.size_cache == 0; }
	inline int size() const { return _data.size_cache; }

	void clear() {
		if (!_data._root)
			return;
		_cleanup_tree(_data._root->left);
		_data._root->left = _data._nil;
		_data.size_cache = 0;
		_data._nil->parent = _data._nil;
		_data._free_root();
	}

	void operator=(const Set &p_set) {
		if (this == &p_set)
			return;
		_copy_from(p_set);
	}

	Set(const Set &p_set) { _copy_from(p_set); }

	_FORCE_INLINE_ Set() {}

	~Set() { clear(); }
};

#endif // SET_H
