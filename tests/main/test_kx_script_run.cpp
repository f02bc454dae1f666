/* The first milestone of the KX language, through the tarvo executable:
 * "tarvo -path <project> -s hello.kx" runs a KX main loop headless, from
 * source, from compiled tokens and from encrypted compiled tokens (the
 * build's default key, then the operator's key from the environment, and a
 * wrong or malformed one); broken, unfit and missing scripts fail start-up
 * with their error, as does a runtime error in _initialize, while one in a
 * later frame is reported and the run goes on. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/io/script_encryption_key.h"
#include "tests/main/process_run.h"
#include "tests/modules/kxscript/kx_script_files.h"
#include "tests/support/temp_folder.h"

namespace {

const char *const OPERATOR_KEY = "5f3e2d1c0b0a09080706050403020100fedcba98765432100123456789abcdef";
const char *const ENCRYPTED_PRELUDE = "MAGIC: 1128618059\nMODE: 1\n"; // what the encrypted reader prints

std::string read_file(const std::string &p_path) {
	std::ifstream in(p_path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

/* A copy of the fixture project, with the hello script also compiled and
 * encrypted under the default and the operator's key. */
class KXScriptRunTest : public testing::Test {
protected:
	static inline std::unique_ptr<TempFolder> folder;
	static inline std::string project;

	static void SetUpTestSuite() {
		folder = std::make_unique<TempFolder>("tarvo-kx-run");
		project = folder->path;
		std::filesystem::copy(tarvo_source_dir() + "/tests/main/fixtures/kx_hello", project, std::filesystem::copy_options::recursive);
		const std::string compiled = kx_compiled(read_file(project + "/hello.kx"));
		std::ofstream(project + "/hello.kxc", std::ios::binary) << compiled;
		ASSERT_EQ(kx_write_encrypted(String::utf8((project + "/hello.kxe").c_str()), compiled), OK);
		uint8_t key[ScriptEncryptionKey::KEY_SIZE];
		ASSERT_EQ(ScriptEncryptionKey::parse_hex(OPERATOR_KEY, key), OK);
		Vector<uint8_t> operator_key;
		operator_key.resize(ScriptEncryptionKey::KEY_SIZE);
		memcpy(operator_key.ptr(), key, sizeof(key));
		ASSERT_EQ(kx_write_encrypted(String::utf8((project + "/operator.kxe").c_str()), compiled, operator_key), OK);
	}
	static void TearDownTestSuite() { folder.reset(); }

	static ProcessResult run(const std::string &p_script, const std::vector<std::string> &p_env = {}) {
		return run_tarvo({ "-path", project, "-s", p_script }, project, 0, SIGTERM, 60, p_env);
	}
};

TEST_F(KXScriptRunTest, HelloInEveryForm) {
	const struct {
		const char *script;
		std::vector<std::string> env;
		std::string out;
	} rows[] = {
		{ "hello.kx", {}, "hello 42\n" },
		{ "hello.kxc", {}, "hello 42\n" },
		{ "hello.kxe", {}, std::string(ENCRYPTED_PRELUDE) + "hello 42\n" },
		{ "operator.kxe", { std::string("TARVO_SCRIPT_ENCRYPTION_KEY=") + OPERATOR_KEY }, std::string(ENCRYPTED_PRELUDE) + "hello 42\n" },
		{ "hello.kx", { std::string("TARVO_SCRIPT_ENCRYPTION_KEY=") + OPERATOR_KEY }, "hello 42\n" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.script);
		const ProcessResult r = run(row.script, row.env);
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 0);
		EXPECT_EQ(r.out, row.out);
		EXPECT_EQ(r.err, "");
	}
}

TEST_F(KXScriptRunTest, FailuresExitWithTheirError) {
	const struct {
		const char *script;
		std::vector<std::string> env;
		int exit_code;
		std::vector<std::string> out_has; // in this order
		const char *out_lacks;
	} rows[] = {
		{ "parse_error.kx", {}, 1, { "SCRIPT ERROR: KXScript::reload: ", "Parse Error: ':' expected at end of line.", "At: res://parse_error.kx:3.", "Method/Function Failed, returning: ERR_PARSE_ERROR" }, "never" },
		{ "node.kx", {}, 1, { "Condition ' !script_loop ' is true. returned: false" }, "never" },
		{ "missing.kx", {}, 1, { "Can't load the script 'missing.kx' (res://missing.kx): the file does not exist." }, "hello" },
		// Encrypted under the operator's key, read with the default one.
		{ "operator.kxe", {}, 1, { "MAGIC: 1128618059", "Condition ' script_res.is_null() ' is true. returned: false" }, "hello" },
		{ "hello.kxe", { std::string("TARVO_SCRIPT_ENCRYPTION_KEY=") + OPERATOR_KEY }, 1, { "Condition ' script_res.is_null() ' is true. returned: false" }, "hello" },
		// A runtime error in _initialize ends the job after the error: it
		// would otherwise wait for a quit that never comes.
		{ "runtime_error.kx", {}, 1, { "SCRIPT ERROR: _initialize: ", "Invalid call. Nonexistent function 'missing' in base 'Nil'.", "At: res://runtime_error.kx:", "Script error while 'runtime_error.kx' started: the run ends with exit code 1." }, "iterated" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.script);
		const ProcessResult r = run(row.script, row.env);
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, row.exit_code);
		size_t at = 0;
		for (const std::string &piece : row.out_has) {
			const size_t found = r.out.find(piece, at);
			EXPECT_NE(found, std::string::npos) << piece << " in\n"
			                                    << r.out;
			if (found != std::string::npos)
				at = found + piece.size();
		}
		EXPECT_EQ(r.out.find(row.out_lacks), std::string::npos) << r.out;
	}
}

/* A job's _initialize: an error in it ends the run with exit code 1 right
 * after the error (the script's "never" line and its frames never come),
 * whatever the script set; one that quits normally keeps its code; an
 * error later, in a frame, does not end the run. */
TEST_F(KXScriptRunTest, AJobWhoseInitializeFailsEndsWithExitCode1) {
	const struct {
		const char *name;
		const char *source;
		int exit_code;
		std::string out;
	} rows[] = {
		{ "tree_error.kx", "extends SceneTree\n\nfunc _initialize():\n\tOS.set_exit_code(4)\n\tvar nothing = null\n\tnothing.missing()\n\tprint(\"never\")\n\tquit()\n", 1,
		        "SCRIPT ERROR: _initialize: Invalid call. Nonexistent function 'missing' in base 'Nil'.\n"
		        "   At: res://tree_error.kx:6.\n"
		        "ERROR: init_main_loop: Script error while 'tree_error.kx' started: the run ends with exit code 1.\n" },
		{ "tree_quits.kx", "extends SceneTree\n\nfunc _initialize():\n\tOS.set_exit_code(4)\n\tprint(\"bye\")\n\tquit()\n", 4, "bye\n" },
		// An error in a function it calls ends that function alone.
		{ "callee_error.kx", "extends SceneTree\n\nfunc bad():\n\tnull.missing()\n\nfunc _initialize():\n\tOS.set_exit_code(6)\n\tbad()\n\tprint(\"after\")\n\tquit()\n", 6,
		        "SCRIPT ERROR: bad: Invalid call. Nonexistent function 'missing' in base 'Nil'.\n"
		        "   At: res://callee_error.kx:4.\n"
		        "after\n" },
		{ "loop_quits.kx", "extends MainLoop\n\nfunc _initialize():\n\tOS.set_exit_code(5)\n\nfunc _iteration(delta):\n\tprint(\"frame\")\n\treturn true\n", 5, "frame\n" },
		{ "frame_error.kx", "extends MainLoop\n\nvar frames = 0\n\nfunc _iteration(delta):\n\tframes += 1\n\tif frames == 1:\n\t\tnull.missing()\n\tprint(\"frame \", frames)\n\treturn frames == 2\n", 0, "" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		std::ofstream(project + "/" + row.name) << row.source;
		const ProcessResult r = run(row.name);
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, row.exit_code);
		EXPECT_EQ(r.err, "");
		if (row.out != "") {
			// The "At:" line of the engine's own report names a source line of
			// the engine; everything before it is compared whole.
			EXPECT_EQ(row.exit_code == 1 ? r.out.substr(0, row.out.size()) : r.out, row.out);
			EXPECT_EQ(r.out.find("never"), std::string::npos) << r.out;
		} else {
			EXPECT_NE(r.out.find("Nonexistent function 'missing'"), std::string::npos) << r.out;
			EXPECT_NE(r.out.find("frame 2\n"), std::string::npos) << r.out;
		}
	}
}

/* A script that is not there: one report naming the path as given and as
 * looked for, none of the loaders' own, and the start-up's exit code. */
TEST_F(KXScriptRunTest, AMissingScriptGetsOneReportNamingIt) {
	const struct {
		std::string script;
		std::string text;
	} rows[] = {
		{ "nothere.kx", "Can't load the script 'nothere.kx' (res://nothere.kx): the file does not exist." },
		{ "res://sub/nothere.kx", "Can't load the script 'res://sub/nothere.kx': the file does not exist." },
		{ project + "/gone.kx", "Can't load the script '" + project + "/gone.kx': the file does not exist." },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.script);
		const ProcessResult r = run(row.script);
		EXPECT_FALSE(r.timed_out);
		EXPECT_EQ(r.exit_code, 1);
		EXPECT_NE(r.out.find(row.text), std::string::npos) << r.out;
		size_t reports = 0;
		for (size_t at = r.out.find("ERROR: "); at != std::string::npos; at = r.out.find("ERROR: ", at + 1))
			reports++;
		EXPECT_EQ(reports, 1u) << r.out;
		EXPECT_EQ(r.out.find("script_res.is_null()"), std::string::npos) << r.out;
	}
}

TEST_F(KXScriptRunTest, MalformedKeyFailsStartUp) {
	const char *const values[] = { "1234", "zz3e2d1c0b0a09080706050403020100fedcba98765432100123456789abcdef", "" };
	for (const char *value : values) {
		SCOPED_TRACE(value);
		const ProcessResult r = run("hello.kx", { std::string("TARVO_SCRIPT_ENCRYPTION_KEY=") + value });
		EXPECT_FALSE(r.timed_out);
		EXPECT_NE(r.exit_code, 0);
		EXPECT_NE(r.err.find("Error: TARVO_SCRIPT_ENCRYPTION_KEY must be 64 hexadecimal digits.\n"), std::string::npos) << r.err;
		EXPECT_EQ(r.out.find("hello 42"), std::string::npos);
		if (value[0]) {
			// The value is never echoed.
			EXPECT_EQ(r.out.find(value), std::string::npos);
			EXPECT_EQ(r.err.find(value), std::string::npos);
		}
	}
}

} // namespace
