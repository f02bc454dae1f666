/* What the tree's layout, drawing and input walks share: the conversion of
 * a layout value to pixels, and the step to the next row shown. */
#ifndef TREE_WALK_H
#define TREE_WALK_H

#include "core/math/real_to_int.h"
#include "scene/gui/tree.h"

// Every real-to-int conversion of the layout truncates toward zero and is
// defined for any input.
inline int to_int(double p_value) {
	return real_to_int32_saturate(p_value);
}

/* The next item in display order below p_top (children unless collapsed,
 * then siblings, climbing), or null after the last: the walks need no stack. */
inline TreeItem *next_shown(TreeItem *p_item, const TreeItem *p_top) {
	if (p_item->get_children() && !p_item->is_collapsed())
		return p_item->get_children();
	while (p_item && p_item != p_top) {
		if (p_item->get_next())
			return p_item->get_next();
		p_item = p_item->get_parent();
	}
	return nullptr;
}

#endif // TREE_WALK_H
