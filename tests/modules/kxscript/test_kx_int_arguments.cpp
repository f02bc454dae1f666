/* A float given where the engine keeps, writes or passes on an int: engine
 * methods' int arguments, the built-in functions', the built-in types',
 * pool array elements, a colour's eighths, an int array made from an array.
 * NaN, the infinities and a float past the int's range are refused with a
 * report naming the argument, and nothing is changed; a float that an int
 * holds works as an int, cut toward zero. Before, each was cut in silence
 * (put_32(2^32 + 1) wrote 1, get_child(NaN) gave the first child). One
 * table, each row run from a script with every value. */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/os/os.h"
#include "scene/main/node.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"
#include "tests/modules/kxscript/kx_scene_fixture.h"
#include "tests/support/report_capture.h"

namespace {

enum Refused {
	PAST_32_BITS, // NaN, the infinities and everything past the 32-bit range
	NOT_FINITE, // a 64-bit parameter: NaN and the infinities only
	PAST_MASK_BITS, // an unsigned 32-bit parameter: 2^31 to 2^32 - 1 are its high bits
};

struct Row {
	const char *name;
	const char *setup; // statements of setup(), which sets o
	const char *call; // an expression of o and x, run by run(x)
	const char *observe; // what observe() gives of o
	const char *unchanged; // what it gives when the call was refused
	double proper; // a value an int holds
	const char *result; // run(proper), and observe() after it
	const char *observed;
	const char *error; // the report of a refused call
	Refused refused;
};

const char *const BUFFER = "\to = StreamPeerBuffer.new()\n";
const char *const BYTES = "str(Array(o.get_data_array()))";
const char *const NODES = "\to = Node.new()\n\tfor name in [\"a\", \"b\", \"c\"]:\n\t\tvar c = Node.new()\n\t\tc.set_name(name)\n\t\to.add_child(c)\n";
const char *const NAMES = "str([o.get_child(0).get_name(), o.get_child(1).get_name(), o.get_child(2).get_name()])";
const char *const CONVERT = "Cannot convert argument 1 from float to int.";

// A call on an object names its base "Object", whatever its class; a
// built-in type's, the type.
std::string method_error(const char *p_method) {
	return std::string("Invalid type in function '") + p_method + "' in base 'Object'. " + CONVERT;
}

std::string built_in_error(const char *p_function) {
	return std::string("Invalid type in built-in function '") + p_function + "'. " + CONVERT;
}

std::vector<Row> rows() {
	static std::vector<std::string> texts; // the rows point into these
	auto keep = [](const std::string &p_text) { return texts.emplace_back(p_text).c_str(); };
	texts.reserve(64);
	return {
		// Engine methods: the binding refuses before the method runs.
		{ "StreamPeerBuffer.put_32", BUFFER, "o.put_32(x)", BYTES, "[]", 3.9, "Null", "[3, 0, 0, 0]", keep(method_error("put_32")), PAST_32_BITS },
		{ "StreamPeerBuffer.put_u8, an int wraps as before", BUFFER, "o.put_u8(x)", BYTES, "[]", 300, "Null", "[44]", keep(method_error("put_u8")), PAST_32_BITS },
		{ "StreamPeerBuffer.seek", "\to = StreamPeerBuffer.new()\n\to.resize(8)\n", "o.seek(x)", "o.get_pos()", "0", 2, "Null", "2", keep(method_error("seek")), PAST_32_BITS },
		{ "StreamPeerBuffer.resize", BUFFER, "o.resize(x)", "o.get_size()", "0", 4, "Null", "4", keep(method_error("resize")), PAST_32_BITS },
		{ "Node.get_child", NODES, "o.get_child(x).get_name()", NAMES, "[a, b, c]", 1.5, "b", "[a, b, c]", keep(method_error("get_child")), PAST_32_BITS },
		{ "Node.move_child, the second argument", NODES, "o.move_child(o.get_child(0), x)", NAMES, "[a, b, c]", 2, "Null", "[b, c, a]", keep(std::string("Invalid type in function 'move_child' in base 'Object'. Cannot convert argument 2 from float to int.")), PAST_32_BITS },
		{ "OS.set_target_fps", "\to = OS\n", "o.set_target_fps(x)", "o.get_target_fps()", "0", 30, "Null", "30", keep(method_error("set_target_fps")), PAST_32_BITS },
		{ "OS.delay_msec", "\to = OS\n", "o.delay_msec(x)", "\"\"", "", 1, "Null", "", keep(method_error("delay_msec")), PAST_32_BITS },
		{ "StreamPeerBuffer.put_data, an Array for the RawArray", BUFFER, "o.put_data([1, x])", BYTES, "[]", 2.5, "0", "[1, 2]", keep(std::string("Invalid type in function 'put_data' in base 'Object'. Cannot convert argument 1 from Array to RawArray.")), PAST_32_BITS },
		{ "the calls by name", BUFFER, "o.call(\"put_16\", x)", BYTES, "[]", 5, "Null", "[5, 0]", keep(std::string("Invalid type in function 'put_16 (via call)' in base 'Object'. Cannot convert argument 1 from float to int.")), PAST_32_BITS },
		{ "a property's setter", "\to = Timer.new()\n", "o.set(\"process_mode\", x)", "o.get_timer_process_mode()", "1", 0, "Null", "0", nullptr, PAST_32_BITS },
		// A 64-bit parameter holds the floats past 32 bits.
		{ "File.seek, 64 bits", "\to = File.new()\n\to.open(\"res://seek.bin\", File.WRITE)\n", "o.seek(x)", "o.get_pos()", "0", 3, "Null", "3", keep(method_error("seek")), NOT_FINITE },
		// An unsigned 32-bit parameter holds the floats up to 2^32 - 1 (its high
		// bit reads back as an int does, 1 << 31).
		{ "PhysicsBody2D.set_layer_mask, unsigned 32 bits", "\to = StaticBody2D.new()\n", "o.set_layer_mask(x)", "o.get_layer_mask()", "1", 2147483648.0, "Null", "-2147483648", keep(method_error("set_layer_mask")), PAST_MASK_BITS },
		// Built-in functions, by their table.
		{ "char", "", "char(x)", "\"\"", "", 65.5, "A", "", keep(built_in_error("char")), PAST_32_BITS },
		{ "nearest_po2", "", "nearest_po2(x)", "\"\"", "", 5, "8", "", keep(built_in_error("nearest_po2")), PAST_32_BITS },
		{ "seed", "", "seed(x)", "\"\"", "", 7, "Null", "", keep(built_in_error("seed")), PAST_32_BITS },
		{ "rand_seed", "", "rand_seed(x)[1]", "\"\"", "", 1, "270369", "", keep(built_in_error("rand_seed")), PAST_32_BITS },
		{ "Color8, the alpha", "", "Color8(255, 0, 0, x)", "\"\"", "", 255, "1,0,0,1", "", keep(std::string("Invalid type in built-in function 'Color8'. Cannot convert argument 4 from float to int.")), PAST_32_BITS },
		{ "range, the step", "", "range(0, 10, x)", "\"\"", "", 4.5, "[0, 4, 8]", "", keep(std::string("Invalid type in built-in function 'range'. Cannot convert argument 3 from float to int.")), PAST_32_BITS },
		{ "convert, the type", "", "convert(\"3\", x)", "\"\"", "", 2, "3", "", keep(std::string("Invalid type in built-in function 'convert'. Cannot convert argument 2 from float to int.")), PAST_32_BITS },
		// The built-in types' methods and pool arrays.
		{ "Array.resize", "\to = [1]\n", "o.resize(x)", "str(o)", "[1]", 2, "Null", "[1, ]", "Invalid type in function 'resize' in base 'Array'. Cannot convert argument 1 from float to int.", PAST_32_BITS },
		{ "IntArray.push_back", "\to = IntArray()\n", "o.push_back(x)", "str(Array(o))", "[]", -7.5, "Null", "[-7]", "Invalid type in function 'push_back' in base 'IntArray'. Cannot convert argument 1 from float to int.", PAST_32_BITS },
		{ "IntArray.set, the element", "\to = IntArray([10, 20])\n", "o.set(1, x)", "str(Array(o))", "[10, 20]", 3, "Null", "[10, 3]", "Invalid type in function 'set' in base 'IntArray'. Cannot convert argument 2 from float to int.", PAST_32_BITS },
		{ "IntArray element by index", "\to = IntArray([10, 20])\n", "set_element(o, x)", "str(Array(o))", "[10, 20]", 3, "Null", "[10, 3]", "Invalid set index '1' (on base: 'IntArray').", PAST_32_BITS },
		{ "RawArray element by index", "\to = RawArray([10, 20])\n", "set_element(o, x)", "str(Array(o))", "[10, 20]", 259, "Null", "[10, 3]", "Invalid set index '1' (on base: 'RawArray').", PAST_32_BITS },
		{ "IntArray from an Array", "", "IntArray([1, x])", "\"\"", "", 2, "[1, 2]", "", "Invalid type in 'IntArray' constructor. Cannot convert argument 1 from Array to IntArray.", PAST_32_BITS },
		{ "Color.a8", "\to = Color(0, 0, 0, 0)\n", "set_a8(o, x)", "str(o)", "0,0,0,0", 51, "Null", "0,0,0,0.2", "Invalid set index 'a8' (on base: 'Color').", PAST_32_BITS },
	};
}

const char *const HELPERS = "func set_element(a, x):\n\ta[1] = x\n\to = a\n"
                            "func set_a8(c, x):\n\tc.a8 = x\n\to = c\n";

class KXIntArgumentsTest : public KXSceneTest {};

std::string text_of(const Variant &p_value) {
	return p_value.get_type() == Variant::NIL ? "Null" : utf8_text(String(p_value));
}

TEST_F(KXIntArgumentsTest, FloatsThatNoIntHoldsAreRefusedWhereverAnIntIsKept) {
	const double refused[] = { NAN, INFINITY, -INFINITY, 2147483648.0, -2147483649.0, 4294967297.0 };
	const int fps = OS::get_singleton()->get_target_fps();
	for (const Row &row : rows()) {
		const std::string source = std::string("extends Node\nvar o\nfunc setup():\n") + (row.setup[0] ? row.setup : "\tpass\n") +
		        "func run(x):\n\treturn " + row.call + "\nfunc observe():\n\treturn str(" + row.observe + ")\n" + HELPERS;
		KXCompileResult c = kx_compile(source, "res://ints.kx");
		ASSERT_TRUE(c.script.is_valid() && c.script->is_valid()) << row.name << ": " << c.text;
		std::vector<double> values(std::begin(refused), std::end(refused));
		values.push_back(row.proper);
		for (double value : values) {
			SCOPED_TRACE(std::string(row.name) + " with " + std::to_string(value));
			const bool refuse = value != row.proper && (row.refused == PAST_32_BITS || !std::isfinite(value) || (row.refused == PAST_MASK_BITS && value != 2147483648.0));
			Node *host = memnew(Node);
			kx_attach(host, c.script);
			ScriptInstance *instance = host->get_script_instance();
			Variant::CallError err;
			instance->call("setup", nullptr, 0, err);
			ASSERT_EQ(err.error, Variant::CallError::CALL_OK);
			const Variant x = value;
			const Variant *args[1] = { &x };
			ReportCapture capture;
			const Variant result = instance->call("run", args, 1, err);
			const std::vector<std::string> errors = capture.texts(ERR_HANDLER_SCRIPT);
			const std::string observed = text_of(instance->call("observe", nullptr, 0, err));
			if (refuse) {
				EXPECT_EQ(result.get_type(), Variant::NIL);
				if (row.error) {
					EXPECT_EQ(errors, std::vector<std::string>{ row.error });
				} else {
					// A property's setter refused through set: no script error, nothing set.
					EXPECT_TRUE(errors.empty());
				}
				EXPECT_EQ(observed, row.unchanged);
			} else {
				EXPECT_TRUE(errors.empty()) << errors[0];
				if (value == row.proper) {
					EXPECT_EQ(text_of(result), row.result);
					EXPECT_EQ(observed, row.observed);
				}
			}
			Object *o = host->get("o");
			if (o && o->cast_to<Node>() && !o->cast_to<Node>()->get_parent())
				memdelete(o);
			memdelete(host);
		}
	}
	OS::get_singleton()->set_target_fps(fps);
}

} // namespace
