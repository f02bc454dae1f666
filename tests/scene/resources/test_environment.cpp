// Environment against the recording visual server: the construction's calls
// in order, every one of the 43 properties set and read back with the server
// call it makes (from a table written out from the property list), the index
// refusals, values kept as given; then over the headless build's own server,
// the values the server environment holds and a .tres round trip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/register_scene_types.h"
#include "scene/resources/environment.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/texture_calls.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace {

class EnvironmentTest : public testing::Test {
protected:
	TextureCalls calls;

	void SetUp() override {
		register_scene_types();
		scene_servers()->clear_calls();
	}
	void TearDown() override {
		// Canned answers are dropped along with the log, so that none set during a test reaches
		// the next one.
		scene_servers()->visual.rec.answers.clear();
		scene_servers()->clear_calls();
	}
};

// The order matters: each value is also the index of its server call in server_setter, so a kind
// added or moved here needs the same change there.
enum Kind {
	FX_ON, // set_enable_fx / is_fx_enabled
	FX, // fx_set_param / fx_get_param
	BG_MODE, // set_background / get_background
	BG, // set_background_param / get_background_param
};

struct PropertyRow {
	const char *name;
	Kind kind;
	// The enum value passed to the accessor, or -1 for the background mode, whose setter takes no
	// index.
	int index;
	// The type the property list gives, which new_value uses to choose what to set.
	Variant::Type type;
	const char *default_text; // the new resource's value, as text; "nil" for none
	// Kept apart from the listed type because values are stored as given. "glow/blur_scale" is
	// listed as a real, but its default is the integer 1.
	Variant::Type default_type;
};

// The property list in its order, with the accessor index and the default of
// a new Environment.
const PropertyRow property_rows[] = {
	{ "ambient_light/enabled", FX_ON, 0, Variant::BOOL, "False", Variant::BOOL },
	{ "ambient_light/color", FX, 0, Variant::COLOR, "0,0,0,1", Variant::COLOR },
	{ "ambient_light/energy", FX, 1, Variant::REAL, "1", Variant::REAL },
	{ "fxaa/enabled", FX_ON, 1, Variant::BOOL, "False", Variant::BOOL },
	{ "background/mode", BG_MODE, -1, Variant::INT, "1", Variant::INT },
	{ "background/color", BG, 1, Variant::COLOR, "0,0,0,1", Variant::COLOR },
	{ "background/texture", BG, 2, Variant::OBJECT, "[Object:null]", Variant::OBJECT },
	{ "background/cubemap", BG, 3, Variant::OBJECT, "[Object:null]", Variant::OBJECT },
	{ "background/energy", BG, 4, Variant::REAL, "1", Variant::REAL },
	{ "background/scale", BG, 5, Variant::REAL, "1", Variant::REAL },
	{ "background/glow", BG, 6, Variant::REAL, "0", Variant::REAL },
	{ "background/canvas_max_layer", BG, 0, Variant::INT, "nil", Variant::NIL },
	{ "glow/enabled", FX_ON, 2, Variant::BOOL, "False", Variant::BOOL },
	{ "glow/blur_passes", FX, 2, Variant::INT, "1", Variant::INT },
	{ "glow/blur_scale", FX, 3, Variant::REAL, "1", Variant::INT },
	{ "glow/blur_strength", FX, 4, Variant::REAL, "1", Variant::INT },
	{ "glow/blur_blend_mode", FX, 5, Variant::INT, "nil", Variant::NIL },
	{ "glow/bloom", FX, 6, Variant::REAL, "0", Variant::REAL },
	{ "glow/bloom_treshold", FX, 7, Variant::REAL, "0.5", Variant::REAL },
	{ "dof_blur/enabled", FX_ON, 3, Variant::BOOL, "False", Variant::BOOL },
	{ "dof_blur/blur_passes", FX, 8, Variant::INT, "1", Variant::INT },
	{ "dof_blur/begin", FX, 9, Variant::REAL, "100", Variant::REAL },
	{ "dof_blur/range", FX, 10, Variant::REAL, "10", Variant::REAL },
	{ "hdr/enabled", FX_ON, 4, Variant::BOOL, "False", Variant::BOOL },
	{ "hdr/tonemapper", FX, 11, Variant::REAL, "0", Variant::INT },
	{ "hdr/exposure", FX, 12, Variant::REAL, "0.4", Variant::REAL },
	{ "hdr/white", FX, 13, Variant::REAL, "1", Variant::REAL },
	{ "hdr/glow_treshold", FX, 14, Variant::REAL, "0.95", Variant::REAL },
	{ "hdr/glow_scale", FX, 15, Variant::REAL, "0.2", Variant::REAL },
	{ "hdr/min_luminance", FX, 16, Variant::REAL, "0.4", Variant::REAL },
	{ "hdr/max_luminance", FX, 17, Variant::REAL, "8", Variant::REAL },
	{ "hdr/exposure_adj_speed", FX, 18, Variant::REAL, "0.5", Variant::REAL },
	{ "fog/enabled", FX_ON, 5, Variant::BOOL, "False", Variant::BOOL },
	{ "fog/begin", FX, 19, Variant::REAL, "100", Variant::REAL },
	{ "fog/begin_color", FX, 20, Variant::COLOR, "0,0,0,1", Variant::COLOR },
	{ "fog/end_color", FX, 21, Variant::COLOR, "0,0,0,1", Variant::COLOR },
	{ "fog/attenuation", FX, 22, Variant::REAL, "1", Variant::REAL },
	{ "fog/bg", FX, 23, Variant::BOOL, "True", Variant::BOOL },
	{ "bcs/enabled", FX_ON, 6, Variant::BOOL, "False", Variant::BOOL },
	{ "bcs/brightness", FX, 24, Variant::REAL, "1", Variant::REAL },
	{ "bcs/contrast", FX, 25, Variant::REAL, "1", Variant::REAL },
	{ "bcs/saturation", FX, 26, Variant::REAL, "1", Variant::REAL },
	{ "srgb/enabled", FX_ON, 7, Variant::BOOL, "False", Variant::BOOL },
};

// Indexed by Kind.
const char *const server_setter[] = { "environment_set_enable_fx", "environment_fx_set_param", "environment_set_background", "environment_set_background_param" };

// Turns a value into text so that results can be compared and printed in one form. Nil gets a word
// of its own, which tells an unset slot from an empty string. The text does not show the type,
// since the integer 1 and the real 1 both read "1", so types are compared separately.
std::string text(const Variant &p_value) {
	if (p_value.get_type() == Variant::NIL)
		return "nil";
	CharString s = String(p_value).utf8();
	return s.get_data();
}

/* A value for row i that no default equals and the setter accepts. */
Variant new_value(const PropertyRow &p_row, int p_i) {
	// The kind comes first because an effect switch or the background mode has one fixed value,
	// whatever its row.
	switch (p_row.kind) {
		case FX_ON: return true;
		case BG_MODE: return Environment::BG_CANVAS;
		default: break;
	}
	switch (p_row.type) {
		// The only boolean row that gets here is "fog/bg", whose default is true.
		case Variant::BOOL: return false;
		// The row number makes each colour different, so a value written to the wrong slot shows
		// up. The last row is 42, which keeps the blue part below 1.
		case Variant::COLOR: return Color(0.25, 0.5, p_i / 64.0);
		case Variant::INT: return 3 + p_i;
		case Variant::OBJECT: return RefPtr(); // the empty reference the defaults hold
		// An eighth plus a whole number is exact in binary, so the text stays the same through the
		// server and the file. Row 2 gets 2.125.
		default: return 0.125 + p_i;
	}
}

} // namespace

// Pins the exact order of the calls a new Environment makes, so a setter moved, added or left out
// in the constructor fails here.
TEST_F(EnvironmentTest, ConstructionSendsTheDefaultsThroughTheSetters) {
	Ref<Environment> env = memnew(Environment);
	// Giving the RID a name lets the log show it as "E" whatever its number is.
	calls.names[env->get_rid()] = "E";
	CallRecord &rec = scene_servers()->visual.rec;
	// One create, one background mode, 6 of the 7 background parameters, 8 effect switches and 26
	// of the 27 effect parameters make 42 calls. An assertion that stops the test is needed, as
	// the fixed indices below read past the end of a shorter log.
	ASSERT_EQ(rec.calls.size(), 1u + 1 + 6 + 8 + 26);
	EXPECT_EQ(rec.calls[0].name, "environment_create");
	// The first argument is the environment's RID, so the mode is the second.
	EXPECT_EQ(calls.arg(rec.calls[1].args[1]), "1");
	std::vector<std::string> bg_params, fx_params;
	// Calls 2 to 7 are the background parameters, 8 to 15 the effect switches, and 16 to 41 the
	// effect parameters.
	for (size_t i = 2; i < 8; i++)
		bg_params.push_back(calls.arg(rec.calls[i].args[1]));
	for (size_t i = 8; i < 16; i++)
		EXPECT_EQ(rec.calls[i].name + " " + calls.arg(rec.calls[i].args[1]) + " " + calls.arg(rec.calls[i].args[2]), "environment_set_enable_fx " + std::to_string(i - 8) + " false");
	for (size_t i = 16; i < rec.calls.size(); i++) {
		EXPECT_EQ(rec.calls[i].name, "environment_fx_set_param");
		fx_params.push_back(calls.arg(rec.calls[i].args[1]));
	}
	// The canvas layer and the blend mode are never sent; fog attenuation
	// goes right after fog begin.
	EXPECT_EQ(bg_params, (std::vector<std::string>{ "1", "2", "3", "4", "5", "6" }));
	EXPECT_EQ(fx_params, (std::vector<std::string>{ "0", "1", "2", "3", "4", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "22", "20", "21", "23", "24", "25", "26" }));
	// Empties the log, so the only call left to see after the reference goes is the one that frees
	// the server's environment.
	calls.take();
	env.unref();
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "free: E" }));
}

TEST_F(EnvironmentTest, EveryPropertyListedSetAndReadBackWithItsServerCall) {
	Ref<Environment> env = memnew(Environment);
	calls.names[env->get_rid()] = "E";
	calls.take();

	List<PropertyInfo> list;
	env->get_property_list(&list);
	std::vector<std::string> listed;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		String name = E->get().name;
		// Keeps the stored names with a slash and drops the groups shared by other resources,
		// which leaves the Environment's own properties.
		if (E->get().usage & PROPERTY_USAGE_STORAGE && name.find("/") != -1 && !name.begins_with("resource/") && !name.begins_with("script/")) {
			listed.push_back(E->get().name.utf8().get_data());
			EXPECT_EQ(E->get().usage, PROPERTY_USAGE_DEFAULT) << listed.back();
		}
	}
	// The loop below uses one index for the listed names and the table, so a difference in length
	// has to stop the test here.
	ASSERT_EQ(listed.size(), sizeof(property_rows) / sizeof(property_rows[0]));

	for (int i = 0; i < int(listed.size()); i++) {
		const PropertyRow &row = property_rows[i];
		SCOPED_TRACE(row.name);
		EXPECT_EQ(listed[i], row.name);
		// Read before the set, while the slot still holds the constructor's default.
		Variant was = env->get(row.name);
		EXPECT_EQ(text(was), row.default_text);
		EXPECT_EQ(was.get_type(), row.default_type);

		Variant value = new_value(row, i);
		ReportCapture reports;
		env->set(row.name, value);
		EXPECT_TRUE(reports.empty());
		EXPECT_EQ(text(env->get(row.name)), text(value));
		// Builds the log line for this row: "ambient_light/energy" gives
		// "environment_fx_set_param: E 1 " followed by the value. The background mode has no
		// index, so its value comes right after the E.
		std::string sent = std::string(server_setter[row.kind]) + ": E ";
		if (row.index >= 0)
			sent += std::to_string(row.index) + " ";
		sent += calls.arg(value);
		// Comparing the whole log also shows that setting one property makes one call, with no
		// other setting sent again.
		EXPECT_EQ(calls.take(), (std::vector<std::string>{ sent }));
	}
}

TEST_F(EnvironmentTest, IndexRefusalsChangeNothing) {
	Ref<Environment> env = memnew(Environment);
	calls.take();
	struct Row {
		// Methods are called by name through Variant arguments, so an index outside the enum
		// passes as a plain integer and reaches the method's own check. Each limit is tried at its
		// first refused value, and for the setters at the last accepted one too: 8 is refused by
		// set_enable_fx and 7 is taken.
		const char *call;
		int index;
		const char *report; // null: taken
	} rows[] = {
		{ "set_background", -1, "Index p_bg out of size (BG_MAX)." },
		{ "set_background", 6, "Index p_bg out of size (BG_MAX)." },
		{ "set_background", 5, nullptr },
		{ "set_background_param", 7, "Index p_param out of size (BG_PARAM_MAX)." },
		{ "set_background_param", -1, "Index p_param out of size (BG_PARAM_MAX)." },
		{ "set_background_param", 5, nullptr },
		{ "get_background_param", 7, "Index p_param out of size (BG_PARAM_MAX)." },
		{ "set_enable_fx", 8, "Index p_effect out of size (FX_MAX)." },
		{ "set_enable_fx", 7, nullptr },
		{ "is_fx_enabled", -1, "Index p_effect out of size (FX_MAX)." },
		{ "fx_set_param", 27, "Index p_param out of size (FX_PARAM_MAX)." },
		{ "fx_set_param", 26, nullptr },
		{ "fx_get_param", 27, "Index p_param out of size (FX_PARAM_MAX)." },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::string(row.call) + " " + std::to_string(row.index));
		ReportCapture reports;
		Variant::CallError err;
		// The 2.0 serves every setter that takes a value. It is a real for the parameters and
		// counts as true for an effect switch.
		Variant index = row.index, value = 2.0;
		const Variant *args[] = { &index, &value };
		std::string name = row.call;
		// A search from position 0 that answers 0 is a starts-with check. The name fx_set_param
		// does not start that way and is matched in full.
		bool is_setter = name.rfind("set_", 0) == 0 || name == "fx_set_param";
		// set_background takes the mode alone, and the getters take just the index.
		int argc = name == "set_background" ? 1 : (is_setter ? 2 : 1);
		Variant ret = env->call(row.call, args, argc, err);
		ASSERT_EQ(err.error, Variant::CallError::CALL_OK);
		// Taken on every pass, so the log holds only this row's calls.
		std::vector<std::string> sent = calls.take();
		if (row.report) {
			EXPECT_EQ(reports.texts(), (std::vector<std::string>{ row.report }));
			EXPECT_TRUE(sent.empty());
			if (!is_setter) {
				// A refused getter still answers: false for a switch, nil for a parameter.
				EXPECT_EQ(text(ret), name == "is_fx_enabled" ? "False" : "nil");
			}
		} else {
			EXPECT_TRUE(reports.empty());
			// The rows without a report are all setters, so each has exactly one server call to
			// show.
			EXPECT_EQ(sent.size(), 1u);
		}
	}
	// These are the values of the accepted rows: mode 5 is the canvas, background parameter 5 is
	// the scale, and switch 7 is sRGB. The refused rows around them changed none of the three.
	EXPECT_EQ(env->get_background(), Environment::BG_CANVAS);
	EXPECT_EQ(text(env->get("background/scale")), "2");
	EXPECT_TRUE(env->is_fx_enabled(Environment::FX_SRGB));

	// Values are kept and forwarded as given, whatever the slot's type.
	env->set_background_param(Environment::BG_PARAM_COLOR, "text");
	EXPECT_EQ(env->get_background_param(Environment::BG_PARAM_COLOR).get_type(), Variant::STRING);
	// The RID has no name in this test, so the log prints it as "rid"; the 1 is the colour
	// parameter's index and "text" the value.
	EXPECT_EQ(calls.take().back(), "environment_set_background_param: rid 1 text");
}

TEST_F(EnvironmentTest, ServerHoldsTheValuesAndATresKeepsThemAll) {
	// Runs in a process of its own because it builds a complete visual server on the dummy
	// rasterizer, apart from the recording one the other tests share. Both resources are released
	// before the server is finished, since dropping an Environment calls the server to free its
	// RID.
	EXPECT_IN_FRESH_PROCESS({
		RasterizerDummy *rasterizer = memnew(RasterizerDummy);
		VisualServerRaster *visual = memnew(VisualServerRaster(rasterizer));
		visual->init();
		TempFolder folder("environment-forms");
		TestGlobals globals(folder.str());
		ReportCapture reports;

		Ref<Environment> env = memnew(Environment);
		RID rid = env->get_rid();
		EXPECT_EQ(visual->environment_get_background(rid), VisualServer::ENV_BG_DEFAULT_COLOR);
		EXPECT_EQ(text(visual->environment_fx_get_param(rid, VisualServer::ENV_FX_PARAM_HDR_EXPOSURE)), "0.4");
		const int count = sizeof(property_rows) / sizeof(property_rows[0]);
		for (int i = 0; i < count; i++)
			env->set(property_rows[i].name, new_value(property_rows[i], i));
		EXPECT_EQ(visual->environment_get_background(rid), VisualServer::ENV_BG_CANVAS);
		for (int i = 0; i < count; i++) {
			const PropertyRow &row = property_rows[i];
			SCOPED_TRACE(row.name);
			Variant held;
			// Each kind is read back through its own getter on the server. The background mode has
			// none that takes an index, so it is checked before the loop and skipped here.
			if (row.kind == FX_ON)
				held = visual->environment_is_fx_enabled(rid, VisualServer::EnvironmentFx(row.index));
			else if (row.kind == FX)
				held = visual->environment_fx_get_param(rid, VisualServer::EnvironmentFxParam(row.index));
			else if (row.kind == BG)
				held = visual->environment_get_background_param(rid, VisualServer::EnvironmentBGParam(row.index));
			else
				continue;
			// Both sides should hold what was set: the resource its own copy, the server the one
			// it was sent.
			EXPECT_EQ(text(held), text(env->get(row.name)));
		}

		ASSERT_EQ(ResourceSaver::save("res://sky.tres", env), OK);
		Ref<Environment> loaded = ResourceLoader::load("res://sky.tres", "", true);
		ASSERT_TRUE(loaded.is_valid());
		for (int i = 0; i < count; i++) {
			SCOPED_TRACE(property_rows[i].name);
			EXPECT_EQ(text(loaded->get(property_rows[i].name)), text(env->get(property_rows[i].name)));
			// Compared on its own because the text of an integer and of a whole real is the same,
			// so a type lost in the file would otherwise pass.
			EXPECT_EQ(loaded->get(property_rows[i].name).get_type(), env->get(property_rows[i].name).get_type());
		}
		EXPECT_TRUE(reports.empty()) << reports.last().error;
		env.unref();
		loaded.unref();
		visual->finish();
		memdelete(visual);
		memdelete(rasterizer);
	});
}
