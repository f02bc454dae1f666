/* A chat view loaded from scene text: a rich text label whose stored markup
 * is parsed when it enters the tree, a KX script that appends the lines
 * players post and logs the links clicked through the viewport. Markup from
 * a player cannot load files outside the project nor size a table beyond the
 * column limit. The scene lives in tests/scene/gui/rich_text_scene. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/gui/rich_text_label.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXRichTextSceneTest : public KXTreeSceneTest {
protected:
	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/gui/rich_text_scene", { "chat.tscn", "chat.kx" });
		start_tree(true, Size2(400, 300));
		add_main("res://chat.tscn");
		MessageQueue::get_singleton()->flush();
	}
	RichTextLabel *chat() const { return main->cast_to<RichTextLabel>(); }
	void click(const Point2 &p_at, bool p_pressed) {
		InputEvent ev;
		ev.type = InputEvent::MOUSE_BUTTON;
		ev.mouse_button.x = ev.mouse_button.global_x = int(p_at.x);
		ev.mouse_button.y = ev.mouse_button.global_y = int(p_at.y);
		ev.mouse_button.button_index = BUTTON_LEFT;
		ev.mouse_button.pressed = p_pressed;
		ev.mouse_button.button_mask = p_pressed ? BUTTON_MASK_LEFT : 0;
		tree->input_event(ev);
	}
	/* The first point of the row at p_y whose cursor is a pointing hand. */
	Point2 link_at(int p_y) const {
		for (int x = 0; x < 300; x++)
			if (chat()->get_cursor_shape(Point2(x, p_y)) == Control::CURSOR_POINTING_HAND)
				return Point2(x + 1, p_y);
		return Point2(-1, -1);
	}
	std::vector<std::string> take_events() {
		Array events = main->get("events");
		std::vector<std::string> out;
		for (int i = 0; i < events.size(); i++)
			out.push_back(String(events[i]).utf8().get_data());
		main->set("events", Array());
		return out;
	}
};

} // namespace

TEST_F(KXRichTextSceneTest, PostedLinesAppendAndLinksReachTheScript) {
	ASSERT_NE(chat(), nullptr);
	EXPECT_EQ(chat()->get_text(), "Ann: read the rules") << "the stored markup, parsed on entering";
	ReportCapture reports;
	Variant who = "Bob", line = "[img]user://avatar.png[/img][table=99999][cell][url=spam]win[/url][/cell][/table]";
	const Variant *args[] = { &who, &line };
	Variant::CallError err;
	main->call("post", args, 2, err);
	ASSERT_EQ(err.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(chat()->get_text(), "Ann: read the rules\nBob: win");
	EXPECT_EQ(reports.count(), 2u) << "one warning for the path, one for the columns";
	const RichTextLabel::ItemTable *table = nullptr;
	for (const RichTextLabel::Item *it : chat()->get_root_frame()->subitems)
		if (it->type == RichTextLabel::ITEM_TABLE)
			table = static_cast<const RichTextLabel::ItemTable *>(it);
	ASSERT_NE(table, nullptr);
	EXPECT_EQ(int(table->columns.size()), int(RichTextLabel::MAX_TABLE_COLUMNS));

	chat()->notification(CanvasItem::NOTIFICATION_DRAW); // lays out, as a frame would
	const Point2 rules = link_at(5);
	ASSERT_GE(rules.x, 0) << "a link on the first row";
	click(rules, true);
	click(rules, false);
	EXPECT_EQ(take_events(), std::vector<std::string>({ "meta rules" }));
	click(Point2(1, 5), true);
	click(Point2(1, 5), false);
	EXPECT_TRUE(take_events().empty()) << "plain text is no link";
}
