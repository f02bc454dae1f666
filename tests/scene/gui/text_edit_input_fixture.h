/* What the code editor's input tests share: a TextEdit read from scene text
 * at (10, 10) in a running tree, focused, over a font of 8-pixel characters,
 * rows of 12 pixels and style boxes with margins of 2; key and click
 * builders; a log of "symbol_lookup" and "breakpoint_toggled". */
#ifndef TEXT_EDIT_INPUT_FIXTURE_H
#define TEXT_EDIT_INPUT_FIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "scene/gui/text_edit.h"
#include "scene/resources/font.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/scene/gui/even_font.h"
#include "tests/support/temp_folder.h"

// Lets a test drive a TextEdit with real events and compare the outcome as short strings. Key and
// click helpers build the events, and the text, caret, selection and signal log are read back in
// compact forms. SetUp writes a scene into a temporary project, loads it, and overrides font,
// margins and line spacing with fixed values. The pixel helpers near the end of the fixture
// compute click points from those same values, so a change to one side needs the matching change
// on the other.
inline std::string utf8_of(const String &p_text) {
	return p_text.utf8().get_data();
}

/* A key event: p_mods holds 's', 'a', 'c' and 'm' for Shift, Alt, Control (command), Meta. */
inline InputEvent key_event(uint32_t p_code, uint32_t p_unicode = 0, const char *p_mods = "") {
	InputEvent ev = probe_key(p_code);
	ev.key.unicode = p_unicode;
	const std::string mods = p_mods;
	ev.key.mod.shift = mods.find('s') != std::string::npos;
	ev.key.mod.alt = mods.find('a') != std::string::npos;
	ev.key.mod.control = mods.find('c') != std::string::npos;
	ev.key.mod.meta = mods.find('m') != std::string::npos;
	return ev;
}

/* Typing a lower-case letter, a digit or a sign. */
inline InputEvent type_key(char p_char, const char *p_mods = "") {
	// Letters are mapped onto the KEY_A range and other characters serve as their own key code. A
	// 'c' typed with the "c" modifier gives KEY_A + 2, unicode 99 and Control held.
	const uint32_t code = p_char >= 'a' && p_char <= 'z' ? uint32_t(KEY_A + (p_char - 'a')) : uint32_t(p_char);
	return key_event(code, uint32_t(p_char), p_mods);
}

/* Records "symbol_lookup" and "breakpoint_toggled". */
class TextEditInputLog : public Object {
	OBJ_TYPE(TextEditInputLog, Object);

public:
	std::vector<std::string> entries;
	// A lookup of foo at row 2, column 5 is logged as lookup:foo@2:5.
	void _lookup(const String &p_word, int p_row, int p_col) { entries.push_back("lookup:" + utf8_of(p_word) + "@" + std::to_string(p_row) + ":" + std::to_string(p_col)); }
	void _breakpoint(int p_row) { entries.push_back("breakpoint:" + std::to_string(p_row)); }

protected:
	static void _bind_methods() {
		// Signals reach their target by method name, so a handler that is not bound here could not
		// be connected in SetUp.
		ObjectTypeDB::bind_method("_lookup", &TextEditInputLog::_lookup);
		ObjectTypeDB::bind_method("_breakpoint", &TextEditInputLog::_breakpoint);
	}
};

class TextEditInputTest : public ControlTest {
protected:
	std::unique_ptr<TempFolder> tmp;
	std::unique_ptr<TestGlobals> globals;
	Node *scene = nullptr;
	TextEdit *edit = nullptr;
	ProbeInputNode *unhandled = nullptr;
	TextEditInputLog *events = nullptr;

	void SetUp() override {
		ControlTest::SetUp();
		ObjectTypeDB::register_type<TextEditInputLog>();
		tmp.reset(new TempFolder("tarvo-text-edit-input"));
		tmp->make_dir("project");
		globals.reset(new TestGlobals(tmp->str("project")));
		tmp->write("project/editor.tscn",
		        "[kx_scene load_steps=1 format=1]\n\n"
		        "[node name=\"Main\" type=\"Control\"]\n\n"
		        "margin/right = 400.0\nmargin/bottom = 300.0\n\n"
		        "[node name=\"Editor\" type=\"TextEdit\" parent=\".\"]\n\n"
		        "margin/left = 10.0\nmargin/top = 10.0\nmargin/right = 330.0\nmargin/bottom = 214.0\n");
		// The last argument bypasses the resource cache, so a test parses the file it has just
		// written although the path is the same in each test.
		Ref<PackedScene> packed = ResourceLoader::load("res://editor.tscn", "", true);
		ASSERT_TRUE(packed.is_valid());
		scene = packed->instance(false);
		ASSERT_NE(scene, nullptr);
		edit = scene->get_node(NodePath("Editor"))->cast_to<TextEdit>();
		ASSERT_NE(edit, nullptr);
		Ref<StyleBoxEmpty> box = memnew(StyleBoxEmpty);
		for (int m = 0; m < 4; m++)
			box->set_default_margin(Margin(m), 2);
		edit->add_style_override("normal", box);
		edit->add_style_override("focus", box);
		edit->add_font_override("font", even_font(8, 8));
		edit->add_constant_override("line_spacing", 2);
		edit->get_text_store().set_font(even_font(8, 8));
		// The control has to be inside the tree before grab_focus() below can work.
		root()->add_child(scene);
		unhandled = input_node(root(), "Unhandled");
		events = memnew(TextEditInputLog);
		edit->connect("symbol_lookup", events, "_lookup");
		edit->connect("breakpoint_toggled", events, "_breakpoint");
		edit->notification(CanvasItem::NOTIFICATION_DRAW); // measures the gutter
		edit->grab_focus();
		// The clipboard belongs to the OS singleton and not to the scene. It is emptied here and
		// again in TearDown, or text copied in one test could be pasted in the next.
		OS::get_singleton()->set_clipboard(String());
	}
	void TearDown() override {
		memdelete(events);
		OS::get_singleton()->set_clipboard(String());
		// Undoes at_ms(), whose clock setting would otherwise carry over into later tests.
		test_os()->reset_ticks_usec();
		ControlTest::TearDown();
		globals.reset();
		tmp.reset();
	}
	/* Lines written with '|' between them. */
	static String lines(const char *p_text) { return String(p_text).replace("|", "\n"); }
	// The reverse of lines(): two lines a and b read as a|b, so a literal bar in the text looks
	// the same as a line break.
	std::string text() const { return utf8_of(edit->get_text().replace("\n", "|")); }
	std::string caret() const { return std::to_string(edit->cursor_get_line()) + ":" + std::to_string(edit->cursor_get_column()); }
	std::string sel() const {
		const TextEdit::Selection &s = edit->get_selection();
		if (!s.active)
			return "none";
		return std::to_string(s.from_line) + ":" + std::to_string(s.from_column) + "-" + std::to_string(s.to_line) + ":" + std::to_string(s.to_column);
	}
	/* The viewport point over column p_col of visible row p_row. */
	static int col_x(int p_col) { return 10 + 2 + 8 * p_col + 1; }
	// The 6 lands in the middle of a 12-pixel row: row 2 gives 10 + 2 + 24 + 6 = 42. In col_x()
	// the final 1 lands just inside the character: column 3 gives 10 + 2 + 24 + 1 = 37.
	static int row_y(int p_row) { return 10 + 2 + 12 * p_row + 6; }
	void press(int p_row, int p_col, bool p_double = false, const char *p_mods = "") {
		InputEvent ev = probe_button(col_x(p_col), row_y(p_row), BUTTON_LEFT, true, BUTTON_MASK_LEFT);
		ev.mouse_button.doubleclick = p_double;
		// Clicks look at 's' and 'c' alone; the 'a' and 'm' that key_event() accepts have no
		// effect here.
		ev.mouse_button.mod.shift = std::string(p_mods).find('s') != std::string::npos;
		ev.mouse_button.mod.control = std::string(p_mods).find('c') != std::string::npos;
		send(ev);
	}
	void release(int p_row, int p_col) { send(probe_button(col_x(p_col), row_y(p_row), BUTTON_LEFT, false)); }
	void click(int p_row, int p_col, bool p_double = false, const char *p_mods = "") {
		press(p_row, p_col, p_double, p_mods);
		release(p_row, p_col);
	}
	void at_ms(uint64_t p_ms) { test_os()->set_ticks_usec(p_ms * 1000); }
};

#endif // TEXT_EDIT_INPUT_FIXTURE_H
