// Saves of generated graphs of resources over 2 to 30 files, in every form
// and mixed, held in meta values, arrays and dictionaries (keys too), with
// files on disk out of step with memory: a save is refused exactly when the
// files could not load together as they would stand on disk after it, a
// refused save leaves its file byte for byte, and every file on disk loads
// whole in a fresh process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scene/resources/scene_probe.h"
#include "tests/support/file_graph_saves.h"
#include "tests/support/fresh_process.h"
#include "tests/support/project_folders.h"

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

} // namespace
