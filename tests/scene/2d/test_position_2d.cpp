// Position2D: its fixed item rectangle, an empty item in a running game and
// the cross drawn under the editor hint.
#include <gtest/gtest.h>

#include "scene/2d/position_2d.h"
#include "tests/scene/2d/canvas_probe.h"

using Position2DTest = CanvasFixture;

TEST_F(Position2DTest, CrossOnlyUnderTheEditorHint) {
	Position2D *p = memnew(Position2D);
	p->set_pos(Vector2(50, 50));
	p->set_scale(Vector2(3, 3));
	EXPECT_EQ(p->get_item_rect(), Rect2(-10, -10, 20, 20));
	root()->add_child(p);
	s->clear_calls();
	frame();
	EXPECT_TRUE(calls_of("canvas_item_add_line").empty());

	tree->set_editor_hint(true);
	p->update();
	s->clear_calls();
	frame();
	tree->set_editor_hint(false);
	std::vector<std::vector<Variant>> lines = calls_of("canvas_item_add_line");
	ASSERT_EQ(lines.size(), 2u);
	const std::vector<Variant> want[] = {
		{ p->get_canvas_item(), Vector2(-10, 0), Vector2(10, 0), Color(1, 0.5, 0.5, 1), 1.0, false },
		{ p->get_canvas_item(), Vector2(0, -10), Vector2(0, 10), Color(0.5, 1, 0.5, 1), 1.0, false },
	};
	EXPECT_EQ(lines[0], want[0]);
	EXPECT_EQ(lines[1], want[1]);
	memdelete(p);
}
