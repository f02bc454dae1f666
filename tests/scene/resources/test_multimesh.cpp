// MultiMesh against the recording visual server (its calls and the stored
// arrays' size refusals), then over the headless build's own servers: instance
// transforms and colours through the stored arrays, the generated box, a
// saved multimesh loaded back with its instances, and the stored arrays'
// getters when the pool is full.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/register_scene_types.h"
#include "scene/resources/multimesh.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/mesh_arrays.h"
#include "tests/scene/resources/texture_calls.h"
#include "tests/support/fresh_process.h"
#include "tests/support/full_pool.h"
#include "tests/support/report_capture.h"

namespace {

class MultiMeshTest : public testing::Test {
protected:
	// Turns the calls recorded by the visual server into text. A RID entered in its names is
	// printed under that label, which makes the expected lists readable.
	TextureCalls calls;

	void SetUp() override {
		register_scene_types();
		// Calls left from before the test would otherwise show up in its first take().
		scene_servers()->clear_calls();
	}
	void TearDown() override {
		scene_servers()->visual.rec.answers.clear();
		scene_servers()->clear_calls();
	}
};

// Makes p_count distinct vectors for the stored transform array, where four entries make up one
// instance.
DVector<Vector3> entries(int p_count) {
	DVector<Vector3> out;
	for (int i = 0; i < p_count; i++)
		out.push_back(Vector3(i, 0, 0));
	return out;
}

} // namespace

TEST_F(MultiMeshTest, ServerCallsAndStoredArraySizes) {
	{
		// The inner block ends the lives of both references before the last check of the test,
		// which looks for their release.
		Ref<MultiMesh> mm = memnew(MultiMesh);
		calls.names[mm->get_rid()] = "MM";
		Ref<Mesh> mesh = memnew(Mesh);
		calls.names[mesh->get_rid()] = "M";
		EXPECT_EQ(mm->get_base_extension(), "mmsh");
		EXPECT_EQ(mm->get_aabb(), AABB());
		EXPECT_TRUE(mm->get_mesh().is_null());
		mm->set_mesh(mesh);
		// An empty reference detaches the mesh and reaches the server as "none". The multimesh
		// stays without a mesh from here on, which the generate_aabb() check further down relies
		// on.
		mm->set_mesh(Ref<Mesh>());
		mm->set_instance_count(-5); // passed on unchecked
		mm->set_aabb(AABB(Vector3(1, 2, 3), Vector3(1, 1, 1)));
		mm->set_instance_color(9, Color(1, 0, 0)); // the index is the server's to check
		// The list is compared whole and in order, so an extra server call would fail it too. The
		// getters used above leave no entry.
		EXPECT_EQ(calls.take(), (std::vector<std::string>{
		                                "multimesh_create",
		                                "mesh_create",
		                                "multimesh_set_mesh: MM M",
		                                "multimesh_set_mesh: MM none",
		                                "multimesh_set_instance_count: MM -5",
		                                "multimesh_set_aabb: MM 1, 2, 3 - 1, 1, 1",
		                                "multimesh_instance_set_color: MM 9 #1,0,0,1",
		                        }));

		// From here the double answers 3 when asked for the instance count, whatever was set
		// before, so the -5 above has no effect on the rows.
		scene_servers()->visual.rec.answers["multimesh_get_instance_count"] = 3;
		// The length is divided by four as an integer and compared with the 3 instances: 11 / 4 =
		// 2 is refused, 12 / 4 = 3 and 13 / 4 = 3 are taken, and 0 gives 0 and is refused.
		struct Row {
			const char *label;
			const char *property;
			Variant value;
			const char *report; // null: taken
			// Number of per-instance setter calls expected. It is 0 for a refused array: the size
			// is checked before the first instance is written.
			int sets;
		} rows[] = {
			{ "11 entries", "transform_array", entries(11), "Condition ' (len/4) != instance_count ' is true.", 0 },
			{ "12 entries", "transform_array", entries(12), nullptr, 3 },
			{ "13 entries", "transform_array", entries(13), nullptr, 3 }, // the extra one ignored
			{ "no entries", "transform_array", entries(0), "Condition ' (len/4) != instance_count ' is true.", 0 },
			{ "2 colours", "color_array", DVector<Color>(), "Condition ' len != instance_count ' is true.", 0 },
		};
		DVector<Color> two;
		two.push_back(Color());
		two.push_back(Color());
		// Replaces the empty array in the table with two colours, 2 against 3 instances. The index
		// is tied to the row's position, so a row inserted before it must move this too.
		rows[4].value = two;
		for (const Row &row : rows) {
			SCOPED_TRACE(row.label);
			// Drops the calls of the preceding row, so the count below is for this row.
			calls.take();
			ReportCapture reports;
			mm->set(row.property, row.value);
			if (row.report) {
				// Stops the test when there is no report, since last() needs one.
				ASSERT_EQ(reports.count(), 1u);
				EXPECT_EQ(reports.last().error, row.report);
			} else
				EXPECT_TRUE(reports.empty());
			int sets = 0;
			// rfind with position 0 matches just at the start of the text, so this counts the
			// colour and transform setters and leaves out other calls, such as a query of the
			// count.
			for (const std::string &call : calls.take())
				sets += call.rfind("multimesh_instance_set_", 0) == 0;
			EXPECT_EQ(sets, row.sets);
		}

		ReportCapture reports;
		mm->generate_aabb();
		EXPECT_EQ(reports.texts(), (std::vector<std::string>{ "Condition ' mesh.is_null() ' is true." }));
		// Clears the calls made so far, so that nothing but the two releases is left for the check
		// after the block.
		calls.take();
	}
	// Locals are destroyed in reverse order of declaration: the mesh goes first and then the
	// multimesh.
	EXPECT_EQ(calls.take(), (std::vector<std::string>{ "free: M", "free: MM" }));
}

// Over the headless build's own servers, in a process of its own.
TEST_F(MultiMeshTest, InstancesThroughTheStoredArraysAndTheBox) {
	// The eight stored vectors make two instances of three basis rows and an origin, so entry 1
	// returns as basis[1] and entry 3 as the origin. With the second instance moved by 10, the box
	// runs in x from -1 to 1 + 10 = 11, a size of 12, while y and z keep 2. A quarter turn about y
	// maps the cube onto itself, so the size returns to 2 on each axis, compared with a tolerance
	// because of the rounding in the rotation.
	EXPECT_IN_FRESH_PROCESS({
		RasterizerDummy *rasterizer = memnew(RasterizerDummy);
		VisualServerRaster *visual = memnew(VisualServerRaster(rasterizer)); // takes over from the double
		visual->init();
		TempFolder folder("multimesh-forms");
		TestGlobals globals(folder.str());
		ReportCapture quiet;

		Ref<MultiMesh> mm = memnew(MultiMesh);
		EXPECT_EQ(mm->get_instance_count(), 0);
		EXPECT_EQ(mm->get("transform_array").operator DVector<Vector3>().size(), 0);
		EXPECT_EQ(mm->get("color_array").operator DVector<Color>().size(), 0);

		mm->set_instance_count(2);
		DVector<Vector3> rows = vector3_array({ Vector3(1, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 3), Vector3(4, 5, 6), Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(10, 0, 0) });
		mm->set("transform_array", rows);
		Transform first = mm->get_instance_transform(0);
		EXPECT_EQ(first.basis[1], Vector3(0, 2, 0));
		EXPECT_EQ(first.origin, Vector3(4, 5, 6));
		EXPECT_EQ(text_of(mm->get("transform_array")), text_of(rows));
		DVector<Color> colors;
		colors.push_back(Color(1, 0, 0, 1));
		colors.push_back(Color(0, 0, 1, 0.5));
		mm->set("color_array", colors);
		EXPECT_EQ(mm->get_instance_color(1), Color(0, 0, 1, 0.5));
		EXPECT_EQ(text_of(mm->get("color_array")), text_of(colors));

		// The box: a mesh spanning (-1,-1,-1)-(1,1,1), at the identity and moved by (10, 0, 0).
		Ref<Mesh> mesh = memnew(Mesh);
		mesh->add_surface(Mesh::PRIMITIVE_POINTS, vertex_arrays({ Vector3(-1, -1, -1), Vector3(1, 1, 1) }));
		mm->set_mesh(mesh);
		mm->set_instance_transform(0, Transform());
		mm->set_instance_transform(1, Transform(Matrix3(), Vector3(10, 0, 0)));
		mm->generate_aabb();
		EXPECT_EQ(mm->get_aabb(), AABB(Vector3(-1, -1, -1), Vector3(12, 2, 2)));
		mm->set_instance_transform(1, Transform(Matrix3(Vector3(0, 1, 0), Math_PI / 2), Vector3()));
		mm->generate_aabb();
		EXPECT_TRUE(mm->get_aabb().pos.distance_to(Vector3(-1, -1, -1)) < 1e-5);
		EXPECT_TRUE(mm->get_aabb().size.distance_to(Vector3(2, 2, 2)) < 1e-5);

		ASSERT_EQ(ResourceSaver::save("res://crowd.tres", mm), OK);
		Ref<MultiMesh> loaded = ResourceLoader::load("res://crowd.tres", "", true);
		ASSERT_TRUE(loaded.is_valid());
		EXPECT_EQ(loaded->get_instance_count(), 2);
		EXPECT_EQ(text_of(loaded->get("transform_array")), text_of(mm->get("transform_array")));
		EXPECT_EQ(loaded->get_instance_color(1), Color(0, 0, 1, 0.5));
		EXPECT_EQ(loaded->get_aabb(), mm->get_aabb());
		ASSERT_TRUE(loaded->get_mesh().is_valid());
		EXPECT_EQ(loaded->get_mesh()->get_aabb(), mesh->get_aabb());

		// A new count resets every instance; with no instances the box is the zero box.
		loaded->set_instance_count(2);
		EXPECT_EQ(loaded->get_instance_transform(0), Transform());
		EXPECT_EQ(loaded->get_instance_color(1), Color(0, 0, 0, 1));
		loaded->set_instance_count(0);
		loaded->generate_aabb();
		EXPECT_EQ(loaded->get_aabb(), AABB());
	});
}

TEST_F(MultiMeshTest, StoredArraysReportAFullPool) {
	// Each stored array's getter, called when the pool has no entry for it,
	// reports and hands out an empty array; with room again it gives the
	// instances.
	scene_servers()->visual.rec.answers["multimesh_get_instance_count"] = 3;
	// The order here is shared with the expected values below, which are matched by index.
	const char *properties[] = { "transform_array", "color_array" };
	Ref<MultiMesh> mm = memnew(MultiMesh);
	std::vector<Variant> expected;
	for (const char *property : properties) {
		// The values are read while the pool has room, to compare with after it has been filled
		// and released.
		expected.push_back(mm->get(property));
		// A value that was already zero here would make the empty result under a full pool prove
		// nothing.
		EXPECT_FALSE(expected.back().is_zero()) << property;
	}
	{
		// The pool stays full for as long as this object lives, which is until the end of the
		// block.
		FullPool full;
		// Guards against a pool that was hardly filled, where the getters below would succeed.
		ASSERT_GT(full.held.size(), 1000u);
		for (const char *property : properties) {
			SCOPED_TRACE(property);
			ReportCapture reports;
			// The getter must return normally with an empty array, and the failure must show in a
			// report.
			EXPECT_TRUE(mm->get(property).is_zero());
			EXPECT_FALSE(reports.empty());
		}
	}
	for (int i = 0; i < 2; i++) {
		SCOPED_TRACE(properties[i]);
		ReportCapture reports;
		// The same multimesh is asked again, so a failed read must have left nothing behind that
		// changes a later one.
		EXPECT_TRUE(mm->get(properties[i]) == expected[i]);
		EXPECT_TRUE(reports.empty());
	}
	// Released before the take(), so that its own release is among the calls dropped.
	mm.unref();
	calls.take();
}
