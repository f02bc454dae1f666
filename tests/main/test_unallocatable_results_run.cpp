/* A script's result that the process cannot allocate, run by the tarvo
 * executable under a bound on memory: an address-space limit (ulimit -v), or
 * in a sanitizer build, whose runtime reserves more address space than any
 * such limit, the sanitizer's own bound on one allocation. Each failure is
 * reported once, where a sum of arrays was filled anyway after its resize
 * failed and reported once per element (28 million lines for two arrays of
 * 20 million under 1.5 GB, until the run was killed). */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/main/script_run.h"
#include "tests/support/sanitizer_build.h"

namespace {

/* The sizes: an array whose block fits under the bound and whose sum's does
 * not (a Variant is 24 bytes; blocks are powers of two). */
const int ELEMENTS = SANITIZER_BUILD ? 5000000 : 20000000; // 128 MiB or 512 MiB
const char *const ADDRESS_LIMIT_KB = "1500000";
const char *const SANITIZER_LIMIT_MB = "256";

const char *const SCRIPT = R"(extends SceneTree

func _initialize():
	var a = []
	a.resize(ELEMENTS)
	var b = a + a
	print("sum ", b.size(), " ", a.size())
	for i in range(3):
		a += a
	print("appended ", a.size())
	quit()
)";

/* The sanitizer's options as the test's, with the bound added. */
std::string with_bound(const char *p_variable) {
	const char *given = getenv(p_variable);
	std::string options = given && *given ? std::string(given) + ":" : std::string();
	return std::string(p_variable) + "=" + options + "allocator_may_return_null=1:max_allocation_size_mb=" + SANITIZER_LIMIT_MB;
}

TEST(UnallocatableResultsRun, EachIsReportedOnceAndTheScriptGoesOn) {
	std::string script = SCRIPT;
	script.replace(script.find("ELEMENTS"), 8, std::to_string(ELEMENTS));
	const std::unique_ptr<TempFolder> project = main_script_project(script);
	PeerOptions options;
	options.folder = project->path;
	options.limit_seconds = 120;
	options.env.push_back("LANG=en_US.UTF-8");
	std::vector<std::string> argv;
	if (SANITIZER_BUILD) {
		options.env.push_back(with_bound("ASAN_OPTIONS"));
		options.env.push_back(with_bound("TSAN_OPTIONS"));
		argv = { tarvo_binary(), "-path", project->path, "-s", "main.kx" };
	} else {
		argv = { "/bin/sh", "-c", std::string("ulimit -v ") + ADDRESS_LIMIT_KB + " && exec \"$0\" -path \"$1\" -s main.kx", tarvo_binary(), project->path };
	}
	options.merge_errors = true;
	options.output_limit = 1 << 20; // a report per element fills it at once
	const ProcessResult run = run_peer(argv, options);
	ASSERT_TRUE(run.started);
	EXPECT_EQ(run.exit_code, 0) << run.out.substr(0, 2000);
	// The sanitizer says where it refused, on lines of its own.
	const ScriptRunOutput out(std::regex_replace(run.out, std::regex("==[0-9]+==WARNING: [A-Za-z]+Sanitizer failed to allocate [^\n]*\n"), ""));
	EXPECT_EQ(out.printed, "sum 0 " + std::to_string(ELEMENTS) + "\nappended 0\n");
	// The allocator's report and the resize's, for the sum and for the first
	// append (which leaves the array empty, so the next two fit).
	const std::string resize = "ERROR: resize: Condition ' !ptr ' is true. returned: ERR_OUT_OF_MEMORY";
	const std::string pool = "ERROR: _alloc: Condition ' !mem ' is true. returned: 0";
	EXPECT_EQ(out.reports, std::vector<std::string>({ pool, resize, pool, resize })) << run.out.substr(0, 2000);
}

} // namespace
