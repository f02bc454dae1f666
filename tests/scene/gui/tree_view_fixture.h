/* What the tree layout, drawing and input tests share: a Tree loaded from
 * scene text with the default theme and a font of exact advances (letters 6
 * wide, height 10, ascent 8), a recorder of every tree signal with its
 * arguments, and a reader that turns the recorded canvas-item commands of
 * the tree into lines of text (style boxes and textures named by theme item,
 * runs of glyphs as their text). */
#ifndef TREE_VIEW_FIXTURE_H
#define TREE_VIEW_FIXTURE_H

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "scene/gui/tree.h"
#include "scene/resources/font.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/scene/gui/even_font.h"
#include "tests/support/temp_folder.h"

// Reduces what a Tree emits and draws to lines of text, so that tests can compare whole sequences
// at once. Signals pass through a listener that appends one line per emission, and take() hands
// the lines over and empties the log. Drawing goes the other way round: draw() clears the recorded
// calls and forces a redraw, then commands() filters the calls of the tree's canvas item and
// translates them. Both forms share the small number, point and rectangle formatters, so a change
// in those alters the expected text of signals and drawing alike.
typedef std::vector<std::string> TreeLines;

static inline std::string tree_num(double p_v) {
	char buf[32];
	// The %g format drops trailing zeros, so 12.0 prints as 12 and 0.5 stays 0.5; it keeps six
	// significant digits.
	snprintf(buf, sizeof(buf), "%g", p_v);
	return buf;
}
static inline std::string tree_pt(const Point2 &p_p) {
	return tree_num(p_p.x) + "," + tree_num(p_p.y);
}
static inline std::string tree_rect(const Rect2 &p_r) {
	// A rectangle at (4, 2) of size 60 by 16 reads "4,2 60x16".
	return tree_pt(p_r.pos) + " " + tree_num(p_r.size.x) + "x" + tree_num(p_r.size.y);
}
static inline std::string tree_u8(const String &p_s) {
	return p_s.utf8().get_data();
}

/* Logs the tree's signals as "name arg arg" (items by their first text). A
 * hook may act during an emission. */
class TreeViewSignals : public Object {
	OBJ_TYPE(TreeViewSignals, Object);

public:
	TreeLines log;
	std::function<void(const std::string &)> hook;

	static std::string item_name(Object *p_item) {
		// A null pointer and an object that is not a TreeItem both read as "null"; an item is
		// known by its text in column 0, so tests need distinct texts to tell items apart.
		TreeItem *it = p_item ? p_item->cast_to<TreeItem>() : nullptr;
		return it ? tree_u8(it->get_text(0)) : std::string("null");
	}
	void _got(const String &p_name, const Vector<Variant> &p_args) {
		std::string line = tree_u8(p_name);
		for (int i = 0; i < p_args.size(); i++) {
			const Variant &v = p_args[i];
			line += " ";
			if (v.get_type() == Variant::OBJECT)
				line += item_name(v);
			else if (v.get_type() == Variant::VECTOR2)
				line += tree_pt(v);
			else
				line += tree_u8(String(v));
		}
		// The line is stored before the hook runs, so signals that the hook itself causes appear
		// after the one that triggered it.
		log.push_back(line);
		if (hook)
			hook(tree_u8(p_name));
	}
	void _s0(const String &p_n) { _got(p_n, Vector<Variant>()); }
	// Bound values are appended after the signal's own arguments, which is why the name comes last
	// in each of these handlers.
	void _s1(const Variant &p_a, const String &p_n) {
		Vector<Variant> a;
		a.push_back(p_a);
		_got(p_n, a);
	}
	void _s3(const Variant &p_a, const Variant &p_b, const Variant &p_c, const String &p_n) {
		Vector<Variant> a;
		a.push_back(p_a);
		a.push_back(p_b);
		a.push_back(p_c);
		_got(p_n, a);
	}
	void listen(Tree *p_tree) {
		// The signals are grouped by how many arguments they emit. A new signal must go into the
		// group with its count, since the handler's parameters have to match the emitted arguments
		// plus the bound name.
		const char *none[] = { "item_selected", "cell_selected", "item_edited", "item_double_clicked", "item_activated" };
		const char *one[] = { "item_rmb_selected", "empty_tree_rmb_selected", "item_collapsed", "custom_popup_edited" };
		const char *three[] = { "multi_selected", "button_pressed" };
		for (const char *s : none)
			p_tree->connect(s, this, "_s0", bind(s));
		for (const char *s : one)
			p_tree->connect(s, this, "_s1", bind(s));
		for (const char *s : three)
			p_tree->connect(s, this, "_s3", bind(s));
	}
	TreeLines take() {
		TreeLines out;
		// Swapping with an empty list leaves the log empty, so the next call returns only what was
		// emitted in between.
		out.swap(log);
		return out;
	}

protected:
	static Vector<Variant> bind(const char *p_name) {
		Vector<Variant> b;
		b.push_back(String(p_name));
		return b;
	}
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_s0", &TreeViewSignals::_s0);
		ObjectTypeDB::bind_method("_s1", &TreeViewSignals::_s1);
		ObjectTypeDB::bind_method("_s3", &TreeViewSignals::_s3);
	}
};

class TreeViewTest : public ControlTest {
protected:
	std::unique_ptr<TempFolder> tmp;
	std::unique_ptr<TestGlobals> globals;
	Node *scene = nullptr;
	Tree *t = nullptr;
	TreeViewSignals *sig = nullptr;
	Ref<BitmapFont> font;

	void SetUp() override {
		ControlTest::SetUp();
		ObjectTypeDB::register_type<TreeViewSignals>();
		tmp.reset(new TempFolder("tarvo-tree-view"));
		tmp->make_dir("project");
		globals.reset(new TestGlobals(tmp->str("project")));
		tmp->write("project/view.tscn",
		        "[kx_scene load_steps=1 format=1]\n\n"
		        "[node name=\"Box\" type=\"Control\"]\n\n"
		        "margin/right = 400.0\nmargin/bottom = 300.0\n\n"
		        "[node name=\"View\" type=\"Tree\" parent=\".\"]\n\n"
		        "margin/right = 200.0\nmargin/bottom = 150.0\n");
		Ref<PackedScene> packed = ResourceLoader::load("res://view.tscn", "", true);
		ASSERT_TRUE(packed.is_valid());
		scene = packed->instance(false);
		ASSERT_NE(scene, nullptr);
		t = scene->get_node(NodePath("View"))->cast_to<Tree>();
		ASSERT_NE(t, nullptr);
		// Text widths can be added up by hand: "ab 1" advances 6 + 6 + 4 + 6 = 22 pixels.
		// Characters outside the ones listed have no glyph here.
		font = GlyphFont().glyphs('a', 'z', 6).glyphs('0', '9', 6).glyph('.', 6).space(4);
		t->add_font_override("font", font);
		t->add_font_override("title_button_font", font);
		// The theme's images are not decoded in this build: icons of known
		// sizes stand in for them.
		const struct {
			const char *name;
			int w, h;
		} icons[] = { { "checked", 14, 14 }, { "unchecked", 14, 14 }, { "arrow", 8, 6 }, { "arrow_collapsed", 6, 8 }, { "select_arrow", 10, 6 }, { "updown", 8, 12 } };
		for (const auto &i : icons)
			t->add_icon_override(i.name, tex(i.w, i.h));
		root()->add_child(scene);
		sig = memnew(TreeViewSignals);
		sig->listen(t);
		flush();
	}
	void TearDown() override {
		// The scene is still null when SetUp stopped at an assertion before the instance was made.
		// Deleting it also deletes the tree, which happens before the listener it is connected to
		// goes away.
		if (scene)
			memdelete(scene);
		memdelete(sig);
		test_os()->reset_ticks_usec();
		test_os()->keep_mouse_mode(false);
		globals.reset();
		tmp.reset();
		ControlTest::TearDown();
	}

	TreeItem *add(TreeItem *p_parent, const char *p_text) {
		TreeItem *it = t->create_item(p_parent);
		it->set_text(0, p_text);
		return it;
	}
	Ref<ImageTexture> tex(int p_w, int p_h) {
		Ref<ImageTexture> x = memnew(ImageTexture);
		x->create(p_w, p_h, Image::FORMAT_RGBA);
		return x;
	}
	// Separation and background offset are read from the theme, so expected positions built on
	// them follow the theme's values.
	int vsep() const { return t->get_constant("vseparation"); }
	Point2 bg_ofs() const { return t->get_stylebox("bg")->get_offset(); }
	/* Redraws now with only this draw's commands recorded. */
	void draw() {
		t->update();
		// update() merely queues the redraw and flush() carries it out, so clearing between the
		// two drops older calls and keeps the new ones.
		s->clear_calls();
		flush();
	}

	/* The tree's commands as text. */
	TreeLines commands(std::map<uint32_t, std::string> p_extra = {}) const {
		// Names are keyed by texture id, and emplace() never replaces an entry. Names passed by
		// the caller therefore win over theme names, and if two theme items share one texture, the
		// earlier in the list names both.
		std::map<uint32_t, std::string> names = p_extra;
		const char *boxes[] = { "bg", "selected", "selected_focus", "cursor", "button_pressed", "title_button_normal", "title_button_pressed" };
		for (const char *b : boxes) {
			Ref<StyleBoxTexture> sb = t->get_stylebox(b);
			// Style boxes without a texture get no entry, and a drawn texture that is not in the
			// map prints as "?".
			if (sb.is_valid() && sb->get_texture().is_valid())
				names.emplace(Ref<Texture>(sb->get_texture())->get_rid().get_id(), b);
		}
		const char *icons[] = { "checked", "unchecked", "arrow", "arrow_collapsed", "select_arrow", "updown" };
		for (const char *i : icons)
			names.emplace(t->get_icon(i)->get_rid().get_id(), i);
		const uint32_t glyphs = font->get_texture(0)->get_rid().get_id();
		TreeLines out;
		std::string run;
		Point2 run_at;
		// Ends the current run of glyphs and writes it as one line, placed at its first glyph. An
		// empty run writes nothing, so calling this repeatedly does no harm.
		auto flush_run = [&]() {
			if (!run.empty())
				out.push_back("text " + run + " " + tree_pt(run_at));
			run.clear();
		};
		for (const RecordedCall &c : s->visual.rec.calls) {
			// Calls for other canvas items are skipped before the run is touched, so they do not
			// split a text.
			if (c.args.empty() || RID(c.args[0]) != t->get_canvas_item())
				continue;
			if (c.name == "canvas_item_add_texture_rect_region" && RID(c.args[2]).get_id() == glyphs) {
				const Rect2 r = c.args[1];
				const Rect2 src = c.args[3];
				if (run.empty())
					run_at = r.pos;
				// In this font's texture a glyph's source x is its character code, so a region
				// starting at x = 97 is read back as 'a'.
				run += char(int(src.pos.x));
				continue;
			}
			// Any other command of the tree ends the run, even one that prints no line. Texts
			// drawn with nothing between them come out joined in one line.
			flush_run();
			if (c.name == "canvas_item_add_style_box") {
				auto n = names.find(RID(c.args[3]).get_id());
				out.push_back("box " + (n == names.end() ? std::string("?") : n->second) + " " + tree_rect(c.args[1]));
			} else if (c.name == "canvas_item_add_texture_rect" || c.name == "canvas_item_add_texture_rect_region") {
				auto n = names.find(RID(c.args[2]).get_id());
				std::string line = "tex " + (n == names.end() ? std::string("?") : n->second) + " " + tree_rect(c.args[1]);
				const Color m = c.args[c.name == "canvas_item_add_texture_rect" ? 4 : 4];
				// Full opacity is left out; a texture drawn at half opacity ends in " a0.5". The
				// colour itself is not printed.
				if (m.a != 1)
					line += " a" + tree_num(m.a);
				out.push_back(line);
			} else if (c.name == "canvas_item_add_line") {
				out.push_back("line " + tree_pt(c.args[1]) + " " + tree_pt(c.args[2]));
			} else if (c.name == "canvas_item_add_rect") {
				out.push_back("rect " + tree_rect(c.args[1]));
			} else if (c.name == "canvas_item_add_clip_ignore") {
				out.push_back(bool(c.args[1]) ? "clip_ignore on" : "clip_ignore off");
			} else if (c.name == "canvas_item_set_clip") {
				out.push_back("clip");
			}
		}
		// A text drawn last has no later command to end its run.
		flush_run();
		return out;
	}
	static std::string joined(const TreeLines &p_lines) {
		std::string s;
		for (const std::string &l : p_lines)
			s += l + "\n";
		return s;
	}

	InputEvent press_at(int p_x, int p_y, int p_button = BUTTON_LEFT, bool p_pressed = true) { return probe_button(p_x, p_y, p_button, p_pressed); }
	void click(int p_x, int p_y, int p_button = BUTTON_LEFT) {
		// The polled mouse position is set before the events go out, so code that asks for it sees
		// the same point as the events carry.
		input->mouse_pos = Point2(p_x, p_y);
		send(probe_button(p_x, p_y, p_button, true));
		send(probe_button(p_x, p_y, p_button, false));
	}
	InputEvent key(uint32_t p_scancode, uint32_t p_unicode = 0) {
		InputEvent ev = probe_key(p_scancode);
		ev.key.unicode = p_unicode;
		return ev;
	}
};

#endif // TREE_VIEW_FIXTURE_H
