/* The walks over a node's subtree (entering, readying and leaving the tree,
 * notifications, owners, pause and network modes, copies and packing, the
 * propagations of the node classes) run on a path of their own instead of
 * the thread's stack, so that a chain of nodes of any depth is walked in
 * bounded stack. For the walks of the scene's nodes and of the code that
 * walks their trees. */
#ifndef NODE_WALK_H
#define NODE_WALK_H

#include <type_traits>

#include "core/growing_list.h"
#include "core/os/memory.h"
#include "scene/main/node.h"

/* The next node of a walk, asked of memory while the current one's subtree
 * is walked: a large tree does not fit in the caches. */
#define PREFETCH_NODE(m_node)                \
	do {                                     \
		__builtin_prefetch(m_node);          \
		__builtin_prefetch(&(m_node)->data); \
	} while (0)

/* A stack of plain values for a walk that keeps its own path instead of
 * the thread's stack: a short one inline, a longer one on the heap
 * (core/growing_list.h). */
template <class T>
class WalkStack {
	static_assert(std::is_trivially_copyable<T>::value, "a walk's steps are copied as bytes");
	enum {
		INLINE = 32,
	};
	// Left unmade: a step with a constructor (a transform) costs no writes
	// to a stack that is never that deep.
	union Inline {
		T items[INLINE];
		Inline() {}
	} inline_store;
	T *items = inline_store.items;
	uint32_t depth = 0;
	uint32_t capacity = INLINE;

public:
	/* The new top, or null when the stack could not grow. */
	_FORCE_INLINE_ T *push(const T &p_item) {
		if (unlikely(depth == capacity) && !growing_list_grow(items, inline_store.items, depth, capacity))
			return nullptr;
		T *top = &items[depth++];
		*top = p_item;
		return top;
	}
	/* The item below the one popped, or null when the stack is empty. */
	_FORCE_INLINE_ T *pop() { return --depth > 0 ? &items[depth - 1] : nullptr; }
	_FORCE_INLINE_ T *top() { return depth > 0 ? &items[depth - 1] : nullptr; }
	_FORCE_INLINE_ bool empty() const { return depth == 0; }

	WalkStack() {}
	~WalkStack() {
		if (items != inline_store.items)
			Memory::free_static(items);
	}
	WalkStack(const WalkStack &) = delete;
	void operator=(const WalkStack &) = delete;
};

/* A cached value kept along a chain of parents (a global transform, a
 * colour), known from its parent's: p_node and those above it whose values
 * are stale (p_stale), up the chain p_parent gives, are brought up to date
 * from the highest down (p_update), on a path of their own. Should the path
 * not grow (the allocator reports it), the highest kept takes its parent's
 * value as it is. */
template <class T, class Stale, class Parent, class Update>
void update_stale_chain(T *p_node, Stale &&p_stale, Parent &&p_parent, Update &&p_update) {
	WalkStack<T *> stale;
	for (T *n = p_node; n && p_stale(n); n = p_parent(n)) {
		if (!stale.push(n))
			break;
	}
	for (T **at = stale.top(); at; at = stale.pop())
		p_update(*at);
}

/* The nodes from a walk's top down to the one being walked, each with its
 * children and the next of them to take. A walked node's list of children
 * does not change under the walk (a walk whose calls out could change it
 * holds the node's blocked count), so it is read once, when the node is
 * entered. */
struct NodeWalkStep {
	Node *node;
	Node *const *children;
	int next; // counts down in a walk from the last child to the first
	int count;
};
typedef WalkStack<NodeWalkStep> NodeWalkPath;

_FORCE_INLINE_ NodeWalkStep node_walk_step(Node *p_node, const NodeChildren &p_children, bool p_reverse) {
	const int count = p_children.size();
	return { p_node, p_children.ptr(), p_reverse ? count - 1 : 0, count };
}

/* For a walk with nothing to do after a node's children. */
struct NodeWalkNoLeave {
	_FORCE_INLINE_ void operator()(Node *) const {}
};

/* Depth-first from this node: p_enter(node) before the node's children,
 * which are walked only when it returns true, first to last (last to first
 * when REVERSE); then p_leave(node). A node that has no children once
 * entered is left at once, without a step of the path. Should the path not
 * grow, a node's children are passed over and it is left at once. */
template <bool REVERSE, class Enter, class Leave>
void Node::_walk(Enter &&p_enter, Leave &&p_leave) {
	if (!p_enter(this))
		return;
	const NodeChildren &top_children = data.children;
	if (top_children.empty()) {
		p_leave(this);
		return;
	}
	NodeWalkPath path;
	NodeWalkStep *step = path.push(node_walk_step(this, top_children, REVERSE));
	while (step) {
		if (REVERSE ? step->next < 0 : step->next >= step->count) {
			Node *done = step->node;
			step = path.pop();
			p_leave(done);
			continue;
		}
		Node *child = step->children[step->next];
		step->next += REVERSE ? -1 : 1;
		if (REVERSE ? step->next >= 0 : step->next < step->count)
			PREFETCH_NODE(step->children[step->next]);
		if (!p_enter(child))
			continue;
		const NodeChildren &children = child->data.children;
		NodeWalkStep *below = children.empty() ? nullptr : path.push(node_walk_step(child, children, REVERSE));
		if (below)
			step = below;
		else
			p_leave(child);
	}
}

/* _walk for a walk whose calls out may reach a script: each node entered
 * is held (_block) from p_enter's true until the walk leaves it, before
 * p_leave, so the lists the walk reads hold still under the calls below. */
template <bool REVERSE, class Enter, class Leave>
void Node::_walk_holding(Enter &&p_enter, Leave &&p_leave) {
	auto enter = [&p_enter](Node *p_node) {
		if (!p_enter(p_node))
			return false;
		p_node->_block();
		return true;
	};
	auto leave = [&p_leave](Node *p_node) {
		p_node->_unblock();
		p_leave(p_node);
	};
	_walk<REVERSE>(enter, leave);
}

/* Parents first from p_from over the nodes of its own scene: an instanced
 * sub-scene below is passed over with its subtree. p_visit may reach a
 * script. */
template <class Visit>
void node_walk_own_scene(Node *p_from, Visit &&p_visit) {
	auto enter = [p_from, &p_visit](Node *p_node) {
		if (p_node != p_from && p_node->get_filename() != String())
			return false;
		p_visit(p_node);
		return true;
	};
	p_from->_walk_holding<false>(enter, NodeWalkNoLeave());
}

/* Parents first from p_top over a tree kept in lists of children (a
 * List<T *> an item keeps of those below it): p_enter(item) gives the list
 * of the item's children to walk next, or null to pass over them. The
 * siblings still to take wait on a path of their own; should it not grow
 * (the allocator reports it), the walk ends there. */
template <class T, class Enter>
void walk_child_lists(T *p_top, Enter &&p_enter) {
	typedef typename List<T *>::Element Element;
	WalkStack<Element *> later;
	T *item = p_top;
	Element *E = nullptr;
	for (;;) {
		if (item) {
			List<T *> *children = p_enter(item);
			if (children && children->front()) {
				if (E && !later.push(E))
					return;
				E = children->front();
			}
		}
		if (E) {
			item = E->get();
			E = E->next();
			continue;
		}
		if (later.empty())
			return;
		item = nullptr;
		E = *later.top();
		later.pop();
	}
}

#endif // NODE_WALK_H
