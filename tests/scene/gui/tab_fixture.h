/* What the tab container and button array tests share: an exact font
 * (printable characters up to "z" advance 6, height 10, ascent 8), plain textures and flat style
 * boxes given by their margins, a log of int-carrying signals, and the
 * commands a canvas item drew, read from the recording visual server. */
#ifndef TAB_FIXTURE_H
#define TAB_FIXTURE_H

#include <string>
#include <vector>

#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/scene/gui/even_font.h"

/* Logs "tag:value" for signals with one int, "tag" for signals with none. */
class IndexSignalLog : public Object {
	OBJ_TYPE(IndexSignalLog, Object);

public:
	std::vector<std::string> entries;
	void _on_index(int p_index, const String &p_tag) { entries.push_back(std::string(p_tag.utf8().get_data()) + ":" + std::to_string(p_index)); }
	void _on(const String &p_tag) { entries.push_back(p_tag.utf8().get_data()); }
	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(entries);
		return out;
	}

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_on_index", &IndexSignalLog::_on_index);
		ObjectTypeDB::bind_method("_on", &IndexSignalLog::_on);
	}
};

class TabFixtureTest : public ControlTest {
protected:
	IndexSignalLog *ilog = nullptr;
	std::vector<std::pair<Color, std::string>> color_names;
	std::vector<std::pair<RID, std::string>> texture_names;

	void SetUp() override {
		ControlTest::SetUp();
		ObjectTypeDB::register_type<IndexSignalLog>();
		ilog = memnew(IndexSignalLog);
	}
	void TearDown() override {
		memdelete(ilog);
		ControlTest::TearDown();
	}
	void listen_index(Object *p_from, const char *p_signal) { p_from->connect(p_signal, ilog, "_on_index", varray(p_signal)); }
	void listen_plain(Object *p_from, const char *p_signal) { p_from->connect(p_signal, ilog, "_on", varray(p_signal)); }

	static Ref<BitmapFont> exact_font() { return GlyphFont().glyphs(' ', 'z', 6); } // the space drawn like any glyph
	Ref<ImageTexture> named_texture(const char *p_name, int p_w, int p_h) {
		Ref<ImageTexture> t = memnew(ImageTexture);
		t->create(p_w, p_h, Image::FORMAT_RGBA);
		texture_names.push_back({ t->get_rid(), p_name });
		return t;
	}
	/* A flat box drawn as one rect in a colour named p_name. */
	Ref<StyleBoxFlat> box(const char *p_name, float p_left, float p_top, float p_right, float p_bottom) {
		Ref<StyleBoxFlat> sb = memnew(StyleBoxFlat);
		sb->set_border_size(0);
		const Color c(0.05f * float(color_names.size() + 1), 0.5f, 0, 1);
		sb->set_bg_color(c);
		sb->set_default_margin(MARGIN_LEFT, p_left);
		sb->set_default_margin(MARGIN_TOP, p_top);
		sb->set_default_margin(MARGIN_RIGHT, p_right);
		sb->set_default_margin(MARGIN_BOTTOM, p_bottom);
		color_names.push_back({ c, p_name });
		return sb;
	}
	static std::string num(float p_v) {
		char buf[32];
		snprintf(buf, sizeof(buf), "%g", p_v);
		return buf;
	}
	static std::string rect_text(const Rect2 &p_r) { return num(p_r.pos.x) + "," + num(p_r.pos.y) + "," + num(p_r.size.x) + "," + num(p_r.size.y); }
	std::string color_name(const Color &p_c) const {
		for (const auto &e : color_names)
			if (e.first == p_c)
				return e.second;
		return "(" + num(p_c.r) + "," + num(p_c.g) + "," + num(p_c.b) + "," + num(p_c.a) + ")";
	}
	std::string texture_name(const RID &p_rid) const {
		for (const auto &e : texture_names)
			if (e.first == p_rid)
				return e.second;
		return "?";
	}
	/* Redraws p_item through the queue: boxes as "name@rect", textures as
	 * "tex:name@rect:colour", glyph runs as "text@x,y:colour". */
	std::vector<std::string> drawn(CanvasItem *p_item) {
		flush();
		s->clear_calls();
		p_item->update();
		flush();
		std::vector<std::string> out;
		std::string run;
		for (const RecordedCall &c : s->visual.rec.calls) {
			if (c.name.rfind("canvas_item_add_", 0) != 0 || RID(c.args[0]) != p_item->get_canvas_item())
				continue;
			if (c.name == "canvas_item_add_texture_rect_region") {
				// Glyphs of one string are joined: "abc@x,y:colour" with the first glyph's place.
				const Rect2 at = c.args[1];
				const Rect2 src = c.args[3];
				const std::string tail = "@" + num(at.pos.x) + "," + num(at.pos.y) + ":" + color_name(c.args[4]);
				if (!out.empty() && out.back().size() && out.back()[0] == '"') {
					std::string &last = out.back();
					const size_t close = last.find('"', 1);
					last.insert(close, 1, char(int(src.pos.x)));
					continue;
				}
				out.push_back("\"" + std::string(1, char(int(src.pos.x))) + "\"" + tail);
				continue;
			}
			if (c.name == "canvas_item_add_rect")
				out.push_back(color_name(c.args[2]) + "@" + rect_text(c.args[1]));
			else if (c.name == "canvas_item_add_texture_rect")
				out.push_back("tex:" + texture_name(c.args[2]) + "@" + rect_text(c.args[1]) + ":" + color_name(c.args[4]));
			else
				out.push_back(c.name);
		}
		return out;
	}
	void click(int p_x, int p_y) {
		send(probe_button(p_x, p_y, BUTTON_LEFT, true, 1));
		send(probe_button(p_x, p_y, BUTTON_LEFT, false));
		flush();
	}
};

#endif // TAB_FIXTURE_H
