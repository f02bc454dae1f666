/* Scene tree scripts run by the tarvo executable, each in a project of its
 * own in a temporary folder (an empty engine.cfg and main.kx, run with -s):
 * one at a time or several side by side, and a run's output split into what
 * the script printed and its report lines. SCRIPT_ENDER ends a script that
 * has END_FRAME and ending() on that frame, printing "end " and what
 * ending() gives, with exit code 3. */
#ifndef SCRIPT_RUN_H
#define SCRIPT_RUN_H

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/main/process_run.h"
#include "tests/support/temp_folder.h"

const char *const SCRIPT_ENDER = R"(
var frames = 0
func _idle(delta):
	frames += 1
	if frames == END_FRAME:
		print("end ", ending())
		OS.set_exit_code(3)
		quit()
)";

/* A run's output (the error stream comes merged into it) split into what
 * the script printed and the report lines, without their colours and "At:"
 * lines. */
struct ScriptRunOutput {
	std::string printed;
	std::vector<std::string> reports;

	explicit ScriptRunOutput(const std::string &p_out) {
		const std::string plain = std::regex_replace(p_out, std::regex("\x1b\\[[0-9;]*m"), "");
		const std::regex report("^(ERROR|WARNING|SCRIPT ERROR|SCRIPT WARNING): .*");
		size_t at = 0;
		while (at < plain.size()) {
			size_t end = plain.find('\n', at);
			if (end == std::string::npos)
				end = plain.size();
			const std::string line = plain.substr(at, end - at);
			if (std::regex_match(line, report))
				reports.push_back(line);
			else if (line.rfind("   At: ", 0) != 0)
				printed += line + "\n";
			at = end + 1;
		}
	}
};

/* p_script (main.kx, with SCRIPT_ENDER appended when it has an ending())
 * run to its end. */
inline ProcessResult run_main_script(const std::string &p_script) {
	TempFolder project("tarvo-script-run");
	project.write("engine.cfg", "");
	std::string script = p_script;
	if (script.find("func ending():") != std::string::npos)
		script += SCRIPT_ENDER;
	project.write("main.kx", script);
	return run_tarvo({ "-path", project.path, "-s", "main.kx" }, project.path);
}

/* run_main_script of each script, p_at_once of them running at a time; the
 * results in the scripts' order. */
inline std::vector<ProcessResult> run_main_scripts(const std::vector<std::string> &p_scripts, size_t p_at_once = 4) {
	std::vector<ProcessResult> results(p_scripts.size());
	for (size_t first = 0; first < p_scripts.size(); first += p_at_once) {
		std::vector<std::thread> runs;
		for (size_t i = first; i < p_scripts.size() && i < first + p_at_once; i++)
			runs.emplace_back([&, i]() { results[i] = run_main_script(p_scripts[i]); });
		for (std::thread &run : runs)
			run.join();
	}
	return results;
}

#endif // SCRIPT_RUN_H
