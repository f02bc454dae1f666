// BakedLight against the recording visual server: the construction, the
// format's multiplier, the lightmap list and its resends, the editor entries
// and their refusals, the bake-flag index check and an odd lightmap array;
// then over the headless build's own server, the server-held defaults, an
// octree with its light data, and a .tres round trip that keeps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/register_scene_types.h"
#include "scene/resources/baked_light.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/texture_calls.h"
#include "tests/support/fresh_process.h"
#include "tests/support/report_capture.h"

namespace {

// Test fixture for code that talks to the recording visual server. The names map turns RIDs into
// short labels, so expected calls read as "baked_light_add_lightmap: B T1 0". take() hands over
// the calls since the last take(), so the order of takes in a test decides which calls each
// expectation sees.
class BakedLightTest : public testing::Test {
protected:
	TextureCalls calls;

	void SetUp() override {
		register_scene_types();
		scene_servers()->clear_calls();
	}
	// scene_servers() outlives the fixture object, so canned answers and calls left there would
	// otherwise reach the next test.
	void TearDown() override {
		scene_servers()->visual.rec.answers.clear();
		scene_servers()->clear_calls();
	}

	// Labels the light "B" and drops its creation call, so the test's first take() starts empty.
	// ConstructionFormatAndDefaults builds its light by hand because it has to see that call.
	Ref<BakedLight> light() {
		Ref<BakedLight> made = memnew(BakedLight);
		calls.names[made->get_rid()] = "B";
		calls.take();
		return made;
	}
	Ref<ImageTexture> texture(const char *p_name) {
		Ref<ImageTexture> made = memnew(ImageTexture);
		calls.names[made->get_rid()] = p_name;
		calls.take();
		return made;
	}
};

// Goes through the Variant string form, so that byte and int arrays can be compared with EXPECT_EQ
// and a mismatch prints their contents.
std::string text(const Variant &p_value) {
	CharString s = String(p_value).utf8();
	return s.get_data();
}

/* An octree of 4 x 4 texels whose header names a light texture of 2 x 2. */
DVector<uint8_t> octree_bytes() {
	DVector<uint8_t> bytes;
	bytes.resize(4 * 4 * 4);
	DVector<uint8_t>::Write w = bytes.write();
	// The pattern wraps at 256 (i = 37 gives 259, stored as 3), yet all 64 bytes differ because 7
	// is odd. A shifted or lost byte therefore shows up in a comparison.
	for (int i = 0; i < bytes.size(); i++)
		w[i] = uint8_t(i * 7);
	const uint8_t header[] = { 4, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3f, 9, 0, 0, 0, 5, 0, 0, 0, 2, 0, 2, 0 };
	// Written after the fill so that the header wins: bytes 0 to 27 are replaced, and 28 to 63
	// keep the pattern.
	for (size_t i = 0; i < sizeof(header); i++)
		w[i] = header[i];
	return bytes;
}

} // namespace

// The light lives in an inner block so that its last reference goes before the final take(), which
// then sees the free.
TEST_F(BakedLightTest, ConstructionFormatAndDefaults) {
	{
		Ref<BakedLight> bl = memnew(BakedLight);
		calls.names[bl->get_rid()] = "B";
		EXPECT_EQ(calls.take(), (std::vector<std::string>{ "baked_light_create" }));
		EXPECT_EQ(bl->get_mode(), BakedLight::MODE_OCTREE);
		EXPECT_EQ(bl->get_format(), BakedLight::FORMAT_RGB);
		EXPECT_EQ(bl->get_cell_subdivision(), 8);
		EXPECT_EQ(bl->get_initial_lattice_subdiv(), 4);
		EXPECT_EQ(bl->get_bounces(), 1);
		EXPECT_EQ(bl->get_plot_size(), 2.5f);
		EXPECT_EQ(bl->get_energy_multiplier(), 2.0f);
		// Comparison is exact, so the f suffix matters for 0.7 and 0.05: their float and double
		// values differ.
		EXPECT_EQ(bl->get_gamma_adjust(), 0.7f);
		EXPECT_EQ(bl->get_cell_extra_margin(), 0.05f);
		EXPECT_EQ(bl->get_ao_radius(), 2.5f);
		EXPECT_EQ(bl->get_ao_strength(), 0.7f);
		EXPECT_EQ(bl->get_saturation(), 1.0f);
		// One entry per flag, in enum order. The loop runs to BAKE_MAX, so a new flag needs an
		// entry here, and the refused index 5 further down has to move with it.
		const bool flags[] = { true, false, true, false, false };
		for (int i = 0; i < BakedLight::BAKE_MAX; i++)
			EXPECT_EQ(bl->get_bake_flag(BakedLight::BakeFlags(i)), flags[i]) << i;
		EXPECT_EQ(bl->get_lightmaps_count(), 0);

		struct Row {
			BakedLight::Format format;
			const char *sent;
		} rows[] = {
			{ BakedLight::FORMAT_HDR8, "baked_light_set_lightmap_multiplier: B 8" },
			{ BakedLight::FORMAT_RGB, "baked_light_set_lightmap_multiplier: B 1" },
			{ BakedLight::FORMAT_HDR16, "baked_light_set_lightmap_multiplier: B 1" },
		};
		// Only HDR8 has a multiplier other than 1. It comes first, so the RGB row also proves that
		// leaving HDR8 sends 1 again instead of keeping 8.
		for (const Row &row : rows) {
			bl->set_format(row.format);
			EXPECT_EQ(calls.take(), (std::vector<std::string>{ row.sent }));
			EXPECT_EQ(bl->get_format(), row.format);
		}
		// Both values are set by property name, but the take below holds just the mode call: a
		// bake flag stays in the resource and is not sent to the server.
		bl->set("mode/mode", BakedLight::MODE_LIGHTMAPS);
		bl->set("baking_flags/linear_color", true);
		EXPECT_TRUE(bl->get_bake_flag(BakedLight::BAKE_LINEAR_COLOR));
		EXPECT_EQ(calls.take(), (std::vector<std::string>{ "baked_light_set_mode: B 1" }));

		// The flag index is checked both ways.
		ReportCapture reports;
		// BAKE_MAX is 5, so 5 is one past the last flag and -1 is below the first. The two setters
		// and the getter give the same report, hence three equal texts, and the refused getter
		// falls back to false.
		bl->set_bake_flag(BakedLight::BakeFlags(5), true);
		bl->set_bake_flag(BakedLight::BakeFlags(-1), true);
		EXPECT_FALSE(bl->get_bake_flag(BakedLight::BakeFlags(5)));
		EXPECT_EQ(reports.texts(), (std::vector<std::string>(3, "Index p_flag out of size (BAKE_MAX).")));
	}
	// Exactly one call is left, which also shows that the two refused set_bake_flag calls sent
	// nothing.
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "free: B" }));
}

TEST_F(BakedLightTest, LightmapListIsResentWholeAfterEveryChange) {
	Ref<BakedLight> bl = light();
	Ref<ImageTexture> t1 = texture("T1"), t2 = texture("T2");

	// The size is cut toward zero in each component: 256.9 becomes 256, and -3.7 becomes -3, where
	// rounding down would give -4.
	bl->add_lightmap(t1, Vector2(256.9, -3.7));
	EXPECT_EQ(bl->get_lightmap_gen_size(0), Vector2(256, -3));
	bl->add_lightmap(t2, Vector2(1e30, NAN)); // saturates; NaN gives 0
	EXPECT_EQ(bl->get_lightmap_gen_size(1), Vector2(2147483647.0, 0));
	// Each add clears the server's list and sends all entries again, numbered from 0. One add
	// gives 2 calls and the next gives 3, so 5 are pending here.
	EXPECT_EQ(calls.take(), (std::vector<std::string>{
	                                "baked_light_clear_lightmaps: B",
	                                "baked_light_add_lightmap: B T1 0",
	                                "baked_light_clear_lightmaps: B",
	                                "baked_light_add_lightmap: B T1 0",
	                                "baked_light_add_lightmap: B T2 1",
	                        }));
	// Removing the first entry moves T2 from index 1 to 0, and the resend carries the new number.
	bl->erase_lightmap(0);
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "baked_light_clear_lightmaps: B", "baked_light_add_lightmap: B T2 0" }));
	EXPECT_EQ(bl->get_lightmap_texture(0), t2);

	{
		// One lightmap is left, so index 1 is the nearest refused one; -1 and 3 lie further out.
		// Setters change nothing, getters return an empty size or a null texture, and the empty
		// take() proves that a refused call does not trigger a resend.
		ReportCapture reports;
		bl->erase_lightmap(1);
		bl->set_lightmap_gen_size(-1, Vector2(1, 1));
		bl->set_lightmap_texture(1, t1);
		EXPECT_EQ(bl->get_lightmap_gen_size(3), Vector2());
		EXPECT_TRUE(bl->get_lightmap_texture(1).is_null());
		EXPECT_EQ(reports.texts(), (std::vector<std::string>(5, "Index p_idx out of size (lightmaps.size()).")));
		EXPECT_TRUE(calls.take().empty());
	}

	// The stored array: pairs of size and texture, sizes as reals.
	Array data;
	// The empty Variant stands for a lightmap without a texture. It still takes a slot: the server
	// is told "none" for index 0, and T1 keeps index 1.
	data.push_back(Vector2(64, 64));
	data.push_back(Variant());
	data.push_back(Vector2(32, 16));
	data.push_back(t1);
	bl->set("lightmaps", data);
	// The stored array replaces the old list, so T2 is gone. The server gets one clear followed by
	// the two adds, not a full resend for each pair.
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "baked_light_clear_lightmaps: B", "baked_light_add_lightmap: B none 0", "baked_light_add_lightmap: B T1 1" }));
	Array back = bl->get("lightmaps");
	ASSERT_EQ(back.size(), 4);
	// The array comes back flat, size before texture, so pair n sits at 2n and 2n + 1. The missing
	// texture went in as an empty Variant but returns as an OBJECT holding a null pointer.
	EXPECT_EQ(back[0].get_type(), Variant::VECTOR2);
	EXPECT_EQ(Vector2(back[2]), Vector2(32, 16));
	EXPECT_EQ(back[1].get_type(), Variant::OBJECT);
	EXPECT_EQ(back[1].operator Object *(), nullptr);
	EXPECT_EQ(back[3].operator Object *(), t1.ptr());

	// An unpaired last size is left out, and reported.
	{
		ReportCapture reports;
		Array odd;
		odd.push_back(Vector2(8, 8));
		odd.push_back(t2);
		odd.push_back(Vector2(4, 4));
		// Three elements make one full pair, (8, 8) with T2, and that pair replaces the list. The
		// two calls are the clear and its single add.
		bl->_set_lightmap_data(odd);
		EXPECT_EQ(bl->get_lightmaps_count(), 1);
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' p_array.size() % 2 != 0 ' is true." }));
		EXPECT_EQ(calls.take().size(), 2u);
	}
	// Emptying the list still has to tell the server, so the clear goes out with no add after it.
	bl->clear_lightmaps();
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "baked_light_clear_lightmaps: B" }));
}

TEST_F(BakedLightTest, EditorEntriesAddAndChangeLightmaps) {
	Ref<BakedLight> bl = light();
	Ref<ImageTexture> t1 = texture("T1");

	// The list ends with one entry past the last lightmap, size first.
	List<PropertyInfo> list;
	bl->get_property_list(&list);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		names.push_back(E->get().name.utf8().get_data());
		// These entries have editor usage only, so they are not saved. The list itself is stored
		// through the "lightmaps" array, and the round-trip test checks that "lightmaps/0" is
		// absent from the file.
		if (String(E->get().name).begins_with("lightmaps/")) {
			EXPECT_EQ(E->get().usage, PROPERTY_USAGE_EDITOR);
		}
	}
	auto at = std::find(names.begin(), names.end(), "realtime/energy");
	// Stops the test before at[1] and at[2] would read past the end of the names.
	ASSERT_TRUE(at != names.end() && at + 2 < names.end());
	EXPECT_EQ(at[1], "lightmaps/0/gen_size");
	EXPECT_EQ(at[2], "lightmaps/0/texture");

	// The rows run in order on one light, so count_after builds up. While the list is empty, index
	// 0 is the adding slot, and an empty size or texture there adds nothing. The third row adds
	// t1; from then on index 0 changes that lightmap and index 1 is the adding slot. Index 3 is
	// greater than the count of 1 and is refused with a report.
	struct Row {
		const char *name;
		Variant value;
		bool handled;
		const char *report; // null: none
		int count_after;
	} rows[] = {
		{ "lightmaps/0/gen_size", Vector2(), true, nullptr, 0 }, // nothing to add
		{ "lightmaps/0/texture", Variant(), true, nullptr, 0 },
		{ "lightmaps/0/texture", t1, true, nullptr, 1 }, // added with size (0, 0)
		{ "lightmaps/0/gen_size", Vector2(16, 8), true, nullptr, 1 },
		{ "lightmaps/3/texture", t1, false, "Condition ' idx>lightmaps.size() ' is true. returned: false", 1 },
		{ "lightmaps/-1/texture", t1, false, "Condition ' idx<0 ' is true. returned: false", 1 },
		{ "lightmaps/1/other", t1, true, nullptr, 1 },
		{ "lightmaps/1", t1, false, nullptr, 1 }, // too few pieces
		{ "lightmap", t1, false, nullptr, 1 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		ReportCapture reports;
		// Starts as false, so a true afterwards can only come from the call.
		bool valid = false;
		bl->set(row.name, row.value, &valid);
		EXPECT_EQ(valid, row.handled);
		// A refusal need not be reported: names with too few pieces come back as not handled with
		// no message, while a bad index gives one.
		if (row.report)
			EXPECT_EQ(reports.texts(), (std::vector<std::string>{ row.report }));
		else
			EXPECT_TRUE(reports.empty());
		EXPECT_EQ(bl->get_lightmaps_count(), row.count_after);
	}
	// The texture row added the lightmap with size (0, 0) and the next row replaced that size, so
	// the rows after it left it alone.
	EXPECT_EQ(bl->get_lightmap_gen_size(0), Vector2(16, 8));
	EXPECT_EQ(bl->get("lightmaps/0/texture").operator Object *(), t1.ptr());
	// The adding slot can be read as well and gives an empty size, so the editor has a value to
	// show for it.
	EXPECT_EQ(Vector2(bl->get("lightmaps/1/gen_size")), Vector2());

	struct GetRow {
		const char *name;
		bool handled;
		const char *report;
	} get_rows[] = {
		{ "lightmaps/0/gen_size", true, nullptr },
		{ "lightmaps/1/texture", true, nullptr },
		{ "lightmaps/0/other", false, nullptr },
		{ "lightmaps/2/texture", false, "Condition ' idx>lightmaps.size() ' is true. returned: false" },
		{ "lightmaps/0", false, nullptr },
		{ "octree_x", false, nullptr },
	};
	// With one lightmap, index 1 is the adding slot and can be read, while 2 is refused with a
	// report. Unlike the setter, the getter does not accept an unknown last piece such as "other".
	for (const GetRow &row : get_rows) {
		SCOPED_TRACE(row.name);
		ReportCapture reports;
		bool valid = false;
		bl->get(row.name, &valid);
		EXPECT_EQ(valid, row.handled);
		EXPECT_EQ(reports.count(), row.report ? 1u : 0u);
	}
}

// The light data is 16 bytes, which fits the 2 x 2 texture named by the octree header at 4 bytes a
// texel. The second lightmap has no texture and must still come back as a second entry. The
// multiplier of 8 read from the server shows that loading the format also reaches the server, not
// just the resource.
TEST_F(BakedLightTest, ServerHeldDataAndATresRoundTrip) {
	// The body builds its own VisualServerRaster, since these values have to be held and returned
	// by a real server and not just recorded. Reports are cleared after setting and after loading,
	// because the server prints the octree header each time. At the end the resources are released
	// first, as their RIDs belong to the server, then the server is finished and deleted, and last
	// the rasterizer it was built on.
	EXPECT_IN_FRESH_PROCESS({
		RasterizerDummy *rasterizer = memnew(RasterizerDummy);
		VisualServerRaster *visual = memnew(VisualServerRaster(rasterizer));
		visual->init();
		TempFolder folder("baked-light-forms");
		TestGlobals globals(folder.str());
		ReportCapture reports;

		Ref<BakedLight> bl = memnew(BakedLight);
		EXPECT_FALSE(bl->get_realtime_color_enabled());
		EXPECT_EQ(bl->get_realtime_color(), Color(1, 1, 1, 1));
		EXPECT_EQ(bl->get_realtime_energy(), 1.0f);
		EXPECT_EQ(bl->get_octree().size(), 0);
		EXPECT_EQ(bl->get_light().size(), 0);
		EXPECT_EQ(bl->get_sampler_octree().size(), 0);

		bl->set_octree(octree_bytes());
		DVector<uint8_t> light;
		for (int i = 0; i < 16; i++)
			light.push_back(uint8_t(200 - i));
		bl->set_light(light);
		DVector<int> sampler;
		sampler.push_back(-7);
		sampler.push_back(1 << 30);
		bl->set_sampler_octree(sampler);
		bl->set_realtime_color_enabled(true);
		bl->set_realtime_color(Color(0.5, 0.25, 1));
		bl->set_realtime_energy(3.5);
		bl->set_format(BakedLight::FORMAT_HDR8);
		bl->set_mode(BakedLight::MODE_LIGHTMAPS);
		bl->set_cell_subdivision(11);
		bl->set_ao_strength(0.25);
		bl->set_bake_flag(BakedLight::BAKE_SPECULAR, true);
		Ref<ImageTexture> tex = memnew(ImageTexture);
		tex->create(2, 2, Image::FORMAT_RGBA);
		bl->add_lightmap(tex, Vector2(128, 64));
		bl->add_lightmap(Ref<Texture>(), Vector2(32, 32));
		EXPECT_EQ(text(bl->get_octree()), text(octree_bytes()));
		EXPECT_EQ(text(bl->get_light()), text(light));
		reports.clear(); // the server prints the header it read

		ASSERT_EQ(ResourceSaver::save("res://bake.tres", bl), OK);
		std::string saved = folder.read("bake.tres");
		EXPECT_EQ(saved.find("lightmaps/0"), std::string::npos);
		EXPECT_NE(saved.find("baking/gamma_adjust"), std::string::npos);
		Ref<BakedLight> loaded = ResourceLoader::load("res://bake.tres", "", true);
		ASSERT_TRUE(loaded.is_valid());
		reports.clear();
		EXPECT_EQ(text(loaded->get_octree()), text(octree_bytes()));
		EXPECT_EQ(text(loaded->get_light()), text(light));
		EXPECT_EQ(text(loaded->get_sampler_octree()), text(sampler));
		EXPECT_TRUE(loaded->get_realtime_color_enabled());
		EXPECT_EQ(loaded->get_realtime_color(), Color(0.5, 0.25, 1));
		EXPECT_EQ(loaded->get_realtime_energy(), 3.5f);
		EXPECT_EQ(loaded->get_format(), BakedLight::FORMAT_HDR8);
		EXPECT_EQ(loaded->get_mode(), BakedLight::MODE_LIGHTMAPS);
		EXPECT_EQ(loaded->get_cell_subdivision(), 11);
		EXPECT_EQ(loaded->get_ao_strength(), 0.25f);
		EXPECT_EQ(loaded->get_gamma_adjust(), 0.7f);
		EXPECT_TRUE(loaded->get_bake_flag(BakedLight::BAKE_SPECULAR));
		ASSERT_EQ(loaded->get_lightmaps_count(), 2);
		EXPECT_EQ(loaded->get_lightmap_gen_size(0), Vector2(128, 64));
		EXPECT_TRUE(loaded->get_lightmap_texture(0).is_valid());
		EXPECT_TRUE(loaded->get_lightmap_texture(1).is_null());
		EXPECT_EQ(visual->baked_light_get_lightmap_multiplier(loaded->get_rid()), 8.0f);
		EXPECT_TRUE(reports.empty()) << reports.last().error;

		bl.unref();
		loaded.unref();
		tex.unref();
		visual->finish();
		memdelete(visual);
		memdelete(rasterizer);
	});
}
