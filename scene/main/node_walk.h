/* The walks over a node's subtree (entering, readying and leaving the tree,
 * notifications, owners, pause and network modes) run on a path of their own
 * instead of the thread's stack, so that a chain of nodes of any depth is
 * walked in bounded stack. A walk reads each node's children as they stand
 * at each step; a walk whose calls out could change them holds the node's
 * blocked count meanwhile. For scene/main's node files alone. */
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

/* The nodes from a walk's top down to the one being walked, each with the
 * next of its children to take: a short path inline, a longer one on the
 * heap. */
class NodeWalkPath {
public:
	struct Step {
		Node *node;
		int next; // counts down in a walk from the last child to the first
	};

private:
	enum {
		INLINE = 32,
	};
	Step inline_steps[INLINE];
	Step *steps = inline_steps;
	int count = 0;
	int capacity = INLINE;

	bool _grow() {
		Step *grown = (Step *)Memory::alloc_static(sizeof(Step) * capacity * 2, "NodeWalkPath");
		if (!grown)
			return false; // reported by the allocator
		memcpy(grown, steps, sizeof(Step) * count);
		if (steps != inline_steps)
			Memory::free_static(steps);
		steps = grown;
		capacity *= 2;
		return true;
	}

public:
	_FORCE_INLINE_ bool push(Node *p_node, int p_next) {
		if (unlikely(count == capacity) && !_grow())
			return false;
		steps[count++] = { p_node, p_next };
		return true;
	}
	_FORCE_INLINE_ Step &top() { return steps[count - 1]; }
	_FORCE_INLINE_ void pop() { count--; }
	_FORCE_INLINE_ bool empty() const { return count == 0; }

	NodeWalkPath() {}
	~NodeWalkPath() {
		if (steps != inline_steps)
			Memory::free_static(steps);
	}
	NodeWalkPath(const NodeWalkPath &) = delete;
	void operator=(const NodeWalkPath &) = delete;
};

/* Depth-first from this node: p_enter(node) before the node's children,
 * which are walked only when it returns true, first to last (last to first
 * with p_reverse); then p_leave(node). Should the path not grow, a node's
 * children are passed over and it is left at once. */
template <class Enter, class Leave>
void Node::_walk(bool p_reverse, Enter &&p_enter, Leave &&p_leave) {
	if (!p_enter(this))
		return;
	NodeWalkPath path;
	path.push(this, p_reverse ? data.children.size() - 1 : 0);
	while (!path.empty()) {
		NodeWalkPath::Step &step = path.top();
		Node *node = step.node;
		const int count = node->data.children.size();
		if (p_reverse ? step.next < 0 : step.next >= count) {
			path.pop();
			p_leave(node);
			continue;
		}
		// The const view: the non-const one checks for a shared buffer.
		Node *const *children = static_cast<const Vector<Node *> &>(node->data.children).ptr();
		Node *child = children[step.next];
		step.next += p_reverse ? -1 : 1;
		if (step.next >= 0 && step.next < count)
			PREFETCH_NODE(children[step.next]);
		if (p_enter(child) && !path.push(child, p_reverse ? child->data.children.size() - 1 : 0))
			p_leave(child);
	}
}

#endif // NODE_WALK_H
