// YSort: the sort flag sent from construction on and on every set.
#include <gtest/gtest.h>

#include "scene/2d/y_sort.h"
#include "tests/scene/2d/canvas_probe.h"

using YSortTest = CanvasFixture;

TEST_F(YSortTest, SortFlagSentOnCreationAndEverySet) {
	s->clear_calls();
	YSort *y = memnew(YSort);
	const std::vector<Variant> on = { y->get_canvas_item(), true }, off = { y->get_canvas_item(), false };
	EXPECT_EQ(calls_of("canvas_item_set_sort_children_by_y"), std::vector<std::vector<Variant>>({ on }));
	EXPECT_TRUE(y->is_sort_enabled());
	y->set_sort_enabled(true); // unchanged, sent again
	y->set("sort/enabled", false);
	root()->add_child(y);
	EXPECT_EQ(calls_of("canvas_item_set_sort_children_by_y"), std::vector<std::vector<Variant>>({ on, on, off }));
	EXPECT_EQ(y->get("sort/enabled"), Variant(false));
	memdelete(y);
}
