/* A dictionary keyed by a container that holds itself in two places, written
 * by a script through the text writer (var2str, a ConfigFile's save), each run
 * by the tarvo executable in a process of its own: the write is refused at the
 * nesting limit at once, with the writer's report, and the script goes on, as
 * it does for a container that holds itself once. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/main/script_run.h"

namespace {

/* KEY is a container that holds itself twice; WRITE writes a dictionary d
 * keyed by it and prints what the writer gave. */
const char *const SELF_HOLDING_KEY = R"KX(extends SceneTree
func _initialize():
	KEY
	var d = {key: 1}
	WRITE
	key.clear()
	print("done")
	quit()
)KX";

std::string replaced(std::string p_text, const std::string &p_what, const std::string &p_with) {
	const size_t at = p_text.find(p_what);
	return at == std::string::npos ? p_text : p_text.replace(at, p_what.size(), p_with);
}

TEST(SelfHoldingKeysRun, AWriteOfADictionaryKeyedByAContainerHoldingItselfTwiceIsRefusedAtOnce) {
	const char *const array_key = "var key = []\n\tkey.append(key)\n\tkey.append(key)";
	const char *const dictionary_key = "var key = {}\n\tkey[key] = key";
	const struct {
		const char *what;
		const char *key;
		const char *write;
		const char *out;
	} rows[] = {
		{ "var2str, an array", array_key, "print(\"[\", var2str(d), \"]\")", "[]\ndone\n" },
		{ "var2str, a dictionary", dictionary_key, "print(\"[\", var2str(d), \"]\")", "[]\ndone\n" },
		{ "ConfigFile.save", array_key, "var c = ConfigFile.new()\n\tc.set_value(\"s\", \"k\", d)\n\tprint(c.save(\"user://keys.cfg\") == ERR_INVALID_DATA)", "True\ndone\n" },
	};
	std::vector<std::string> scripts;
	for (const auto &row : rows)
		scripts.push_back(replaced(replaced(SELF_HOLDING_KEY, "KEY", row.key), "WRITE", row.write));
	const std::vector<ProcessResult> runs = run_main_scripts(scripts, 0, 30);
	for (size_t i = 0; i < runs.size(); i++) {
		SCOPED_TRACE(rows[i].what);
		EXPECT_FALSE(runs[i].timed_out);
		EXPECT_EQ(runs[i].exit_code, 0);
		const ScriptRunOutput output(runs[i].out);
		EXPECT_EQ(output.printed, rows[i].out);
		ASSERT_FALSE(output.reports.empty()) << runs[i].out;
		EXPECT_EQ(output.reports.back(), "ERROR: _write: Too many nested arrays and dictionaries to write: a container may hold itself.");
	}
}

} // namespace
