// Theme: a table of set, get, has, clear and list over the six kinds with
// hits, misses, null entries, the process-wide fallbacks and the clear
// reports; the changes each operation tells; fonts counted once however often
// they are held, with their "changed" forwarded once; copying the default
// theme; the "type/kind/name" property form; and a theme of every kind saved
// as .tres and loaded back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/register_scene_types.h"
#include "scene/resources/theme.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/signal_tally.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// The fixture guards state that outlives a test: the fallback icon, style box and font are
// process-wide, so TearDown puts the font back and empties the other two. A test that replaces the
// default theme has to restore that itself.
class ThemeTest : public testing::Test {
protected:
	// Counts what the watched themes tell. take() hands back the count and starts again from zero,
	// so an expectation covers just the steps since the previous take().
	SignalTally *counter = nullptr;
	Ref<Font> saved_font;

	void SetUp() override {
		register_scene_types();
		ObjectTypeDB::register_type<SignalTally>();
		counter = memnew(SignalTally);
		saved_font = Theme::get_default_font();
	}
	void TearDown() override {
		// Themes are held by handles local to the test bodies, so they are released before the
		// counter that watched them is deleted.
		memdelete(counter);
		Theme::set_default_icon(Ref<Texture>());
		Theme::set_default_style(Ref<StyleBox>());
		Theme::set_default_font(saved_font);
	}
};

/* One kind's operations over Variants, so one table walks all six. */
struct Kind {
	// Spelled exactly as in the conditions theme.cpp reports, because the expected texts are built
	// from it; it also singles out the shader row in the type list check.
	const char *map;
	std::function<void(Theme *, const StringName &, const StringName &, const Variant &)> set;
	std::function<Variant(Theme *, const StringName &, const StringName &)> get;
	std::function<bool(Theme *, const StringName &, const StringName &)> has;
	std::function<void(Theme *, const StringName &, const StringName &)> clear;
	std::function<void(Theme *, const StringName &, List<StringName> *)> list;
	Variant a, b; // two values to store
	// Left empty for colours and constants; the walk takes that as a kind without null entries and
	// stores a real value instead.
	Variant nothing; // a null handle where the kind has one
	// The two differ only for icons, style boxes and fonts, which have a process-wide fallback. In
	// both, a shader miss is null, a colour miss opaque black and a constant miss 0.
	Variant miss, miss_with_defaults; // what get gives for an absent item
	bool replacing_emits;
};

// One object or empty side is enough to compare by object pointer, so two handles match only when
// they hold the same object or are both null. Colours and integers are compared by value.
bool same(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() == Variant::OBJECT || p_b.get_type() == Variant::OBJECT || p_a.get_type() == Variant::NIL || p_b.get_type() == Variant::NIL)
		return (Object *)p_a == (Object *)p_b;
	return p_a == p_b;
}

std::vector<std::string> names_of(const List<StringName> &p_list) {
	std::vector<std::string> out;
	for (const List<StringName>::Element *E = p_list.front(); E; E = E->next())
		out.push_back(String(E->get()).utf8().get_data());
	return out;
}

} // namespace

// Each kind gets a fresh theme and the same walk: misses, a new item, a replacement, a second
// entry, refused clears, real clears. The steps build on one another, and a take() covers the
// steps before it, so moving one shifts later expectations.
TEST_F(ThemeTest, EveryKindSetsGetsHasClearsAndLists) {
	Ref<Texture> icon_a = memnew(AtlasTexture), icon_b = memnew(AtlasTexture), default_icon = memnew(AtlasTexture);
	Ref<StyleBox> style_a = memnew(StyleBoxFlat), style_b = memnew(StyleBoxEmpty), default_style = memnew(StyleBoxEmpty);
	Ref<Font> font_a = memnew(BitmapFont), font_b = memnew(BitmapFont), default_font = memnew(BitmapFont), own_font = memnew(BitmapFont);
	Ref<Shader> shader_a = memnew(CanvasItemShader), shader_b = memnew(CanvasItemShader);
	// An object-typed Variant holding null, not an empty one. The null entry step looks at that
	// type, so an empty Variant here would skip it for the four handle kinds.
	const Variant none = Variant((Object *)nullptr);

	// Rows fill Kind by position: after the lambdas come a, b, nothing, miss, miss_with_defaults
	// and replacing_emits.
	Kind kinds[] = {
		{ "icon_map", [](Theme *t, const StringName &n, const StringName &ty, const Variant &v) { t->set_icon(n, ty, v); },
		        [](Theme *t, const StringName &n, const StringName &ty) { return Variant(t->get_icon(n, ty)); },
		        [](Theme *t, const StringName &n, const StringName &ty) { return t->has_icon(n, ty); },
		        [](Theme *t, const StringName &n, const StringName &ty) { t->clear_icon(n, ty); },
		        [](Theme *t, const StringName &ty, List<StringName> *l) { t->get_icon_list(ty, l); },
		        icon_a, icon_b, none, none, default_icon, false },
		{ "style_map", [](Theme *t, const StringName &n, const StringName &ty, const Variant &v) { t->set_stylebox(n, ty, v); },
		        [](Theme *t, const StringName &n, const StringName &ty) { return Variant(t->get_stylebox(n, ty)); },
		        [](Theme *t, const StringName &n, const StringName &ty) { return t->has_stylebox(n, ty); },
		        [](Theme *t, const StringName &n, const StringName &ty) { t->clear_stylebox(n, ty); },
		        [](Theme *t, const StringName &ty, List<StringName> *l) { t->get_stylebox_list(ty, l); },
		        style_a, style_b, none, none, default_style, true },
		{ "font_map", [](Theme *t, const StringName &n, const StringName &ty, const Variant &v) { t->set_font(n, ty, v); },
		        [](Theme *t, const StringName &n, const StringName &ty) { return Variant(t->get_font(n, ty)); },
		        [](Theme *t, const StringName &n, const StringName &ty) { return t->has_font(n, ty); },
		        [](Theme *t, const StringName &n, const StringName &ty) { t->clear_font(n, ty); },
		        [](Theme *t, const StringName &ty, List<StringName> *l) { t->get_font_list(ty, l); },
		        font_a, font_b, none, none, default_font, false },
		{ "shader_map", [](Theme *t, const StringName &n, const StringName &ty, const Variant &v) { t->set_shader(n, ty, v); },
		        [](Theme *t, const StringName &n, const StringName &ty) { return Variant(t->get_shader(n, ty)); },
		        [](Theme *t, const StringName &n, const StringName &ty) { return t->has_shader(n, ty); },
		        [](Theme *t, const StringName &n, const StringName &ty) { t->clear_shader(n, ty); },
		        [](Theme *t, const StringName &ty, List<StringName> *l) { t->get_shader_list(ty, l); },
		        shader_a, shader_b, none, none, none, false },
		{ "color_map", [](Theme *t, const StringName &n, const StringName &ty, const Variant &v) { t->set_color(n, ty, v); },
		        [](Theme *t, const StringName &n, const StringName &ty) { return Variant(t->get_color(n, ty)); },
		        [](Theme *t, const StringName &n, const StringName &ty) { return t->has_color(n, ty); },
		        [](Theme *t, const StringName &n, const StringName &ty) { t->clear_color(n, ty); },
		        [](Theme *t, const StringName &ty, List<StringName> *l) { t->get_color_list(ty, l); },
		        Color(1, 0, 0, 1), Color(0, 1, 0, 0.5), Variant(), Color(0, 0, 0, 1), Color(0, 0, 0, 1), false },
		{ "constant_map", [](Theme *t, const StringName &n, const StringName &ty, const Variant &v) { t->set_constant(n, ty, v); },
		        [](Theme *t, const StringName &n, const StringName &ty) { return Variant(t->get_constant(n, ty)); },
		        [](Theme *t, const StringName &n, const StringName &ty) { return t->has_constant(n, ty); },
		        [](Theme *t, const StringName &n, const StringName &ty) { t->clear_constant(n, ty); },
		        [](Theme *t, const StringName &ty, List<StringName> *l) { t->get_constant_list(ty, l); },
		        7, -3, Variant(), 0, 0, false },
	};
	for (const Kind &k : kinds) {
		SCOPED_TRACE(k.map);
		Ref<Theme> theme = memnew(Theme);
		// One counter follows a new theme on each pass; the take() that ends the loop body drops
		// leftovers, so the next kind starts from zero.
		counter->watch(theme.ptr());
		const StringName name = "normal", type = "Button", other = "pressed";

		// Misses, without and with the process-wide fallbacks.
		Theme::set_default_icon(Ref<Texture>());
		// The pass before leaves its fallback icon and style box set, so the fallbacks have to be
		// emptied again before the plain misses are read.
		Theme::set_default_style(Ref<StyleBox>());
		Theme::set_default_font(Ref<Font>());
		EXPECT_FALSE(k.has(theme.ptr(), name, type));
		EXPECT_TRUE(same(k.get(theme.ptr(), name, type), k.miss));
		// All three are set whatever the kind, which also shows that shaders, colours and
		// constants take nothing from them.
		Theme::set_default_icon(default_icon);
		Theme::set_default_style(default_style);
		Theme::set_default_font(default_font);
		EXPECT_TRUE(same(k.get(theme.ptr(), name, type), k.miss_with_defaults));

		// A new item tells; replacing it tells only for style boxes.
		k.set(theme.ptr(), name, type, k.a);
		// Six fallback changes came before this, and the count is still 1: changing a process-wide
		// fallback does not tell the theme's watchers.
		EXPECT_EQ(counter->take(), 1);
		EXPECT_TRUE(k.has(theme.ptr(), name, type));
		EXPECT_TRUE(same(k.get(theme.ptr(), name, type), k.a));
		EXPECT_FALSE(k.has(theme.ptr(), name, "Label"));
		EXPECT_FALSE(k.has(theme.ptr(), other, type));
		k.set(theme.ptr(), name, type, k.b);
		EXPECT_EQ(counter->take(), k.replacing_emits ? 1 : 0);
		EXPECT_TRUE(same(k.get(theme.ptr(), name, type), k.b));

		// A null handle is an entry, listed, but not a hit.
		if (k.nothing.get_type() != Variant::NIL) {
			k.set(theme.ptr(), other, type, k.nothing);
			EXPECT_FALSE(k.has(theme.ptr(), other, type));
			// The lookup treats the null entry like an absent one and goes on to the fallback: the
			// icon row gives default_icon, the shader row null.
			EXPECT_TRUE(same(k.get(theme.ptr(), other, type), k.miss_with_defaults));
		} else {
			// Colours and constants have no null, so a second real item keeps the list at two
			// names for all six kinds.
			k.set(theme.ptr(), other, type, k.a);
		}
		EXPECT_EQ(counter->take(), 1);
		List<StringName> listed;
		k.list(theme.ptr(), type, &listed);
		std::vector<std::string> names = names_of(listed);
		std::sort(names.begin(), names.end());
		EXPECT_EQ(names, (std::vector<std::string>{ "normal", "pressed" }));
		listed.clear();
		k.list(theme.ptr(), "Label", &listed);
		EXPECT_EQ(listed.size(), 0);

		// Clearing: the type and the name must be there; the type stays.
		ReportCapture reports;
		k.clear(theme.ptr(), name, "Label");
		k.clear(theme.ptr(), "missing", type);
		// For icon_map the first text reads "Condition ' !icon_map.has(p_type) ' is true." The
		// condition is quoted as the source writes it, so renaming a table or a parameter there
		// changes the text. An absent type gives only the first report.
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ std::string("Condition ' !") + k.map + ".has(p_type) ' is true.", std::string("Condition ' !") + k.map + "[p_type].has(p_name) ' is true." }));
		EXPECT_EQ(reports.reports[0].file, "scene/resources/theme.cpp");
		EXPECT_EQ(counter->take(), 0);
		k.clear(theme.ptr(), name, type);
		// For the handle kinds this entry is null and the has check denied it, yet it can be
		// cleared: the clear goes by the key, not by the handle.
		k.clear(theme.ptr(), other, type);
		EXPECT_EQ(counter->take(), 2);
		EXPECT_FALSE(k.has(theme.ptr(), name, type));
		listed.clear();
		k.list(theme.ptr(), type, &listed);
		EXPECT_EQ(listed.size(), 0);
		List<StringName> types;
		theme->get_type_list(&types);
		// The type has no items left but "Button" is still listed. The shader row expects no
		// types, as those known only to the shader table are left out.
		EXPECT_EQ(names_of(types), std::string(k.map) == "shader_map" ? std::vector<std::string>{} : std::vector<std::string>{ "Button" });
		EXPECT_TRUE(reports.count() == 2);

		// A font miss prefers the theme's own default font.
		theme->set_default_theme_font(own_font);
		// default_font is still the process-wide fallback here, so the theme's own font has to win
		// over it. No pass has a "normal" font entry left by now, which lets this check run for
		// all kinds.
		EXPECT_EQ(theme->get_font(name, type), own_font);
		theme->set_default_theme_font(Ref<Font>());
		Theme::set_default_font(Ref<Font>());
		// With the entry, the theme's own font and the process-wide font all absent, the lookup
		// ends in a null handle.
		EXPECT_TRUE(theme->get_font(name, type).is_null());
		counter->take();
	}
}

// "Button" is in both the colour and the constant tables and must come out once; "OnlyShaders"
// must not come out at all. The null style box and the null icon still file their types.
TEST_F(ThemeTest, TypesAreListedOnce) {
	Ref<Theme> theme = memnew(Theme);
	theme->set_color("font_color", "Button", Color());
	theme->set_constant("hseparation", "Button", 1);
	theme->set_stylebox("panel", "Panel", Ref<StyleBox>());
	theme->set_shader("shade", "OnlyShaders", Ref<Shader>());
	theme->set_icon("checked", "CheckBox", Ref<Texture>());
	List<StringName> types;
	theme->get_type_list(&types);
	std::vector<std::string> names = names_of(types);
	std::sort(names.begin(), names.end());
	EXPECT_EQ(names, (std::vector<std::string>{ "Button", "CheckBox", "Panel" }));
	List<StringName> style_types;
	theme->get_stylebox_types(&style_types);
	EXPECT_EQ(names_of(style_types), std::vector<std::string>{ "Panel" });

	Variant::CallError err;
	// Called by name, the method returns its names as a string array instead of filling a list;
	// the argument has no effect on the three types returned.
	Variant listed = theme->call("get_type_list", "ignored");
	(void)err;
	EXPECT_EQ(DVector<String>(listed).size(), 3);
}

// A theme holds a font through items and through its default slot. The test takes the holds up to
// four and back to none, checking that one connection serves them all and ends with the last.
TEST_F(ThemeTest, FontsAreCountedAndTheirChangesForwardedOnce) {
	Ref<Theme> theme = memnew(Theme);
	Ref<BitmapFont> font = memnew(BitmapFont);
	counter->watch(theme.ptr());
	theme->set_font("a", "Button", font);
	theme->set_font("b", "Button", font);
	theme->set_font("c", "Label", font);
	theme->set_default_theme_font(font);
	// Three new items and the default font each tell once: 3 + 1.
	EXPECT_EQ(counter->take(), 4);
	theme->set_default_theme_font(font); // the same font: nothing
	EXPECT_EQ(counter->take(), 0);

	font->update_changes();
	// A connection for each of the four holds would give 4 here.
	EXPECT_EQ(counter->take(), 1);
	font->set_distance_field_hint(true);
	EXPECT_EQ(counter->take(), 1);

	ReportCapture reports;
	theme->clear_font("a", "Button");
	theme->set_font("b", "Button", Ref<Font>()); // replaced: counted out
	theme->set_default_theme_font(Ref<Font>());
	// The clear and the emptied default each tell, while the replacement is silent: 1 + 0 + 1. The
	// holds went from 4 to 1.
	EXPECT_EQ(counter->take(), 2);
	font->update_changes();
	EXPECT_EQ(counter->take(), 1); // still held under Label/c
	theme->clear_font("c", "Label");
	counter->take();
	font->update_changes();
	EXPECT_EQ(counter->take(), 0);
	// Asks the font directly, so a connection that is left over but quiet would be caught too.
	// Signal and method are given by name and have to match what the theme connects.
	EXPECT_FALSE(font->is_connected("changed", theme.ptr(), "_emit_theme_changed"));
	// Dropping a connection that is not there is an engine error, so the empty capture shows it
	// was dropped once and not once per released hold.
	EXPECT_TRUE(reports.empty());

	// A theme that goes drops its connections.
	Ref<BitmapFont> kept = memnew(BitmapFont);
	{
		Ref<Theme> brief = memnew(Theme);
		// kept has its own handle outside the block, so the font outlives the theme and its next
		// change is emitted after the theme is gone.
		brief->set_font("x", "X", kept);
	}
	kept->update_changes(); // no one to tell, nothing to crash on
}

TEST_F(ThemeTest, CopyingTheDefaultTheme) {
	// TearDown does not restore the default theme, so the last line here does. The test uses only
	// EXPECT checks, so a failed one still lets it reach that line.
	Ref<Theme> saved = Theme::get_default();
	Ref<Theme> def = memnew(Theme);
	Ref<BitmapFont> font = memnew(BitmapFont);
	def->set_font("font", "Label", font);
	def->set_color("font_color", "Label", Color(1, 0, 0, 1));
	def->set_constant("line_spacing", "Label", 3);
	Theme::set_default(def);

	counter->watch(def.ptr());
	def->copy_default_theme(); // itself: nothing copied, still told
	EXPECT_EQ(counter->take(), 1);
	// Emptying the tables before reading the source would lose this value, since source and target
	// are one theme.
	EXPECT_EQ(def->get_constant("line_spacing", "Label"), 3);

	Ref<Theme> theme = memnew(Theme);
	Ref<BitmapFont> own = memnew(BitmapFont), old = memnew(BitmapFont);
	Ref<Shader> shader = memnew(CanvasItemShader);
	theme->set_default_theme_font(own);
	theme->set_shader("s", "Label", shader);
	theme->set_font("old", "Label", old);
	theme->set_color("gone", "Button", Color(0, 0, 1, 1));
	// def is still watched, so from here the counter adds up what both themes tell.
	counter->watch(theme.ptr());
	theme->copy_default_theme();
	// One tell for the whole copy, however many items came over, and none from def.
	EXPECT_EQ(counter->take(), 1);
	EXPECT_EQ(theme->get_font("font", "Label"), font);
	EXPECT_EQ(theme->get_color("font_color", "Label"), Color(1, 0, 0, 1));
	// Colours and fonts are replaced as whole tables, not merged, so items the default theme lacks
	// disappear. The shader table and the theme's own default font are left alone.
	EXPECT_FALSE(theme->has_color("gone", "Button"));
	EXPECT_FALSE(theme->has_font("old", "Label"));
	EXPECT_EQ(theme->get_shader("s", "Label"), shader);
	EXPECT_EQ(theme->get_default_theme_font(), own);

	// The copy has to let go of the fonts it overwrites, or this change would still reach the
	// theme.
	old->update_changes();
	EXPECT_EQ(counter->take(), 0);
	font->update_changes(); // both themes hold it
	EXPECT_EQ(counter->take(), 2);
	ReportCapture reports;
	// Setting null already gives up the hold, and the clear then removes a null entry. The hold
	// must not be given up twice, which the empty capture checks.
	theme->set_font("font", "Label", Ref<Font>());
	theme->clear_font("font", "Label");
	EXPECT_TRUE(reports.empty());
	font->update_changes();
	EXPECT_EQ(counter->take(), 2); // the clear, then the default theme only
	Theme::set_default(saved);
}

TEST_F(ThemeTest, ItemsAsProperties) {
	Ref<Theme> theme = memnew(Theme);
	counter->watch(theme.ptr());
	bool valid = false;
	theme->set("Button/colors/font_color", Color(1, 0, 0, 1), &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(counter->take(), 1);
	theme->set("Button/colors/font_color", Color(0, 1, 0, 1));
	EXPECT_EQ(counter->take(), 0);
	EXPECT_EQ(theme->get_color("font_color", "Button"), Color(0, 1, 0, 1));
	theme->set("Button/constants/hseparation", 4);
	theme->set("CheckBox/icons/checked", Ref<Resource>(memnew(StyleBoxEmpty))); // not a texture: a null entry
	theme->set("Button/colors/size/extra", Color(0, 0, 1, 1)); // past a third "/": ignored
	EXPECT_EQ(theme->get_color("size", "Button"), Color(0, 0, 1, 1));
	EXPECT_FALSE(theme->has_icon("checked", "CheckBox"));

	// With a fallback icon in place, the two icon rows below still expect null, so reading an item
	// as a property goes around that fallback.
	Theme::set_default_icon(Ref<Texture>(memnew(AtlasTexture)));
	struct Row {
		const char *path;
		// Says whether the path has an accepted form, not whether the item exists:
		// "Button/colors/missing" is valid and reads opaque black, while "Button/shaders/x" is
		// refused.
		bool valid;
		Variant value;
	} rows[] = {
		{ "Button/colors/missing", true, Color(0, 0, 0, 1) },
		{ "Button/constants/missing", true, 0 },
		{ "Button/constants/hseparation", true, 4 },
		{ "Button/icons/missing", true, Variant((Object *)nullptr) },
		{ "CheckBox/icons/checked", true, Variant((Object *)nullptr) },
		{ "Button/styles/missing", true, Variant((Object *)nullptr) },
		{ "Button/fonts/missing", true, Variant((Object *)nullptr) },
		{ "Button/shaders/x", false, Variant() },
		{ "Button/other/x", false, Variant() },
		{ "Button/colors", false, Variant() },
		{ "nothing", false, Variant() },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.path);
		// Starts as the opposite of the expected answer, so a get that leaves it untouched fails.
		bool found = !row.valid;
		Variant got = theme->get(row.path, &found);
		EXPECT_EQ(found, row.valid);
		if (row.valid) {
			EXPECT_TRUE(same(got, row.value));
		} else {
			bool stored = true;
			theme->set(row.path, 1, &stored);
			EXPECT_FALSE(stored);
		}
	}
	// The constant, the null icon and "size" were new entries: 3. The reads, the refused sets and
	// the fallback change add nothing.
	EXPECT_EQ(counter->take(), 3);

	List<PropertyInfo> props;
	theme->get_property_list(&props);
	std::vector<std::string> after;
	bool in_theme = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		const PropertyInfo &p = E->get();
		// Whatever is listed before the "Theme" category is skipped, so the comparison below sees
		// only what the theme itself adds.
		if (p.usage == PROPERTY_USAGE_CATEGORY && p.name == "Theme")
			in_theme = true;
		else if (in_theme && !p.name.begins_with("script/")) // the object's own comes last
			after.push_back(p.name.utf8().get_data() + std::string(" ") + std::to_string(p.usage) + " " + p.hint_string.utf8().get_data());
	}
	// Compared without sorting, so the order counts: default_font first, then the items by path.
	// The null icon entry is listed too, with a usage value of its own.
	EXPECT_EQ(after, (std::vector<std::string>{ "default_font 7 Font", "Button/colors/font_color 7 ", "Button/colors/size 7 ", "Button/constants/hseparation 7 ", "CheckBox/icons/checked 16391 Texture" }));
}

TEST_F(ThemeTest, ThemesRoundTripThroughTres) {
	TempFolder tmp;
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));

	Ref<Theme> theme = memnew(Theme);
	Ref<AtlasTexture> icon = memnew(AtlasTexture);
	icon->set_region(Rect2(1, 2, 3, 4));
	Ref<StyleBoxFlat> style = memnew(StyleBoxFlat);
	style->set_border_size(2);
	Ref<BitmapFont> font = memnew(BitmapFont);
	font->add_char('A', -1, Rect2(0, 0, 7, 9));
	theme->set_icon("checked", "CheckBox", icon);
	// Has to be written out as null: if it were left out, the reloaded list would have one icon
	// name instead of two.
	theme->set_icon("unset", "CheckBox", Ref<Texture>());
	theme->set_stylebox("normal", "Button", style);
	theme->set_font("font", "Button", font);
	theme->set_color("font_color", "Button", Color(1, 0.5, 0, 1));
	theme->set_constant("hseparation", "Button", -2);
	theme->set_shader("s", "Button", Ref<Shader>(memnew(CanvasItemShader))); // no stored form
	theme->set_default_theme_font(font);
	ASSERT_EQ(ResourceSaver::save("res://theme.tres", theme), OK);
	std::string text = tmp.read("project/theme.tres");
	EXPECT_NE(text.find("CheckBox/icons/unset = null"), std::string::npos) << text;
	EXPECT_EQ(text.find("shaders"), std::string::npos) << text;

	// The last argument asks for a load past the cache, so the theme is rebuilt from the text.
	Ref<Theme> back = ResourceLoader::load("res://theme.tres", "", true);
	ASSERT_TRUE(back.is_valid());
	Ref<AtlasTexture> icon_back = back->get_icon("checked", "CheckBox");
	ASSERT_TRUE(icon_back.is_valid());
	EXPECT_EQ(icon_back->get_region(), Rect2(1, 2, 3, 4));
	List<StringName> icons;
	back->get_icon_list("CheckBox", &icons);
	EXPECT_EQ(icons.size(), 2);
	Ref<StyleBoxFlat> style_back = back->get_stylebox("normal", "Button");
	ASSERT_TRUE(style_back.is_valid());
	EXPECT_EQ(style_back->get_border_size(), 2);
	Ref<BitmapFont> font_back = back->get_font("font", "Button");
	ASSERT_TRUE(font_back.is_valid());
	EXPECT_EQ(font_back->get_char_size('A'), Size2(7, 9));
	EXPECT_EQ(back->get_default_theme_font(), font_back); // one font, shared
	EXPECT_EQ(back->get_color("font_color", "Button"), Color(1, 0.5, 0, 1));
	EXPECT_EQ(back->get_constant("hseparation", "Button"), -2);
	EXPECT_FALSE(back->has_shader("s", "Button"));

	// A tally attached after the load counts nothing from loading. The font sits in an item and in
	// the default slot, yet one hit is expected, so loading has to count holds as the setters do.
	SignalTally *told = memnew(SignalTally);
	told->watch(back.ptr());
	font_back->update_changes();
	EXPECT_EQ(told->hits, 1);
	memdelete(told);
}
