/* Named member reads and writes on other objects, through sites that keep
 * the member's slot for the receiver's script: one site meeting receiver
 * after receiver (another script with the member elsewhere, a base
 * script's member, setters and getters, _get and _set, constants, methods,
 * native properties, a freed object, values that are no objects), the
 * receiver's script reloaded during a run and between runs, and one site
 * run by two threads at once. Every answer is the general access's. */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "core/os/thread.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"
#include "tests/modules/kxscript/kx_project_fixture.h"
#include "tests/support/report_capture.h"

namespace kxmembersitefixture {

// An engine class with a property of the scripts' member name, and a hook
// a script calls in the middle of its loop.
class MemberSiteNative : public Reference {
	OBJ_TYPE(MemberSiteNative, Reference);
	int x = 30;

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("set_x", &MemberSiteNative::set_x);
		ObjectTypeDB::bind_method("get_x", &MemberSiteNative::get_x);
		ObjectTypeDB::add_property("MemberSiteNative", PropertyInfo(Variant::INT, "x"), "set_x", "get_x");
		ObjectTypeDB::bind_method("fire", &MemberSiteNative::fire);
	}

public:
	std::function<void()> hook;
	void set_x(int p_x) { x = p_x; }
	int get_x() const { return x; }
	void fire() {
		if (hook)
			hook();
	}
};

} // namespace kxmembersitefixture

namespace {

using kxmembersitefixture::MemberSiteNative;

// Every access goes through one caller, so each site meets the receivers
// of the rows before it.
const char *const caller_source =
        "func read(o, n):\n\tvar got = null\n\tfor i in range(n):\n\t\tgot = o.x\n\treturn got\n"
        "func write(o, n):\n\tfor i in range(n):\n\t\to.x = 30 + i\n\treturn o\n"
        "func each(objs):\n\tvar out = []\n\tfor o in objs:\n\t\tout.append(o.x)\n\treturn out\n"
        "func each_write(objs):\n\tvar v = 40\n\tfor o in objs:\n\t\tv += 1\n\t\to.x = v\n"
        "func during(o, hook, n):\n\tvar out = []\n\tfor i in range(n):\n\t\tout.append(o.x)\n\t\to.x = 100 + i\n\t\tif i == 1:\n\t\t\thook.fire()\n\treturn out\n"
        "func bump(a, b, n):\n\tvar objs = [a, b]\n\tfor i in range(n):\n\t\tvar o = objs[i & 1]\n\t\to.x = o.x + 1\n\treturn [a.x, b.x]\n";

std::string text_of(const Variant &p_value) {
	return utf8_text(Variant::get_type_name(p_value.get_type())) + ":" + utf8_text(String(p_value));
}

class KXMemberSiteTest : public KXProjectTest {
protected:
	struct LoaderScope {
		KXTestLoader loader;
		LoaderScope() { ResourceLoader::add_resource_format_loader(&loader, true); }
		~LoaderScope() { ResourceLoader::remove_resource_format_loader(&loader); }
	};

	static void SetUpTestSuite() {
		static bool registered = false;
		if (registered)
			return;
		ObjectTypeDB::register_type<MemberSiteNative>();
		kx_register_script_types();
		registered = true;
	}

	static Ref<KXScript> compile(const std::string &p_source, Ref<KXScript> p_into = Ref<KXScript>()) {
		KXCompileResult c = kx_compile(p_source, "res://site.kx", p_into);
		EXPECT_EQ(c.parse_error, OK) << c.text << " in\n"
		                             << p_source;
		EXPECT_EQ(c.error, OK) << c.text << " in\n"
		                       << p_source;
		return c.script;
	}

	struct Outcome {
		Variant result;
		std::string error; // the one script error's text, "" for none
	};

	/* p_function of p_host's script with p_args; the script error it reported. */
	static Outcome call(Object *p_host, const char *p_function, const std::vector<Variant> &p_args) {
		std::vector<const Variant *> ptrs;
		for (const Variant &v : p_args)
			ptrs.push_back(&v);
		Outcome out;
		ReportCapture capture;
		Variant::CallError err;
		out.result = p_host->get_script_instance()->call(p_function, ptrs.data(), int(ptrs.size()), err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		int script_errors = 0;
		for (const Report &r : capture.reports) {
			if (r.type != ERR_HANDLER_SCRIPT)
				continue;
			script_errors++;
			out.error = r.error;
		}
		EXPECT_LE(script_errors, 1);
		return out;
	}
};

/* The table: one receiver a row, read then written through the sites the
 * rows before it left cached. */
TEST_F(KXMemberSiteTest, ReceiverChangesUnderACachedSite) {
	LoaderScope loader_scope;
	tmp.write("project/site_base.kx", "var w = 0\nvar x = 3\n");
	Ref<KXScript> caller = compile(caller_source);
	ASSERT_TRUE(caller.is_valid() && caller->is_valid());
	Ref<Reference> host = memnew(Reference);
	kx_attach(host.ptr(), caller);

	enum Owner {
		REFERENCE, // a Reference carrying the row's script
		NATIVE, // a MemberSiteNative, with the row's script if it has one
		FREED, // an Object carrying the row's script, freed before the run
		VALUE, // the row's value itself
	};
	Dictionary dictionary;
	dictionary["x"] = 12;
	struct Row {
		const char *name;
		Owner owner;
		const char *source; // the receiver's script; none for no script
		Variant value; // for VALUE
		const char *read; // what o.x gives
		const char *read_error;
		const char *written; // o.x after o.x = 30, 31, 32; the value itself for VALUE
		const char *write_error;
	} rows[] = {
		{ "a plain member", REFERENCE, "var x = 1\n", Variant(), "int:1", "", "int:32", "" },
		{ "the member at another index", REFERENCE, "var pad = 0\nvar y = 0\nvar x = 2\n", Variant(), "int:2", "", "int:32", "" },
		{ "a member at the first index again", REFERENCE, "var x = 1\n", Variant(), "int:1", "", "int:32", "" },
		{ "a base script's member", REFERENCE, "extends \"res://site_base.kx\"\nvar z = 0\n", Variant(), "int:3", "", "int:32", "" },
		{ "an exported member", REFERENCE, "var pad = 0\nexport var x = 9\n", Variant(), "int:9", "", "int:32", "" },
		{ "setter and getter", REFERENCE, "var x = 4 setget set_x, get_x\nfunc set_x(v):\n\tx = v * 10\nfunc get_x():\n\treturn x + 1\n", Variant(), "int:5", "", "int:321", "" },
		{ "a setter only", REFERENCE, "var x = 4 setget set_x\nfunc set_x(v):\n\tx = -v\n", Variant(), "int:4", "", "int:-32", "" },
		{ "a getter only", REFERENCE, "var x = 4 setget ,get_x\nfunc get_x():\n\treturn x * 2\n", Variant(), "int:8", "", "int:64", "" },
		{ "_get and _set without the member", REFERENCE, "var seen = []\nfunc _get(n):\n\tif n == \"x\":\n\t\treturn 6\nfunc _set(n, v):\n\tseen.append(v)\n\treturn n == \"x\"\n", Variant(), "int:6", "", "int:6", "" },
		{ "a member beside _get and _set", REFERENCE, "var x = 7\nfunc _get(n):\n\treturn 99\nfunc _set(n, v):\n\treturn true\n", Variant(), "int:7", "", "int:32", "" },
		{ "a constant of that name", REFERENCE, "const x = 11\n", Variant(), "int:11", "", "int:11", "Invalid set index 'x' (on base: 'Object')." },
		{ "a method of that name", REFERENCE, "func x():\n\treturn 0\n", Variant(), "Nil:", "Invalid get index 'x' (on base: 'Object'). Did you mean '.x()' ?", "Nil:", "Invalid set index 'x' (on base: 'Object')." },
		{ "no member of that name", REFERENCE, "var y = 0\n", Variant(), "Nil:", "Invalid get index 'x' (on base: 'Object').", "Nil:", "Invalid set index 'x' (on base: 'Object')." },
		{ "a native property", NATIVE, nullptr, Variant(), "int:30", "", "int:32", "" },
		{ "a native property under a script without the member", NATIVE, "var y = 0\n", Variant(), "int:30", "", "int:32", "" },
		{ "a script member over a native property", NATIVE, "var x = 8\n", Variant(), "int:8", "", "int:32", "" },
		{ "the plain member after the others", REFERENCE, "var x = 1\n", Variant(), "int:1", "", "int:32", "" },
		{ "a freed object", FREED, "var x = 1\n", Variant(), "Nil:", "Invalid get index 'x' (on base: 'null instance').", "Nil:", "Invalid set index 'x' (on base: 'null instance')." },
		{ "a dictionary", VALUE, nullptr, dictionary, "int:12", "", "Dictionary:(x:32)", "" },
		{ "a vector", VALUE, nullptr, Vector2(13, 14), "float:13", "", "Vector2:(32, 14)", "" },
		{ "an int", VALUE, nullptr, 5, "Nil:", "Invalid get index 'x' (on base: 'int').", "Nil:", "Invalid set index 'x' (on base: 'int')." },
		{ "null", VALUE, nullptr, Variant(), "Nil:", "Invalid get index 'x' (on base: 'Nil').", "Nil:", "Invalid set index 'x' (on base: 'Nil')." },
	};
	for (Row &row : rows) {
		SCOPED_TRACE(row.name);
		// A fresh receiver to read, then another to write.
		for (int pass = 0; pass < 2; pass++) {
			Ref<KXScript> script = row.source ? compile(row.source) : Ref<KXScript>();
			ASSERT_TRUE(!row.source || (script.is_valid() && script->is_valid()));
			Ref<Reference> ref;
			Object *plain = nullptr;
			Variant receiver = row.value;
			if (row.owner == REFERENCE || row.owner == NATIVE) {
				ref = row.owner == NATIVE ? Ref<Reference>(memnew(MemberSiteNative)) : Ref<Reference>(memnew(Reference));
				if (script.is_valid())
					kx_attach(ref.ptr(), script);
				receiver = ref;
			} else if (row.owner == FREED) {
				plain = memnew(Object);
				kx_attach(plain, script);
				receiver = plain;
				memdelete(plain);
			}
			if (pass == 0) {
				bool valid = false;
				const Variant general = receiver.get_named("x", &valid);
				const Outcome out = call(host.ptr(), "read", { receiver, 3 });
				EXPECT_EQ(text_of(out.result), row.read);
				EXPECT_EQ(out.error, row.read_error);
				if (valid) {
					EXPECT_EQ(text_of(out.result), text_of(general));
				}
			} else {
				const Outcome out = call(host.ptr(), "write", { receiver, 3 });
				EXPECT_EQ(out.error, row.write_error);
				if (row.owner == VALUE) {
					EXPECT_EQ(text_of(out.result), row.written);
				} else {
					EXPECT_EQ(text_of(receiver.get_named("x")), row.written);
				}
			}
			if (ref.is_valid())
				ref->set_script_instance(nullptr);
		}
	}

	// Receivers of four scripts alternating at one site within each run.
	Ref<KXScript> first = compile("var x = 1\n");
	Ref<KXScript> second = compile("var pad = 0\nvar y = 0\nvar x = 2\n");
	Ref<KXScript> accessors = compile("var x = 4 setget set_x, get_x\nfunc set_x(v):\n\tx = v * 10\nfunc get_x():\n\treturn x + 1\n");
	Ref<Reference> objects[4] = { memnew(Reference), memnew(Reference), memnew(Reference), memnew(MemberSiteNative) };
	kx_attach(objects[0].ptr(), first);
	kx_attach(objects[1].ptr(), second);
	kx_attach(objects[2].ptr(), accessors);
	Array objs;
	for (int round = 0; round < 2; round++) {
		for (const Ref<Reference> &o : objects)
			objs.push_back(o);
	}
	EXPECT_EQ(text_of(call(host.ptr(), "each", { objs }).result), "Array:[1, 2, 5, 30, 1, 2, 5, 30]");
	EXPECT_EQ(call(host.ptr(), "each_write", { objs }).error, "");
	EXPECT_EQ(text_of(call(host.ptr(), "each", { objs }).result), "Array:[45, 46, 471, 48, 45, 46, 471, 48]");
	for (Ref<Reference> &o : objects)
		o->set_script_instance(nullptr);
	host->set_script_instance(nullptr);
}

/* The receiver's script recompiled in the middle of a run (by the hook the
 * loop calls after its second round), then read again by a later run: the
 * instance keeps its old array, which the new member table indexes. */
TEST_F(KXMemberSiteTest, ReceiverScriptReloaded) {
	Ref<KXScript> caller = compile(caller_source);
	ASSERT_TRUE(caller.is_valid() && caller->is_valid());
	Ref<Reference> host = memnew(Reference);
	kx_attach(host.ptr(), caller);
	struct Row {
		const char *name;
		const char *reload;
		const char *during; // what the run gives
		const char *error;
		const char *after; // o.x read by a later run
		const char *after_error;
	} rows[] = {
		{ "unchanged", "var x = 1\nvar y = 2\n", "Array:[1, 100, 101, 102]", "", "int:103", "" },
		{ "members reordered", "var y = 0\nvar x = 0\n", "Array:[1, 100, 2, 102]", "", "int:103", "" },
		{ "a member put before", "var w = 0\nvar x = 0\nvar y = 0\n", "Array:[1, 100, 2, 102]", "", "int:103", "" },
		{ "the member removed", "var y = 0\n", "Nil:", "Invalid get index 'x' (on base: 'Object').", "Nil:", "Invalid get index 'x' (on base: 'Object')." },
		{ "a setter added", "var x = 0 setget set_x\nvar y = 0\nfunc set_x(v):\n\tx = v + 1000\n", "Array:[1, 100, 101, 1102]", "", "int:1103", "" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Ref<KXScript> script = compile("var x = 1\nvar y = 2\n");
		ASSERT_TRUE(script.is_valid() && script->is_valid());
		Ref<Reference> o = memnew(Reference);
		kx_attach(o.ptr(), script);
		Ref<MemberSiteNative> hook = memnew(MemberSiteNative);
		hook->hook = [&]() { compile(row.reload, script); };
		// The sites learn this script's receivers before the change.
		EXPECT_EQ(text_of(call(host.ptr(), "read", { o, 2 }).result), "int:1");
		const Outcome during = call(host.ptr(), "during", { o, hook, 4 });
		EXPECT_EQ(text_of(during.result), row.during);
		EXPECT_EQ(during.error, row.error);
		const Outcome after = call(host.ptr(), "read", { o, 2 });
		EXPECT_EQ(text_of(after.result), row.after);
		EXPECT_EQ(after.error, row.after_error);
		o->set_script_instance(nullptr);
	}
	host->set_script_instance(nullptr);
}

/* Two threads running one site over receivers of two scripts, the member at
 * other indices: the site's entry changes hands all the time, and a lost
 * or torn entry may cost a lookup, never a wrong slot. */
TEST_F(KXMemberSiteTest, OneSiteOnTwoThreads) {
	Ref<KXScript> caller = compile(caller_source);
	Ref<KXScript> first = compile("var x = 1\n");
	Ref<KXScript> second = compile("var pad = 0\nvar y = 0\nvar x = 2\n");
	ASSERT_TRUE(caller.is_valid() && first.is_valid() && second.is_valid());
	// Instances are made and taken down here: a script's list of its
	// instances is the main thread's.
	struct Job {
		Ref<Reference> host, a, b;
		Variant result;
	} jobs[2];
	for (Job &j : jobs) {
		j.host = Ref<Reference>(memnew(Reference));
		j.a = Ref<Reference>(memnew(Reference));
		j.b = Ref<Reference>(memnew(Reference));
		kx_attach(j.host.ptr(), caller);
		kx_attach(j.a.ptr(), first);
		kx_attach(j.b.ptr(), second);
	}
	KXThreadCall calls[2];
	for (int i = 0; i < 2; i++)
		calls[i] = { jobs[i].host.ptr(), jobs[i].a, jobs[i].b, 4000, "bump", Variant() };
	kx_call_on_threads(calls, 2);
	for (int i = 0; i < 2; i++)
		jobs[i].result = calls[i].result;
	for (Job &j : jobs) {
		EXPECT_EQ(text_of(j.result), "Array:[2001, 2002]");
		j.b->set_script_instance(nullptr);
		j.a->set_script_instance(nullptr);
		j.host->set_script_instance(nullptr);
	}
}

} // namespace
