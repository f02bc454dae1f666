/* A graph editor loaded from scene text with a KX script that answers its
 * requests: a drag from A's output to B's input through the viewport's own
 * dispatch becomes a connection, pulling it off B's input removes it, and a
 * delete request frees the selected node, whose connection goes at the next
 * draw. The scene lives in tests/scene/gui/graph_scene. */
#include <gtest/gtest.h>

#include "core/os/keyboard.h"
#include "scene/gui/graph_edit.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/theme.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {

class KXGraphSceneTest : public KXTreeSceneTest {
protected:
	GraphEdit *edit = nullptr;
	GraphNode *a = nullptr;
	GraphNode *b = nullptr;

	void SetUp() override {
		open_scene_project();
		copy_into_project("tests/scene/gui/graph_scene", { "graph.tscn", "graph.kx" });
		test_os()->set_frames_drawn(100);
		start_tree(false, Size2(400, 300));
		add_main("res://graph.tscn");
		if (HasFatalFailure())
			return;
		edit = main->cast_to<GraphEdit>();
		ASSERT_NE(edit, nullptr);
		// Ports 10 wide: the grab radius.
		Ref<Theme> theme = memnew(Theme);
		Ref<ImageTexture> port = memnew(ImageTexture);
		port->create(10, 10, Image::FORMAT_RGBA);
		theme->set_icon("port", "GraphNode", port);
		edit->set_theme(theme);
		a = node<GraphNode>("A");
		b = node<GraphNode>("B");
		a->set_offset(Vector2(20, 40));
		b->set_offset(Vector2(220, 140));
		settle();
		edit->set_scroll_ofs(Vector2());
		settle();
	}
	void TearDown() override {
		KXTreeSceneTest::TearDown();
		test_os()->set_frames_drawn(0);
	}
	void settle() {
		for (int i = 0; i < 4; i++)
			MessageQueue::get_singleton()->flush();
	}
	void send(const InputEvent &p_ev) { tree->input_event(p_ev); }
	void button(const Vector2 &p_at, int p_index, bool p_pressed) {
		InputEvent ev;
		ev.type = InputEvent::MOUSE_BUTTON;
		ev.mouse_button.x = ev.mouse_button.global_x = p_at.x;
		ev.mouse_button.y = ev.mouse_button.global_y = p_at.y;
		ev.mouse_button.button_index = p_index;
		ev.mouse_button.pressed = p_pressed;
		send(ev);
	}
	void motion(const Vector2 &p_at) {
		InputEvent ev;
		ev.type = InputEvent::MOUSE_MOTION;
		ev.mouse_motion.x = ev.mouse_motion.global_x = p_at.x;
		ev.mouse_motion.y = ev.mouse_motion.global_y = p_at.y;
		ev.mouse_motion.button_mask = 1;
		send(ev);
	}
	void drag(const Vector2 &p_from, const Vector2 &p_to) {
		button(p_from, BUTTON_LEFT, true);
		motion(p_to);
		button(p_to, BUTTON_LEFT, false);
	}
	std::string log_text() { return String(main->call("log_text")).utf8().get_data(); }
	Vector2 a_out() { return a->get_pos() + a->get_connection_output_pos(0); }
	Vector2 b_in() { return b->get_pos() + b->get_connection_input_pos(0); }
};

} // namespace

TEST_F(KXGraphSceneTest, TheScriptAnswersConnectDisconnectAndDeleteRequests) {
	ReportCapture reports(false);
	drag(a_out(), b_in());
	EXPECT_EQ(log_text(), "connect A:0 B:0\n");
	EXPECT_TRUE(edit->is_node_connected("A", 0, "B", 0));
	EXPECT_EQ(int(main->call("connection_count")), 1);

	// Right disconnects: pulling the connection off B's input removes it and
	// drags from A's output; dropping it back on B connects again.
	button(b_in(), BUTTON_LEFT, true);
	EXPECT_EQ(log_text(), "connect A:0 B:0\ndisconnect A:0 B:0\n");
	EXPECT_FALSE(edit->is_node_connected("A", 0, "B", 0));
	motion(b_in());
	button(b_in(), BUTTON_LEFT, false);
	EXPECT_TRUE(edit->is_node_connected("A", 0, "B", 0));

	// A right click away from any gesture asks for the popup.
	button(Vector2(300, 30), BUTTON_RIGHT, true);
	button(Vector2(300, 30), BUTTON_RIGHT, false);

	// Selecting B and pressing Delete: the script frees B; its connection
	// goes at the next draw of the connections layer.
	edit->set_selected(b);
	edit->grab_focus();
	InputEvent del;
	del.type = InputEvent::KEY;
	del.key.scancode = KEY_DELETE;
	del.key.pressed = true;
	send(del);
	EXPECT_FALSE(main->has_node(NodePath("B")));
	settle();
	EXPECT_EQ(int(main->call("connection_count")), 0);
	EXPECT_EQ(log_text(), "connect A:0 B:0\ndisconnect A:0 B:0\nconnect A:0 B:0\npopup (300, 30)\ndelete\n");
	for (const Report &r : reports.reports)
		ADD_FAILURE() << r.error << " " << r.explanation;
}
