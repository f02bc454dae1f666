/* The Python stand-in editor of the remote debugger tests
 * (tests/core/debugger_editor.py), run on a scenario: its port once it
 * listens, and the lines of the messages it received once the game hung up. */
#ifndef DEBUGGER_EDITOR_H
#define DEBUGGER_EDITOR_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace debugger_editor {

inline std::string editor_script() {
	const char *env = getenv("TARVO_SOURCE_DIR");
	std::string dir = env && *env ? env : ".";
	return dir + "/tests/core/debugger_editor.py";
}

/* Started on a scenario (JSON text); port is where it listens. */
class Editor {
	FILE *pipe = nullptr;
	TempFolder folder{ "tarvo-debugger" };
	std::string scenario_path = folder.at("scenario");

public:
	int port = 0;

	explicit Editor(const std::string &p_scenario) {
		std::ofstream(scenario_path) << p_scenario;
		pipe = popen(("python3 " + editor_script() + " " + scenario_path).c_str(), "r");
		EXPECT_NE(pipe, nullptr);
		char line[64] = {};
		if (pipe && fgets(line, sizeof(line), pipe))
			port = atoi(line);
		EXPECT_GT(port, 0) << "the editor did not start listening";
	}

	/* The message lines, without the final "END"; waits for the editor. */
	std::vector<std::string> finish() {
		std::vector<std::string> lines;
		if (!pipe)
			return lines;
		std::string current;
		char buf[4096];
		size_t got;
		while ((got = fread(buf, 1, sizeof(buf), pipe)) > 0)
			current.append(buf, got);
		pclose(pipe);
		pipe = nullptr;
		size_t start = 0;
		while (start < current.size()) {
			size_t end = current.find('\n', start);
			if (end == std::string::npos)
				end = current.size();
			lines.push_back(current.substr(start, end - start));
			start = end + 1;
		}
		EXPECT_FALSE(lines.empty());
		if (!lines.empty() && lines.back() == "END")
			lines.pop_back();
		else
			ADD_FAILURE() << "the editor did not end cleanly";
		return lines;
	}

	~Editor() {
		if (pipe)
			pclose(pipe);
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
