/* The KX script resource, loader and saver in process: reload, source and
 * compiled-token loads (".kxc", ".kxe" with the right and a wrong key),
 * instancing, new, static calls, _get/_set and the signal, method and
 * property lists over a base chain; the loader (extensions and their case,
 * remapped paths, broken scripts, outside paths) and the saver (other types,
 * offered extensions, a save cut short by the file-size limit in a forked
 * child); and the module's registration and removal. */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "core/path_remap.h"
#include "core/register_core_types.h"
#include "core/script_language.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_script.h"
#include "modules/kxscript/register_types.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/modules/kxscript/kx_project_fixture.h"
#include "tests/modules/kxscript/kx_script_files.h"
#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/report_capture.h"
#include "tests/support/save_fixtures.h"

namespace kxresfixture {

// Scripts extend these; the counters show what new deletes or releases.
class ResOwner : public Object {
	OBJ_TYPE(ResOwner, Object);

public:
	// Tests read this counter before a step and compare it afterwards, so an object that a failed
	// `new` leaves behind shows as a difference of one. Comparing with an earlier reading rather
	// than with zero keeps the check independent of objects that live elsewhere in the test.
	static inline int alive = 0;
	ResOwner() { alive++; }
	~ResOwner() { alive--; }
};

// Derives from Reference, so its lifetime follows the references to it: tests hold it in a Ref or
// a Variant and see the counter fall when the last one goes, where a ResOwner needs a memdelete or
// the end of its scope.
class ResCounted : public Reference {
	OBJ_TYPE(ResCounted, Reference);

public:
	static inline int alive = 0;
	ResCounted() { alive++; }
	~ResCounted() { alive--; }
};

// Shares nothing with ResOwner but the Object base, which makes it the wrong kind of owner for a
// script that says "extends ResOwner".
class ResOther : public Object {
	OBJ_TYPE(ResOther, Object);
};

// In the class tree, never made by name.
class ResAbstract : public Object {
	OBJ_TYPE(ResAbstract, Object);

public:
	// The pure virtual keeps the class from being constructed at all, so it can be registered only
	// as an abstract type. A script can still name it as its base; it is `new` on that script that
	// fails.
	virtual int value() const = 0;
};

} // namespace kxresfixture

namespace {

using kxresfixture::ResAbstract;
using kxresfixture::ResCounted;
using kxresfixture::ResOther;
using kxresfixture::ResOwner;

// The member's initial value and the one _init assigns differ on purpose: reading "hello" shows
// that the constructor ran after the initializer, and reading it again after a reload shows that
// the live value was kept rather than set back to "none".
const char *const HELLO = "extends ResOwner\n"
                          "var greeting = \"none\"\n"
                          "func _init():\n"
                          "\tgreeting = \"hello\"\n";

std::vector<std::string> script_errors(const ReportCapture &p_capture) {
	std::vector<std::string> out;
	for (const Report &r : p_capture.reports) {
		if (r.type == ERR_HANDLER_SCRIPT)
			out.push_back(r.function + "|" + r.file + ":" + std::to_string(r.line) + "|" + r.error);
	}
	return out;
}

// Takes every report that is not a script error, warnings included, and keeps the text alone. An
// expected empty list therefore also means that no warning was given.
std::vector<std::string> engine_errors(const ReportCapture &p_capture) {
	std::vector<std::string> out;
	for (const Report &r : p_capture.reports) {
		if (r.type != ERR_HANDLER_SCRIPT)
			out.push_back(r.error);
	}
	return out;
}

bool has_text(const List<String> &p_list, const char *p_text) {
	for (const List<String>::Element *E = p_list.front(); E; E = E->next()) {
		if (E->get() == p_text)
			return true;
	}
	return false;
}

class KXScriptResourceTest : public KXProjectTest {
protected:
	// Each test gets a loader and a saver of its own, and the engine's lists are given their
	// addresses. They must be taken out of those lists before the fixture is destroyed, or the
	// lists would point at dead objects.
	ResourceFormatLoaderKXScript loader;
	ResourceFormatSaverKXScript saver;

	static void SetUpTestSuite() {
		// With --gtest_repeat the suite's set-up runs again in the same process, while the type
		// database keeps what was registered; the flag stops the four classes from being
		// registered twice.
		static bool registered = false;
		if (registered)
			return;
		ObjectTypeDB::register_type<ResOwner>();
		ObjectTypeDB::register_type<ResCounted>();
		ObjectTypeDB::register_type<ResOther>();
		ObjectTypeDB::register_abstract_type<ResAbstract>();
		kx_register_script_types();
		registered = true;
	}

	// The project comes up before the loader and saver are added, and TearDown undoes the steps in
	// reverse, so both are out of the lists by the time the base fixture takes its own state down.
	void SetUp() override {
		KXProjectTest::SetUp();
		ResourceLoader::add_resource_format_loader(&loader);
		ResourceSaver::add_resource_format_saver(&saver);
	}
	void TearDown() override {
		ResourceSaver::remove_resource_format_saver(&saver);
		ResourceLoader::remove_resource_format_loader(&loader);
		KXProjectTest::TearDown();
	}

	void write(const std::string &p_name, const std::string &p_bytes) { tmp.write("project/" + p_name, p_bytes); }

	/* A script compiled from source the way the loader makes one. */
	Ref<KXScript> from_source(const std::string &p_source, const String &p_path = "res://s.kx") {
		// The path is set before the reload because the compile uses it in its reports. The check
		// is an EXPECT, since an ASSERT cannot be used in a function that returns a value; after a
		// failed compile the caller still gets the script, not valid, and the source is printed
		// with the failure.
		Ref<KXScript> s = memnew(KXScript);
		s->set_source_code(String::utf8(p_source.c_str()));
		s->set_script_path(p_path);
		EXPECT_EQ(s->reload(), OK) << p_source;
		return s;
	}

	Ref<KXScript> load(const std::string &p_name, Error *r_error = nullptr) {
		// The `true` asks for a load that does not take the script from the resource cache. Tests
		// that write a file such as made.kx anew for each row need the new text, not the script
		// loaded for the row before.
		return ResourceLoader::load(String::utf8(("res://" + p_name).c_str()), "", true, r_error);
	}
};

// A failing reload reports twice: a script error that names the place in the source, and an engine
// error from the check that returns the code. The two lists are compared separately and in full,
// so an extra report fails the row too.
struct ReloadRow {
	const char *name;
	const char *source;
	const char *path; // the script's path, "" for a built-in script
	Error expected;
	std::vector<std::string> script_errors;
	std::vector<std::string> engine_errors;
};

TEST_F(KXScriptResourceTest, ReloadOutcomes) {
	const ReloadRow rows[] = {
		{ "compiles", "func f():\n\treturn 1\n", "res://a.kx", OK, {}, {} },
		{ "parse error in a file", "func f()\n\treturn 1\n", "res://a.kx", ERR_PARSE_ERROR,
		        { "KXScript::reload|res://a.kx:1|Parse Error: ':' expected at end of line." },
		        { "Method/Function Failed, returning: ERR_PARSE_ERROR" } },
		{ "parse error built in", "func f()\n\treturn 1\n", "", ERR_PARSE_ERROR,
		        { "KXScript::reload|built-in:1|Parse Error: ':' expected at end of line." },
		        { "Method/Function Failed, returning: ERR_PARSE_ERROR" } },
		{ "compile error", "func f():\n\tfor i in nope:\n\t\tpass\n", "res://c.kx", ERR_COMPILATION_FAILED,
		        { "KXScript::reload|res://c.kx:2|Compile Error: Identifier not found: nope" },
		        { "Method/Function Failed, returning: ERR_COMPILATION_FAILED" } },
	};
	for (const ReloadRow &row : rows) {
		SCOPED_TRACE(row.name);
		Ref<KXScript> s = memnew(KXScript);
		s->set_source_code(row.source);
		s->set_script_path(row.path);
		// The capture starts after the source and path are set, so the lists compared below hold
		// the reports of the reload alone.
		ReportCapture capture;
		EXPECT_EQ(s->reload(), row.expected);
		// A script that failed to parse or compile must be neither valid nor open to instancing;
		// both answers follow from the reload's result.
		EXPECT_EQ(s->is_valid(), row.expected == OK);
		EXPECT_EQ(s->can_instance(), row.expected == OK);
		EXPECT_EQ(script_errors(capture), row.script_errors);
		EXPECT_EQ(engine_errors(capture), row.engine_errors);
	}
}

TEST_F(KXScriptResourceTest, ReloadWithInstancesAndKeptState) {
	Ref<KXScript> s = from_source(HELLO);
	// The owner lives on the stack and the script counts it among its instances from
	// instance_create on. It is detached at the end of the test, before it is destroyed, and
	// instance_has then shows that the script has forgotten it.
	ResOwner owner;
	ASSERT_NE(s->instance_create(&owner), nullptr);
	{
		ReportCapture capture;
		// Without keeping state, a reload is refused as long as one instance exists. The refusal
		// comes before anything is torn down, so the script is still valid afterwards and the same
		// instance can serve the second reload.
		EXPECT_EQ(s->reload(false), ERR_ALREADY_IN_USE);
		EXPECT_EQ(engine_errors(capture), std::vector<std::string>{ "Condition ' !p_keep_state && instances.size() ' is true. returned: ERR_ALREADY_IN_USE" });
		EXPECT_TRUE(s->is_valid());
	}
	// The new source is the old one with a function added, so `greeting` is still declared. That
	// gives the kept value a member to live in, while has_method shows that the new code did
	// replace the old.
	s->set_source_code(String(HELLO) + "func extra():\n\treturn 3\n");
	EXPECT_EQ(s->reload(true), OK);
	EXPECT_TRUE(s->has_method("extra"));
	Variant v;
	EXPECT_TRUE(owner.get_script_instance()->get("greeting", v));
	EXPECT_EQ(utf8_text(v), "hello"); // the live instance keeps its members
	owner.set_script_instance(nullptr);
	EXPECT_FALSE(s->instance_has(&owner));
}

/* A constructor that reloads the script it runs in, or the script built on
 * its class: no object is busy while it runs, so the reload is not refused;
 * the constructor runs to its end on the code it began in, which the reload
 * does not free under it (nor the base it belongs to, even once the script no
 * longer extends it), and the calls it makes after the reload reach the new
 * code. */
TEST_F(KXScriptResourceTest, AConstructorThatReloadsItsScriptRunsToItsEnd) {
	// The base's constructor searches the source of get_script(), which is the script of the
	// object being made and not base.kx itself. A marker comment in made.kx thus chooses what
	// happens: "base_reloads" reloads the derived script as it is, "base_goes" first gives it a
	// source that no longer extends base.kx. Without a marker `got` stays empty.
	write("base.kx", "extends ResCounted\n"
	                 "var got = []\n"
	                 "func _init():\n"
	                 "\tvar sc = get_script()\n"
	                 "\tvar kept = [1]\n"
	                 "\tif sc.get_source_code().find(\"base_reloads\") != -1:\n"
	                 "\t\tgot = kept + [sc.reload(true), say()]\n"
	                 "\tif sc.get_source_code().find(\"base_goes\") != -1:\n"
	                 "\t\tsc.set_source_code(\"extends ResCounted\\nvar got = []\\n\")\n"
	                 "\t\tgot = kept + [sc.reload(true), \"after\"]\n"
	                 "func say():\n"
	                 "\treturn \"base\"\n");
	const struct {
		const char *name;
		const char *source;
		// The three parts of `got` read: `kept`, a local made before the reload and still intact
		// after it; the reload's result, 0 for OK; and what the constructor reached afterwards. In
		// the second row say() gives "derived", because the call finds the recompiled script's
		// function before the base's.
		const char *got;
	} rows[] = {
		{ "its own script", "extends ResCounted\nvar got = []\nfunc _init():\n\tvar kept = [1]\n\tgot = kept + [get_script().reload(true), say()]\nfunc say():\n\treturn \"own\"\n",
		        "[1, 0, own]" },
		{ "the script built on its class", "extends \"base.kx\"\n# base_reloads\nfunc say():\n\treturn \"derived\"\n", "[1, 0, derived]" },
		{ "the script built on its class, built on another after the reload", "extends \"base.kx\"\n# base_goes\n", "[1, 0, after]" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		write("made.kx", row.source);
		Ref<KXScript> s = load("made.kx");
		ASSERT_TRUE(s.is_valid());
		const int counted = ResCounted::alive;
		{
			// The scope ends before the last count is taken: `made` holds the reference that keeps
			// the object alive, and letting it go must bring the counter back even though the
			// script was reloaded during construction.
			ReportCapture capture;
			Variant::CallError ce;
			Variant made = s->call("new", nullptr, 0, ce);
			ASSERT_EQ(ce.error, Variant::CallError::CALL_OK);
			Object *o = made;
			ASSERT_NE(o, nullptr);
			EXPECT_EQ(utf8_text(o->get("got")), row.got);
			EXPECT_TRUE(capture.reports.empty());
		}
		EXPECT_EQ(ResCounted::alive, counted);
	}
}

TEST_F(KXScriptResourceTest, LoadSourceCode) {
	// The two bytes c3 a9 are one accented letter in UTF-8, so this file shows that text beyond
	// ASCII is read intact. The bytes ff and fe in the next file never occur in valid UTF-8, which
	// makes that one unreadable as text.
	write("ok.kx", "# \xc3\xa9t\xc3\xa9\nfunc f():\n\treturn 1\n");
	write("bad.kx", "func f():\n\treturn \"\xff\xfe\"\n");
	Ref<KXScript> s = memnew(KXScript);
	EXPECT_EQ(s->load_source_code("res://ok.kx"), OK);
	EXPECT_EQ(utf8_text(s->get_source_code()), "# \xc3\xa9t\xc3\xa9\nfunc f():\n\treturn 1\n");
	EXPECT_EQ(utf8_text(s->get_script_path()), "res://ok.kx");
	EXPECT_FALSE(s->is_valid()); // nothing compiles here

	ReportCapture capture;
	// A failed load must leave the script as it was: both the source and the path are still those
	// of ok.kx. If the path were set before the text was checked, the script would claim a file
	// whose contents it does not hold.
	EXPECT_EQ(s->load_source_code("res://bad.kx"), ERR_INVALID_DATA);
	EXPECT_EQ(utf8_text(s->get_source_code()), "# \xc3\xa9t\xc3\xa9\nfunc f():\n\treturn 1\n");
	EXPECT_EQ(utf8_text(s->get_script_path()), "res://ok.kx");
	EXPECT_NE(s->load_source_code("res://missing.kx"), OK);
	EXPECT_EQ(utf8_text(s->get_script_path()), "res://ok.kx");
}

// One row is one file on disk and the outcome of loading it. The expected error also steers the
// test: ERR_CANT_OPEN means that no file is written, and ERR_FILE_CORRUPT accepts any error other
// than OK.
struct ByteCodeRow {
	const char *name;
	const char *file;
	std::string bytes; // written as they are, or encrypted for a ".kxe"
	bool encrypt;
	bool wrong_key;
	Error expected;
	const char *script_error; // the first script error's text, "" for none
};

TEST_F(KXScriptResourceTest, LoadByteCode) {
	const std::string good = kx_compiled("func f():\n\treturn 6 * 7\n");
	// This source turns into tokens without trouble and fails later, when `nope` is looked up. It
	// separates a compile error from the rows whose tokens cannot be read at all.
	const std::string broken = kx_compiled("func f():\n\tfor i in nope:\n\t\tpass\n");
	const ByteCodeRow rows[] = {
		{ "compiled", "a.kxc", good, false, false, OK, "" },
		{ "encrypted", "a.kxe", good, true, false, OK, "" },
		{ "empty", "e.kxc", "", false, false, ERR_PARSE_ERROR, "" },
		{ "not compiled tokens", "g.kxc", "func f():\n\treturn 1\n", false, false, ERR_PARSE_ERROR, "Parse Error: " },
		{ "truncated tokens", "t.kxc", good.substr(0, good.size() / 2), false, false, ERR_PARSE_ERROR, "Parse Error: " },
		{ "compile error", "c.kxc", broken, false, false, ERR_COMPILATION_FAILED, "Compile Error: Identifier not found: nope" },
		{ "wrong key", "w.kxe", good, true, true, ERR_FILE_CORRUPT, "" },
		{ "encrypted garbage", "x.kxe", "KXEC\x01", false, false, ERR_FILE_CORRUPT, "" },
		{ "not encrypted", "p.kxe", good, false, false, ERR_FILE_UNRECOGNIZED, "" },
		{ "missing", "none.kxe", "", false, false, ERR_CANT_OPEN, "" },
	};
	for (const ByteCodeRow &row : rows) {
		SCOPED_TRACE(row.name);
		const String path = String("res://") + row.file;
		if (row.encrypt) {
			Vector<uint8_t> key = ScriptEncryptionKey::copy();
			// A single flipped bit is enough for the wrong key. It is changed in the local vector
			// used to write the file, so the load that follows still works with the right key and
			// meets data it cannot decrypt.
			if (row.wrong_key)
				key.ptr()[5] ^= 0x40;
			ASSERT_EQ(kx_write_encrypted(path, row.bytes, key), OK);
		} else if (row.expected != ERR_CANT_OPEN) {
			write(row.file, row.bytes);
		}
		Ref<KXScript> s = memnew(KXScript);
		ReportCapture capture;
		const Error err = s->load_byte_code(path);
		if (row.expected == ERR_FILE_CORRUPT)
			EXPECT_NE(err, OK);
		else
			EXPECT_EQ(err, row.expected);
		EXPECT_EQ(s->is_valid(), row.expected == OK);
		const std::vector<std::string> errs = script_errors(capture);
		// The flattened error is taken apart at its separators: the text before the first '|' is
		// the reporting function, and looking for '|' followed by the expected text ties that text
		// to the start of the message. "Parse Error: " alone is enough for the damaged files,
		// whose exact message is left open.
		if (row.script_error[0]) {
			ASSERT_EQ(errs.size(), 1u);
			EXPECT_EQ(errs[0].substr(0, errs[0].find('|')), "KXScript::load_byte_code");
			EXPECT_NE(errs[0].find(std::string("|") + row.script_error), std::string::npos) << errs[0];
			EXPECT_NE(errs[0].find(utf8_text(path)), std::string::npos) << errs[0];
		} else {
			EXPECT_TRUE(errs.empty());
		}
		// Success is proved by running the code: f gives 6 * 7, so 42 shows that the tokens were
		// compiled, not just accepted. The path is compared in this case alone, after a load that
		// went through.
		if (row.expected == OK) {
			EXPECT_EQ(utf8_text(s->get_script_path()), utf8_text(path));
			Variant::CallError ce;
			EXPECT_EQ(int(s->call("f", nullptr, 0, ce)), 42);
		}
	}
}

TEST_F(KXScriptResourceTest, InstanceCreate) {
	Ref<KXScript> s = from_source(HELLO);
	{
		ResOwner owner;
		// instance_create attaches what it returns: the owner already has the instance, the script
		// lists the owner, and the constructor has run. No set_script_instance call is needed to
		// attach, only one with null to detach.
		ScriptInstance *instance = s->instance_create(&owner);
		ASSERT_NE(instance, nullptr);
		EXPECT_EQ(owner.get_script_instance(), instance);
		EXPECT_TRUE(s->instance_has(&owner));
		Variant v;
		EXPECT_TRUE(instance->get("greeting", v));
		EXPECT_EQ(utf8_text(v), "hello");
		owner.set_script_instance(nullptr);
		EXPECT_FALSE(s->instance_has(&owner));
	}
	{
		// The object is not a ResOwner, so the script refuses it. Nothing may be left half done:
		// the object has no instance and the script does not list it, otherwise a later reload
		// would be refused on account of an object it never served.
		ResOther other;
		ReportCapture capture;
		EXPECT_EQ(s->instance_create(&other), nullptr);
		EXPECT_EQ(engine_errors(capture), std::vector<std::string>{ "Method/Function Failed, returning: __null" });
		EXPECT_EQ(other.get_script_instance(), nullptr);
		EXPECT_FALSE(s->instance_has(&other));
	}
	{
		// Not compiled: no initializer to run, so no instance.
		Ref<KXScript> broken = memnew(KXScript);
		ResOwner owner;
		ReportCapture capture;
		EXPECT_EQ(broken->instance_create(&owner), nullptr);
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_EQ(owner.get_script_instance(), nullptr);
	}
	{
		// A script without a base instances on any object.
		Ref<KXScript> plain = from_source("var x = 4\n");
		// A counted object goes on the heap and into a Ref at once, since it is deleted when its
		// last reference goes. The instance is detached while the Ref still holds the object.
		Ref<ResCounted> counted = memnew(ResCounted);
		ASSERT_NE(plain->instance_create(counted.ptr()), nullptr);
		Variant v;
		EXPECT_TRUE(counted->get_script_instance()->get("x", v));
		EXPECT_EQ(int(v), 4);
		counted->set_script_instance(nullptr);
	}
}

// Each row is a call of `new` on a script. An empty type means that the call must give NIL and
// leave no object behind; otherwise it names the engine class of the object made, which is
// "Reference" for a script that extends nothing.
struct NewRow {
	const char *name;
	const char *source; // nullptr: a script that never compiled
	std::vector<Variant> args;
	Variant::CallError::Error error;
	const char *type; // the made object's class, "" for NIL
	std::vector<std::string> engine_errors;
};

TEST_F(KXScriptResourceTest, New) {
	const NewRow rows[] = {
		{ "not valid", nullptr, {}, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND, "", {} },
		{ "no base", "var v = 1\n", {}, Variant::CallError::CALL_OK, "Reference", {} },
		{ "engine base", "extends ResOwner\nfunc _init(a):\n\tpass\n", { 1 }, Variant::CallError::CALL_OK, "ResOwner", {} },
		{ "counted base", "extends ResCounted\n", {}, Variant::CallError::CALL_OK, "ResCounted", {} },
		{ "initializer fails, object deleted", "extends ResOwner\nfunc _init(a):\n\tpass\n", {}, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, "",
		        { "Condition ' r_error.error != Variant::CallError::CALL_OK ' is true. returned: nullptr" } },
		{ "initializer fails, reference released", "extends ResCounted\nfunc _init(a):\n\tpass\n", { 1, 2 }, Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS, "",
		        { "Condition ' r_error.error != Variant::CallError::CALL_OK ' is true. returned: nullptr" } },
		{ "base cannot be instanced", "extends ResAbstract\n", {}, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND, "",
		        { "Condition ' !ti->creation_func ' is true. returned: __null", "Cannot instance the base class 'ResAbstract' of this script." } },
	};
	for (const NewRow &row : rows) {
		SCOPED_TRACE(row.name);
		Ref<KXScript> s = row.source ? from_source(row.source) : Ref<KXScript>(memnew(KXScript));
		// Both counters are read before the call because a row may fail after its object was
		// built. In the two "initializer fails" rows the object exists when _init rejects the
		// arguments (none given for one, two given for one), and `new` has to delete or release
		// it.
		const int owners = ResOwner::alive, counted = ResCounted::alive;
		std::vector<const Variant *> args;
		for (const Variant &a : row.args)
			args.push_back(&a);
		ReportCapture capture;
		Variant::CallError ce;
		Variant made = s->call("new", args.data(), int(args.size()), ce);
		EXPECT_EQ(ce.error, row.error);
		EXPECT_EQ(engine_errors(capture), row.engine_errors);
		if (row.type[0] == 0) {
			EXPECT_EQ(made.get_type(), Variant::NIL);
			EXPECT_EQ(ResOwner::alive, owners);
			EXPECT_EQ(ResCounted::alive, counted);
			continue;
		}
		Object *o = made;
		ASSERT_NE(o, nullptr);
		EXPECT_EQ(utf8_text(o->get_type()), row.type);
		ASSERT_NE(o->get_script_instance(), nullptr);
		EXPECT_EQ(o->get_script_instance()->get_script(), Ref<Script>(s));
		EXPECT_TRUE(s->instance_has(o));
		// An object that is not a Reference belongs to the caller and must be deleted by hand, as
		// in the ResOwner row. A Reference is held by `made` and goes when that is cleared;
		// deleting it here as well would free it twice.
		if (!o->cast_to<Reference>())
			memdelete(o);
		made = Variant();
		EXPECT_EQ(ResOwner::alive, owners);
		EXPECT_EQ(ResCounted::alive, counted);
	}
}

TEST_F(KXScriptResourceTest, StaticCalls) {
	write("base.kx", "static func twice(x):\n\treturn x * 2\nfunc plain():\n\treturn 5\nfunc uses_self():\n\treturn self\n");
	// own() calls the inherited static twice(4) and adds 1, giving 9, so one call covers both a
	// static function of the script itself and a static call from it into its base.
	Ref<KXScript> s = from_source("extends \"res://base.kx\"\nstatic func own():\n\treturn twice(4) + 1\n");
	struct Row {
		const char *method;
		std::vector<Variant> args;
		Variant result;
		std::vector<std::string> warnings;
		size_t script_errors;
	};
	const Row rows[] = {
		{ "own", {}, 9, {}, 0 },
		{ "twice", { 21 }, 42, {}, 0 }, // found in the base
		{ "plain", {}, 5, { "Can't call non-static function: 'plain' in script." }, 0 },
		{ "uses_self", {}, Variant(), { "Can't call non-static function: 'uses_self' in script." }, 1 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.method);
		std::vector<const Variant *> args;
		for (const Variant &a : row.args)
			args.push_back(&a);
		ReportCapture capture;
		Variant::CallError ce;
		const Variant r = s->call(row.method, args.data(), int(args.size()), ce);
		// Calling a non-static function on the script is not an error to the caller: it warns and
		// runs without an instance. plain() needs none and gives 5, while uses_self() stops at
		// `self` with one script error and gives NIL, still with CALL_OK.
		EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(r, row.result);
		std::vector<std::string> warnings;
		for (const Report &rep : capture.reports) {
			if (rep.type == ERR_HANDLER_WARNING)
				warnings.push_back(rep.error);
		}
		EXPECT_EQ(warnings, row.warnings);
		EXPECT_EQ(script_errors(capture).size(), row.script_errors);
	}
	// Names no script function has reach the bound methods.
	Variant::CallError ce;
	// No function of the script has this name, so the call falls through to the method bound on
	// the class. The bytes must equal those the helper makes from the same source, "extends" line
	// included.
	const Variant bytes = s->call("get_as_byte_code", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
	EXPECT_EQ(kx_text(Vector<uint8_t>(bytes)), kx_compiled("extends \"res://base.kx\"\nstatic func own():\n\treturn twice(4) + 1\n"));
	s->call("no_such_function", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND);
}

/* Calls go(me, keep) of the scripts below on p_receiver, with me the
 * script p_reloaded: its reload is refused while go runs, which goes on with
 * values of its own frame; once it is over, the source go set compiles and
 * go gives -1. */
void expect_reload_refused_while_go_runs(Object *p_receiver, Ref<KXScript> p_reloaded, bool p_keep_state) {
	// The arguments are Variants that outlive both calls, and `me` holds a reference to the
	// script, so it cannot go away while its own function runs.
	const Variant me = p_reloaded.get_ref_ptr();
	const Variant keep = p_keep_state;
	const Variant *args[] = { &me, &keep };
	{
		ReportCapture capture;
		Variant::CallError ce;
		// go returns err * 10 + after.size(), so one number carries two facts: the reload gave
		// ERR_ALREADY_IN_USE, and the function went on to build a three-element array in its own
		// frame. A reload that went through would give 3.
		EXPECT_EQ(int(p_receiver->call("go", args, 2, ce)), ERR_ALREADY_IN_USE * 10 + 3);
		EXPECT_EQ(ce.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(engine_errors(capture), std::vector<std::string>{ "Condition ' _is_running() ' is true. returned: ERR_ALREADY_IN_USE" });
		EXPECT_TRUE(p_reloaded->is_valid());
	}
	// State is kept here because the method rows still have their instance attached, and a reload
	// without it is refused while instances exist. The source is the one go set during the first
	// call, so the -1 below shows that the refused reload did not lose it.
	EXPECT_EQ(p_reloaded->reload(true), OK);
	Variant::CallError ce;
	EXPECT_EQ(int(p_receiver->call("go", args, 2, ce)), -1);
}

// A function that reloads the script owning it (as a debugger stopped inside
// it may, setting the script's source) must keep running: the reload is
// refused while the call lasts, and goes through once it is over.
TEST_F(KXScriptResourceTest, ReloadWhileItsFunctionRuns) {
	// go(me, keep) sets the source of the script `me` to one whose go gives
	// -1, reloads it, then goes on with values of its own frame.
	const auto reloading = [](const std::string &p_head) {
		// The line breaks are escaped twice. C++ leaves a backslash and an n in the script's text,
		// and the script's own string literal turns them into line breaks when set_source_code is
		// called; a single escape would break the literal across lines. The replacement keeps the
		// same head, so go stays static or not as before.
		const std::string replacement = "extends ResOwner\\n" + p_head + "go(me, keep):\\n\\treturn -1\\n";
		return p_head + "go(me, keep):\n" + "\tme.set_source_code(\"" + replacement + "\")\n" +
		        "\tvar err = me.reload(keep)\n" + "\tvar after = [1, 2, 3]\n" + "\treturn err * 10 + after.size()\n";
	};
	write("static_base.kx", "extends ResOwner\n" + reloading("static func "));
	write("method_base.kx", "extends ResOwner\n" + reloading("func "));
	struct Row {
		const char *name;
		std::string source; // the script called
		bool on_instance; // called on an instance of it, else on the script
		bool base_reloaded; // the function, and the script reloaded, are the base's
		bool keep_state;
	};
	const Row rows[] = {
		{ "static, its own script", "extends ResOwner\n" + reloading("static func "), false, false, false },
		{ "static, a base through a derived script", "extends \"res://static_base.kx\"\n", false, true, false },
		{ "method, its own script keeping state", "extends ResOwner\n" + reloading("func "), true, false, true },
		{ "method, the base of its instance's script", "extends \"res://method_base.kx\"\n", true, true, false },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Ref<KXScript> s = from_source(row.source, "res://called.kx");
		// The script to reload is the one that owns the running function. For a derived script
		// that is its base, reached through get_base() so that it is the very object in use and
		// not a second load of the same file.
		Ref<KXScript> owner = row.base_reloaded ? Ref<KXScript>(s->get_base()) : s;
		ASSERT_TRUE(owner.is_valid());
		// Made for every row but given an instance in the method rows alone. The static rows call
		// the script itself and leave the object bare.
		ResOwner object;
		if (row.on_instance) {
			ASSERT_NE(s->instance_create(&object), nullptr);
		}
		Object *receiver = row.on_instance ? static_cast<Object *>(&object) : s.ptr();
		expect_reload_refused_while_go_runs(receiver, owner, row.keep_state);
		object.set_script_instance(nullptr);
	}
}

// The same for a function of an inner class, which the reload of the script
// holding the class compiles anew with it.
TEST_F(KXScriptResourceTest, ReloadWhileAFunctionOfItsInnerClassRuns) {
	const auto reloading = [](const std::string &p_head) {
		// The replacement declares the class In again with a go of its own, one tab deeper than in
		// the test above. Without it the second call would have no inner function to reach.
		const std::string replacement = "extends ResOwner\\nclass In:\\n\\textends ResOwner\\n\\t" + p_head + "go(me, keep):\\n\\t\\treturn -1\\n";
		return "extends ResOwner\nclass In:\n\textends ResOwner\n\t" + p_head + "go(me, keep):\n" + "\t\tme.set_source_code(\"" + replacement +
		        "\")\n" + "\t\tvar err = me.reload(keep)\n" + "\t\tvar after = [1, 2, 3]\n" + "\t\treturn err * 10 + after.size()\n";
	};
	const struct {
		const char *name;
		const char *head;
		bool on_instance; // called on an instance of the inner class, else on the class
	} rows[] = {
		{ "static", "static func ", false },
		{ "method", "func ", true },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.name);
		Ref<KXScript> s = from_source(reloading(row.head), "res://outer.kx");
		Ref<KXScript> inner = s->get("In");
		ASSERT_TRUE(inner.is_valid());
		ResOwner object;
		if (row.on_instance) {
			ASSERT_NE(inner->instance_create(&object), nullptr);
		}
		Object *receiver = row.on_instance ? static_cast<Object *>(&object) : inner.ptr();
		// The running function belongs to the inner class but the script reloaded is the outer
		// one, so the refusal has to take the functions of inner classes into account. The
		// receiver stays the same for the second call, which must find the new go through it.
		expect_reload_refused_while_go_runs(receiver, s, true); // compiled again into the same inner class
		object.set_script_instance(nullptr);
	}
}

TEST_F(KXScriptResourceTest, GetAndSet) {
	// BASE is declared here and again in the derived script with another value, to show which one
	// wins. DEEP sits inside Inner, so asking the derived script for it must fail: the lookup
	// climbs to the base but does not descend into classes.
	write("base.kx", "const BASE = 7\nclass Inner:\n\tconst DEEP = 1\n");
	Ref<KXScript> s = from_source("extends \"res://base.kx\"\nconst OWN = \"own\"\nconst BASE = 8\nclass Mine:\n\tvar m\n");
	struct Row {
		const char *name;
		bool found;
		std::string text;
	};
	const Row rows[] = {
		{ "OWN", true, "own" },
		{ "BASE", true, "8" }, // this script before its base
		{ "Inner", true, "" },
		{ "Mine", true, "" },
		{ "DEEP", false, "" },
		{ "nothing", false, "" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		bool valid = false;
		const Variant got = s->get(row.name, &valid);
		EXPECT_EQ(valid, row.found);
		if (!row.found)
			continue;
		// An empty text in a row that is found marks an inner class. Its value is an object, so it
		// is checked for being a KXScript instead of being compared as text.
		if (row.text.empty()) {
			Object *o = got;
			ASSERT_NE(o, nullptr);
			EXPECT_NE(o->cast_to<KXScript>(), nullptr);
		} else {
			EXPECT_EQ(utf8_text(got), row.text);
		}
	}
	bool valid = false;
	EXPECT_EQ(utf8_text(s->get("script/source", &valid)), utf8_text(s->get_source_code()));
	EXPECT_TRUE(valid);

	// Setting the source recompiles.
	s->set("script/source", "func added():\n\treturn 1\n", &valid);
	EXPECT_TRUE(valid);
	EXPECT_TRUE(s->is_valid());
	EXPECT_TRUE(s->has_method("added"));
	// OWN was a constant of the source just replaced. That it is no longer found shows that the
	// recompile cleared the old constants and did not merely add to them.
	s->get("OWN", &valid);
	EXPECT_FALSE(valid);

	List<PropertyInfo> props;
	s->get_property_list(&props);
	bool listed = false;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == "script/source") {
			listed = true;
			EXPECT_EQ(E->get().type, Variant::STRING);
			EXPECT_EQ(E->get().usage, uint32_t(PROPERTY_USAGE_NOEDITOR));
		}
	}
	EXPECT_TRUE(listed);
}

TEST_F(KXScriptResourceTest, ReflectionLists) {
	write("base.kx", "signal base_signal(a, b)\nvar b1\nvar b2\nexport var b3 = 3\nfunc base_func(x, y):\n\tpass\n");
	Ref<KXScript> s = from_source("extends \"res://base.kx\"\nsignal own_signal(c)\nvar d1\nexport var d2 = 1\nvar d3\nfunc own_func(p):\n\tpass\n");

	List<MethodInfo> signals;
	s->get_script_signal_list(&signals);
	std::vector<std::string> signal_text;
	for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next()) {
		// Each signal becomes one string, "name(" followed by "argument:type:usage " for each
		// argument and ")". An untyped argument has type 0, NIL, so own_signal(c) reads
		// "own_signal(c:0:7 )", with the blank before the bracket.
		std::string t = utf8_text(E->get().name) + "(";
		for (const List<PropertyInfo>::Element *A = E->get().arguments.front(); A; A = A->next())
			t += utf8_text(A->get().name) + ":" + std::to_string(A->get().type) + ":" + std::to_string(A->get().usage) + " ";
		signal_text.push_back(t + ")");
	}
	// Signals come with the script's own first and its base's after, the reverse of the member
	// list below, which starts at the base.
	EXPECT_EQ(signal_text, (std::vector<std::string>{ "own_signal(c:0:7 )", "base_signal(a:0:7 b:0:7 )" }));
	EXPECT_TRUE(s->has_script_signal("base_signal"));
	EXPECT_FALSE(s->has_script_signal("nope"));

	// Base members first, each level in slot order.
	List<PropertyInfo> props;
	s->get_script_property_list(&props);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		names.push_back(utf8_text(E->get().name));
	EXPECT_EQ(names, (std::vector<std::string>{ "b1", "b2", "b3", "d1", "d2", "d3" }));

	List<MethodInfo> methods;
	s->get_script_method_list(&methods);
	std::vector<std::string> method_names;
	for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next())
		method_names.push_back(utf8_text(E->get().name));
	// The list is searched rather than compared whole, so the test does not depend on its order.
	// What matters is that methods, unlike signals and members, stop at the script itself:
	// base_func is absent here, from has_method and from get_method_info.
	EXPECT_NE(std::find(method_names.begin(), method_names.end(), "own_func"), method_names.end());
	EXPECT_EQ(std::find(method_names.begin(), method_names.end(), "base_func"), method_names.end());
	const MethodInfo own = s->get_method_info("own_func");
	EXPECT_EQ(utf8_text(own.name), "own_func");
	EXPECT_EQ(own.arguments.size(), 1);
	EXPECT_EQ(utf8_text(own.return_value.name), "Variant");
	EXPECT_EQ(utf8_text(s->get_method_info("base_func").name), ""); // only this script's own
	EXPECT_TRUE(s->has_method("own_func"));
	EXPECT_FALSE(s->has_method("base_func"));

	// Member indices run through the whole chain with the base first, so 0 is b1 and d1 would be
	// 3. An index past the end gives the text "<error>" instead of reading outside the members.
	EXPECT_EQ(utf8_text(String(s->debug_get_member_by_index(0))), "b1");
	EXPECT_EQ(utf8_text(String(s->debug_get_member_by_index(99))), "<error>");
	EXPECT_EQ(utf8_text(String(s->get_instance_base_type())), "");
	EXPECT_EQ(s->get_member_line("d1"), -1);
	EXPECT_EQ(s->get_language(), language);
}

TEST_F(KXScriptResourceTest, LoaderForms) {
	const std::string source = "class A:\n\tclass B:\n\t\tconst K = 2\nfunc f():\n\treturn 42\n";
	write("s.kx", source);
	write("c.kxc", kx_compiled(source));
	ASSERT_EQ(kx_write_encrypted("res://e.kxe", kx_compiled(source)), OK);
	write("upper.KXC", source); // source text, read as such
	write("broken.kx", "func f()\n");
	write("broken.kxc", "not tokens");

	// `loads` and `valid` differ for broken source: broken.kx gives a script that holds its text
	// but cannot run, with OK as the error, so it can still be opened and mended. Broken tokens
	// hold no text to keep, and give no script.
	struct Row {
		const char *file;
		bool loads;
		bool valid;
		Error error;
	};
	const Row rows[] = {
		{ "s.kx", true, true, OK },
		{ "c.kxc", true, true, OK },
		{ "e.kxe", true, true, OK },
		{ "upper.KXC", true, true, OK },
		{ "broken.kx", true, false, OK },
		{ "broken.kxc", false, false, ERR_FILE_CANT_OPEN },
		{ "missing.kx", false, false, ERR_FILE_CANT_OPEN },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.file);
		ReportCapture capture;
		// Starts as FAILED so that an OK in a row has to come from the loader and cannot be a
		// value left untouched.
		Error err = FAILED;
		Ref<KXScript> s = load(row.file, &err);
		EXPECT_EQ(s.is_valid(), row.loads);
		EXPECT_EQ(err, row.error);
		// The type is told from the name alone, which is why the missing and the broken files
		// answer "KXScript" as well.
		EXPECT_EQ(utf8_text(ResourceLoader::get_resource_type(String("res://") + row.file)), "KXScript");
		if (!row.loads)
			continue;
		EXPECT_EQ(s->is_valid(), row.valid);
		EXPECT_EQ(s->can_instance(), row.valid);
		const std::string path = std::string("res://") + row.file;
		EXPECT_EQ(utf8_text(s->get_path()), path);
		EXPECT_EQ(utf8_text(s->get_script_path()), path);
		if (!row.valid)
			continue;
		Variant::CallError ce;
		EXPECT_EQ(int(s->call("f", nullptr, 0, ce)), 42);
		// Inner classes carry their file's path, two levels down as well.
		Ref<KXScript> a = s->get_subclasses().front()->get();
		// The inner class is reached through its parent's list of subclasses. The path is checked
		// at both depths because reports from a nested class need the file's name too, and a path
		// handed down one level only would leave B without it.
		Ref<KXScript> b = a->get_subclasses().front()->get();
		EXPECT_EQ(utf8_text(a->get_script_path()), path);
		EXPECT_EQ(utf8_text(b->get_script_path()), path);
		EXPECT_EQ(a->get_owner(), s.ptr());
	}

	List<String> extensions;
	loader.get_recognized_extensions(&extensions);
	std::vector<std::string> ext;
	for (const List<String>::Element *E = extensions.front(); E; E = E->next())
		ext.push_back(utf8_text(E->get()));
	EXPECT_EQ(ext, (std::vector<std::string>{ "kx", "kxc", "kxe" }));
	EXPECT_TRUE(loader.handles_type("Script"));
	EXPECT_TRUE(loader.handles_type("KXScript"));
	EXPECT_FALSE(loader.handles_type("Resource"));
	// Case is ignored and the last extension decides: "a.KXE" is a script, "a.kx.txt" is not.
	const std::pair<const char *, const char *> types[] = {
		{ "a.kx", "KXScript" }, { "a.KXE", "KXScript" }, { "a.Kxc", "KXScript" }, { "a.kxs", "" }, { "a.kx.txt", "" }, { "a.gd", "" }
	};
	for (const auto &t : types)
		EXPECT_EQ(utf8_text(loader.get_resource_type(t.first)), t.second) << t.first;
}

TEST_F(KXScriptResourceTest, LoaderPathsAndTrust) {
	const std::string source = "func f():\n\treturn 1\n";
	write("real.kxc", kx_compiled(source));
	write("real.kx", source);
	// The remap has to exist during both loads and is deleted straight after, so that a failing
	// ASSERT below cannot leave it in place for later tests. The checks then read paths that the
	// scripts themselves hold.
	PathRemap *remap = memnew(PathRemap);
	remap->add_remap("res://asked.kxc", "res://real.kxc");
	remap->add_remap("res://asked.kx", "res://real.kx");
	Ref<KXScript> compiled = load("asked.kxc");
	Ref<KXScript> text = load("asked.kx");
	memdelete(remap);
	ASSERT_TRUE(compiled.is_valid());
	ASSERT_TRUE(text.is_valid());
	// Compiled: the path read in path, the asked one as the resource path.
	EXPECT_EQ(utf8_text(compiled->get_script_path()), "res://real.kxc");
	EXPECT_EQ(utf8_text(compiled->get_path()), "res://asked.kxc");
	// Source: the asked path in both.
	EXPECT_EQ(utf8_text(text->get_script_path()), "res://asked.kx");
	EXPECT_EQ(utf8_text(text->get_path()), "res://asked.kx");

	// A script outside the project makes no script class.
	tmp.write("outside.kx", source);
	ReportCapture capture;
	// Tried through ResourceLoader and on the loader directly, so the refusal has to come from the
	// loader itself. The second call also passes null for the error, which the loader has to
	// accept.
	EXPECT_TRUE(ResourceLoader::load(tmp.str("outside.kx")).is_null());
	EXPECT_TRUE(loader.load(tmp.str("outside.kx"), "", nullptr).is_null());
}

TEST_F(KXScriptResourceTest, SaverWritesSourceOnly) {
	Ref<KXScript> s = from_source("func f():\n\treturn \"\xc3\xa9\"\n");
	EXPECT_EQ(ResourceSaver::save("res://out.kx", s), OK);
	EXPECT_EQ(tmp.read("project/out.kx"), "func f():\n\treturn \"\xc3\xa9\"\n");
	// No temporary file may be left in the project folder once the save is done.
	EXPECT_EQ(save_temporaries(tmp.at("project")), std::vector<std::string>());

	Ref<Resource> other = memnew(Resource);
	{
		ReportCapture capture;
		// The saver is called directly, since ResourceSaver chooses a saver by what it recognizes
		// and this one does not recognize a plain Resource. The refusal comes before the file is
		// created, as the next check shows.
		EXPECT_EQ(saver.save("res://other.kx", other), ERR_INVALID_PARAMETER);
		EXPECT_EQ(engine_errors(capture), std::vector<std::string>{ "Condition ' sqscr.is_null() ' is true. returned: ERR_INVALID_PARAMETER" });
	}
	EXPECT_FALSE(tmp.exists("project/other.kx"));
	EXPECT_TRUE(saver.recognize(s));
	EXPECT_FALSE(saver.recognize(other));
	List<String> extensions;
	saver.get_recognized_extensions(s, &extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(utf8_text(extensions.front()->get()), "kx");
	extensions.clear();
	saver.get_recognized_extensions(other, &extensions);
	EXPECT_EQ(extensions.size(), 0);
	{
		ReportCapture capture;
		EXPECT_NE(saver.save("res://no/such/folder/x.kx", s), OK);
	}
}

/* A save cut short by the file-size limit, in a child so the limit does not
 * outlive the test: the old file stays byte for byte. */
TEST_F(KXScriptResourceTest, FailedSaveKeepsThePreviousFile) {
	const std::string old_text = "func f():\n\treturn 1\n";
	write("keep.kx", old_text);
	std::string big = "func f():\n";
	// The text grows past 64 KiB so that it cannot fit under the 4096-byte limit set in the child.
	// It is never compiled, so repeating the same variable name does no harm.
	while (big.size() < 64 * 1024)
		big += "\tvar a_long_variable_name = 1\n";
	Ref<KXScript> s = memnew(KXScript);
	s->set_source_code(String::utf8(big.c_str()));

	// Buffered output is written out before the fork; the child would otherwise inherit a copy of
	// it and could print it a second time.
	fflush(nullptr);
	const pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		signal(SIGXFSZ, SIG_IGN); // the write then fails with EFBIG instead
		// Soft and hard limit are both 4096 bytes and hold for every file the child writes. The
		// signal is ignored first, because its default action would kill the child at the write
		// that passes the limit, before save could return an error.
		rlimit lim = { 4096, 4096 };
		setrlimit(RLIMIT_FSIZE, &lim);
		_print_error_enabled = false;
		const Error err = saver.save("res://keep.kx", s);
		// _exit ends the child without running the parent's exit handlers or the rest of the test.
		// The status is 0 for the expected error and 10 plus the error code otherwise, so a save
		// that wrongly succeeded shows as 10.
		_exit(err == ERR_CANT_CREATE ? 0 : 10 + int(err));
	}
	int status = 0;
	ASSERT_EQ(waitpid(pid, &status, 0), pid);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 0);
	EXPECT_EQ(tmp.read("project/keep.kx"), old_text);
	EXPECT_EQ(save_temporaries(tmp.at("project")), std::vector<std::string>());
}

TEST_F(KXScriptResourceTest, RegistrationAndRemoval) {
	// The fixture's own loader and saver stand aside for the module's.
	ResourceSaver::remove_resource_format_saver(&saver);
	ResourceLoader::remove_resource_format_loader(&loader);
	// The fixture's language goes before the module registers, because registering makes a
	// language of its own and get_singleton() has to name that one. The empty type below confirms
	// that nothing handles ".kx" files at this point.
	delete language;
	language = nullptr;
	EXPECT_EQ(utf8_text(ResourceLoader::get_resource_type("res://a.kx")), "");
	// Taken before registration, the count is also the index at which the module's language must
	// appear, and the value to which it must return after removal.
	const int languages = ScriptServer::get_language_count();

	register_kxscript_types();
	EXPECT_TRUE(ObjectTypeDB::type_exists("KXScript"));
	EXPECT_TRUE(ObjectTypeDB::is_type("KXScript", "Script"));
	EXPECT_TRUE(ObjectTypeDB::type_exists("KXFunctionState"));
	EXPECT_EQ(ScriptServer::get_language_count(), languages + 1);
	EXPECT_EQ(ScriptServer::get_language(languages), KXScriptLanguage::get_singleton());
	EXPECT_EQ(utf8_text(ResourceLoader::get_resource_type("res://a.kxc")), "KXScript");
	Ref<KXScript> s = memnew(KXScript);
	List<String> extensions;
	ResourceSaver::get_recognized_extensions(s, &extensions);
	EXPECT_TRUE(has_text(extensions, "kx"));

	// Removal has to undo each part: the singleton, the language count, the loader and the saver.
	// The script made above outlives it and is used to ask for extensions and to save, which now
	// fails as unrecognized because no saver claims it.
	unregister_kxscript_types();
	EXPECT_EQ(KXScriptLanguage::get_singleton(), nullptr);
	EXPECT_EQ(ScriptServer::get_language_count(), languages);
	EXPECT_EQ(utf8_text(ResourceLoader::get_resource_type("res://a.kxc")), "");
	extensions.clear();
	ResourceSaver::get_recognized_extensions(s, &extensions);
	EXPECT_FALSE(has_text(extensions, "kx"));
	EXPECT_EQ(ResourceSaver::save("res://a.kx", s), ERR_FILE_UNRECOGNIZED);

	// What TearDown takes out again.
	language = new KXScriptLanguage;
	// The fixture's loader and saver go back in so that TearDown finds the state SetUp left and
	// removes what is really there.
	ResourceLoader::add_resource_format_loader(&loader);
	ResourceSaver::add_resource_format_saver(&saver);
}

} // namespace
