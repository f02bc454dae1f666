/* Checks every red-black invariant of a Map or Set from the inside: colours,
 * black heights, key order, parent links, the in-order thread, the sentinel and
 * this tree's own nil node. The trees befriend this one type. */
#ifndef TREE_INSPECTOR_H
#define TREE_INSPECTOR_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Reads a tree's private nodes and reports the first broken rule as a gtest failure message. check
// tests the sentinel and nil node first, because the recursive walk relies on them to find where
// branches end. walk then gathers the nodes in key order while comparing colours, parent links and
// black heights, and check holds that list against the stored size, the _prev/_next thread and the
// caller's ordering. The small accessors let tests look at single nodes without being friends
// themselves.
struct _TreeInspector {
	template <class M>
	static const void *nil_of(const M &p_tree) { return p_tree._data._nil; }

	template <class M>
	static const typename M::Element *root_of(const M &p_tree) {
		// The real root hangs on the sentinel's left link, and nil there means an empty tree. The
		// null test comes first because a tree may have no sentinel at all.
		if (!p_tree._data._root || p_tree._data._root->left == p_tree._data._nil)
			return nullptr;
		return static_cast<const typename M::Element *>(p_tree._data._root->left);
	}

	template <class M>
	static bool has_sentinel(const M &p_tree) { return p_tree._data._root != nullptr; }

	template <class E>
	static bool is_red(const E *p_e) { return p_e->color == 0; }

	template <class E>
	static const E *left(const E *p_e) { return static_cast<const E *>(p_e->left); }

	template <class E>
	static const E *right(const E *p_e) { return static_cast<const E *>(p_e->right); }

	/* Whether the left (or right) link of an element ends the branch. */
	template <class E>
	static bool is_leaf_link(const E *p_e, bool p_left) {
		const auto *child = p_left ? p_e->left : p_e->right;
		return child->left == child; // only the nil node links to itself
	}

	/* Asks the tree to paint its own nil node. */
	template <class M>
	static void paint_nil(M &p_tree, int p_color) { p_tree._set_color(p_tree._data._nil, p_color); }

	/* p_less(a, b) orders two elements. */
	template <class M, class Less>
	static testing::AssertionResult check(const M &p_tree, Less p_less) {
		typedef typename M::Element E;
		typedef typename M::_Node N;
		const N *root = p_tree._data._root;
		const N *nil = p_tree._data._nil;
		// A tree without a sentinel must hold nothing: no nil node and a size of 0.
		if (!root) {
			if (nil)
				return testing::AssertionFailure() << "nil node without a sentinel";
			if (p_tree._data.size_cache != 0)
				return testing::AssertionFailure() << "elements without a sentinel";
			return testing::AssertionSuccess();
		}
		if (!nil || nil == root)
			return testing::AssertionFailure() << "the tree has no nil node of its own";
		// walk reads the colour of a leaf's children, which are this node, so a red nil would be
		// taken for a red child.
		if (nil->color != 1 || nil->left != nil || nil->right != nil)
			return testing::AssertionFailure() << "nil node not black or its links moved";
		if (root->color != 1 || root->right != nil || root->parent != nil)
			return testing::AssertionFailure() << "sentinel changed";
		const N *top = root->left;
		if (top != nil && (top->color != 1 || top->parent != root))
			return testing::AssertionFailure() << "real root not black or not under the sentinel";

		std::vector<const N *> nodes;
		std::string error;
		// -1 means no branch has ended yet; the first one to reach nil sets the height for the
		// others.
		int black_height = -1;
		walk(top, nil, 0, black_height, nodes, error);
		if (!error.empty())
			return testing::AssertionFailure() << error;
		std::vector<const E *> in_order;
		for (const N *n : nodes)
			in_order.push_back(static_cast<const E *>(n));
		// Reached only if walk found no error, since walk stops collecting after one and the count
		// would fall short.
		if ((int)in_order.size() != p_tree._data.size_cache)
			return testing::AssertionFailure() << "size_cache " << p_tree._data.size_cache << " but " << in_order.size() << " nodes";
		for (size_t i = 0; i < in_order.size(); i++) {
			const E *prev = i ? in_order[i - 1] : nullptr;
			const E *next = i + 1 < in_order.size() ? in_order[i + 1] : nullptr;
			// The thread ends in null pointers at both sides, not in the nil node.
			if (in_order[i]->_prev != prev || in_order[i]->_next != next)
				return testing::AssertionFailure() << "thread differs from the tree at position " << i;
			// The order must be strict, so two equal keys in a row fail as well.
			if (prev && !p_less(prev, in_order[i]))
				return testing::AssertionFailure() << "keys out of order at position " << i;
		}
		return testing::AssertionSuccess();
	}

	template <class N>
	static void walk(const N *p_node, const N *p_nil, int p_blacks, int &r_height, std::vector<const N *> &r_out, std::string &r_error) {
		if (!r_error.empty())
			return;
		if (p_node == p_nil) {
			// A black root with one black left child and no right child ends branches at 2 blacks
			// on the left and 1 on the right, so the heights differ.
			if (r_height < 0)
				r_height = p_blacks;
			else if (r_height != p_blacks)
				r_error = "black heights differ";
			return;
		}
		if (p_node->color == 0 && (p_node->left->color == 0 || p_node->right->color == 0))
			r_error = "a red node has a red child";
		// nil is skipped because many links share it, so its parent cannot match each of them.
		if (p_node->left != p_nil && p_node->left->parent != p_node)
			r_error = "left child's parent link is wrong";
		if (p_node->right != p_nil && p_node->right->parent != p_node)
			r_error = "right child's parent link is wrong";
		int blacks = p_blacks + (p_node->color == 1 ? 1 : 0);
		walk(p_node->left, p_nil, blacks, r_height, r_out, r_error);
		r_out.push_back(p_node);
		walk(p_node->right, p_nil, blacks, r_height, r_out, r_error);
	}
};

#endif // TREE_INSPECTOR_H
