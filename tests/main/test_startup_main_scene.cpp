/* The main scene however the command line names it: a file inside the
 * project, named relative to the working folder or absolute, runs by its
 * res:// path, so that reload_current_scene and change_scene load it again
 * as they load any project file. A file outside the project keeps its own
 * path: the operator's first load of it is trusted, a reload is judged as
 * any file from outside the project. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/main/process_run.h"
#include "tests/support/temp_folder.h"

namespace {

/* The scene's script says its file name; the first time it is ready it
 * reloads its scene (or, with "--change", changes to its own file name) and
 * says what the call gave, the second time it quits. */
const char *const RELOADS = "extends Node\n\n"
                            "func _ready():\n"
                            "\tprint(get_filename())\n"
                            "\tif get_tree().has_meta(\"again\"):\n"
                            "\t\tget_tree().quit()\n"
                            "\t\treturn\n"
                            "\tget_tree().set_meta(\"again\", true)\n"
                            "\tvar err\n"
                            "\tif \"--change\" in OS.get_cmdline_args():\n"
                            "\t\terr = get_tree().change_scene(get_filename())\n"
                            "\telse:\n"
                            "\t\terr = get_tree().reload_current_scene()\n"
                            "\tprint(err)\n"
                            "\tif err != OK:\n"
                            "\t\tget_tree().quit()\n";

const char *const SCENE = "[kx_scene load_steps=2 format=1]\n\n"
                          "[ext_resource path=\"res://reloads.kx\" type=\"Script\" id=1]\n\n"
                          "[node name=\"Main\" type=\"Node\"]\n\n"
                          "script/script = ExtResource( 1 )\n";

struct SceneRow {
	const char *label;
	std::string scene; // as the command line names it; "@" stands for the project folder, "" for the setting
	std::vector<std::string> out;
	std::string err;
};

std::string with_folder(std::string p_text, const std::string &p_folder) {
	const size_t at = p_text.find('@');
	return at == std::string::npos ? p_text : p_text.replace(at, 1, p_folder);
}

} // namespace

TEST(StartupMainScene, AMainSceneInsideTheProjectReloadsAsItsProjectPath) {
	TempFolder project("tarvo-main-scene");
	project.write("engine.cfg", "[application]\n\nmain_scene=\"res://main.tscn\"\n");
	project.write("reloads.kx", RELOADS);
	project.write("main.tscn", SCENE);
	project.make_dir("sub");
	TempFolder outside("tarvo-outside");
	outside.write("main.tscn", SCENE);

	const std::vector<std::string> again = { "res://main.tscn", "0", "res://main.tscn" };
	const std::string refused = "ERROR: _printerr: " + outside.at("main.tscn") + ":3 - Parse Error: Files from outside the project may not refer to the script class: Script\n";
	const std::vector<SceneRow> rows = {
		{ "the setting", "", again, "" },
		{ "res://main.tscn", "res://main.tscn", again, "" },
		{ "main.tscn", "main.tscn", again, "" },
		{ "./main.tscn", "./main.tscn", again, "" },
		{ "sub/../main.tscn", "sub/../main.tscn", again, "" },
		{ "the absolute path", "@/main.tscn", again, "" },
		{ "an absolute path through a subfolder", "@/sub/../main.tscn", again, "" },
		{ "outside the project", outside.at("main.tscn"), { outside.at("main.tscn"), "19" }, refused },
	};
	std::vector<TarvoRun> runs;
	for (const SceneRow &row : rows) {
		for (const char *how : { "--reload", "--change" }) {
			TarvoRun run = { { "-path", project.path, how }, project.path };
			if (!row.scene.empty())
				run.args.push_back(with_folder(row.scene, project.path));
			runs.push_back(run);
		}
	}
	const std::vector<ProcessResult> results = run_tarvo_side_by_side(runs, 30, 1 << 16);
	for (size_t i = 0; i < results.size(); i++) {
		const SceneRow &row = rows[i / 2];
		SCOPED_TRACE(std::string(row.label) + " " + runs[i].args[2]);
		const ProcessResult &r = results[i];
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 0);
		EXPECT_EQ(r.err, "");
		std::vector<std::string> out;
		for (const std::string &line : r.lines()) {
			if (line.rfind("ERROR: ", 0) != 0 && line.rfind("   At: ", 0) != 0)
				out.push_back(line);
		}
		EXPECT_EQ(out, row.out);
		if (row.err.empty())
			EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
		else
			EXPECT_NE(r.out.find(row.err), std::string::npos) << r.out;
	}
}
