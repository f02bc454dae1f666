/* YSort: has the visual server draw its child items in the order of their y
 * position. The canvas item sorts from construction on, in or out of the tree;
 * each set resends the flag. */
#ifndef Y_SORT_H
#define Y_SORT_H

#include "scene/2d/node_2d.h"

class YSort : public Node2D {
	OBJ_TYPE(YSort, Node2D);

	bool sort_enabled = true;

protected:
	static void _bind_methods();

public:
	void set_sort_enabled(bool p_enabled);
	bool is_sort_enabled() const { return sort_enabled; }

	YSort();
};

#endif // Y_SORT_H
