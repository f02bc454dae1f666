/* Scene tree scripts run by the tarvo executable, each in a project of its
 * own in a temporary folder (an empty engine.cfg and main.kx, run with -s):
 * one at a time or several side by side, and a run's output split into what
 * the script printed and its report lines. SCRIPT_ENDER ends a script that
 * has END_FRAME and ending() on that frame, printing "end " and what
 * ending() gives, with exit code 3. */
#ifndef SCRIPT_RUN_H
#define SCRIPT_RUN_H

#include <memory>
#include <regex>
#include <string>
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

/* A project of its own for p_script: main.kx, with SCRIPT_ENDER appended
 * when it has an ending(), and p_engine_cfg for its settings. */
inline std::unique_ptr<TempFolder> main_script_project(const std::string &p_script, const std::string &p_engine_cfg = std::string()) {
	std::unique_ptr<TempFolder> project(new TempFolder("tarvo-script-run"));
	project->write("engine.cfg", p_engine_cfg);
	std::string script = p_script;
	if (script.find("func ending():") != std::string::npos)
		script += SCRIPT_ENDER;
	project->write("main.kx", script);
	return project;
}

/* p_script run to its end in a project of its own. */
inline ProcessResult run_main_script(const std::string &p_script) {
	const std::unique_ptr<TempFolder> project = main_script_project(p_script);
	return run_tarvo({ "-path", project->path, "-s", "main.kx" }, project->path);
}

/* Each script run to its end in a project of its own, side by side
 * (run_tarvo_side_by_side: p_workers at a time, 0 for one a core up to 8,
 * each killed past p_limit seconds or p_output_limit bytes of output), each
 * project with the settings p_engine_cfg; the results in the scripts'
 * order. */
inline std::vector<ProcessResult> run_main_scripts(const std::vector<std::string> &p_scripts, int p_workers = 0, double p_limit = 60,
        size_t p_output_limit = 1 << 20, const std::string &p_engine_cfg = std::string()) {
	std::vector<std::unique_ptr<TempFolder>> projects;
	std::vector<TarvoRun> runs;
	for (const std::string &script : p_scripts) {
		projects.push_back(main_script_project(script, p_engine_cfg));
		runs.push_back({ { "-path", projects.back()->path, "-s", "main.kx" }, projects.back()->path });
	}
	return run_tarvo_side_by_side(runs, p_limit, p_output_limit, p_workers);
}

#endif // SCRIPT_RUN_H
