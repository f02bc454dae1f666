/* An item list loaded from scene text with a script that fills it in
 * multi-select mode, sorts it and logs its signals, driven through the
 * viewport by clicks with and without modifiers and a double click. The
 * scene lives in tests/scene/gui/item_list_scene. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/input_map.h"
#include "scene/gui/item_list.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"

namespace {

// The fixture loads the scene, turns a row index into mouse events at that row's place on screen,
// and reads back what the script logged. Events enter through the tree, so the list finds the
// clicked row itself. The first draw must come before any click, because click() aims by the
// laid-out row rectangles.
class KXItemListSceneTest : public KXTreeSceneTest {
protected:
	InputMap *own_map = nullptr;
	ItemList *list = nullptr;

	void SetUp() override {
		// own_map stays null when an input map already exists, so TearDown deletes only a map made
		// here.
		if (!InputMap::get_singleton()) {
			own_map = memnew(InputMap);
			own_map->load_default();
		}
		open_scene_project();
		copy_into_project("tests/scene/gui/item_list_scene", { "lists.tscn", "list.kx" });
		start_tree(true, Size2(400, 300));
		add_main("res://lists.tscn");
		list = main->get_node(NodePath("Fruit"))->cast_to<ItemList>();
		MessageQueue::get_singleton()->flush(); // the first draw lays the list out
	}
	void TearDown() override {
		KXTreeSceneTest::TearDown();
		if (own_map)
			memdelete(own_map);
	}
	void click(int p_idx, bool p_shift = false, bool p_control = false, bool p_double = false) {
		const Rect2 r = list->get_item_layout_rect(p_idx);
		// Row rectangles start inside the "bg" style box, so its offset and the list's global
		// position are added. With the list at (10, 10), offset (4, 4) and a 16-high row at (0,
		// 20), the click lands at (19, 42).
		const Point2 at = list->get_global_rect().pos + list->get_stylebox("bg")->get_offset() + r.pos + Vector2(5, r.size.y / 2);
		for (bool pressed : { true, false }) {
			InputEvent ev;
			ev.type = InputEvent::MOUSE_BUTTON;
			ev.mouse_button.x = ev.mouse_button.global_x = int(at.x);
			ev.mouse_button.y = ev.mouse_button.global_y = int(at.y);
			ev.mouse_button.button_index = 1;
			ev.mouse_button.pressed = pressed;
			ev.mouse_button.mod.shift = p_shift;
			ev.mouse_button.mod.control = p_control;
			// Only the press carries the double-click flag; the release goes out plain.
			ev.mouse_button.doubleclick = p_double && pressed;
			tree->input_event(ev);
		}
	}
	std::vector<std::string> strings(const Variant &p_array) {
		Array a = p_array;
		std::vector<std::string> out;
		for (int i = 0; i < a.size(); i++)
			out.push_back(String(a[i]).utf8().get_data());
		return out;
	}
	std::vector<std::string> take_log() {
		std::vector<std::string> out = strings(list->get("events"));
		// Emptying the array makes each expectation see only the events since the previous
		// take_log().
		list->set("events", Array());
		return out;
	}
};

typedef std::vector<std::string> Log;

} // namespace

TEST_F(KXItemListSceneTest, AScriptFillsSortsAndLogsClicks) {
	ASSERT_NE(list, nullptr);
	ASSERT_EQ(list->get_item_count(), 4);
	EXPECT_EQ(list->get_select_mode(), ItemList::SELECT_MULTI);
	const char *sorted[] = { "apple", "banana", "cherry", "date" };
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(list->get_item_text(i), String(sorted[i]));
	EXPECT_EQ(list->find_metadata("red"), 2) << "metadata moves with its entry";
	EXPECT_GT(list->get_item_layout_rect(1).pos.y, 0) << "laid out";

	click(1);
	EXPECT_EQ(take_log(), Log({ "banana on" }));
	click(2, false, true);
	EXPECT_EQ(take_log(), Log({ "cherry on" }));
	// Banana goes off and cherry alone stays selected, yet banana remains the start of the next
	// shift click's range, rows 1 to 3.
	click(1, false, true);
	EXPECT_EQ(take_log(), Log({ "banana off" }));
	click(3, true); // shift from banana: cherry stays, date is disabled but reported
	EXPECT_EQ(take_log(), Log({ "banana on", "date on" }));
	EXPECT_EQ(strings(list->call("selected_texts")), Log({ "banana", "cherry" }));
	// A plain click replaces the selection: banana and cherry drop out without any "off" event in
	// the log.
	click(0, false, false, true);
	EXPECT_EQ(take_log(), Log({ "apple on", "activated apple" }));
	EXPECT_EQ(strings(list->call("selected_texts")), Log({ "apple" }));
	// get_tooltip() takes a point local to the list, so the global position that click() adds is
	// left out.
	EXPECT_EQ(list->get_tooltip(list->get_stylebox("bg")->get_offset() + list->get_item_layout_rect(1).pos), String("yellow"));
}
