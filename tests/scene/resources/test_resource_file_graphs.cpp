// Saves of generated graphs of resources over 2 to 30 files, in every form
// and mixed, held in meta values, arrays and dictionaries (keys too), with
// files on disk out of step with memory: a save is refused exactly when the
// files could not load together as they would stand on disk after it, a
// refused save leaves its file byte for byte, and every file on disk loads
// whole in a fresh process.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "tests/scene/resources/scene_probe.h"
#include "tests/support/file_graph_saves.h"
#include "tests/support/fresh_process.h"
#include "tests/support/project_folders.h"
#include "tests/support/report_capture.h"

namespace {

using namespace file_graph_saves;

TEST(ResourceFileGraphs, SavesAreRefusedExactlyWhenTheFilesWouldNotLoadAndTheOthersLoadWholeInAFreshProcess) {
	scene_probe_setup();
	TempFolder tmp;
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));
	Saves run;
	uint64_t seed = 1;
	for (int files : { 2, 3, 5, 8, 13, 21, 30 }) {
		std::vector<std::string> cases = forms();
		cases.push_back("mixed");
		for (const std::string &form : cases)
			run_case(make_case(seed++, files, form, false), tmp.at("project"), run);
	}
	expect_saves_as_modelled(run);
	EXPECT_IN_FRESH_PROCESS({ expect_files_load(run); });
}

/* What a file names on disk is kept from one save to the next only while
 * the file stays as it was: written again in place, it is read again, and
 * the cycle it now closes refuses the save. */
TEST(ResourceFileGraphs, AFileWrittenAgainAfterASaveReadItIsReadAgain) {
	scene_probe_setup();
	TempFolder tmp;
	tmp.make_dir("project");
	TestGlobals globals(tmp.str("project"));
	Ref<Resource> c = memnew(Resource), d = memnew(Resource), e = memnew(Resource);
	c->set_path("res://c.tres");
	d->set_path("res://d.tres");
	ASSERT_EQ(ResourceSaver::save("res://c.tres", c), OK);
	ASSERT_EQ(ResourceSaver::save("res://d.tres", d), OK);
	const std::string old = tmp.read("project/c.tres");
	// Past the moments in which a change may leave a file's times alike.
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	e->set_meta("d", d);
	ASSERT_EQ(ResourceSaver::save("res://e.tres", e), OK); // reads d.tres: it names nothing
	ASSERT_EQ(ResourceSaver::save("res://e.tres", e), OK);

	tmp.write("project/d.tres", "[kx_resource type=\"Resource\" load_steps=2 format=1]\n\n[ext_resource path=\"res://c.tres\" type=\"Resource\" id=1]\n\n[resource]\n\n__meta__ = { \"c\":ExtResource( 1 ) }\n");
	std::this_thread::sleep_for(std::chrono::milliseconds(200)); // its new times settled too
	c->set_meta("d", d);
	ReportCapture capture;
	EXPECT_EQ(ResourceSaver::save("res://c.tres", c), ERR_INVALID_PARAMETER);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "The resource holds itself through other files, which would not load: res://c.tres -> res://d.tres -> res://c.tres, where res://d.tres names res://c.tres on disk (save res://d.tres first); it is not saved." }));
	EXPECT_EQ(tmp.read("project/c.tres"), old);
	c->set_meta("d", Variant());
}

} // namespace
