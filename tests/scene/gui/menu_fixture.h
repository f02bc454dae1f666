/* What the menu tests share: a theme of exact metrics put on a menu as
 * overrides (a font of 10-pixel advances, height 14, ascent 11; flat style
 * boxes told apart by their colours; textures told apart by their sizes),
 * a log of "item_pressed" ids, and readers of what a draw sent to the
 * recording visual server. */
#ifndef MENU_FIXTURE_H
#define MENU_FIXTURE_H

#include <cmath>
#include <string>
#include <vector>

#include "scene/gui/popup_menu.h"
#include "scene/resources/font.h"
#include "scene/resources/style_box.h"
#include "scene/resources/texture.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/scene/gui/even_font.h"

/* Logs "pressed:ID" per activation and "selected:N" per choice. */
class MenuLog : public Object {
	OBJ_TYPE(MenuLog, Object);

public:
	std::vector<std::string> entries;
	void _pressed(int p_id) { entries.push_back("pressed:" + std::to_string(p_id)); }
	void _selected(int p_idx) { entries.push_back("selected:" + std::to_string(p_idx)); }

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_pressed", &MenuLog::_pressed);
		ObjectTypeDB::bind_method("_selected", &MenuLog::_selected);
	}
};

static inline Ref<BitmapFont> menu_font() {
	return GlyphFont(14, 11).glyphs(' ', '~', 10, 14); // the space drawn like any glyph
}

static inline Ref<ImageTexture> menu_texture(int p_w, int p_h) {
	Ref<ImageTexture> t = memnew(ImageTexture);
	t->create(p_w, p_h, Image::FORMAT_RGBA);
	return t;
}

static inline Ref<StyleBoxFlat> menu_style(float p_tag, float p_left = 0, float p_top = 0, float p_right = 0, float p_bottom = 0) {
	Ref<StyleBoxFlat> sb = memnew(StyleBoxFlat);
	sb->set_border_size(0);
	sb->set_bg_color(Color(p_tag, 0, 0, 1));
	sb->set_default_margin(MARGIN_LEFT, p_left);
	sb->set_default_margin(MARGIN_TOP, p_top);
	sb->set_default_margin(MARGIN_RIGHT, p_right);
	sb->set_default_margin(MARGIN_BOTTOM, p_bottom);
	return sb;
}

/* The theme of the worked sizes: "panel" margins 4 all round (minimum 8 x 8),
 * vseparation and hseparation 4, "checked" and "unchecked" 16 x 12,
 * "submenu" 8 x 8. Colours: font 0.1, disabled 0.2, accel 0.3, hover 0.4
 * (in red); style boxes panel 0.5, hover 0.6, separator 0.7. */
struct MenuTheme {
	Ref<BitmapFont> font = menu_font();
	Ref<ImageTexture> checked = menu_texture(16, 12);
	Ref<ImageTexture> unchecked = menu_texture(16, 12);
	Ref<ImageTexture> submenu = menu_texture(8, 8);

	void apply(Control *p_menu) const {
		p_menu->add_style_override("panel", menu_style(0.5, 4, 4, 4, 4));
		p_menu->add_style_override("hover", menu_style(0.6));
		p_menu->add_style_override("separator", menu_style(0.7, 0, 1, 0, 1));
		p_menu->add_font_override("font", font);
		p_menu->add_icon_override("checked", checked);
		p_menu->add_icon_override("unchecked", unchecked);
		p_menu->add_icon_override("submenu", submenu);
		p_menu->add_color_override("font_color", Color(0.1, 0, 0, 1));
		p_menu->add_color_override("font_color_disabled", Color(0.2, 0, 0, 1));
		p_menu->add_color_override("font_color_accel", Color(0.3, 0, 0, 1));
		p_menu->add_color_override("font_color_hover", Color(0.4, 0, 0, 1));
		p_menu->add_constant_override("vseparation", 4);
		p_menu->add_constant_override("hseparation", 4);
	}
};

/* Element by element: arrays compare by identity. */
static inline bool same_values(const Array &p_a, const Array &p_b) {
	if (p_a.size() != p_b.size())
		return false;
	for (int i = 0; i < p_a.size(); i++)
		if (!(p_a[i] == p_b[i]))
			return false;
	return true;
}

class MenuTest : public ControlTest {
protected:
	MenuTheme theme;
	MenuLog *menu_log = nullptr;

	void SetUp() override {
		ControlTest::SetUp();
		ObjectTypeDB::register_type<MenuLog>();
		menu_log = memnew(MenuLog);
	}
	void TearDown() override {
		memdelete(menu_log);
		ControlTest::TearDown();
	}
	/* A themed menu under p_parent (the root by default), logging its ids. */
	PopupMenu *menu(Node *p_parent = nullptr, const char *p_name = nullptr) {
		PopupMenu *m = memnew(PopupMenu);
		if (p_name)
			m->set_name(p_name);
		theme.apply(m);
		(p_parent ? p_parent : root())->add_child(m);
		m->connect("item_pressed", menu_log, "_pressed");
		return m;
	}
	std::vector<std::string> pressed() {
		std::vector<std::string> out;
		out.swap(menu_log->entries);
		return out;
	}
	static std::string rect_text(const Rect2 &p_r) {
		return std::to_string(int(p_r.pos.x)) + "," + std::to_string(int(p_r.pos.y)) + " " + std::to_string(int(p_r.size.x)) + "x" +
		        std::to_string(int(p_r.size.y));
	}
	/* What a draw of p_item sent, one line per command: "box:TAG@x,y WxH",
	 * "tex:WxH@x,y", and "text:STRING@x,y/COLOUR" for each run of glyphs. */
	std::vector<std::string> drawn(CanvasItem *p_item) {
		s->clear_calls();
		p_item->notification(CanvasItem::NOTIFICATION_DRAW);
		std::vector<std::string> out;
		std::string run;
		Point2 run_at, next_at;
		int run_colour = 0;
		auto flush_run = [&]() {
			if (!run.empty())
				out.push_back("text:" + run + "@" + std::to_string(int(run_at.x)) + "," + std::to_string(int(run_at.y)) + "/" +
				        std::to_string(run_colour));
			run.clear();
		};
		for (const RecordedCall &c : s->visual.rec.calls) {
			if (c.args.empty() || RID(c.args[0]) != p_item->get_canvas_item())
				continue;
			if (c.name == "canvas_item_add_texture_rect_region") {
				const Rect2 at = c.args[1];
				const Rect2 src = c.args[3];
				const Color col = c.args[4];
				const int colour = int(std::lround(col.r * 10));
				if (run.empty() || at.pos != next_at || colour != run_colour) {
					flush_run();
					run_at = at.pos;
					run_colour = colour;
				}
				run += char(int(src.pos.x));
				next_at = at.pos + Point2(10, 0);
				continue;
			}
			flush_run();
			if (c.name == "canvas_item_add_rect") {
				const Color col = c.args[2];
				out.push_back("box:" + std::to_string(int(std::lround(col.r * 10))) + "@" + rect_text(c.args[1]));
			} else if (c.name == "canvas_item_add_texture_rect") {
				const Rect2 r = c.args[1];
				out.push_back("tex:" + std::to_string(int(r.size.x)) + "x" + std::to_string(int(r.size.y)) + "@" + std::to_string(int(r.pos.x)) +
				        "," + std::to_string(int(r.pos.y)));
			}
		}
		flush_run();
		return out;
	}
};

#endif // MENU_FIXTURE_H
