/* The Python stand-in editor of the remote debugger tests
 * (tests/core/debugger_editor.py), run on a scenario: its port once it
 * listens, and the lines of the messages it received once the game hung up. */
#ifndef DEBUGGER_EDITOR_H
#define DEBUGGER_EDITOR_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/peer_process.h"
#include "tests/support/temp_folder.h"

namespace debugger_editor {

inline std::string editor_script() {
	const char *env = getenv("TARVO_SOURCE_DIR");
	std::string dir = env && *env ? env : ".";
	return dir + "/tests/core/debugger_editor.py";
}

/* Started on a scenario (JSON text); port is where it listens. */
class Editor {
	TempFolder folder{ "tarvo-debugger" };
	std::string scenario_path = folder.at("scenario");
	std::unique_ptr<PeerProcess> process;

public:
	int port = 0;

	explicit Editor(const std::string &p_scenario) {
		std::ofstream(scenario_path) << p_scenario;
		process.reset(new PeerProcess({ "python3", editor_script(), scenario_path }));
		EXPECT_TRUE(process->started());
		std::string line;
		if (process->read_line(line))
			port = atoi(line.c_str());
		EXPECT_GT(port, 0) << "the editor did not start listening";
	}

	/* The message lines, without the final "END"; waits for the editor. */
	std::vector<std::string> finish() {
		if (!process)
			return std::vector<std::string>();
		const PeerResult run = process->finish();
		process.reset();
		std::vector<std::string> lines = run.lines();
		EXPECT_FALSE(lines.empty()) << run.err;
		if (!lines.empty() && lines.back() == "END")
			lines.pop_back();
		else
			ADD_FAILURE() << "the editor did not end cleanly" << run.err;
		return lines;
	}
};

inline std::vector<std::string> names_of(const std::vector<std::string> &p_lines) {
	std::vector<std::string> names;
	for (const std::string &line : p_lines)
		names.push_back(line.substr(0, line.find(' ')));
	return names;
}

inline std::vector<std::string> lines_named(const std::vector<std::string> &p_lines, const std::string &p_name) {
	std::vector<std::string> out;
	for (const std::string &line : p_lines) {
		if (line.compare(0, p_name.size() + 1, p_name + " ") == 0)
			out.push_back(line.substr(p_name.size() + 1));
	}
	return out;
}

} // namespace debugger_editor

#endif // DEBUGGER_EDITOR_H
