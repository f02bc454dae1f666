/* Map<K, V>: an ordered map, a red-black tree whose elements are also threaded
 * in key order (_next/_prev), so in-order walks cost O(1) a step. The tree
 * hangs from the left link of a root sentinel; the sentinel and this tree's own
 * nil node are bare links (no key, no value) sharing one block made on first
 * use, so an empty map owns no memory and a map may be moved bytewise.
 * Elements never move: their addresses stay valid until they are erased. Keys
 * are equivalent when neither is less. */
#ifndef MAP_H
#define MAP_H

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "core/rb_tree.h"

struct _TreeInspector; // lets tests check the tree's shape; defined only there

template <class K, class V, class C = Comparator<K>, class A = DefaultAllocator>
class Map {
	typedef RBTreeLink _Node;
	typedef RBTree<Map> _Tree;
	friend _Tree;
	enum {
		RED = _Node::RED,
		BLACK = _Node::BLACK
	};

public:
	class Element : private RBTreeNode {
	private:
		friend class Map<K, V, C, A>;
		friend struct _TreeInspector;
		K _key;
		V _value;

	public:
		const Element *next() const { return static_cast<const Element *>(_next); }
		Element *next() { return static_cast<Element *>(_next); }
		const Element *prev() const { return static_cast<const Element *>(_prev); }
		Element *prev() { return static_cast<Element *>(_prev); }
		const K &key() const { return _key; }
		V &get() { return _value; }
		const V &get() const { return _value; }

		Element() {}
		Element(const K &p_key, const V &p_value)
		    : _key(p_key), _value(p_value) {}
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

	Element *_find(const K &p_key) const {
		_Node *node = _data._root->left;
		const _Node *nil = _data._nil;
		C less;
		while (node != nil) {
			if (less(p_key, _elem(node)->_key))
				node = node->left;
			else if (less(_elem(node)->_key, p_key))
				node = node->right;
			else
				return _elem(node);
		}
		return nullptr;
	}

	// Links, threads and rebalances: see RBTree::attach.
	Element *_attach(_Node *p_parent, bool p_as_left, const K &p_key, const V &p_value) {
		Element *new_node = memnew_allocator(Element(p_key, p_value), A);
		if (!new_node)
			return nullptr; // the pool has reported it
		_Tree::attach(*this, new_node, p_parent, p_as_left);
		return new_node;
	}

	/* The element of p_key, or null with r_parent and r_as_left naming where
	 * an element of that key would hang (r_parent is the sentinel for an empty
	 * tree). */
	_FORCE_INLINE_ Element *_locate(const K &p_key, _Node *&r_parent, bool &r_as_left) const {
		_Node *parent = _data._root;
		_Node *node = _data._root->left;
		bool as_left = true;
		C less;
		while (node != _data._nil) {
			parent = node;
			if (less(p_key, _elem(node)->_key)) {
				node = node->left;
				as_left = true;
			} else if (less(_elem(node)->_key, p_key)) {
				node = node->right;
				as_left = false;
			} else {
				return _elem(node);
			}
		}
		r_parent = parent;
		r_as_left = as_left;
		return nullptr;
	}

	Element *_insert_rb(const K &p_key, const V &p_value) {
		_Node *parent = nullptr;
		bool as_left = false;
		Element *e = _locate(p_key, parent, as_left);
		if (e) {
			e->_value = p_value;
			return e;
		}
		return _attach(parent, as_left, p_key, p_value);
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
	void _copy_from(const Map &p_map) {
		clear();
		if (!p_map._data._root || p_map._data.size_cache == 0)
			return;
		_data._create_root();
		if (!_data._root)
			return;
		_Node *last = _data._root;
		for (const Element *e = p_map.front(); e; e = e->next()) {
			Element *added = _attach(last, last == _data._root, e->_key, e->_value);
			if (!added)
				return; // out of memory: a shorter but consistent copy
			last = added;
		}
	}

public:
	const Element *find(const K &p_key) const {
		if (!_data._root)
			return nullptr;
		return _find(p_key);
	}

	Element *find(const K &p_key) {
		if (!_data._root)
			return nullptr;
		return _find(p_key);
	}

	Element *insert(const K &p_key, const V &p_value) {
		if (!_data._root)
			_data._create_root();
		if (unlikely(!_data._root))
			return nullptr;
		return _insert_rb(p_key, p_value);
	}

	bool has(const K &p_key) const {
		if (!_data._root)
			return false;
		return _find(p_key) != nullptr;
	}

	void erase(Element *p_element) {
		if (!_data._root || !p_element)
			return;
		_erase(p_element);
		if (_data.size_cache == 0 && _data._root)
			_data._free_root();
	}

	bool erase(const K &p_key) {
		if (!_data._root)
			return false;
		Element *e = _find(p_key);
		if (!e)
			return false;
		_erase(e);
		return true;
	}

	/* Absent keys are reported; the value handed out then is a default one. */
	const V &operator[](const K &p_key) const {
		if (unlikely(!_data._root)) {
			ERR_PRINT_COND_TEXT(_STR(!_data._root), ERR_TAIL_RETURNED(_STR(*(V*)NULL)));
			return _nil_element<V>();
		}
		const Element *e = _find(p_key);
		if (unlikely(!e)) {
			ERR_PRINT_COND_TEXT(_STR(!e), ERR_TAIL_RETURNED(_STR(*(V*)NULL)));
			return _nil_element<V>();
		}
		_ERR_CHECK_PASSED();
		return e->_value;
	}

	/* Inserts a default-constructed value for an absent key. */
	V &operator[](const K &p_key) {
		if (!_data._root)
			_data._create_root();
		if (unlikely(!_data._root))
			return _scratch_element<V>();

		_Node *parent = nullptr;
		bool as_left = false;
		Element *found = _locate(p_key, parent, as_left);
		if (found)
			return found->_value;
		Element *e = _attach(parent, as_left, p_key, V());
		if (unlikely(!e))
			return _scratch_element<V>();
		return e->_value;
	}

	Element *front() { return _elem(_Tree::template outermost<true>(*this)); }
	const Element *front() const { return const_cast<Map *>(this)->front(); }

	Element *back() { return _elem(_Tree::template outermost<false>(*this)); }
	const Element *back() const { return const_cast<Map *>(this)->back(); }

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

	void operator=(const Map &p_map) {
		if (this == &p_map)
			return;
		_copy_from(p_map);
	}

	Map(const Map &p_map) { _copy_from(p_map); }

	_FORCE_INLINE_ Map() {}

	~Map() { clear(); }
};

#endif // MAP_H
