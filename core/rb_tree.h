/* The link level of the ordered trees (Map, Set): red-black balancing over bare
 * links and the in-order thread every element carries. A tree hangs from the
 * left link of a root sentinel; the sentinel and the tree's own nil node are
 * bare links sharing one block made on first use, so an empty tree owns no
 * memory. Nodes are only ever relinked: an element never moves. */
#ifndef RB_TREE_H
#define RB_TREE_H

#include "core/os/memory.h"

struct RBTreeLink {
	enum Color {
		RED,
		BLACK
	};
	int color = RED;
	RBTreeLink *right = nullptr;
	RBTreeLink *left = nullptr;
	RBTreeLink *parent = nullptr;
};

// What every element is besides its payload: tree links and the in-order thread.
struct RBTreeNode : RBTreeLink {
	RBTreeNode *_next = nullptr;
	RBTreeNode *_prev = nullptr;
};

template <class A>
struct RBTreeData {
	// The root sentinel, with the nil node of this tree beside it in the same block.
	struct _RootBlock {
		RBTreeLink root;
		RBTreeLink nil;
	};

	RBTreeLink *_root = nullptr;
	RBTreeLink *_nil = nullptr;
	int size_cache = 0;

	void _create_root() {
		_RootBlock *block = memnew_allocator(_RootBlock, A);
		if (!block)
			return; // the pool has reported it
		block->nil.color = RBTreeLink::BLACK;
		block->nil.right = block->nil.left = block->nil.parent = &block->nil;
		block->root.color = RBTreeLink::BLACK;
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

	~RBTreeData() { _free_root(); }
};

/* The balancing and threading steps, for a tree T that keeps an RBTreeData as
 * _data and paints every node through its own _set_color (which refuses to
 * paint its nil node red, and reports that as the tree's own check). Each
 * mirrored pair of cases is one template over the side: LEFT names the side
 * the case leans to, and the code for the other side is the same with left
 * and right swapped. */
template <class T>
struct RBTree {
	typedef RBTreeLink Link;

	template <bool LEFT>
	static _FORCE_INLINE_ Link *&side(Link *p_node) { return LEFT ? p_node->left : p_node->right; }

	// LEFT: a left rotation, the right child comes up.
	template <bool LEFT>
	static _FORCE_INLINE_ void rotate(Link *p_node, const Link *p_nil) {
		Link *c = side<!LEFT>(p_node);
		side<!LEFT>(p_node) = side<LEFT>(c);
		if (side<LEFT>(c) != p_nil)
			side<LEFT>(c)->parent = p_node;
		c->parent = p_node->parent;
		if (p_node == side<LEFT>(p_node->parent))
			side<LEFT>(p_node->parent) = c;
		else
			side<!LEFT>(p_node->parent) = c;
		side<LEFT>(c) = p_node;
		p_node->parent = c;
	}

	// LEFT: the parent of p_node is a left child. Returns where the walk goes on.
	template <bool LEFT>
	static _FORCE_INLINE_ Link *insert_step(T &p_tree, Link *p_node) {
		Link *node = p_node;
		Link *parent = node->parent;
		Link *grandparent = parent->parent;
		Link *uncle = side<!LEFT>(grandparent);
		if (uncle->color == Link::RED) {
			p_tree._set_color(parent, Link::BLACK);
			p_tree._set_color(uncle, Link::BLACK);
			p_tree._set_color(grandparent, Link::RED);
			return grandparent;
		}
		if (node == side<!LEFT>(parent)) {
			node = parent;
			rotate<LEFT>(node, p_tree._data._nil);
		}
		p_tree._set_color(node->parent, Link::BLACK);
		p_tree._set_color(node->parent->parent, Link::RED);
		rotate<!LEFT>(node->parent->parent, p_tree._data._nil);
		return node;
	}

	static void insert_fix(T &p_tree, Link *p_node) {
		Link *node = p_node;
		while (node->parent->color == Link::RED) {
			if (node->parent == node->parent->parent->left)
				node = insert_step<true>(p_tree, node);
			else
				node = insert_step<false>(p_tree, node);
		}
		p_tree._set_color(p_tree._data._root->left, Link::BLACK);
	}

	// LEFT: p_node is a left child. Returns where the walk goes on.
	template <bool LEFT>
	static _FORCE_INLINE_ Link *erase_step(T &p_tree, Link *p_node, Link *p_root) {
		Link *node = p_node;
		const Link *nil = p_tree._data._nil;
		Link *aux = side<!LEFT>(node->parent);
		if (aux->color == Link::RED) {
			p_tree._set_color(aux, Link::BLACK);
			p_tree._set_color(node->parent, Link::RED);
			rotate<LEFT>(node->parent, nil);
			aux = side<!LEFT>(node->parent);
		}
		if ((aux->right->color == Link::BLACK) && (aux->left->color == Link::BLACK)) {
			p_tree._set_color(aux, Link::RED);
			return node->parent;
		}
		if (side<!LEFT>(aux)->color == Link::BLACK) {
			p_tree._set_color(side<LEFT>(aux), Link::BLACK);
			p_tree._set_color(aux, Link::RED);
			rotate<!LEFT>(aux, nil);
			aux = side<!LEFT>(node->parent);
		}
		p_tree._set_color(aux, node->parent->color);
		p_tree._set_color(node->parent, Link::BLACK);
		p_tree._set_color(side<!LEFT>(aux), Link::BLACK);
		rotate<LEFT>(node->parent, nil);
		return p_root;
	}

	static void erase_fix(T &p_tree, Link *p_node) {
		Link *root = p_tree._data._root->left;
		Link *node = p_node;
		while ((node->color == Link::BLACK) && (root != node)) {
			if (node == node->parent->left)
				node = erase_step<true>(p_tree, node, root);
			else
				node = erase_step<false>(p_tree, node, root);
		}
		p_tree._set_color(node, Link::BLACK);
	}

	/* Links a new element below p_parent (the sentinel for an empty tree), threads
	 * it between its neighbours and rebalances. A new leaf's in-order neighbours
	 * are its parent and the parent's own neighbour on the same side. */
	static void attach(T &p_tree, RBTreeNode *p_new, Link *p_parent, bool p_as_left) {
		p_new->parent = p_parent;
		p_new->right = p_tree._data._nil;
		p_new->left = p_tree._data._nil;

		if (p_parent == p_tree._data._root) {
			p_parent->left = p_new; // the first element: no neighbours
		} else if (p_as_left) {
			p_parent->left = p_new;
			p_new->_next = static_cast<RBTreeNode *>(p_parent);
			p_new->_prev = static_cast<RBTreeNode *>(p_parent)->_prev;
		} else {
			p_parent->right = p_new;
			p_new->_prev = static_cast<RBTreeNode *>(p_parent);
			p_new->_next = static_cast<RBTreeNode *>(p_parent)->_next;
		}
		if (p_new->_next)
			p_new->_next->_prev = p_new;
		if (p_new->_prev)
			p_new->_prev->_next = p_new;

		p_tree._data.size_cache++;
		insert_fix(p_tree, p_new);
	}

	/* The first half of an erasure: takes out the node that is actually removed
	 * from its place (p_node itself, or its in-order successor when p_node has
	 * two children) and returns it; r_child is what took its place. */
	static Link *splice_out(T &p_tree, Link *p_node, Link *&r_child) {
		const Link *nil = p_tree._data._nil;
		Link *rp;
		if ((p_node->left == nil) || (p_node->right == nil)) {
			rp = p_node;
		} else {
			rp = p_node->right; // the leftmost node of the right subtree
			while (rp->left != nil)
				rp = rp->left;
		}
		Link *node = (rp->left == nil) ? rp->right : rp->left;
		node->parent = rp->parent; // may write this tree's nil node: scratch

		if (p_tree._data._root == rp->parent) {
			p_tree._data._root->left = node;
		} else {
			if (rp == rp->parent->left)
				rp->parent->left = node;
			else
				rp->parent->right = node;
		}
		r_child = node;
		return rp;
	}

	// The successor p_rp, spliced out, takes the place and colour of p_node.
	static void take_place(Link *p_rp, Link *p_node) {
		p_rp->left = p_node->left;
		p_rp->right = p_node->right;
		p_rp->parent = p_node->parent;
		p_rp->color = p_node->color;
		p_node->left->parent = p_rp;
		p_node->right->parent = p_rp;
		if (p_node == p_node->parent->left)
			p_node->parent->left = p_rp;
		else
			p_node->parent->right = p_rp;
	}

	static _FORCE_INLINE_ void unthread(RBTreeNode *p_node) {
		if (p_node->_next)
			p_node->_next->_prev = p_node->_prev;
		if (p_node->_prev)
			p_node->_prev->_next = p_node->_next;
	}

	// LEFT: the first element in order, else the last; null for an empty tree.
	template <bool LEFT>
	static _FORCE_INLINE_ Link *outermost(const T &p_tree) {
		if (!p_tree._data._root)
			return nullptr;
		Link *e = p_tree._data._root->left;
		const Link *nil = p_tree._data._nil;
		if (e == nil)
			return nullptr;
		while (side<LEFT>(e) != nil)
			e = side<LEFT>(e);
		return e;
	}
};

#endif // RB_TREE_H
