/* The built-in functions on objects and scripts, in a project folder with
 * the KX loader: weakref, funcref, load, inst2dict, dict2inst, print_stack
 * and instance_from_id, one table of calls with their results and call
 * errors, the inner-class round trip two levels deep, the refusals of
 * dictionaries naming scripts outside the project, and the same functions
 * called from KX code. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/func_ref.h"
#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/object_type_db.h"
#include "core/print_string.h"
#include "core/register_core_types.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_functions.h"
#include "modules/kxscript/kx_script.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/core/script_stubs.h"
#include "tests/modules/kxscript/kx_project_fixture.h"
#include "tests/modules/kxscript/kx_test_helpers.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

namespace {

// Calls the object built-ins directly through the function table and once more from compiled KX
// code, checking results, call errors, reports and printed text. Each test starts from small
// scripts written to the project folder and loaded through registered format loaders. The C++
// tests pass arguments through one helper that returns the value and the call error together.
// Capture objects on the stack collect output while they are in scope, so they are created just
// before the call they watch.
typedef KXFunctions F;
typedef Variant::CallError CE;

/* ".tres" files load as plain resources and ".stub" files as scripts of
 * another language: neither is a KX script. */
class OtherFormats : public ResourceFormatLoader {
public:
	// Decides by the extension alone and never opens the file, so a path with nothing behind it
	// loads as well. Each call makes a new object and sets r_error, when given, to OK.
	RES load(const String &p_path, const String &p_original_path, Error *r_error) override {
		(void)p_original_path;
		if (r_error)
			*r_error = OK;
		if (p_path.ends_with(".stub"))
			return RES(memnew(StubScript));
		return RES(memnew(Resource));
	}
	void get_recognized_extensions(List<String> *p_extensions) const override {
		p_extensions->push_back("tres");
		p_extensions->push_back("stub");
	}
	// Both types have to be accepted, because a ".stub" file is announced as a Script and a
	// ".tres" file as a Resource.
	bool handles_type(const String &p_type) const override { return p_type == "Resource" || p_type == "Script"; }
	String get_resource_type(const String &p_path) const override { return p_path.ends_with(".stub") ? "Script" : "Resource"; }
};

struct Called {
	Variant value;
	CE error;
};

// Calls a built-in the way the machine does, with an array of argument pointers. A wrong argument
// count or type comes back in the error field and fails nothing here, so callers check it
// themselves.
Called call_with(F::Function p_func, const std::vector<Variant> &p_args) {
	std::vector<const Variant *> ptrs;
	// The loop variable is a reference so that the pointers lead into p_args, which outlives the
	// call. A copy per turn would leave them dangling.
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	Called r;
	r.error.error = CE::CALL_ERROR_NULL_INSTANCE; // call must set it
	F::call(p_func, ptrs.empty() ? nullptr : ptrs.data(), (int)ptrs.size(), r.value, r.error);
	return r;
}

// Collects printed text for as long as it lives, with "|" after each string, so two prints of "a"
// and "b" give "a|b|". The registered handler holds a pointer to this object, so it must stay at
// one address and must not be copied.
struct PrintCapture {
	PrintHandlerList handler;
	std::string text;
	static void _print(void *p_self, const String &p_string) { static_cast<PrintCapture *>(p_self)->text += utf8_text(p_string) + "|"; }
	PrintCapture() {
		handler.printfunc = _print;
		handler.userdata = this;
		add_print_handler(&handler);
	}
	// The handler is a member, so it has to leave the print list before its memory goes.
	~PrintCapture() { remove_print_handler(&handler); }
};

// The setter multiplies by 100 and the getter adds 1, so a value shows which way it went: 7 set
// through the setter is stored as 700 and read through the getter as 701, while a raw write of 8
// stays 8.
const char *const DEEP = "var top = 1\n"
                         "class Outer:\n"
                         "\tvar o = 2\n"
                         "\tclass Inner:\n"
                         "\t\tvar x = 3\n"
                         "\t\tvar y = 4 setget set_y, get_y\n"
                         "\t\tfunc set_y(v):\n"
                         "\t\t\ty = v * 100\n"
                         "\t\tfunc get_y():\n"
                         "\t\t\treturn y + 1\n";

const char *const BASE = "var b = \"base\"\n";

// Has a member of its own beside the inherited "b", so a dictionary made from an instance must
// hold both.
const char *const DERIVED = "extends \"res://base.kx\"\n"
                            "var d = 5\n"
                            "func f():\n"
                            "\treturn 42\n";

// Its _init takes one argument without a default, so creating an instance with none fails.
const char *const NEEDS_ARGS = "var m = 1\n"
                               "func _init(a):\n"
                               "\tm = a\n";

class KXObjectFunctionsTest : public KXProjectTest {
protected:
	// Registered by address in SetUp, so both loaders must be removed in TearDown before the
	// fixture is destroyed.
	ResourceFormatLoaderKXScript loader;
	OtherFormats others;

	// Runs once for each pass over the suite, and a repeated run in the same process comes here
	// again. The static flag limits the registration to the first time.
	static void SetUpTestSuite() {
		static bool registered = false;
		if (registered)
			return;
		kx_register_script_types();
		registered = true;
	}

	// The base fixture goes first because the files below are written into its project folder.
	// "user" lies beside "project", not inside it, and serves the test of refused paths.
	void SetUp() override {
		KXProjectTest::SetUp();
		tmp.make_dir("user");
		ResourceLoader::add_resource_format_loader(&loader);
		ResourceLoader::add_resource_format_loader(&others);
		write("deep.kx", DEEP);
		write("base.kx", BASE);
		write("derived.kx", DERIVED);
		write("needs_args.kx", NEEDS_ARGS);
		// The contents are never parsed: OtherFormats looks only at the extension.
		write("a.tres", "not read");
		write("other.stub", "not read");
	}
	// Undoes SetUp in reverse order, with the base fixture last.
	void TearDown() override {
		ResourceLoader::remove_resource_format_loader(&others);
		ResourceLoader::remove_resource_format_loader(&loader);
		KXProjectTest::TearDown();
	}

	void write(const std::string &p_name, const std::string &p_bytes) { tmp.write("project/" + p_name, p_bytes); }

	// The first is_valid asks whether there is a script at all, the second whether that script
	// compiled. A failure is only recorded, since a function that returns a value cannot use
	// ASSERT, and the caller gets whatever was loaded.
	Ref<KXScript> load(const char *p_path) {
		Ref<KXScript> s = ResourceLoader::load(p_path);
		EXPECT_TRUE(s.is_valid() && s->is_valid()) << p_path;
		return s;
	}

	/* A new instance of p_script through new(). */
	static Variant make(Ref<KXScript> p_script) {
		CE err;
		Variant v = p_script->_new(nullptr, 0, err);
		EXPECT_EQ(err.error, CE::CALL_OK);
		return v;
	}

	// Null for no object. The cast is unchecked, so the object's script instance, if it has one,
	// must be a KX one.
	static KXInstance *instance_of(const Variant &p_object) {
		Object *o = p_object;
		return o ? static_cast<KXInstance *>(o->get_script_instance()) : nullptr;
	}

	// Looks one level down and gives a null reference for an unknown name. Deeper classes take
	// nested calls, as in inner(inner(deep, "Outer"), "Inner"), and p_script itself must not be
	// null.
	static Ref<KXScript> inner(const Ref<KXScript> &p_script, const char *p_name) {
		const Map<StringName, Ref<KXScript>>::Element *E = p_script->get_subclasses().find(p_name);
		return E ? E->get() : Ref<KXScript>();
	}
};

TEST_F(KXObjectFunctionsTest, CallsAndFailures) {
	// Not reference counted, so the test deletes it itself once the table has run.
	Object *plain = memnew(Object);
	Ref<Reference> counted = memnew(Reference);
	const Variant derived = make(load("res://derived.kx"));
	// Compiled from text and never given a path, so its instance has a working script but no file
	// for inst2dict to name.
	Ref<KXScript> unsaved = memnew(KXScript);
	unsaved->set_source_code("var v = 1\n");
	ASSERT_EQ(unsaved->reload(), OK);
	const Variant outside = make(unsaved);
	Dictionary bad_sub;
	bad_sub["@path"] = "res://deep.kx";
	// A number is neither a NodePath nor a String, and must be refused with the same message as a
	// path to a class that does not exist.
	bad_sub["@subpath"] = 5;

	// Rows are filled by position, so a new field belongs at the end with a default. The argument
	// and expected fields are compared only for CALL_ERROR_BAD_ARGUMENT; other rows carry 0 and
	// NIL there as fillers. A check runs only in rows that expect CALL_OK.
	struct Row {
		const char *name;
		F::Function func;
		std::vector<Variant> args;
		CE::Error error;
		int argument;
		Variant::Type expected;
		Variant message; // the failure's result: NIL or the message text
		std::function<void(const Variant &)> check = nullptr; // for a call that answers
		bool reports = false;
	};
	const auto is_nil = [](const Variant &p_v) { EXPECT_EQ(p_v.get_type(), Variant::NIL); };
	// The vector copies its rows out of the initializer list, whose temporaries die with this
	// statement. That is why the reference counts checked below include just one row argument.
	const std::vector<Row> rows = {
		{ "weakref of a plain object", F::FUNC_WEAKREF, { Variant(plain) }, CE::CALL_OK, 0, Variant::NIL, Variant(), [&](const Variant &p_v) {
		     Ref<WeakRef> w = p_v;
		     ASSERT_TRUE(w.is_valid());
		     EXPECT_EQ((Object *)w->get_ref(), plain);
		 } },
		{ "weakref of a counted object takes no count", F::FUNC_WEAKREF, { Variant(counted) }, CE::CALL_OK, 0, Variant::NIL, Variant(), [&](const Variant &p_v) {
		     Ref<WeakRef> w = p_v;
		     ASSERT_TRUE(w.is_valid());
		     EXPECT_EQ(counted->reference_get_count(), 2); // counted and the row's argument
		     EXPECT_EQ((Object *)w->get_ref(), counted.ptr());
		 } },
		{ "weakref of no object", F::FUNC_WEAKREF, { Variant((Object *)nullptr) }, CE::CALL_OK, 0, Variant::NIL, Variant(), is_nil },
		{ "weakref of an int", F::FUNC_WEAKREF, { 1 }, CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::OBJECT, Variant() },
		{ "funcref by String", F::FUNC_FUNCREF, { derived, "f" }, CE::CALL_OK, 0, Variant::NIL, Variant(), [](const Variant &p_v) {
		     Ref<FuncRef> fr = p_v;
		     ASSERT_TRUE(fr.is_valid());
		     CE err;
		     // The 42 comes from f in derived.kx, so this shows that both the object and the
		     // method name were kept.
		     EXPECT_TRUE(fr->call_func(nullptr, 0, err) == Variant(42));
		 } },
		{ "funcref by NodePath", F::FUNC_FUNCREF, { derived, NodePath("f") }, CE::CALL_OK, 0, Variant::NIL, Variant(), [](const Variant &p_v) {
		     Ref<FuncRef> fr = p_v;
		     ASSERT_TRUE(fr.is_valid());
		     CE err;
		     EXPECT_TRUE(fr->call_func(nullptr, 0, err) == Variant(42));
		 } },
		{ "funcref of no object still gives one", F::FUNC_FUNCREF, { Variant((Object *)nullptr), "f" }, CE::CALL_OK, 0, Variant::NIL, Variant(), [](const Variant &p_v) { EXPECT_TRUE(Ref<FuncRef>(p_v).is_valid()); }, true },
		{ "funcref of an int", F::FUNC_FUNCREF, { 1, "f" }, CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::OBJECT, Variant() },
		{ "funcref with an int name", F::FUNC_FUNCREF, { Variant(plain), 2 }, CE::CALL_ERROR_BAD_ARGUMENT, 1, Variant::STRING, Variant() },
		{ "load a script", F::FUNC_LOAD, { "res://base.kx" }, CE::CALL_OK, 0, Variant::NIL, Variant(), [](const Variant &p_v) {
		     Ref<KXScript> s = p_v;
		     ASSERT_TRUE(s.is_valid());
		     EXPECT_EQ(utf8_text(s->get_path()), "res://base.kx");
		     EXPECT_TRUE(ResourceLoader::load("res://base.kx") == RES(s)); // from the cache
		 } },
		{ "load a missing file", F::FUNC_LOAD, { "res://missing.kx" }, CE::CALL_OK, 0, Variant::NIL, Variant(), [](const Variant &p_v) {
		     // A failed load is still an OBJECT value holding a null pointer, which differs from
		     // the NIL that other rows expect.
		     EXPECT_EQ(p_v.get_type(), Variant::OBJECT);
		     EXPECT_EQ((Object *)p_v, nullptr);
		 },
		        true },
		{ "load of an int", F::FUNC_LOAD, { 1 }, CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::STRING, Variant() },
		{ "inst2dict of null", F::FUNC_INST2DICT, { Variant() }, CE::CALL_OK, 0, Variant::NIL, Variant(), is_nil },
		{ "inst2dict of no object", F::FUNC_INST2DICT, { Variant((Object *)nullptr) }, CE::CALL_OK, 0, Variant::NIL, Variant(), is_nil },
		{ "inst2dict of an int", F::FUNC_INST2DICT, { 1 }, CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::OBJECT, Variant() },
		{ "inst2dict without a script", F::FUNC_INST2DICT, { Variant(plain) }, CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::OBJECT, "Not a script with an instance" },
		{ "inst2dict of a script without a file", F::FUNC_INST2DICT, { outside }, CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::OBJECT, "Not based on a resource file" },
		{ "inst2dict with the base's members", F::FUNC_INST2DICT, { derived }, CE::CALL_OK, 0, Variant::NIL, Variant(), [](const Variant &p_v) {
		     ASSERT_EQ(p_v.get_type(), Variant::DICTIONARY);
		     Dictionary d = p_v;
		     // The four entries are @path, @subpath, the script's own "d" and the inherited "b".
		     EXPECT_EQ(d.size(), 4);
		     EXPECT_TRUE(d["@path"] == Variant("res://derived.kx"));
		     EXPECT_EQ(NodePath(d["@subpath"]).get_name_count(), 0);
		     EXPECT_TRUE(d["d"] == Variant(5));
		     EXPECT_TRUE(d["b"] == Variant("base"));
		 } },
		{ "dict2inst of an int", F::FUNC_DICT2INST, { 1 }, CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::DICTIONARY, Variant() },
		{ "dict2inst without @path", F::FUNC_DICT2INST, { Dictionary() }, CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::DICTIONARY, "Invalid instance dictionary format (missing @path)" },
		{ "dict2inst of a resource that is no script", F::FUNC_DICT2INST, { [] { Dictionary d; d["@path"] = "res://a.tres"; return d; }() }, CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::DICTIONARY, "Invalid instance dictionary format (can't load script at @path)" },
		{ "dict2inst of another language's script", F::FUNC_DICT2INST, { [] { Dictionary d; d["@path"] = "res://other.stub"; return d; }() }, CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::DICTIONARY, "Invalid instance dictionary format (invalid script at @path)" },
		{ "dict2inst with a bad @subpath", F::FUNC_DICT2INST, { bad_sub }, CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::DICTIONARY, "Invalid instance dictionary (invalid subclasses)" },
		{ "dict2inst with a missing inner class", F::FUNC_DICT2INST, { [] { Dictionary d; d["@path"] = "res://deep.kx"; d["@subpath"] = NodePath("Outer/Nope"); return d; }() }, CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::DICTIONARY, "Invalid instance dictionary (invalid subclasses)" },
		{ "dict2inst whose _init needs arguments", F::FUNC_DICT2INST, { [] { Dictionary d; d["@path"] = "res://needs_args.kx"; d["m"] = 9; return d; }() }, CE::CALL_ERROR_TOO_FEW_ARGUMENTS, 0, Variant::NIL, Variant(), nullptr, true },
		{ "print_stack without a debugger", F::FUNC_PRINT_STACK, {}, CE::CALL_OK, 0, Variant::NIL, Variant(), is_nil },
		{ "instance_from_id of a live object", F::FUNC_INSTANCE_FROM_ID, { (int64_t)plain->get_instance_ID() }, CE::CALL_OK, 0, Variant::NIL, Variant(), [&](const Variant &p_v) { EXPECT_EQ((Object *)p_v, plain); } },
		{ "instance_from_id by a REAL takes no count", F::FUNC_INSTANCE_FROM_ID, { (double)counted->get_instance_ID() }, CE::CALL_OK, 0, Variant::NIL, Variant(), [&](const Variant &p_v) {
		     EXPECT_EQ((Object *)p_v, counted.ptr());
		     // The result still refers to the object at this point, so a counted result would make
		     // this 3.
		     EXPECT_EQ(counted->reference_get_count(), 2); // counted and the weakref row's argument
		 } },
		{ "instance_from_id of no live object", F::FUNC_INSTANCE_FROM_ID, { 0 }, CE::CALL_OK, 0, Variant::NIL, Variant(), [](const Variant &p_v) {
		     EXPECT_EQ(p_v.get_type(), Variant::OBJECT);
		     EXPECT_EQ((Object *)p_v, nullptr);
		 } },
		{ "instance_from_id of a string", F::FUNC_INSTANCE_FROM_ID, { "1" }, CE::CALL_ERROR_BAD_ARGUMENT, 0, Variant::INT, Variant() },
	};
	// Both captures are made anew for each row, so output from one call cannot be charged to the
	// next.
	for (const Row &row : rows) {
		PrintCapture printed;
		ReportCapture reports;
		Called r = call_with(row.func, row.args);
		// A different error ends the whole test here, since the comparisons that follow depend on
		// which error was expected.
		ASSERT_EQ(r.error.error, row.error) << row.name;
		if (row.error == CE::CALL_ERROR_BAD_ARGUMENT) {
			EXPECT_EQ(r.error.argument, row.argument) << row.name;
			EXPECT_EQ(r.error.expected, row.expected) << row.name;
		}
		if (row.error != CE::CALL_OK) {
			// A failed call leaves either NIL or a message text as its value, and the type is
			// compared before the content.
			EXPECT_EQ(r.value.get_type(), row.message.get_type()) << row.name;
			EXPECT_TRUE(r.value == row.message) << row.name << ": " << utf8_text(r.value);
		} else if (row.check) {
			// The check functions do not know their row, so the trace adds its name to any failure
			// inside them. An ASSERT in a check leaves only that function, and the loop goes on.
			SCOPED_TRACE(row.name);
			row.check(r.value);
		}
		// Works in both directions: a row marked as reporting must report something, and an
		// unmarked one must stay silent.
		EXPECT_EQ(reports.empty(), !row.reports) << row.name << ": " << (reports.empty() ? "" : reports.last().error);
		EXPECT_EQ(printed.text, "") << row.name;
	}
	memdelete(plain);
}

TEST_F(KXObjectFunctionsTest, InnerClassRoundTrip) {
	Ref<KXScript> deep = load("res://deep.kx");
	// The dictionary has to describe a class two levels down, so a @subpath holding only the last
	// name would not be enough to find it again.
	Ref<KXScript> inner_class = inner(inner(deep, "Outer"), "Inner");
	ASSERT_TRUE(inner_class.is_valid());
	const Variant obj = make(inner_class);
	instance_of(obj)->set("y", 7); // the setter stores 700

	Called d = call_with(F::FUNC_INST2DICT, { obj });
	ASSERT_EQ(d.error.error, CE::CALL_OK);
	Dictionary dict = d.value;
	EXPECT_TRUE(dict["@path"] == Variant("res://deep.kx"));
	const NodePath sub = dict["@subpath"];
	// The path is relative to the script file and runs from the outermost class inwards.
	EXPECT_FALSE(sub.is_absolute());
	ASSERT_EQ(sub.get_name_count(), 2);
	EXPECT_EQ(String(sub.get_name(0)), "Outer");
	EXPECT_EQ(String(sub.get_name(1)), "Inner");
	EXPECT_TRUE(dict["x"] == Variant(3));
	EXPECT_TRUE(dict["y"] == Variant(701)); // through the getter

	// Back: the stored values go in without the setter, the missing ones
	// keep what new gave them.
	dict["y"] = 8;
	// With "x" gone, the 3 read back below can only come from the initializer that ran when the
	// new instance was made.
	dict.erase("x");
	Called back = call_with(F::FUNC_DICT2INST, { dict });
	ASSERT_EQ(back.error.error, CE::CALL_OK);
	KXInstance *made = instance_of(back.value);
	ASSERT_NE(made, nullptr);
	// The very same script object is expected, not an equal copy: loading @path has to lead back
	// to the script held in deep.
	EXPECT_EQ(made->get_script(), Ref<Script>(inner_class));
	Variant x, y;
	ASSERT_TRUE(made->get("x", x));
	EXPECT_TRUE(x == Variant(3));
	// Reads the member's slot by index, around the getter, which would answer 9. Had the setter
	// run on the way in, the slot would hold 800.
	EXPECT_TRUE(made->get_member(inner_class->debug_get_member_indices()["y"].index) == Variant(8));

	// The top-level class round trips with an empty @subpath, also as a String.
	const Variant top = make(deep);
	Called top_dict = call_with(F::FUNC_INST2DICT, { top });
	Dictionary td = top_dict.value;
	EXPECT_EQ(NodePath(td["@subpath"]).get_name_count(), 0);
	td["top"] = "changed";
	td["@subpath"] = "";
	Called top_back = call_with(F::FUNC_DICT2INST, { td });
	ASSERT_EQ(top_back.error.error, CE::CALL_OK);
	Variant value;
	ASSERT_TRUE(instance_of(top_back.value)->get("top", value));
	EXPECT_TRUE(value == Variant("changed"));
}

/* Dictionaries come from save files and peers: a script outside the project
 * never becomes an object, even a valid one that is there. */
TEST_F(KXObjectFunctionsTest, Dict2InstLoadsOnlyProjectScripts) {
	DataDirOverride data(tmp.str("user"));
	tmp.write("user/x.kx", BASE);
	tmp.write("x.kx", BASE);
	tmp.write("user/x.stub", "");
	tmp.write("x.stub", "");
	// The ".stub" rows load through the test format wherever they lie: only
	// dict2inst's own check keeps them out.
	const std::vector<std::string> paths = {
		"user://x.kx", tmp.at("x.kx"), "/srv/x.kx", "res://base.kx::1", "res://missing.kx", "user://x.stub", tmp.at("x.stub")
	};
	// The paths fail for different reasons, such as a place outside the project, a "::1" suffix on
	// a good script, or no file at all, yet each must give the same message.
	for (const std::string &path : paths) {
		Dictionary d;
		d["@path"] = String::utf8(path.c_str());
		// "b" is a real member of the script in the written .kx files, so a path let through would
		// yield an object carrying this value.
		d["b"] = "injected";
		// Nothing below reads the capture, so a refusal may report an error or stay silent.
		ReportCapture reports;
		Called r = call_with(F::FUNC_DICT2INST, { d });
		EXPECT_EQ(r.error.error, CE::CALL_ERROR_BAD_ARGUMENT) << path;
		EXPECT_TRUE(r.value == Variant("Invalid instance dictionary format (can't load script at @path)")) << path << ": " << utf8_text(r.value);
	}
	Dictionary not_text;
	// The key is present but holds no text, which counts as a script that can't be loaded and not
	// as a missing @path.
	not_text["@path"] = 5;
	EXPECT_TRUE(call_with(F::FUNC_DICT2INST, { not_text }).value == Variant("Invalid instance dictionary format (can't load script at @path)"));
}

/* The same functions reached from KX code through the virtual machine, where
 * a call's result may be written over its own argument. */
TEST_F(KXObjectFunctionsTest, FromScriptCode) {
	// The function is static, so it can be called on the script itself without an instance.
	write("user_code.kx", "var kept = 1\n"
	                      "static func trip():\n"
	                      "\tvar o = load(\"res://derived.kx\").new()\n"
	                      "\to.d = 6\n"
	                      "\tvar back = dict2inst(inst2dict(o))\n"
	                      "\tprint_stack()\n"
	                      "\treturn [back.d, back.b, back.f(), funcref(back, \"f\").call_func(), weakref(back).get_ref() == back, instance_from_id(back.get_instance_ID()) == back]\n");
	Ref<KXScript> s = load("res://user_code.kx");
	PrintCapture printed;
	ReportCapture reports;
	CE err;
	Variant result = s->call("trip", nullptr, 0, err);
	ASSERT_EQ(err.error, CE::CALL_OK);
	// The 6 is the changed value carried through the dictionary, where a fresh instance would have
	// 5. "base" shows the inherited member and the first 42 a working method on the rebuilt
	// object; the rest reach that object through a funcref, a weakref and its id.
	EXPECT_EQ(utf8_text(result), "[6, base, 42, 42, True, True]");
	// The script calls print_stack, which must print nothing here as well.
	EXPECT_EQ(printed.text, "");
	EXPECT_TRUE(reports.empty()) << reports.last().error;
}

} // namespace
