// The button kinds' minimum sizes and draw commands, read from the recording
// visual server: Button (style by draw mode, focus box, icon and text
// placement by alignment, clipping, the disabled icon), ToolButton,
// CheckBox (check or radio marks), CheckButton, LinkButton (colours and
// underline modes) and TextureButton (fallbacks, focus texture, scale and
// the click mask, with a zero scale).
#include "scene/gui/button.h"
#include "scene/gui/button_group.h"
#include "scene/gui/check_box.h"
#include "scene/gui/check_button.h"
#include "scene/gui/link_button.h"
#include "scene/gui/texture_button.h"
#include "scene/gui/tool_button.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "scene/resources/bit_mask.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "tests/scene/gui/button_fixture.h"
#include "tests/scene/gui/even_font.h"

namespace {

// One string per draw command, in drawing order, so a single EXPECT_EQ covers what was drawn,
// where, in which colour and in what order.
typedef std::vector<std::string> Cmds;

// Only the size and the RID of these textures matter to the tests; no pixel is ever filled in or
// read back.
Ref<ImageTexture> texture(int p_w, int p_h) {
	Ref<ImageTexture> t = memnew(ImageTexture);
	t->create(p_w, p_h, Image::FORMAT_RGBA);
	return t;
}

// "%g" drops trailing zeros, so 20.0f prints as "20" and the expected strings can be written with
// plain integers, while a fraction such as 0.5 still shows. It keeps six significant digits.
std::string num(float p_v) {
	char buf[32];
	snprintf(buf, sizeof(buf), "%g", p_v);
	return buf;
}

// The sign of the size is kept: a texture mirrored by a negative scale reads "0,0,-20,8".
std::string rect_text(const Rect2 &p_r) {
	return num(p_r.pos.x) + "," + num(p_r.pos.y) + "," + num(p_r.size.x) + "," + num(p_r.size.y);
}

// Turns what the recording server logged into short text. dress() and the tests register names for
// colours and textures, drawn() writes each command with those names, and glyphs() and cat() build
// the expected lists in the same notation.
class ButtonKindsTest : public ButtonTest {
protected:
	/* Names for the colours and textures a test gives its controls. */
	std::vector<std::pair<Color, std::string>> color_names;
	// Holds RIDs, not references, so an entry does not keep its texture alive. The lookup takes
	// the first match, which is why tests that replace their textures clear the list first: a
	// leftover entry would win over a newer one with an equal RID.
	std::vector<std::pair<RID, std::string>> texture_names;

	std::string color_name(const Color &p_c) const {
		// The first match wins. dress() adds the same pairs again for each control it dresses,
		// which is harmless because equal colours carry equal names.
		for (const auto &e : color_names)
			if (e.first == p_c)
				return e.second;
		// An unregistered colour prints its components, so a failed comparison shows the value
		// that was really drawn.
		return "(" + num(p_c.r) + "," + num(p_c.g) + "," + num(p_c.b) + "," + num(p_c.a) + ")";
	}
	std::string texture_name(const RID &p_rid) const {
		for (const auto &e : texture_names)
			if (e.first == p_rid)
				return e.second;
		return "?";
	}
	Ref<ImageTexture> named_texture(const char *p_name, int p_w, int p_h) {
		// The name goes with this texture's RID alone; calling again with the same name makes a
		// second texture that prints the same.
		Ref<ImageTexture> t = texture(p_w, p_h);
		texture_names.push_back({ t->get_rid(), p_name });
		return t;
	}
	/* Style boxes (margins left 4, top 2, right 6, bottom 3), the exact
	 * font, the colours and "hseparation" 3, as overrides of p_button. */
	void dress(Control *p_button) {
		// Each box gets its own background colour, since the colour is all that tells the boxes
		// apart in the log. The four margins all differ, so a mixed-up side shifts a result;
		// together they take 10 of the width and 5 of the height, the numbers the expectations
		// below start from.
		const char *boxes[] = { "normal", "pressed", "hover", "disabled", "focus" };
		for (int i = 0; i < 5; i++) {
			Ref<StyleBoxFlat> sb = memnew(StyleBoxFlat);
			// Without a border a box draws as one filled rectangle, hence one line per box in
			// drawn().
			sb->set_border_size(0);
			// Boxes vary in the red channel (normal 0.1, pressed 0.2, up to focus 0.5) and the
			// font colours below in the green one, so no box colour can be taken for a font
			// colour.
			const Color c(0.1f * (i + 1), 0, 0, 1);
			sb->set_bg_color(c);
			sb->set_default_margin(MARGIN_LEFT, 4);
			sb->set_default_margin(MARGIN_TOP, 2);
			sb->set_default_margin(MARGIN_RIGHT, 6);
			sb->set_default_margin(MARGIN_BOTTOM, 3);
			color_names.push_back({ c, std::string("box:") + boxes[i] });
			p_button->add_style_override(boxes[i], sb);
		}
		const char *colors[] = { "font_color", "font_color_pressed", "font_color_hover", "font_color_disabled" };
		for (int i = 0; i < 4; i++) {
			const Color c(0, 0.1f * (i + 1), 0, 1);
			color_names.push_back({ c, colors[i] });
			p_button->add_color_override(colors[i], c);
		}
		p_button->add_font_override("font", lower_case_font());
		p_button->add_constant_override("hseparation", 3);
		p_button->add_constant_override("underline_spacing", 2);
	}
	/* Redraws p_item through the tree; one line per command. */
	Cmds drawn(CanvasItem *p_item) {
		// Work that is already queued runs before the log is cleared; otherwise its commands could
		// mix with the redraw requested here.
		flush();
		s->clear_calls();
		p_item->update();
		flush();
		Cmds out;
		// The log covers every canvas item, so only drawing commands whose first argument is
		// p_item's own canvas item are kept. A command kind without a branch below is listed by
		// its bare name, so that an unexpected one still breaks the comparison.
		for (const RecordedCall &c : s->visual.rec.calls) {
			if (c.name.rfind("canvas_item_add_", 0) != 0 || RID(c.args[0]) != p_item->get_canvas_item())
				continue;
			if (c.name == "canvas_item_add_rect") {
				out.push_back(color_name(c.args[2]) + "@" + rect_text(c.args[1]));
			} else if (c.name == "canvas_item_add_texture_rect_region") {
				// A textured region is read as a glyph: the test font places each character at a
				// source x equal to its code, so a source x of 97 prints as "a".
				Rect2 at = c.args[1];
				Rect2 src = c.args[3];
				out.push_back(std::string(1, char(int(src.pos.x))) + "@" + num(at.pos.x) + "," + num(at.pos.y) + ":" + color_name(c.args[4]));
			} else if (c.name == "canvas_item_add_texture_rect") {
				out.push_back("tex:" + texture_name(c.args[2]) + "@" + rect_text(c.args[1]) + ":" + color_name(c.args[4]));
			} else if (c.name == "canvas_item_add_line") {
				Point2 a = c.args[1], b = c.args[2];
				out.push_back("line@" + num(a.x) + "," + num(a.y) + "-" + num(b.x) + "," + num(b.y) + ":" + color_name(c.args[3]));
			} else
				out.push_back(c.name);
		}
		return out;
	}
	/* p_text's glyph commands from (p_x, p_y), 6 apart. */
	static Cmds glyphs(const std::string &p_text, int p_x, int p_y, const char *p_color) {
		// p_y is the top of the glyphs, not the baseline: a baseline at 22 less the ascent of 8
		// gives 14. "ab" from (43, 14) becomes "a@43,14" and "b@49,14".
		Cmds out;
		for (size_t i = 0; i < p_text.size(); i++)
			out.push_back(std::string(1, p_text[i]) + "@" + std::to_string(p_x + 6 * int(i)) + "," + std::to_string(p_y) + ":" + p_color);
		return out;
	}
	// p_a is taken by value and extended, so braced lists and nested calls can be passed. The
	// argument order is the drawing order.
	static Cmds cat(Cmds p_a, const Cmds &p_b) {
		p_a.insert(p_a.end(), p_b.begin(), p_b.end());
		return p_a;
	}
	template <class T>
	T *add(Node *p_parent, const Size2 &p_size) {
		// The overrides are in place before the control enters the tree, and the size comes last
		// because a control is held at its minimum size, which depends on those overrides. The
		// parent owns the result unless the test deletes it.
		T *b = memnew(T);
		dress(b);
		p_parent->add_child(b);
		b->set_size(p_size);
		return b;
	}
};

// Width is 10 for the margins, plus the text unless clipped, plus the icon, plus 3 between them
// when there is a text; height is 5 plus the taller of font and icon. With "ab" and a 16 x 20 icon
// that is 10 + 12 + 16 + 3 = 41 by 5 + 20 = 25. A clipped text still brings the separation and the
// font height.
TEST_F(ButtonKindsTest, ButtonMinimumSize) {
	color_names.push_back({ Color(1, 1, 1, 1), "white" });
	struct Row {
		const char *what;
		const char *text;
		int icon_w, icon_h;
		bool clip;
		Size2 expected;
	} rows[] = {
		{ "text only", "ab", 0, 0, false, Size2(10 + 12, 5 + 10) },
		{ "a taller icon", "ab", 16, 20, false, Size2(10 + 12 + 16 + 3, 5 + 20) },
		{ "an icon and no text: no separation", "", 16, 20, false, Size2(10 + 16, 5 + 20) },
		{ "clipped: the text does not count", "abcdefghij", 16, 4, true, Size2(10 + 16 + 3, 5 + 10) },
		{ "clipped without icon", "abcdefghij", 0, 0, true, Size2(10, 5 + 10) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Button *b = add<Button>(root(), Size2());
		b->set_text(row.text);
		// A zero width in the row stands for no icon at all.
		if (row.icon_w)
			b->set_icon(texture(row.icon_w, row.icon_h));
		b->set_clip_text(row.clip);
		EXPECT_EQ(b->get_minimum_size(), row.expected);
		memdelete(b);
	}
}

// One button goes through all the steps, so each block undoes what it set before the next one
// starts; a step added in between must do the same.
TEST_F(ButtonKindsTest, ButtonDrawsByModeAlignAndIcon) {
	color_names.push_back({ Color(1, 1, 1, 1), "white" });
	color_names.push_back({ Color(1, 1, 1, 0.4f), "faded" });
	Button *b = add<Button>(root(), Size2(100, 40));
	b->set_text("ab");
	// Centred: ((100 - 10 - 12) / 2 + 4, floor(12.5 + 2 + 8) - 8).
	EXPECT_EQ(drawn(b), cat({ "box:normal@0,0,100,40" }, glyphs("ab", 43, 14, "font_color")));
	// Left-aligned text starts at the left margin, 4.
	b->set_text_align(Button::ALIGN_LEFT);
	EXPECT_EQ(drawn(b), cat({ "box:normal@0,0,100,40" }, glyphs("ab", 4, 14, "font_color")));
	// Right-aligned text ends at the right margin: 100 - 6 - 12 = 82.
	b->set_text_align(Button::ALIGN_RIGHT);
	EXPECT_EQ(drawn(b), cat({ "box:normal@0,0,100,40" }, glyphs("ab", 82, 14, "font_color")));
	b->set_text_align(Button::ALIGN_CENTER);

	// The modes pick the box and colour; focus adds its box on top.
	b->set_toggle_mode(true);
	// Toggle mode is switched on first, so that the button keeps the pressed state while it is
	// drawn.
	b->set_pressed(true);
	EXPECT_EQ(drawn(b), cat({ "box:pressed@0,0,100,40" }, glyphs("ab", 43, 14, "font_color_pressed")));
	b->set_pressed(false);
	// The notification sets the hover state directly, so the result does not depend on where the
	// mouse is.
	b->notification(Control::NOTIFICATION_MOUSE_ENTER);
	EXPECT_EQ(drawn(b), cat({ "box:hover@0,0,100,40" }, glyphs("ab", 43, 14, "font_color_hover")));
	b->notification(Control::NOTIFICATION_MOUSE_EXIT);
	b->set_disabled(true);
	EXPECT_EQ(drawn(b), cat({ "box:disabled@0,0,100,40" }, glyphs("ab", 43, 14, "font_color_disabled")));
	b->set_disabled(false);
	b->grab_focus();
	// Holding the focus puts the button in hover mode with no mouse over it, hence the hover box
	// and colour. The focus box lies over the style box and under the text.
	EXPECT_EQ(drawn(b), cat({ "box:hover@0,0,100,40", "box:focus@0,0,100,40" }, glyphs("ab", 43, 14, "font_color_hover")));
	b->release_focus();

	// An icon 16 x 20: the text moves right by 16 + 3, the icon sits at the
	// style offset plus floor((35 - 20) / 2); faded when disabled.
	texture_names.clear();
	b->set_icon(named_texture("icon", 16, 20));
	// The icon's 19 is taken out of the room before centring and then added back: (100 - 10 - 19 -
	// 12) / 2 + 19 + 4 = 52.5, drawn at 52. The icon's y is the top margin 2 plus 7. It is drawn
	// last, which the back() check below relies on.
	EXPECT_EQ(drawn(b), cat(cat({ "box:normal@0,0,100,40" }, glyphs("ab", 52, 14, "font_color")), { "tex:icon@4,9,16,20:white" }));
	b->set_disabled(true);
	EXPECT_EQ(drawn(b).back(), "tex:icon@4,9,16,20:faded");
	b->set_disabled(false);
	// The separation shifts even an empty text.
	b->set_text("");
	b->set_text_align(Button::ALIGN_LEFT);
	EXPECT_EQ(drawn(b), Cmds({ "box:normal@0,0,100,40", "tex:icon@4,9,16,20:white" }));
	// Without the icon the full content width of 90 is free again for the clipping checks.
	b->set_icon(Ref<Texture>());
	b->set_text_align(Button::ALIGN_CENTER);

	// Clipped, the text does not widen the button: wider than the content,
	// centred text starts at the content's left edge and is cut at
	// 100 - 10 = 90, fifteen glyphs.
	b->set_clip_text(true);
	b->set_text("abcdefghijklmnopq");
	b->set_size(Size2(100, 40));
	Cmds clipped = drawn(b);
	// An assertion, because the lines below index into the list; the first entry is the box.
	ASSERT_EQ(clipped.size(), 1u + 15u);
	EXPECT_EQ(clipped[1], "a@4,14:font_color");
	// The fifteenth glyph starts at 4 + 14 * 6 = 88 and ends at 94, exactly 90 past the content's
	// left edge, so a glyph that just fills the room is still drawn.
	EXPECT_EQ(clipped.back(), "o@88,14:font_color");
	// Wider than an int counts (a script's size), the clip takes every glyph.
	b->set_size(Size2(1e30, 40));
	// Only the count is compared: at such a width the 6-pixel steps between glyphs vanish in float
	// rounding, so positions say nothing.
	EXPECT_EQ(drawn(b).size(), 1u + 17u);
	b->set_size(Size2(100, 40));
	// Without clipping the minimum size takes the whole text.
	b->set_clip_text(false);
	// The larger minimum reaches the size through queued work, so the size is read after a flush:
	// 10 + 102 = 112, above the 100 set before.
	flush();
	EXPECT_EQ(b->get_size().x, 10 + 17 * 6);

	// A flat button skips only the normal box.
	b->set_text("ab");
	// This works only after the text is shortened: with seventeen glyphs the minimum of 112 would
	// hold the width above 100.
	b->set_size(Size2(100, 40));
	b->set_flat(true);
	EXPECT_EQ(drawn(b), glyphs("ab", 43, 14, "font_color"));
	b->notification(Control::NOTIFICATION_MOUSE_ENTER);
	EXPECT_EQ(drawn(b)[0], "box:hover@0,0,100,40");
	memdelete(b);
}

TEST_F(ButtonKindsTest, ToolButtonIsFlatUnderItsOwnType) {
	ToolButton *t = memnew(ToolButton);
	root()->add_child(t);
	EXPECT_TRUE(t->is_flat());
	// This first button has no overrides, so the lookup reaches the default theme under the
	// control's own type. The second one below is dressed and tests the drawing.
	EXPECT_EQ(t->get_stylebox("normal"), Theme::get_default()->get_stylebox("normal", "ToolButton"));
	EXPECT_FALSE(t->is_toggle_mode());
	memdelete(t);
	dress(t = memnew(ToolButton));
	root()->add_child(t);
	t->set_size(Size2(30, 20));
	// Flat, with no text and no icon, it issues no command at all in normal mode.
	EXPECT_EQ(drawn(t), Cmds());
	t->notification(Control::NOTIFICATION_MOUSE_ENTER);
	EXPECT_EQ(drawn(t), Cmds({ "box:hover@0,0,30,20" }));
	// The button is not released: outside toggle mode it draws as pressed only while it is held.
	send(probe_button(5, 5, 1, true)); // the click takes the focus as well
	EXPECT_EQ(drawn(t), Cmds({ "box:pressed@0,0,30,20", "box:focus@0,0,30,20" }));
	memdelete(t);
}

TEST_F(ButtonKindsTest, CheckMarksAndSwitches) {
	color_names.push_back({ Color(1, 1, 1, 1), "white" });
	const char *icons[] = { "checked", "unchecked", "radio_checked", "radio_unchecked", "on", "off" };
	// Sets all six marks on any control, leaving it to the control to pick the names it uses. Each
	// call makes new textures under the same names, so the log reads alike for every control.
	auto mark = [&](Control *p_c) {
		for (const char *name : icons)
			p_c->add_icon_override(name, named_texture(name, 12, 14));
	};
	CheckBox *box = add<CheckBox>(root(), Size2(80, 30));
	mark(box);
	EXPECT_TRUE(box->is_toggle_mode());
	EXPECT_EQ(box->get_text_align(), Button::ALIGN_LEFT);
	EXPECT_FALSE(box->is_radio());
	// (30 - 14) / 2 = 8, after the button's own drawing.
	EXPECT_EQ(drawn(box), Cmds({ "box:normal@0,0,80,30", "tex:unchecked@0,8,12,14:white" }));
	// The click lands on the box because it is the only control at the origin so far; the ones
	// added later start there too.
	send(probe_button(5, 5, 1, true));
	send(probe_button(5, 5, 1, false));
	EXPECT_TRUE(box->is_pressed());
	EXPECT_EQ(drawn(box).back(), "tex:checked@0,8,12,14:white");

	// Inside a group, through a plain node: radio marks.
	ButtonGroup *group = memnew(ButtonGroup);
	root()->add_child(group);
	Node *between = memnew(Node);
	group->add_child(between);
	// An odd height on purpose: (31 - 14) / 2 = 8.5 is drawn at 8.
	CheckBox *radio = add<CheckBox>(between, Size2(80, 31));
	mark(radio);
	EXPECT_TRUE(radio->is_radio());
	EXPECT_EQ(radio->get_button_group(), nullptr); // a plain node ends the canvas walk
	EXPECT_EQ(drawn(radio).back(), "tex:radio_unchecked@0,8,12,14:white");

	// The switch sits at the right edge; narrower than the icon, left of 0.
	CheckButton *sw = add<CheckButton>(root(), Size2(50, 20));
	mark(sw);
	EXPECT_TRUE(sw->is_toggle_mode());
	// At the right edge and centred in height: 50 - 12 = 38 and (20 - 14) / 2 = 3.
	EXPECT_EQ(drawn(sw).back(), "tex:off@38,3,12,14:white");
	sw->set_toggle_mode(true);
	sw->set_pressed(true);
	EXPECT_EQ(drawn(sw).back(), "tex:on@38,3,12,14:white");
	// The switch icon does not count towards the minimum width, which is the margins alone. At a
	// width of 10 the icon therefore starts at 10 - 12 = -2.
	sw->set_size(Size2(5, 20)); // held at the minimum width, 10
	EXPECT_EQ(sw->get_size().x, 10);
	EXPECT_EQ(drawn(sw).back(), "tex:on@-2,3,12,14:white");
	// Takes the plain node and the radio box with it, as its descendants.
	memdelete(group);
}

TEST_F(ButtonKindsTest, LinkButtonColoursAndUnderlines) {
	LinkButton *l = add<LinkButton>(root(), Size2(100, 20));
	EXPECT_EQ(l->get_focus_mode(), Control::FOCUS_NONE);
	EXPECT_EQ(l->get_default_cursor_shape(), Control::CURSOR_POINTING_HAND);
	l->set_text("abc");
	// Three glyphs of 6 by the line height; the style box margins from dress() play no part in a
	// link.
	EXPECT_EQ(l->get_minimum_size(), Size2(18, 10));
	// Underline at y = 8 + 2, 18 wide.
	const Cmds text_normal = glyphs("abc", 0, 0, "font_color");
	struct Row {
		LinkButton::UnderlineMode mode;
		BaseButton::DrawMode draw;
		const char *color;
		bool underline;
	} rows[] = {
		{ LinkButton::UNDERLINE_MODE_ALWAYS, BaseButton::DRAW_NORMAL, "font_color", true },
		{ LinkButton::UNDERLINE_MODE_ALWAYS, BaseButton::DRAW_HOVER, "font_color_hover", true },
		{ LinkButton::UNDERLINE_MODE_ALWAYS, BaseButton::DRAW_DISABLED, "font_color_disabled", true },
		{ LinkButton::UNDERLINE_MODE_ON_HOVER, BaseButton::DRAW_NORMAL, "font_color", false },
		{ LinkButton::UNDERLINE_MODE_ON_HOVER, BaseButton::DRAW_HOVER, "font_color_hover", true },
		{ LinkButton::UNDERLINE_MODE_ON_HOVER, BaseButton::DRAW_PRESSED, "font_color_pressed", true },
		{ LinkButton::UNDERLINE_MODE_ON_HOVER, BaseButton::DRAW_DISABLED, "font_color_disabled", false },
		{ LinkButton::UNDERLINE_MODE_NEVER, BaseButton::DRAW_PRESSED, "font_color_pressed", false },
		{ LinkButton::UNDERLINE_MODE_NEVER, BaseButton::DRAW_HOVER, "font_color_hover", false },
	};
	// Every row sets pressed, disabled and hover anew, on or off, so nothing carries over from the
	// row before.
	for (const Row &row : rows) {
		SCOPED_TRACE(std::to_string(row.mode) + "/" + std::to_string(row.draw));
		l->set_underline_mode(row.mode);
		l->set_toggle_mode(true);
		l->set_pressed(row.draw == BaseButton::DRAW_PRESSED);
		l->set_disabled(row.draw == BaseButton::DRAW_DISABLED);
		l->notification(row.draw == BaseButton::DRAW_HOVER ? Control::NOTIFICATION_MOUSE_ENTER : Control::NOTIFICATION_MOUSE_EXIT);
		// Confirms that the calls above really led to the wanted mode before the drawing is judged
		// by it.
		ASSERT_EQ(l->get_draw_mode(), row.draw);
		Cmds expected = glyphs("abc", 0, 0, row.color);
		if (row.underline)
			expected.push_back(std::string("line@0,10-18,10:") + row.color);
		EXPECT_EQ(drawn(l), expected);
	}
	// A focusable link draws the focus box first.
	l->set_disabled(false);
	l->set_pressed(false);
	// The link starts with FOCUS_NONE, so it needs a focus mode before it can grab the focus.
	l->set_enabled_focus_mode(Control::FOCUS_ALL);
	l->grab_focus();
	EXPECT_EQ(drawn(l)[0], "box:focus@0,0,100,20");
	memdelete(l);
}

TEST_F(ButtonKindsTest, TextureButtonFallbacksAndSize) {
	color_names.push_back({ Color(1, 1, 1, 1), "white" });
	color_names.push_back({ Color(1, 0.5f, 1, 1), "tint" });
	// The flags say which textures exist; the in_ names give the one expected in each draw mode,
	// with "" for nothing drawn. Pressed falls back to hover and then to normal, hover and
	// disabled fall back to normal. The minimum size does not follow the mode: it comes from the
	// normal texture, or from the pressed one when there is no normal. All sizes differ, so the
	// source shows.
	struct Row {
		const char *what;
		bool normal, pressed, hover, disabled;
		const char *in_normal, *in_pressed, *in_hover, *in_disabled;
		Size2 min;
	} rows[] = {
		{ "normal only", true, false, false, false, "normal", "normal", "normal", "normal", Size2(10, 8) },
		{ "pressed and hover", false, true, true, false, "", "pressed", "hover", "", Size2(12, 6) },
		{ "hover falls back to normal", true, true, false, false, "normal", "pressed", "normal", "normal", Size2(10, 8) },
		{ "pressed prefers hover", true, false, true, false, "normal", "hover", "hover", "normal", Size2(10, 8) },
		{ "disabled", true, false, false, true, "normal", "normal", "normal", "disabled", Size2(10, 8) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		texture_names.clear();
		TextureButton *t = memnew(TextureButton);
		root()->add_child(t);
		if (row.normal)
			t->set_normal_texture(named_texture("normal", 10, 8));
		if (row.pressed)
			t->set_pressed_texture(named_texture("pressed", 12, 6));
		if (row.hover)
			t->set_hover_texture(named_texture("hover", 14, 4));
		if (row.disabled)
			t->set_disabled_texture(named_texture("disabled", 16, 2));
		EXPECT_EQ(t->get_minimum_size(), row.min);
		t->set_toggle_mode(true);
		// Indexed by draw mode, so the order must match the enum: normal, pressed, hover, disabled
		// from 0 to 3.
		const char *want[4] = { row.in_normal, row.in_pressed, row.in_hover, row.in_disabled };
		for (int mode = 0; mode < 4; mode++) {
			t->set_pressed(mode == BaseButton::DRAW_PRESSED);
			t->set_disabled(mode == BaseButton::DRAW_DISABLED);
			t->notification(mode == BaseButton::DRAW_HOVER ? Control::NOTIFICATION_MOUSE_ENTER : Control::NOTIFICATION_MOUSE_EXIT);
			ASSERT_EQ(t->get_draw_mode(), mode);
			Cmds got = drawn(t);
			if (!*want[mode])
				EXPECT_EQ(got, Cmds()) << mode;
			else {
				ASSERT_EQ(got.size(), 1u) << mode;
				// Only the texture's name is compared here; position, size and colour are checked
				// with the scale below.
				EXPECT_EQ(got[0].substr(0, got[0].find('@')), std::string("tex:") + want[mode]) << mode;
			}
		}
		memdelete(t);
	}

	// Scale: signed when drawn, absolute for the minimum size; the focused
	// texture goes on top, even without a texture for the mode.
	texture_names.clear();
	TextureButton *t = memnew(TextureButton);
	root()->add_child(t);
	t->set_normal_texture(named_texture("normal", 10, 8));
	t->set_focused_texture(named_texture("focused", 4, 4));
	// The modulate colour is applied to the focused texture as well as to the normal one.
	t->set_modulate(Color(1, 0.5f, 1, 1));
	t->set_texture_scale(Vector2(2, 0.5f));
	EXPECT_EQ(t->get_minimum_size(), Size2(20, 4));
	// The texture is drawn at its own size times the scale, 10 * 2 by 8 * 0.5, not stretched to
	// the control.
	EXPECT_EQ(drawn(t), Cmds({ "tex:normal@0,0,20,4:tint" }));
	t->set_texture_scale(Vector2(-2, 1));
	EXPECT_EQ(t->get_minimum_size(), Size2(20, 8));
	t->grab_focus();
	// The same signed scale applies to both textures: 10 * -2 = -20 and 4 * -2 = -8.
	EXPECT_EQ(drawn(t), Cmds({ "tex:normal@0,0,-20,8:tint", "tex:focused@0,0,-8,4:tint" }));
	t->set_normal_texture(Ref<Texture>());
	EXPECT_EQ(drawn(t), Cmds({ "tex:focused@0,0,-8,4:tint" }));
	// The mask sizes the button when no texture does.
	Ref<BitMap> mask = memnew(BitMap);
	mask->create(Vector2(7, 3));
	t->set_click_mask(mask);
	// The scale's absolute value applies to the mask too: 7 * 2 by 3 * 1. The focused texture,
	// still set, does not count.
	EXPECT_EQ(t->get_minimum_size(), Size2(14, 3));
	memdelete(t);
}

// With a mask, a point is divided by the absolute scale and truncated to a bit, and that bit alone
// decides; without one, the control's rectangle does.
TEST_F(ButtonKindsTest, TextureButtonMaskHits) {
	TextureButton *t = memnew(TextureButton);
	root()->add_child(t);
	t->set_size(Size2(40, 40));
	Ref<BitMap> mask = memnew(BitMap);
	mask->create(Vector2(10, 10));
	// Corner bits test the limits of the range. (9, 0) is set while (0, 9) is not, so swapping x
	// and y would show.
	mask->set_bit(Vector2(0, 0), true);
	mask->set_bit(Vector2(9, 0), true);
	mask->set_bit(Vector2(9, 9), true);
	const float inf = std::numeric_limits<float>::infinity();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	// Points are local to the button. At scale 2, 19.9 / 2 = 9.95 gives bit 9, and -1.5 / 2 =
	// -0.75 truncates to bit 0. At scale 8, 79 / 8 = 9.875 hits bit (9, 9) although the rectangle
	// ends at 40. Zero and NaN scales hit nothing, nor do points that are not finite or whose
	// quotient, such as 1 / 1e-30, is too large for an int.
	struct Row {
		const char *what;
		bool with_mask;
		Vector2 scale;
		Point2 at;
		bool hit;
	} rows[] = {
		{ "no mask: the rect", false, Vector2(2, 2), Point2(39, 39), true },
		{ "no mask: outside the rect", false, Vector2(2, 2), Point2(41, 1), false },
		{ "bit (0, 0)", true, Vector2(1, 1), Point2(0.5f, 0.5f), true },
		{ "an unset bit", true, Vector2(1, 1), Point2(3, 3), false },
		{ "scaled: 19.9 is bit 9", true, Vector2(2, 2), Point2(19.9f, 0), true },
		{ "scaled: 20 is outside", true, Vector2(2, 2), Point2(20, 0), false },
		{ "scaled: -1.5 truncates to bit 0", true, Vector2(2, 2), Point2(-1.5f, 0), true },
		{ "scaled: -2 is outside", true, Vector2(2, 2), Point2(-2, 0), false },
		{ "negative scale reads as absolute", true, Vector2(-2, 2), Point2(19.9f, 19.9f), true },
		{ "the bottom-right bit", true, Vector2(1, 1), Point2(9.99f, 9.99f), true },
		{ "past the bottom", true, Vector2(1, 1), Point2(9, 10), false },
		{ "mask beyond the rect", true, Vector2(8, 8), Point2(79, 79), true },
		{ "zero x scale, mask", true, Vector2(0, 2), Point2(0, 0), false },
		{ "zero y scale, mask", true, Vector2(2, 0), Point2(0, 0), false },
		{ "zero scale, no mask", false, Vector2(0, 0), Point2(1, 1), false },
		{ "NaN scale", true, Vector2(nan, 1), Point2(0, 0), false },
		{ "an infinite point", true, Vector2(1, 1), Point2(inf, 0), false },
		{ "a NaN point", true, Vector2(1, 1), Point2(nan, 0), false },
		{ "a huge point", true, Vector2(1e-30f, 1e-30f), Point2(1, 0), false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		// A null mask returns the button to its rectangle, so rows with and without a mask can
		// follow each other in any order.
		t->set_click_mask(row.with_mask ? mask : Ref<BitMap>());
		t->set_texture_scale(row.scale);
		EXPECT_EQ(t->has_point(row.at), row.hit);
	}

	// Through the viewport: a click on an unset bit does not press.
	t->set_texture_scale(Vector2(4, 4));
	t->set_click_mask(mask);
	// At scale 4 the mask covers the whole 40 x 40 rectangle. The events are in viewport
	// coordinates: 120 - 100 = 20, and 20 / 4 = 5, while 101 - 100 = 1 gives 0.25, bit 0.
	t->set_pos(Point2(100, 100));
	watch(t);
	send(probe_button(120, 120, 1, true)); // bit (5, 5): unset
	send(probe_button(120, 120, 1, false));
	EXPECT_EQ(take(), Cmds());
	send(probe_button(101, 101, 1, true)); // bit (0, 0)
	send(probe_button(101, 101, 1, false));
	// Outside toggle mode the button presses on release, so "button_up" comes before the script
	// calls and the signal.
	EXPECT_EQ(take(), Cmds({ "button_down", "button_up", "script:pressed", "script:_pressed", "pressed" }));
	memdelete(t);
}

} // namespace
