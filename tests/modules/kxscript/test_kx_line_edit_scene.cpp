/* A line edit loaded from scene text under a KX script that takes each
 * entered line and clears the field: the field is focused by a click and
 * typed into through the viewport's own input dispatch, Enter hands the
 * text to the script, and the length limit of the stored scene holds. The
 * scene lives in tests/scene/gui/line_edit_scene. */
#include <gtest/gtest.h>

#include "core/input_map.h"
#include "core/os/keyboard.h"
#include "scene/gui/line_edit.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {

class KXLineEditSceneTest : public KXGuiSceneTest {
protected:
	LineEdit *field = nullptr;

	void SetUp() override {
		open_gui_scene("tests/scene/gui/line_edit_scene", { "line_edit_scene.tscn", "fields.kx" }, "res://line_edit_scene.tscn");
		if (HasFatalFailure())
			return;
		field = main->get_node(NodePath("Name"))->cast_to<LineEdit>();
		ASSERT_NE(field, nullptr);
	}

	void type(const char *p_text) {
		for (const char *c = p_text; *c; c++)
			press(KEY_A + (*c - 'a'), uint32_t(*c));
	}
};

} // namespace

TEST_F(KXLineEditSceneTest, EnteredLinesReachTheScriptWhichClearsTheField) {
	ReportCapture reports;
	EXPECT_EQ(field->get_text(), String("ada"));
	EXPECT_EQ(field->get_placeholder(), String("your name"));
	click(200, 20); // past the text: the cursor goes to its end
	ASSERT_TRUE(field->has_focus());
	EXPECT_EQ(field->get_cursor_pos(), 3);

	type("bc");
	press(KEY_RETURN);
	type("zz");
	press(KEY_BACKSPACE);
	press(KEY_ENTER);
	type("abcdefghi"); // the stored limit of 8 refuses the ninth
	EXPECT_EQ(field->get_text(), String("abcdefgh"));

	Array entered = main->get("entered");
	ASSERT_EQ(entered.size(), 2);
	EXPECT_EQ(String(entered[0]), String("adabc"));
	EXPECT_EQ(String(entered[1]), String("z"));
	// Two typed, a clear, two typed, a backspace, a clear, nine typed (the
	// refused one emits too: the typing path always reports).
	EXPECT_EQ(int(main->get("changes")), 2 + 1 + 2 + 1 + 1 + 9);

	Array answer = main->call("secret_field");
	ASSERT_EQ(answer.size(), 3);
	EXPECT_TRUE(bool(answer[0]));
	EXPECT_EQ(String(answer[1]), String("hunter2"));
	EXPECT_EQ(int(answer[2]), 8);
	EXPECT_TRUE(field->get_selection().active);
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}
