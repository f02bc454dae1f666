/* A script's calls of engine methods with a count the method does not take:
 * reported as a KX function's are, the function stopped before anything of
 * the call is done; methods of any count, the calls by name, connections, a
 * script's own function of the same name and the conversion of an argument
 * of another type as they were. One table, each row a function run on a
 * scripted Node2D with a second Node2D as its argument, both at (5, 5). */
#include <gtest/gtest.h>

#include <string>

#include "core/message_queue.h"
#include "scene/2d/node_2d.h"
#include "tests/core/script_stubs.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

/* Another language's instance that answers set_pos itself, with any count. */
class ForeignSetPos : public StubInstance {
public:
	bool has_method(const StringName &p_method) const override { return p_method == StringName("set_pos"); }
	using StubInstance::call;
	Variant call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) override {
		StubInstance::call(p_method, p_args, p_argcount, r_error);
		if (p_method == StringName("set_pos"))
			r_error.error = Variant::CallError::CALL_OK;
		return Variant();
	}
};

enum Argument {
	PLAIN, // a Node2D without a script
	SCRIPTED, // with a KX script of no function of the names called
	FOREIGN_SILENT, // with another language's instance that answers nothing
	FOREIGN_SET_POS, // with one that answers set_pos
};

struct Row {
	const char *name;
	const char *functions; // beside f
	const char *body; // of f(n); returns "went on" when it gets to its end
	Argument argument;
	const char *result;
	const char *error; // the one script error, or none
	Vector2 self_pos;
	Vector2 n_pos;
	int foreign_argc; // what the foreign instance was called with, or -1
};

const Vector2 AT(5, 5);
const char *const WENT_ON = "String:went on";
const char *const STOPPED = "Nil:";

// clang-format off
const Row rows[] = {
	// A node without a script: the class's method found for the call.
	{ "too many", "", "\tn.set_pos(1, 2, 3)\n", PLAIN, STOPPED,
	  "Invalid call to function 'set_pos' in base 'Node2D'. Expected 1 arguments.", AT, AT, -1 },
	{ "too few", "", "\tn.set_pos()\n", PLAIN, STOPPED,
	  "Invalid call to function 'set_pos' in base 'Node2D'. Expected 1 arguments.", AT, AT, -1 },
	{ "too few, its default left", "", "\tn.move_local_x()\n", PLAIN, STOPPED,
	  "Invalid call to function 'move_local_x' in base 'Node2D'. Expected 1 arguments.", AT, AT, -1 },
	{ "too many, its default given", "", "\tn.move_local_x(2, false, 1)\n", PLAIN, STOPPED,
	  "Invalid call to function 'move_local_x' in base 'Node2D'. Expected 2 arguments.", AT, AT, -1 },
	{ "the default left out", "", "\tn.move_local_x(2)\n", PLAIN, WENT_ON, nullptr, AT, Vector2(7, 5), -1 },
	{ "the default given", "", "\tn.move_local_x(2, false)\n", PLAIN, WENT_ON, nullptr, AT, Vector2(7, 5), -1 },
	{ "exactly its count", "", "\tn.set_pos(Vector2(1, 2))\n", PLAIN, WENT_ON, nullptr, AT, Vector2(1, 2), -1 },
	{ "the result kept", "", "\tif n.get_pos() != Vector2(5, 5):\n\t\treturn \"wrong\"\n", PLAIN, WENT_ON, nullptr, AT, AT, -1 },
	{ "another type converted", "", "\tn.set_pos(\"x\")\n", PLAIN, WENT_ON, nullptr, AT, Vector2(), -1 },
	{ "a method of any count", "", "\tn.emit_signal(\"item_rect_changed\", 1, 2, 3)\n\tn.set_meta(\"k\", 1)\n", PLAIN, WENT_ON, nullptr, AT, AT, -1 },
	// The calls by name keep the binding's own rule: surplus dropped, missing filled.
	{ "call with too many", "", "\tn.call(\"set_pos\", Vector2(1, 1), 2, 3)\n", PLAIN, WENT_ON, nullptr, AT, Vector2(1, 1), -1 },
	{ "call with too few", "", "\tn.call(\"set_pos\")\n", PLAIN, WENT_ON, nullptr, AT, Vector2(), -1 },
	{ "callv with too many", "", "\tn.callv(\"set_pos\", [Vector2(2, 2), 1])\n", PLAIN, WENT_ON, nullptr, AT, Vector2(2, 2), -1 },
	{ "funcref with too many", "", "\tfuncref(n, \"set_pos\").call_func(Vector2(3, 3), 1)\n", PLAIN, WENT_ON, nullptr, AT, Vector2(3, 3), -1 },
	{ "call_deferred with too many", "", "\tn.call_deferred(\"set_pos\", Vector2(4, 4), 1)\n", PLAIN, WENT_ON, nullptr, AT, Vector2(4, 4), -1 },
	{ "a connection with a surplus bind", "",
	  "\tn.connect(\"item_rect_changed\", n, \"set_pos\", [Vector2(6, 6), 1])\n\tn.emit_signal(\"item_rect_changed\")\n",
	  PLAIN, WENT_ON, nullptr, AT, Vector2(6, 6), -1 },
	// A receiver with a script: the engine's method where the script has no such function.
	{ "a scripted receiver, too many", "", "\tn.set_pos(1, 2, 3)\n", SCRIPTED, STOPPED,
	  "Invalid call to function 'set_pos' in base 'Node2D'. Expected 1 arguments.", AT, AT, -1 },
	{ "another language's receiver, too many", "", "\tn.set_pos(1, 2, 3)\n", FOREIGN_SILENT, STOPPED,
	  "Invalid call to function 'set_pos' in base 'Node2D'. Expected 1 arguments.", AT, AT, -1 },
	{ "another language's own function", "", "\tn.set_pos(1, 2, 3)\n", FOREIGN_SET_POS, WENT_ON, nullptr, AT, AT, 3 },
	// Calls on self, and the base call from a function of the engine method's name.
	{ "on self, too many", "", "\tset_pos(1, 2)\n", PLAIN, STOPPED,
	  "Invalid call to function 'set_pos' in base 'Node2D'. Expected 1 arguments.", AT, AT, -1 },
	{ "through self., too few", "", "\tself.set_pos()\n", PLAIN, STOPPED,
	  "Invalid call to function 'set_pos' in base 'Node2D'. Expected 1 arguments.", AT, AT, -1 },
	{ "the script's own function over the method", "func set_pos(a, b = 0, c = 0):\n\tset_meta(\"got\", a + b + c)\n",
	  "\tset_pos(1, 2, 3)\n\tif get_meta(\"got\") != 6:\n\t\treturn \"wrong\"\n", PLAIN, WENT_ON, nullptr, AT, AT, -1 },
	{ "the script's own function, its count", "func set_pos(a, b):\n\tpass\n", "\tset_pos(Vector2(1, 1))\n", PLAIN, STOPPED,
	  "Invalid call to function 'set_pos' in base 'Object'. Expected 2 arguments.", AT, AT, -1 },
	{ "the base call, too many", "func set_pos(p):\n\t.set_pos(p, 1)\n\tset_meta(\"after\", true)\n",
	  "\tset_pos(Vector2(1, 1))\n\tif has_meta(\"after\"):\n\t\treturn \"wrong\"\n", PLAIN, WENT_ON,
	  "Invalid call to function 'set_pos' in base 'Node2D'. Expected 1 arguments.", AT, AT, -1 },
	{ "the base call, its count", "func set_pos(p):\n\t.set_pos(p * 2)\n", "\tset_pos(Vector2(1, 1))\n", PLAIN, WENT_ON,
	  nullptr, Vector2(2, 2), AT, -1 },
};
// clang-format on

class KXEngineCallsTest : public KXSceneTest {};

std::string text_of(const Variant &p_value) {
	return utf8_text(Variant::get_type_name(p_value.get_type())) + ":" + utf8_text(String(p_value));
}

TEST_F(KXEngineCallsTest, CountsOfEngineMethods) {
	Ref<KXScript> plain = kx_compile("extends Node2D\nfunc unrelated():\n\tpass\n", "res://plain.kx").script;
	ASSERT_TRUE(plain.is_valid() && plain->is_valid());
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		const std::string source = std::string("extends Node2D\n") + row.functions + "func f(n):\n" + row.body + "\treturn \"went on\"\n";
		KXCompileResult c = kx_compile(source, "res://calls.kx");
		ASSERT_TRUE(c.script.is_valid() && c.script->is_valid()) << c.text << " in\n"
		                                                         << source;
		Node2D *host = memnew(Node2D);
		Node2D *n = memnew(Node2D);
		host->set_pos(AT);
		n->set_pos(AT);
		ForeignSetPos *foreign = nullptr;
		switch (row.argument) {
			case PLAIN: break;
			case SCRIPTED: kx_attach(n, plain); break;
			case FOREIGN_SILENT: n->set_script_instance(memnew(StubInstance)); break;
			case FOREIGN_SET_POS:
				foreign = memnew(ForeignSetPos);
				n->set_script_instance(foreign);
				break;
		}
		kx_attach(host, c.script);
		const Variant arg = n;
		const Variant *args[1] = { &arg };
		Variant result;
		Variant::CallError err;
		ReportCapture capture;
		result = host->get_script_instance()->call("f", args, 1, err);
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(text_of(result), row.result);
		const std::vector<std::string> errors = capture.texts(ERR_HANDLER_SCRIPT);
		if (row.error) {
			EXPECT_EQ(errors, std::vector<std::string>{ row.error });
		} else {
			EXPECT_TRUE(errors.empty()) << errors[0];
		}
		EXPECT_EQ(capture.count(), errors.size()) << capture.last().error;
		EXPECT_EQ(host->get_pos(), row.self_pos);
		EXPECT_EQ(n->get_pos(), row.n_pos);
		if (foreign) {
			EXPECT_EQ(foreign->last_argc, row.foreign_argc);
		}
		memdelete(n);
		memdelete(host);
	}
}

} // namespace
