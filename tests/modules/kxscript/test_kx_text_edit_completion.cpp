/* A source editor loaded from scene text under a KX script that owns it:
 * the script fills the editor and hears its completion requests, the
 * owner's answer (candidates worked out from the text with the caret
 * marker) is given through the engine calls, and tooltips are asked of a
 * scripted receiver, one of which is freed while still registered. The
 * scene lives in tests/scene/gui/text_edit_completion_scene. */
#include <gtest/gtest.h>

#include "scene/gui/text_edit.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

class KXTextEditCompletionTest : public KXGuiSceneTest {
protected:
	TextEdit *source = nullptr;

	void SetUp() override {
		open_gui_scene("tests/scene/gui/text_edit_completion_scene", { "editor.tscn", "owner.kx", "docs.kx" }, "res://editor.tscn");
		if (HasFatalFailure())
			return;
		source = main->get_node(NodePath("Source"))->cast_to<TextEdit>();
		ASSERT_NE(source, nullptr);
	}
};

std::string u8t(const String &p_text) {
	return p_text.utf8().get_data();
}

} // namespace

TEST_F(KXTextEditCompletionTest, TheScriptedOwnerCompletesAndAnswersTooltips) {
	ReportCapture reports;
	ASSERT_EQ(source->get_line_count(), 2);
	Vector<String> prefixes;
	prefixes.push_back(".");
	source->set_completion(true, prefixes);
	source->cursor_set_line(1);
	source->cursor_set_column(4);

	source->query_code_comple();
	EXPECT_EQ(int(main->get("requests")), 1);
	// The owner's answer: the word before the caret marker, completed from
	// what it knows.
	const String with_marker = source->get_text_for_completion();
	const int at = with_marker.find(String::chr(0xFFFF));
	ASSERT_EQ(at, 16);
	EXPECT_EQ(u8t(with_marker.substr(12, 4)), "\tpri");
	Vector<String> candidates;
	for (const char *c : { "sprite", "print(", "private", "preload(" })
		candidates.push_back(c);
	source->code_complete(candidates);
	ASSERT_TRUE(source->is_completion_active());
	std::string options;
	for (int i = 0; i < source->get_completion_options().size(); i++)
		options += (i ? "," : "") + u8t(source->get_completion_options()[i]);
	EXPECT_EQ(options, "print(,private,sprite"); // no i in preload(
	source->_confirm_completion();
	EXPECT_EQ(u8t(source->get_text()), "func run():\n\tprint(");

	// After '(' the owner is not asked again; after a keyword and a space
	// it is offered everything.
	source->query_code_comple();
	EXPECT_EQ(int(main->get("requests")), 1);
	source->set_text("func ");
	source->cursor_set_column(5);
	source->code_complete(candidates);
	EXPECT_EQ(source->get_completion_options().size(), 4); // preload( too
	source->_cancel_completion();

	// Tooltips from the script, and from one freed while registered.
	source->set_text("print(x)");
	source->set_tooltip("the editor");
	source->set_tooltip_request_func(main, "describe", "builtin");
	const Point2 over_print(14, 8); // local: over the word's second letter
	ASSERT_EQ(u8t(source->get_word_at_pos(over_print)), "print");
	EXPECT_EQ(u8t(source->get_tooltip(over_print)), "builtin: print");
	Array asked = main->get("asked");
	ASSERT_EQ(asked.size(), 1);
	EXPECT_EQ(String(asked[0]), String("print"));

	Node *docs = main->get_node(NodePath("Docs"));
	ASSERT_TRUE(docs->get_script_instance() != nullptr);
	source->set_tooltip_request_func(docs, "describe", Variant());
	EXPECT_EQ(u8t(source->get_tooltip(over_print)), "docs of print");
	memdelete(docs);
	EXPECT_EQ(u8t(source->get_tooltip(over_print)), "the editor");
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}
