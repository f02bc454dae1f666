/* The usual mistakes of a project of one's own, through the tarvo executable:
 * each report names what is wrong (the file and why, the line, the folder
 * and where its name came from) beside the engine's own report, and the exit
 * code stays the one of that failure. */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/main/process_run.h"
#include "tests/support/temp_folder.h"

namespace {

const char *const QUITS = "extends SceneTree\n\nfunc _initialize():\n\tquit()\n";
const char *const NODE_SCENE = "[kx_scene format=1]\n\n[node name=\"Main\" type=\"Node\"]\n";

const char *const BROKEN_SCRIPT = "extends Node\n\nfunc _ready()\n\tget_tree().quit()\n"; // the ':' is missing
const char *const PARSE_REPORT = "SCRIPT ERROR: KXScript::reload: Parse Error: ':' expected at end of line.\n";

/* A scene of one node "Main", p_script on it or, with p_child, on its child
 * of that name. */
std::string script_scene(const std::string &p_script, const std::string &p_child = "") {
	std::string scene = "[kx_scene load_steps=2 format=1]\n\n[ext_resource path=\"" + p_script + "\" type=\"Script\" id=1]\n\n[node name=\"Main\" type=\"Node\"]\n\n";
	if (!p_child.empty())
		scene += "[node name=\"" + p_child + "\" type=\"Node\" parent=\".\"]\n\n";
	return scene + "script/script = ExtResource( 1 )\n";
}

struct MessageRow {
	const char *label;
	std::vector<std::pair<std::string, std::string>> files; // name, contents ("<folder>", "<socket>", "<unreadable>" make those)
	std::vector<std::string> args;
	std::vector<std::string> env;
	int exit_code;
	std::vector<std::string> out_has; // in this order; "@" stands for the project folder
	std::string out_lacks;
};

std::string with_folder(const std::string &p_text, const std::string &p_folder) {
	std::string out = p_text;
	for (size_t at = out.find('@'); at != std::string::npos; at = out.find('@', at + p_folder.size()))
		out.replace(at, 1, p_folder);
	return out;
}

void make_socket(const std::string &p_path) {
	int fd = socket(AF_UNIX, SOCK_STREAM, 0);
	sockaddr_un addr = {};
	addr.sun_family = AF_UNIX;
	snprintf(addr.sun_path, sizeof(addr.sun_path), "%s", p_path.c_str());
	bind(fd, (sockaddr *)&addr, sizeof(addr));
	close(fd);
}

void run_rows(const std::vector<MessageRow> &p_rows) {
	for (const MessageRow &row : p_rows) {
		SCOPED_TRACE(row.label);
		TempFolder project("tarvo-messages");
		for (const auto &file : row.files) {
			if (file.second == "<folder>")
				project.make_dir(file.first);
			else if (file.second == "<socket>")
				make_socket(project.at(file.first));
			else if (file.second == "<unreadable>") {
				project.write(file.first, NODE_SCENE);
				chmod(project.at(file.first).c_str(), 0);
			} else
				project.write(file.first, file.second);
		}
		const ProcessResult r = run_tarvo(row.args, project.path, 0, SIGTERM, 30, row.env);
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, row.exit_code);
		EXPECT_EQ(r.err, "");
		size_t at = 0;
		for (const std::string &piece : row.out_has) {
			const std::string text = with_folder(piece, project.path);
			const size_t found = r.out.find(text, at);
			EXPECT_NE(found, std::string::npos) << text << " in\n"
			                                    << r.out;
			if (found != std::string::npos)
				at = found + text.size();
		}
		if (!row.out_lacks.empty()) {
			EXPECT_EQ(r.out.find(row.out_lacks), std::string::npos) << r.out;
		}
	}
}

} // namespace

// A main scene that cannot be loaded: its path as given and as looked for,
// why, then the engine's own report; exit code 1.
TEST(StartupMessages, AMainSceneThatCannotBeLoadedIsNamedWithTheReason) {
	const std::string cfg = "[application]\n\nmain_scene=\"res://main.tscn\"\n";
	const std::string failed = "ERROR: start: Condition ' !scene ' is true. returned: false\n";
	std::vector<MessageRow> rows = {
		{ "missing, from the command line", { { "engine.cfg", "" } }, { "gone.tscn" }, {}, 1,
		        { "ERROR: start: Can't load the main scene 'gone.tscn' (@/gone.tscn): the file does not exist.\n", failed }, "load_interactive" },
		{ "missing, from the settings", { { "engine.cfg", cfg } }, {}, {}, 1,
		        { "ERROR: start: Can't load the main scene 'res://main.tscn' (the setting \"application/main_scene\"): the file does not exist.\n", failed },
		        "load_interactive" },
		{ "a folder", { { "engine.cfg", cfg }, { "main.tscn", "<folder>" } }, {}, {}, 1,
		        { "ERROR: start: Can't load the main scene 'res://main.tscn' (the setting \"application/main_scene\"): it is a folder, not a file.\n", failed }, "" },
		{ "not a regular file", { { "engine.cfg", cfg }, { "main.tscn", "<socket>" } }, {}, {}, 1,
		        { "ERROR: start: Can't load the main scene 'res://main.tscn' (the setting \"application/main_scene\"): it is not a regular file.\n", failed }, "" },
		{ "not a scene", { { "engine.cfg", "[application]\n\nmain_scene=\"res://main.kx\"\n" }, { "main.kx", "extends Node\n" } }, {}, {}, 1,
		        { "ERROR: start: Can't load the main scene 'res://main.kx' (the setting \"application/main_scene\"): it is a KXScript, not a scene.\n", failed }, "" },
		{ "damaged", { { "engine.cfg", cfg }, { "main.tscn", "not a scene\n" } }, {}, {}, 1,
		        { "Parse Error", "ERROR: start: Can't load the main scene 'res://main.tscn' (the setting \"application/main_scene\"): it is not a scene or is damaged (see the reports above).\n", failed }, "" },
		{ "a scene loads",
		        { { "engine.cfg", cfg },
		                { "main.tscn", "[kx_scene load_steps=2 format=1]\n\n[ext_resource path=\"res://main.kx\" type=\"Script\" id=1]\n\n"
		                               "[node name=\"Main\" type=\"Node\"]\n\nscript/script = ExtResource( 1 )\n" },
		                { "main.kx", "extends Node\n\nfunc _ready():\n\tprint(\"ready\")\n\tget_tree().quit()\n" } },
		        {}, {}, 0, { "ready\n" }, "main scene" },
		// A main scene whose script does not compile does not start: before,
		// the server ran on for ever with the node doing nothing.
		{ "its script does not parse", { { "engine.cfg", cfg }, { "main.tscn", script_scene("res://main.kx") }, { "main.kx", BROKEN_SCRIPT } }, {}, {}, 1,
		        { PARSE_REPORT, "   At: res://main.kx:3.\n",
		                "ERROR: start: Can't load the main scene 'res://main.tscn' (the setting \"application/main_scene\"): the script 'res://main.kx' of its node 'Main' does not compile (see the reports above).\n",
		                failed },
		        "" },
		{ "a child's script does not compile, from the command line",
		        { { "engine.cfg", "" }, { "main.tscn", script_scene("res://kid.kx", "Kid") }, { "kid.kx", "extends Node\n\nfunc _ready():\n\tprint(nothing_here)\n" } }, { "main.tscn" }, {}, 1,
		        { "SCRIPT ERROR: KXScript::reload: Compile Error: Identifier not found: nothing_here\n",
		                "ERROR: start: Can't load the main scene 'main.tscn' (@/main.tscn): the script 'res://kid.kx' of its node 'Main/Kid' does not compile (see the reports above).\n", failed },
		        "" },
		// Only start-up is strict: a scene loaded while the game runs gets the
		// report and its node goes on without the script.
		{ "a scene loaded later with a script that does not parse",
		        { { "engine.cfg", cfg }, { "main.tscn", script_scene("res://main.kx") }, { "later.tscn", script_scene("res://later.kx") }, { "later.kx", BROKEN_SCRIPT },
		                { "main.kx", "extends Node\n\nfunc _ready():\n\tadd_child(load(\"res://later.tscn\").instance())\n\tprint(\"went on\")\n\tget_tree().quit()\n" } },
		        {}, {}, 0, { PARSE_REPORT, "went on\n" }, "main scene" },
	};
	// Root reads any file: a file without read permission only fails for others.
	if (geteuid() != 0) {
		rows.push_back({ "unreadable", { { "engine.cfg", cfg }, { "main.tscn", "<unreadable>" } }, {}, {}, 1,
		        { "ERROR: start: Can't load the main scene 'res://main.tscn' (the setting \"application/main_scene\"): the file cannot be read (Permission denied).\n", failed }, "" });
	}
	run_rows(rows);
}

// Settings, the user-data folder and "-s": each report names the file and
// line, the folder and where its name came from (once), or the script's base.
TEST(StartupMessages, SettingsDataFolderAndScriptMistakesAreNamed) {
	const std::string header = "ERROR: _load_settings: Malformed section header on line ";
	const std::string header_rest = ": a line starting with \"[\" must end with \"]\" (a comment after it must follow with no blank); the keys below it stay in the section before.\n";
	const std::string condition = "ERROR: _load_settings: Condition ' end!=line.length()-1 ' is true. Continuing..:\n";
	const std::string data_dir = "ERROR: _ensure_data_dir: Can't create the user data folder '/proc/tarvo-none/.tarvo/app_userdata/game' that \"user://\" names "
	                             "(made from the variable HOME and the settings \"application/name\" and \"application/use_shared_user_dir\"): files saved to user:// will fail.\n";
	const std::string data_dir_own = "/proc/tarvo-none/.game' that \"user://\" names (made from the variable HOME and the setting \"application/name\"): files saved to user:// will fail.\n";
	const std::vector<MessageRow> rows = {
		{ "a section header with a comment", { { "engine.cfg", "; settings\n\n[application] ; the game\n\nname=\"x\"\n" }, { "quits.kx", QUITS } }, { "-s", "quits.kx" }, {}, 0,
		        { header + "3 of file @/engine.cfg" + header_rest, condition }, "" },
		{ "in override.cfg", { { "engine.cfg", "" }, { "override.cfg", "\n[net\n" }, { "quits.kx", QUITS } }, { "-s", "quits.kx" }, {}, 0,
		        { header + "2 of file @/override.cfg" + header_rest, condition }, "" },
		{ "an unwritable user://", { { "engine.cfg", "[application]\n\nname=\"game\"\n" }, { "quits.kx", QUITS } }, { "-s", "quits.kx" }, { "HOME=/proc/tarvo-none" }, 0,
		        { "ERROR: make_dir_recursive: ", data_dir, "ERROR: _ensure_data_dir: Condition ' err!=OK ' is true.\n" }, "" },
		{ "an unwritable user:// of the game's own", { { "engine.cfg", "[application]\n\nname=\"game\"\nuse_shared_user_dir=false\n" }, { "quits.kx", QUITS } }, { "-s", "quits.kx" },
		        { "HOME=/proc/tarvo-none" }, 0, { data_dir_own, "ERROR: _ensure_data_dir: Condition ' err!=OK ' is true.\n" }, "" },
		{ "-s with a Node script", { { "engine.cfg", "" }, { "node.kx", "extends Node\n" } }, { "-s", "node.kx" }, {}, 1,
		        { "ERROR: start: The script 'node.kx' extends Node: a script run with -s must extend MainLoop or SceneTree (a Node script belongs in a scene).\n",
		                "ERROR: start: Condition ' !script_loop ' is true. returned: false\n" },
		        "" },
		{ "-s with a script that extends nothing", { { "engine.cfg", "" }, { "plain.kx", "func f():\n\tpass\n" } }, { "-s", "plain.kx" }, {}, 1,
		        { "ERROR: start: The script 'plain.kx' extends nothing: a script run with -s must extend MainLoop or SceneTree (a Node script belongs in a scene).\n",
		                "ERROR: start: Condition ' !script_loop ' is true. returned: false\n" },
		        "" },
		{ "-s with a Reference script", { { "engine.cfg", "" }, { "ref.kx", "extends Reference\n" } }, { "-s", "ref.kx" }, {}, 1,
		        { "ERROR: start: The script 'ref.kx' extends Reference: a script run with -s must extend MainLoop or SceneTree",
		                "ERROR: start: Condition ' !script_loop ' is true. returned: false\n" },
		        "" },
	};
	run_rows(rows);
}

// A main pack that cannot be opened is what failed, named with why: with a
// main pack no folder is searched, so no engine.cfg is looked for, even
// where the working folder holds one. Setup's own report, the help and exit
// code 255 stay.
TEST(StartupMessages, AMainPackThatCannotBeOpenedIsNamed) {
	const std::string cant_open = "ERROR: setup: Condition ' !ok ' is true. returned: ERR_CANT_OPEN\n";
	const std::string game_path = "error: Couldn't load game path '.'\n";
	const std::vector<MessageRow> rows = {
		{ "missing", { { "engine.cfg", "" } }, { "-main_pack", "absent.zip" }, {}, 255,
		        { cant_open, game_path, "The main pack 'absent.zip' cannot be opened: the file does not exist.\n", "\nUsage: " }, "engine.cfb" },
		{ "a folder", { { "engine.cfg", "" }, { "game.pck", "<folder>" } }, { "-main_pack", "game.pck" }, {}, 255,
		        { cant_open, game_path, "The main pack 'game.pck' cannot be opened: it is a folder, not a file.\n", "\nUsage: " }, "engine.cfb" },
		{ "not a pack", { { "engine.cfg", "" }, { "game.zip", "not a pack\n" } }, { "-main_pack", "game.zip" }, {}, 255,
		        { cant_open, game_path, "The main pack 'game.zip' cannot be opened: it is neither a pack (.pck) nor a ZIP archive.\n", "\nUsage: " }, "engine.cfb" },
	};
	run_rows(rows);
}

// The data folder's report comes once, however the run goes on.
TEST(StartupMessages, AnUnwritableDataFolderIsReportedOnce) {
	TempFolder project("tarvo-messages");
	project.write("engine.cfg", "[application]\n\nname=\"game\"\n");
	project.write("saves.kx", "extends SceneTree\n\nfunc _initialize():\n"
	                          "\tvar f = File.new()\n"
	                          "\tprint(f.open(\"user://save.txt\", File.WRITE))\n"
	                          "\tquit()\n");
	const ProcessResult r = run_tarvo({ "-s", "saves.kx" }, project.path, 0, SIGTERM, 30, { "HOME=/proc/tarvo-none" });
	EXPECT_EQ(r.exit_code, 0);
	const std::string said = "Can't create the user data folder";
	const size_t first = r.out.find(said);
	EXPECT_NE(first, std::string::npos) << r.out;
	EXPECT_EQ(r.out.find(said, first + 1), std::string::npos) << r.out;
}

// An option that start reads, without its value: named, then passed over as
// before (the empty tree runs until stopped).
TEST(StartupMessages, AStartOptionWithoutItsValueIsNamed) {
	TempFolder project("tarvo-messages");
	project.write("engine.cfg", "");
	const ProcessResult r = run_tarvo({ "-s" }, project.path, 1.5, SIGTERM, 30);
	EXPECT_FALSE(r.timed_out);
	EXPECT_EQ(r.exit_code, 0);
	EXPECT_EQ(r.out, "Missing the value of option '-s': the option is passed over.\n" NO_MAIN_SCENE_LINE);
	EXPECT_EQ(r.err, "");
}
