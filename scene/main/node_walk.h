/* The walks over a node's subtree (entering, readying and leaving the tree,
 * notifications, owners, pause and network modes) run on a path of their own
 * instead of the thread's stack, so that a chain of nodes of any depth is
 * walked in bounded stack. For scene/main's node files alone. */
#ifndef NODE_WALK_H
#define NODE_WALK_H

#include "core/os/memory.h"
#include "scene/main/node.h"

/* The next node of a walk, asked of memory while the current one's subtree
 * is walked: a large tree does not fit in the caches. */
#define PREFETCH_NODE(m_node)                \
	do {                                     \
		__builtin_prefetch(m_node);          \
		__builtin_prefetch(&(m_node)->data); \
	} while (0)

/* The nodes from a walk's top down to the one being walked, each with its
 * children and the next of them to take: a short path inline, a longer one
 * on the heap. A walked node's list of children does not change under the
 * walk (a walk whose calls out could change it holds the node's blocked
 * count), so it is read once, when the node is entered. */
class NodeWalkPath {
public:
	struct Step {
		Node *node;
		Node *const *children;
		int next; // counts down in a walk from the last child to the first
		int count;
	};

private:
	enum {
		INLINE = 32,
	};
	Step inline_steps[INLINE];
	Step *steps = inline_steps;
	int depth = 0;
	int capacity = INLINE;

	bool _grow() {
		Step *grown = (Step *)Memory::alloc_static(sizeof(Step) * capacity * 2, "NodeWalkPath");
		if (!grown)
			return false; // reported by the allocator
		memcpy(grown, steps, sizeof(Step) * depth);
		if (steps != inline_steps)
			Memory::free_static(steps);
		steps = grown;
		capacity *= 2;
		return true;
	}

public:
	/* The new top step, or null when the path could not grow. */
	_FORCE_INLINE_ Step *push(Node *p_node, Node *const *p_children, int p_count, bool p_reverse) {
		if (unlikely(depth == capacity) && !_grow())
			return nullptr;
		Step *step = &steps[depth++];
		*step = { p_node, p_children, p_reverse ? p_count - 1 : 0, p_count };
		return step;
	}
	/* The step below the one popped, or null when the path is empty. */
	_FORCE_INLINE_ Step *pop() { return --depth > 0 ? &steps[depth - 1] : nullptr; }

	NodeWalkPath() {}
	~NodeWalkPath() {
		if (steps != inline_steps)
			Memory::free_static(steps);
	}
	NodeWalkPath(const NodeWalkPath &) = delete;
	void operator=(const NodeWalkPath &) = delete;
};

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
	// The const view: the non-const one checks for a shared buffer.
	const Vector<Node *> &top_children = data.children;
	if (top_children.empty()) {
		p_leave(this);
		return;
	}
	NodeWalkPath path;
	NodeWalkPath::Step *step = path.push(this, top_children.ptr(), top_children.size(), REVERSE);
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
		const Vector<Node *> &children = child->data.children;
		NodeWalkPath::Step *below = children.empty() ? nullptr : path.push(child, children.ptr(), children.size(), REVERSE);
		if (below)
			step = below;
		else
			p_leave(child);
	}
}

#endif // NODE_WALK_H
