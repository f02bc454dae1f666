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

struct _TreeInspector; // lets tests check the tree's shape; defined only there

template <class K, class V, class C = Comparator<K>, class A = DefaultAllocator>
class Map {
	enum Color {
		RED,
		BLACK
	};
	struct _Data;

	// The tree links every node has; only elements carry a key and a value.
	struct _Node {
		int color = RED;
		_Node *right = nullptr;
		_Node *left = nullptr;
		_Node *parent = nullptr;
	};

public:
	class Element : private _Node {
	private:
		friend class Map<K, V, C, A>;
		friend struct _TreeInspector;
		Element *_next = nullptr;
		Element *_prev = nullptr;
		K _key;
		V _value;

	public:
		const Element *next() const { return _next; }
		Element *next() { return _next; }
		const Element *prev() const { return _prev; }
		Element *prev() { return _prev; }
		const K &key() const { return _key; }
		V &get() { return _value; }
		const V &get() const { return _value; }

		Element() {}
		Element(const K &p_key, const V &p_value)
		    : _key(p_key), _value(p_value) {}
	};

private:
	friend struct _TreeInspector;

	// The root sentinel, with the nil node of this tree beside it in the same block.
	struct _RootBlock {
		_Node root;
		_Node nil;
	};

	struct _Data {
		_Node *_root = nullptr;
		_Node *_nil = nullptr;
		int size_cache = 0;

		void _create_root() {
			_RootBlock *block = memnew_allocator(_RootBlock, A);
			if (!block)
				return; // the pool has reported it
			block->nil.color = BLACK;
			block->nil.right = block->nil.left = block->nil.parent = &block->nil;
			block->root.color = BLACK;
			block->root.right = block->root.left = block->root.parent = &block->nil;
			_root = &block->root;
			_nil = &block->nil;
		}

		void _free_root() {
			if (_root) {
				memdelete_allocator<_RootBlock, A>(reinterpret_cast<_RootBlock *>(_root));
				_root = nullptr;
				_nil = nullptr;
			}
		}

		~_Data() { _free_root(); }
	};

	_Data _data;

	static _FORCE_INLINE_ Element *_elem(_Node *p_node) { return static_cast<Element *>(p_node); }

	inline void _set_color(_Node *p_node, int p_color) {
		ERR_FAIL_COND(p_node == _data._nil && p_color == RED);
		p_node->color = p_color;
	}

	inline void _rotate_left(_Node *p_node) {
		_Node *r = p_node->right;
		p_node->right = r->left;
		if (r->left != _data._nil)
			r->left->parent = p_node;
		r->parent = p_node->parent;
		if (p_node == p_node->parent->left)
			p_node->parent->left = r;
		else
			p_node->parent->right = r;
		r->left = p_node;
		p_node->parent = r;
	}

	inline void _rotate_right(_Node *p_node) {
		_Node *l = p_node->left;
		p_node->left = l->right;
		if (l->right != _data._nil)
			l->right->parent = p_node;
		l->parent = p_node->parent;
		if (p_node == p_node->parent->right)
			p_node->parent->right = l;
		else
			p_node->parent->left = l;
		l->right = p_node;
		p_node->parent = l;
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

	/* Links a new element below p_parent (the sentinel for an empty tree), threads
	 * it between its neighbours and rebalances. A new leaf's in-order neighbours
	 * are its parent and the parent's own neighbour on the same side. */
	Element *_attach(_Node *p_parent, bool p_as_left, const K &p_key, const V &p_value) {
		Element *new_node = memnew_allocator(Element(p_key, p_value), A);
		if (!new_node)
			return nullptr; // the pool has reported it
		new_node->parent = p_parent;
		new_node->right = _data._nil;
		new_node->left = _data._nil;

		if (p_parent == _data._root) {
			p_parent->left = new_node; // the first element: no neighbours
		} else if (p_as_left) {
			p_parent->left = new_node;
			new_node->_next = _elem(p_parent);
			new_node->_prev = _elem(p_parent)->_prev;
		} else {
			p_parent->right = new_node;
			new_node->_prev = _elem(p_parent);
			new_node->_next = _elem(p_parent)->_next;
		}
		if (new_node->_next)
			new_node->_next->_prev = new_node;
		if (new_node->_prev)
			new_node->_prev->_next = new_node;

		_data.size_cache++;
		_insert_fix(new_node);
		return new_node;
	}

	void _insert_fix(_Node *p_node) {
		_Node *node = p_node;
		while (node->parent->color == RED) {
			_Node *parent = node->parent;
			_Node *grandparent = parent->parent;
			if (parent == grandparent->left) {
				_Node *uncle = grandparent->right;
				if (uncle->color == RED) {
					_set_color(parent, BLACK);
					_set_color(uncle, BLACK);
					_set_color(grandparent, RED);
					node = grandparent;
				} else {
					if (node == parent->right) {
						node = parent;
						_rotate_left(node);
					}
					_set_color(node->parent, BLACK);
					_set_color(node->parent->parent, RED);
					_rotate_right(node->parent->parent);
				}
			} else {
				_Node *uncle = grandparent->left;
				if (uncle->color == RED) {
					_set_color(parent, BLACK);
					_set_color(uncle, BLACK);
					_set_color(grandparent, RED);
					node = grandparent;
				} else {
					if (node == parent->left) {
						node = parent;
						_rotate_right(node);
					}
					_set_color(node->parent, BLACK);
					_set_color(node->parent->parent, RED);
					_rotate_left(node->parent->parent);
				}
			}
		}
		_set_color(_data._root->left, BLACK);
	}

	Element *_insert_rb(const K &p_key, const V &p_value) {
		_Node *new_parent = _data._root;
		_Node *node = _data._root->left;
		bool as_left = true;
		C less;
		while (node != _data._nil) {
			new_parent = node;
			if (less(p_key, _elem(node)->_key)) {
				node = node->left;
				as_left = true;
			} else if (less(_elem(node)->_key, p_key)) {
				node = node->right;
				as_left = false;
			} else {
				_elem(node)->_value = p_value;
				return _elem(node);
			}
		}
		return _attach(new_parent, as_left, p_key, p_value);
	}

	void _erase_fix(_Node *p_node) {
		_Node *root = _data._root->left;
		_Node *node = p_node;
		while ((node->color == BLACK) && (root != node)) {
			if (node == node->parent->left) {
				_Node *aux = node->parent->right;
				if (aux->color == RED) {
					_set_color(aux, BLACK);
					_set_color(node->parent, RED);
					_rotate_left(node->parent);
					aux = node->parent->right;
				}
				if ((aux->right->color == BLACK) && (aux->left->color == BLACK)) {
					_set_color(aux, RED);
					node = node->parent;
				} else {
					if (aux->right->color == BLACK) {
						_set_color(aux->left, BLACK);
						_set_color(aux, RED);
						_rotate_right(aux);
						aux = node->parent->right;
					}
					_set_color(aux, node->parent->color);
					_set_color(node->parent, BLACK);
					_set_color(aux->right, BLACK);
					_rotate_left(node->parent);
					node = root;
				}
			} else {
				_Node *aux = node->parent->left;
				if (aux->color == RED) {
					_set_color(aux, BLACK);
					_set_color(node->parent, RED);
					_rotate_right(node->parent);
					aux = node->parent->left;
				}
				if ((aux->right->color == BLACK) && (aux->left->color == BLACK)) {
					_set_color(aux, RED);
					node = node->parent;
				} else {
					if (aux->left->color == BLACK) {
						_set_color(aux->right, BLACK);
						_set_color(aux, RED);
						_rotate_left(aux);
						aux = node->parent->left;
					}
					_set_color(aux, node->parent->color);
					_set_color(node->parent, BLACK);
					_set_color(aux->left, BLACK);
					_rotate_right(node->parent);
					node = root;
				}
			}
		}
		_set_color(node, BLACK);
		ERR_FAIL_COND(_data._nil->color!=BLACK);
	}

	void _erase(Element *p_element) {
		_Node *p_node = p_element;
		_Node *rp;
		if ((p_node->left == _data._nil) || (p_node->right == _data._nil)) {
			rp = p_node;
		} else {
			rp = p_node->right; // the leftmost node of the right subtree
			while (rp->left != _data._nil)
				rp = rp->left;
		}
		_Node *node = (rp->left == _data._nil) ? rp->right : rp->left;
		node->parent = rp->parent; // may write this tree's nil node: scratch

		if (_data._root == rp->parent) {
			_data._root->left = node;
		} else {
			if (rp == rp->parent->left)
				rp->parent->left = node;
			else
				rp->parent->right = node;
		}

		if (rp != p_node) {
			ERR_FAIL_COND(rp == _data._nil);
			if (rp->color == BLACK)
				_erase_fix(node);

			rp->left = p_node->left;
			rp->right = p_node->right;
			rp->parent = p_node->parent;
			rp->color = p_node->color;
			p_node->left->parent = rp;
			p_node->right->parent = rp;
			if (p_node == p_node->parent->left)
				p_node->parent->left = rp;
			else
				p_node->parent->right = rp;
		} else {
			if (p_node->color == BLACK)
				_erase_fix(node);
		}

		if (p_element->_next)
			p_element->_next->_prev = p_element->_prev;
		if (p_element->_prev)
			p_element->_prev->_next = p_element->_next;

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
		for (const Element *e = p_map.front(); e; e = e->_next) {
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
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__,
			        "Condition ' " _STR(!_data._root) " ' is true. returned: " _STR(*(V*)NULL));
			return _nil_element<V>();
		}
		const Element *e = _find(p_key);
		if (unlikely(!e)) {
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__,
			        "Condition ' " _STR(!e) " ' is true. returned: " _STR(*(V*)NULL));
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
				return _elem(node)->_value;
			}
		}
		Element *e = _attach(parent, as_left, p_key, V());
		if (unlikely(!e))
			return _scratch_element<V>();
		return e->_value;
	}

	Element *front() {
		if (!_data._root)
			return nullptr;
		_Node *e = _data._root->left;
		if (e == _data._nil)
			return nullptr;
		while (e->left != _data._nil)
			e = e->left;
		return _elem(e);
	}
	const Element *front() const { return const_cast<Map *>(this)->front(); }

	Element *back() {
		if (!_data._root)
			return nullptr;
		_Node *e = _data._root->left;
		if (e == _data._nil)
			return nullptr;
		while (e->right != _data._nil)
			e = e->right;
		return _elem(e);
	}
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
