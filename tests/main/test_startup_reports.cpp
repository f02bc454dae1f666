/* What a running project reports, through the tarvo executable with its
 * output in pipes: no colour escapes (those are for terminals), and a script
 * error repeated every frame reported once, then as one count a second. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/main/process_run.h"
#include "tests/support/temp_folder.h"

namespace {

/* A project whose main scene is one node with the script p_script. */
struct ScriptProject : TempFolder {
	explicit ScriptProject(const std::string &p_script, const std::string &p_settings = "")
	    : TempFolder("tarvo-reports") {
		write("engine.cfg", "[application]\n\nmain_scene=\"res://main.tscn\"\n" + p_settings);
		write("main.tscn", "[kx_scene load_steps=2 format=1]\n\n"
		                   "[ext_resource path=\"res://main.kx\" type=\"Script\" id=1]\n\n"
		                   "[node name=\"Main\" type=\"Node\"]\n\n"
		                   "script/script = ExtResource( 1 )\n");
		write("main.kx", p_script);
	}
};

std::vector<std::string> lines_of(const std::string &p_text) {
	std::vector<std::string> lines;
	size_t at = 0;
	while (at < p_text.size()) {
		size_t eol = p_text.find('\n', at);
		if (eol == std::string::npos)
			eol = p_text.size();
		lines.push_back(p_text.substr(at, eol - at));
		at = eol + 1;
	}
	return lines;
}

} // namespace

// Every frame for 2.5 seconds the same line fails; then the tree quits. The
// error is printed whole once, then once a second a count of the ones held
// back, the last count when the run ends; together they add up to the frames.
TEST(StartupReports, ARepeatedScriptErrorIsReportedOnceThenCounted) {
	ScriptProject project("extends Node\n\n"
	                      "var frames = 0\n"
	                      "var time = 0.0\n\n"
	                      "func _ready():\n"
	                      "\tset_process(true)\n\n"
	                      "func _process(delta):\n"
	                      "\tframes += 1\n"
	                      "\ttime += delta\n"
	                      "\tif time > 2.5:\n"
	                      "\t\tprint(\"frames \", frames)\n"
	                      "\t\tget_tree().quit()\n"
	                      "\t\tset_process(false)\n"
	                      "\t\treturn\n"
	                      "\tvar nothing = null\n"
	                      "\tnothing.missing()\n");
	const ProcessResult r = run_tarvo({}, project.path, 0, SIGTERM, 30);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_EQ(r.err, "");
	const std::string report = "SCRIPT ERROR: _process: Invalid call. Nonexistent function 'missing' in base 'Nil'.";
	const std::string at = "   At: res://main.kx:18.";
	const std::string more = " ... ";
	const std::string tail = " more times in the last second.";

	const std::vector<std::string> lines = lines_of(r.out);
	ASSERT_GE(lines.size(), 4u) << r.out;
	EXPECT_EQ(lines[0], report);
	EXPECT_EQ(lines[1], at);
	int reported = 1, whole = 1, counts = 0, frames = -1;
	for (size_t i = 2; i < lines.size(); i++) {
		const std::string &line = lines[i];
		if (line.rfind("frames ", 0) == 0) {
			frames = atoi(line.c_str() + 7);
			continue;
		}
		if (line == at)
			continue;
		if (line == report) {
			whole++;
			reported++;
			continue;
		}
		ASSERT_EQ(line.rfind(report + more, 0), 0u) << line;
		ASSERT_GT(line.size(), report.size() + more.size() + tail.size());
		ASSERT_EQ(line.substr(line.size() - tail.size()), tail) << line;
		reported += atoi(line.c_str() + report.size() + more.size());
		counts++;
	}
	// A frame takes about 16 ms: some 150 errors in 2.5 seconds, in two or
	// three windows. A window that starts on a later frame prints the error
	// whole again.
	EXPECT_GT(frames, 20) << r.out;
	EXPECT_EQ(reported, frames - 1) << r.out; // the last frame quits
	EXPECT_GE(counts, 2) << r.out;
	EXPECT_LE(counts, 4) << r.out;
	EXPECT_LE(whole, counts + 1) << r.out;
	EXPECT_LT(lines.size(), 20u) << r.out;
}

// Output into a pipe has no terminal escape codes, error reports included.
TEST(StartupReports, ARedirectedRunHasNoEscapeCodes) {
	ScriptProject project("extends Node\n\n"
	                      "func _ready():\n"
	                      "\tprint(\"ready\")\n"
	                      "\tget_tree().quit()\n"
	                      "\tload(\"res://nothing_here.tres\")\n"
	                      "\tvar nothing = null\n"
	                      "\tnothing.missing()\n");
	const ProcessResult r = run_tarvo({}, project.path, 0, SIGTERM, 30);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_NE(r.out.find("SCRIPT ERROR: _ready: Invalid call. Nonexistent function 'missing' in base 'Nil'.\n"
	                     "   At: res://main.kx:8.\n"),
	        std::string::npos)
	        << r.out;
	EXPECT_NE(r.out.find("\nERROR: _load: Method/Function Failed, returning: RES()\n"), std::string::npos) << r.out;
	EXPECT_EQ(r.out.find('\33'), std::string::npos) << r.out;
	EXPECT_EQ(r.err.find('\33'), std::string::npos) << r.err;
}
