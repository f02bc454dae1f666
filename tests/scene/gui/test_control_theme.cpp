// Control theme lookup: the six kinds through own overrides, owner themes,
// an owner's default font, the default theme and the miss values, with and
// without a type; propagation order and where it stops; font use counting;
// the failure texts; and a freed theme owner reached through a canvas node.
#include <functional>

#include "scene/2d/node_2d.h"
#include "tests/scene/gui/control_fixture.h"
#include "tests/support/report_capture.h"

namespace {

/* Records the theme notifications it gets, by name, into a shared log. */
class ThemeProbe : public Control {
	OBJ_TYPE(ThemeProbe, Control);

public:
	std::vector<std::string> *log = nullptr;

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_THEME_CHANGED && log)
			log->push_back(String(get_name()).utf8().get_data());
	}
};

class ControlThemeTest : public ControlTest {
protected:
	Ref<Theme> saved_default;
	Ref<Theme> fallback;
	std::vector<std::string> theme_log; // outlives the probes, which are told on their way out

	void SetUp() override {
		ControlTest::SetUp();
		ObjectTypeDB::register_type<ThemeProbe>();
		saved_default = Theme::get_default();
		fallback = Ref<Theme>(memnew(Theme));
		Theme::set_default(fallback);
	}
	void TearDown() override {
		fallback = Ref<Theme>();
		Theme::set_default(saved_default);
		saved_default = Ref<Theme>();
		ControlTest::TearDown();
	}
	ThemeProbe *probe(Node *p_parent, const char *p_name, std::vector<std::string> *p_log) {
		ThemeProbe *c = memnew(ThemeProbe);
		c->set_name(p_name);
		c->log = p_log;
		p_parent->add_child(c);
		return c;
	}
};

/* One row per item kind: how to store an item in a theme or as an own
 * override, how to look it up and test it, three distinct values and what a
 * lookup gives when nothing defines the item. */
struct Kind {
	const char *name;
	std::function<void(Theme *, const StringName &, const StringName &, const Variant &)> put;
	std::function<void(Control *, const StringName &, const Variant &)> override_item;
	std::function<Variant(Control *, const StringName &, const StringName &)> get;
	std::function<bool(Control *, const StringName &, const StringName &)> has;
	Variant own, owner, fallback;
	Variant miss;
};

std::vector<Kind> kinds() {
	auto tex = [] { return Variant(Ref<Texture>(memnew(ImageTexture))); };
	auto box = [] { return Variant(Ref<StyleBox>(memnew(StyleBoxEmpty))); };
	auto font = [] { return Variant(Ref<Font>(memnew(BitmapFont))); };
	auto shader = [] { return Variant(Ref<Shader>(memnew(CanvasItemShader))); };
	return {
		{ "icon", [](Theme *t, const StringName &n, const StringName &ty, const Variant &v) { t->set_icon(n, ty, v); },
		        [](Control *c, const StringName &n, const Variant &v) { c->add_icon_override(n, v); },
		        [](Control *c, const StringName &n, const StringName &ty) { return Variant(c->get_icon(n, ty)); },
		        [](Control *c, const StringName &n, const StringName &ty) { return c->has_icon(n, ty); },
		        tex(), tex(), tex(), Variant(Theme::get_default_icon()) },
		{ "stylebox", [](Theme *t, const StringName &n, const StringName &ty, const Variant &v) { t->set_stylebox(n, ty, v); },
		        [](Control *c, const StringName &n, const Variant &v) { c->add_style_override(n, v); },
		        [](Control *c, const StringName &n, const StringName &ty) { return Variant(c->get_stylebox(n, ty)); },
		        [](Control *c, const StringName &n, const StringName &ty) { return c->has_stylebox(n, ty); },
		        box(), box(), box(), Variant(Theme::get_default_style()) },
		{ "font", [](Theme *t, const StringName &n, const StringName &ty, const Variant &v) { t->set_font(n, ty, v); },
		        [](Control *c, const StringName &n, const Variant &v) { c->add_font_override(n, v); },
		        [](Control *c, const StringName &n, const StringName &ty) { return Variant(c->get_font(n, ty)); },
		        [](Control *c, const StringName &n, const StringName &ty) { return c->has_font(n, ty); },
		        font(), font(), font(), Variant(Theme::get_default_font()) },
		{ "color", [](Theme *t, const StringName &n, const StringName &ty, const Variant &v) { t->set_color(n, ty, v); },
		        [](Control *c, const StringName &n, const Variant &v) { c->add_color_override(n, v); },
		        [](Control *c, const StringName &n, const StringName &ty) { return Variant(c->get_color(n, ty)); },
		        [](Control *c, const StringName &n, const StringName &ty) { return c->has_color(n, ty); },
		        Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1), Color(0, 0, 0, 1) },
		{ "constant", [](Theme *t, const StringName &n, const StringName &ty, const Variant &v) { t->set_constant(n, ty, v); },
		        [](Control *c, const StringName &n, const Variant &v) { c->add_constant_override(n, v); },
		        [](Control *c, const StringName &n, const StringName &ty) { return Variant(c->get_constant(n, ty)); },
		        [](Control *c, const StringName &n, const StringName &ty) { return c->has_constant(n, ty); },
		        11, 22, 33, 0 },
		{ "shader", [](Theme *t, const StringName &n, const StringName &ty, const Variant &v) { t->set_shader(n, ty, v); },
		        [](Control *c, const StringName &n, const Variant &v) { c->add_shader_override(n, v); },
		        [](Control *c, const StringName &n, const StringName &ty) { return Variant(c->get_shader(n, ty)); },
		        [](Control *c, const StringName &n, const StringName &ty) { return c->has_shader(n, ty); },
		        shader(), shader(), shader(), Variant(Ref<Shader>()) },
	};
}

TEST_F(ControlThemeTest, EachKindLooksUpOwnThenOwnersThenTheDefaultThenMisses) {
	// Grandparent G (themed) > plain control P > control C. Items: "own" as
	// C's override and in both themes; "owned" in G's theme and the default;
	// "fallen" in the default only; "typed" under "Custom" in G's theme.
	Control *g = plain(root(), Rect2(), "G");
	Control *p = plain(g, Rect2(), "P");
	Control *c = plain(p, Rect2(), "C");
	Ref<Theme> theme = memnew(Theme);
	const std::vector<Kind> table = kinds();
	for (const Kind &k : table) {
		SCOPED_TRACE(k.name);
		k.put(theme.ptr(), "own", "Control", k.owner);
		k.put(theme.ptr(), "owned", "Control", k.owner);
		k.put(theme.ptr(), "typed", "Custom", k.owner);
		k.put(fallback.ptr(), "own", "Control", k.fallback);
		k.put(fallback.ptr(), "owned", "Control", k.fallback);
		k.put(fallback.ptr(), "fallen", "Control", k.fallback);
		k.override_item(c, "own", k.own);
	}
	g->set_theme(theme);
	const struct {
		const char *name;
		const char *type;
		int source; // 0 own, 1 owner, 2 default, 3 miss
	} rows[] = {
		{ "own", "", 0 },
		{ "own", "Control", 1 }, // a named type skips the own overrides, even the class's own
		{ "owned", "", 1 },
		{ "typed", "Custom", 1 },
		{ "typed", "", 3 },
		{ "fallen", "", 2 },
		{ "fallen", "Custom", 3 },
		{ "nothing", "", 3 },
	};
	for (const Kind &k : table) {
		for (const auto &row : rows) {
			SCOPED_TRACE(testing::Message() << k.name << " " << row.name << " " << row.type);
			const Variant *expected[] = { &k.own, &k.owner, &k.fallback, &k.miss };
			Variant got = k.get(c, row.name, row.type);
			Variant want = *expected[row.source];
			// Resources compare by identity; values by value.
			EXPECT_TRUE(got == want);
			EXPECT_EQ(k.has(c, row.name, row.type), row.source != 3);
		}
		// The parent's override does not reach its child.
		k.override_item(p, "parent_only", k.own);
		EXPECT_FALSE(k.has(c, "parent_only", ""));
	}
}

TEST_F(ControlThemeTest, AnOwnersDefaultFontAnswersGetFontButNotHasFont) {
	Control *g = plain(root());
	Control *c = plain(g);
	Ref<Theme> theme = memnew(Theme);
	Ref<Font> own_default = memnew(BitmapFont);
	theme->set_default_theme_font(own_default);
	g->set_theme(theme);
	EXPECT_EQ(c->get_font("font"), own_default);
	EXPECT_FALSE(c->has_font("font"));
	Ref<Font> fallback_default = memnew(BitmapFont);
	fallback->set_default_theme_font(fallback_default);
	g->set_theme(Ref<Theme>());
	EXPECT_EQ(c->get_font("font"), fallback_default) << "the default theme's own font before the process-wide one";
}

TEST_F(ControlThemeTest, AWalkEndsAtAnOwnerWhoseParentIsNoControl) {
	Control *outer = plain(root());
	Ref<Theme> outer_theme = memnew(Theme);
	outer_theme->set_color("c", "Control", Color(1, 0, 0));
	outer->set_theme(outer_theme);
	Node *gap = memnew(Node);
	outer->add_child(gap);
	Control *inner = plain(gap);
	Ref<Theme> inner_theme = memnew(Theme);
	inner->set_theme(inner_theme);
	Control *leaf = plain(inner);
	EXPECT_EQ(leaf->get_color("c"), Color(0, 0, 0, 1));
	EXPECT_FALSE(leaf->has_color("c"));
}

TEST_F(ControlThemeTest, PropagationIsDepthFirstStopsAtOwnThemesAndSkipsPlainNodes) {
	std::vector<std::string> &log = theme_log;
	ThemeProbe *a = probe(root(), "A", &log);
	ThemeProbe *b = probe(a, "B", &log);
	ThemeProbe *b1 = probe(b, "B1", &log);
	Node2D *canvas = memnew(Node2D);
	a->add_child(canvas);
	ThemeProbe *under_canvas = probe(canvas, "UnderCanvas", &log);
	Node *plain_node = memnew(Node);
	a->add_child(plain_node);
	ThemeProbe *under_node = probe(plain_node, "UnderNode", &log);
	ThemeProbe *themed = probe(a, "Themed", &log);
	ThemeProbe *themed_child = probe(themed, "ThemedChild", &log);
	Ref<Theme> own = memnew(Theme);
	themed->set_theme(own);
	log.clear();

	Ref<Theme> theme = memnew(Theme);
	theme->set_constant("k", "ThemeProbe", 7);
	a->set_theme(theme);
	EXPECT_EQ(log, (std::vector<std::string>{ "B1", "B", "UnderCanvas", "A" }));
	EXPECT_EQ(b1->get_constant("k"), 7);
	EXPECT_EQ(under_canvas->get_constant("k"), 7);
	EXPECT_EQ(under_node->get_constant("k"), 0);
	EXPECT_EQ(themed_child->get_constant("k"), 7) << "through its own owner's parent";

	log.clear();
	a->set_theme(theme);
	EXPECT_TRUE(log.empty()) << "the same theme sends nothing";

	// The theme's "changed" reaches the subtree without moving owners.
	theme->set_constant("k", "ThemeProbe", 8);
	theme->set_constant("added", "ThemeProbe", 1); // a new entry: the theme says "changed"
	EXPECT_EQ(log, (std::vector<std::string>{ "B1", "B", "UnderCanvas", "A" }));
	EXPECT_EQ(b1->get_constant("k"), 8);

	// Clearing B's own theme hands it A as owner again, deepest first.
	b->set_theme(own);
	log.clear();
	b->set_theme(Ref<Theme>());
	EXPECT_EQ(log, (std::vector<std::string>{ "B1", "B" }));
	EXPECT_EQ(b1->get_constant("k"), 8);

	// The child hooks hand the owner in and take it out.
	ThemeProbe *late = memnew(ThemeProbe);
	late->set_name("Late");
	b->add_child(late);
	EXPECT_EQ(late->get_constant("k"), 8);
	b->remove_child(late);
	EXPECT_EQ(late->get_constant("k"), 0);
	memdelete(late);

	// An override tells only its own control.
	log.clear();
	b->add_constant_override("k", 1);
	EXPECT_EQ(log, (std::vector<std::string>{ "B" }));
}

TEST_F(ControlThemeTest, FontsAreCountedWithOneChangedConnectionEach) {
	Control *c = plain(root());
	Ref<Font> f = memnew(BitmapFont);
	Ref<Font> g = memnew(BitmapFont);
	c->add_font_override("a", f);
	c->add_font_override("b", f);
	EXPECT_TRUE(f->is_connected("changed", c, "_font_changed"));
	List<Object::Connection> connections;
	f->get_signal_connection_list("changed", &connections);
	EXPECT_EQ(connections.size(), 1);
	c->add_font_override("a", f); // the same font again: still held twice
	c->add_font_override("a", g);
	EXPECT_TRUE(f->is_connected("changed", c, "_font_changed")) << "\"b\" still holds it";
	EXPECT_TRUE(g->is_connected("changed", c, "_font_changed"));
	c->add_font_override("b", g);
	EXPECT_FALSE(f->is_connected("changed", c, "_font_changed"));

	// A change of a font in use redraws, re-themes and asks for a new minimum.
	ControlSignalLog *log = signals;
	log->listen(c, "minimum_size_changed", "min");
	g->emit_changed();
	flush();
	EXPECT_EQ(log->entries, (std::vector<std::string>{ "min" }));
}

TEST_F(ControlThemeTest, RefusedOverridesKeepWhatWasThere) {
	Control *c = plain(root());
	Ref<Texture> icon = memnew(ImageTexture);
	c->add_icon_override("i", icon);
	ReportCapture reports;
	c->add_icon_override("i", Ref<Texture>());
	c->add_shader_override("s", Ref<Shader>());
	c->add_style_override("b", Ref<StyleBox>());
	c->add_font_override("f", Ref<Font>());
	c->_unref_font(Ref<Font>(memnew(BitmapFont)));
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' p_icon.is_null() ' is true.", "Condition ' p_shader.is_null() ' is true.", "Condition ' p_style.is_null() ' is true.", "Condition ' p_font.is_null() ' is true.", "Condition ' !data.font_refcount.has(p_sc) ' is true." }));
	EXPECT_EQ(c->get_icon("i"), icon);
	EXPECT_FALSE(c->has_shader_override("s"));
}

/* A canvas node between a control and its owner can take the control away
 * from the owner; the owner may then be freed while the control lives on. */
TEST_F(ControlThemeTest, AFreedOwnerReachedThroughACanvasNodeCountsAsNone) {
	Control *themed = plain(root());
	Node2D *between = memnew(Node2D);
	themed->add_child(between);
	Control *orphan = plain(between);
	Ref<Theme> theme = memnew(Theme);
	theme->set_color("c", "Control", Color(1, 0, 0));
	themed->set_theme(theme);
	EXPECT_EQ(orphan->get_color("c"), Color(1, 0, 0));
	themed->remove_child(between);
	memdelete(themed);
	EXPECT_EQ(orphan->get_color("c"), Color(0, 0, 0, 1));
	EXPECT_FALSE(orphan->has_color("c"));
	memdelete(between);
}

} // namespace
