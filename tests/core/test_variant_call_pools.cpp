// The built-in methods of the seven pool arrays called by name: one table row
// per case with the value afterwards and the reports, every row of every
// type at least once, the element conversions, the byte pool's subarray and
// text decoders; then copy-on-write between two values of each type, the
// readers that never copy a shared block, what insert and append_array do
// when the pool refuses the block, and UTF-8 written by Python's encoder.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/print_string.h"
#include "core/variant.h"
#include "tests/core/variant_test_helpers.h"
#include "tests/support/peer_process.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"

namespace {
Variant call_on(Variant &p_self, const char *p_method, const std::vector<Variant> &p_args, Variant::CallError &r_error) {
	std::vector<const Variant *> ptrs;
	for (const Variant &v : p_args)
		ptrs.push_back(&v);
	Variant ret = "untouched";
	p_self.call_ptr(p_method, ptrs.data(), (int)ptrs.size(), &ret, r_error);
	return ret;
}

std::string shown(const Variant &p_value) {
	return text(Variant::get_type_name(p_value.get_type())) + " " + text(p_value);
}

struct Row {
	Variant self;
	const char *method;
	std::vector<Variant> args;
	Variant result; // NIL for the rows that return nothing
	Variant after = Variant(); // NIL: the value is unchanged
	std::vector<std::string> reports = {};
};

void check_rows(const std::vector<Row> &p_rows) {
	for (const Row &row : p_rows) {
		Variant self = row.self;
		std::string before = shown(self);
		SCOPED_TRACE(std::string(row.method) + " on " + before);
		Variant::CallError err;
		ReportCapture capture;
		Variant got = call_on(self, row.method, row.args, err);
		EXPECT_EQ(err.error, Variant::CallError::CALL_OK);
		EXPECT_EQ(shown(got), shown(row.result));
		EXPECT_EQ(got.get_type(), row.result.get_type());
		const Variant &after = row.after.get_type() == Variant::NIL ? row.self : row.after;
		EXPECT_EQ(shown(self), shown(after));
		EXPECT_TRUE(self == after); // contents, element by element
		EXPECT_EQ(capture.texts(), row.reports);
	}
}

Variant ints(std::initializer_list<int> p_values) {
	return pool_of<int>(p_values);
}
Variant bytes(std::initializer_list<uint8_t> p_values) {
	return pool_of<uint8_t>(p_values);
}

struct PrintLines {
	PrintHandlerList handler;
	std::vector<std::string> lines;
	static void _print(void *p_self, const String &p_text) {
		static_cast<PrintLines *>(p_self)->lines.push_back(text(p_text));
	}
	PrintLines() {
		handler.printfunc = _print;
		handler.userdata = this;
		add_print_handler(&handler);
	}
	~PrintLines() { remove_print_handler(&handler); }
};

const char *SET_REPORT = "Condition ' p_index<0 || p_index>=size() ' is true.";
const char *REMOVE_REPORT = "Index p_index out of size (s).";
const char *INSERT_REPORT = "Index p_pos out of size (s+1).";
const char *NEGATIVE_SIZE = "Condition ' p_size<0 ' is true. returned: ERR_INVALID_PARAMETER";
} // namespace

TEST(PoolMethods, IntArrayRows) {
	const Variant nil;
	const Variant abc = ints({ 1, 2, 3 });
	check_rows({
	        { abc, "size", {}, 3 },
	        { IntArray(), "size", {}, 0 },
	        { abc, "set", { 1, 9 }, nil, ints({ 1, 9, 3 }) },
	        { abc, "set", { 2, 9.7 }, nil, ints({ 1, 2, 9 }) }, // the element converted
	        // Negative indices are not counted from the end.
	        { abc, "set", { 3, 9 }, nil, Variant(), { SET_REPORT } },
	        { abc, "set", { -1, 9 }, nil, Variant(), { SET_REPORT } },
	        { abc, "push_back", { 5 }, nil, ints({ 1, 2, 3, 5 }) },
	        { abc, "append", { 5 }, nil, ints({ 1, 2, 3, 5 }) },
	        { abc, "append_array", { ints({ 4, 5 }) }, nil, ints({ 1, 2, 3, 4, 5 }) },
	        { ints({ 1, 2 }), "append_array", { ints({ 1, 2 }) }, nil, ints({ 1, 2, 1, 2 }) },
	        { abc, "append_array", { IntArray() }, nil },
	        { abc, "append_array", { 5 }, nil }, // no conversion: nothing appended
	        // An Array and another pool are converted element by element.
	        { abc, "append_array", { array_of({ 1.5, "7" }) }, nil, ints({ 1, 2, 3, 1, 7 }) },
	        { abc, "append_array", { pool_of<real_t>({ 2.5f }) }, nil, ints({ 1, 2, 3, 2 }) },
	        { abc, "remove", { 0 }, nil, ints({ 2, 3 }) },
	        { abc, "remove", { 2 }, nil, ints({ 1, 2 }) },
	        { ints({ 1 }), "remove", { 0 }, nil, IntArray() },
	        { IntArray(), "remove", { 0 }, nil, Variant(), { REMOVE_REPORT } },
	        { abc, "remove", { 3 }, nil, Variant(), { REMOVE_REPORT } },
	        { abc, "remove", { -1 }, nil, Variant(), { REMOVE_REPORT } },
	        { abc, "insert", { 1, 9 }, 0, ints({ 1, 9, 2, 3 }) },
	        { abc, "insert", { 0, 9 }, 0, ints({ 9, 1, 2, 3 }) },
	        { abc, "insert", { 3, 9 }, 0, ints({ 1, 2, 3, 9 }) }, // at the size: appends
	        { IntArray(), "insert", { 0, 7 }, 0, ints({ 7 }) },
	        { abc, "insert", { 4, 9 }, (int)ERR_INVALID_PARAMETER, Variant(), { INSERT_REPORT } },
	        { abc, "insert", { -1, 9 }, 31, Variant(), { INSERT_REPORT } },
	        { abc, "resize", { 5 }, nil, ints({ 1, 2, 3, 0, 0 }) },
	        { abc, "resize", { 1 }, nil, ints({ 1 }) },
	        { abc, "resize", { 0 }, nil, IntArray() },
	        { abc, "resize", { 3 }, nil },
	        { IntArray(), "resize", { 3 }, nil, ints({ 0, 0, 0 }) },
	        { abc, "resize", { -1 }, nil, Variant(), { NEGATIVE_SIZE } },
	        { abc, "invert", {}, nil, ints({ 3, 2, 1 }) },
	        { ints({ 1, 2, 3, 4 }), "invert", {}, nil, ints({ 4, 3, 2, 1 }) },
	        { IntArray(), "invert", {}, nil },
	});
}

TEST(PoolMethods, RawArrayRows) {
	const Variant nil;
	const Variant five = bytes({ 10, 20, 30, 40, 50 });
	String e_acute;
	e_acute += (CharType)0xE9;
	String minus_23;
	minus_23 += (CharType)-23;
	check_rows({
	        // The low 8 bits: 256 stores 0, -1 stores 255, 3.9 stores 3.
	        { ByteArray(), "push_back", { 256 }, nil, bytes({ 0 }) },
	        { ByteArray(), "push_back", { -1 }, nil, bytes({ 255 }) },
	        { ByteArray(), "push_back", { 3.9 }, nil, bytes({ 3 }) },
	        { ByteArray(), "append", { "300" }, nil, bytes({ 44 }) },
	        { ByteArray(), "push_back", { Vector2(1, 1) }, nil, bytes({ 0 }) }, // no conversion: 0
	        { five, "size", {}, 5 },
	        { five, "set", { 0, 511 }, nil, bytes({ 255, 20, 30, 40, 50 }) },
	        { five, "append_array", { array_of({ 257 }) }, nil, bytes({ 10, 20, 30, 40, 50, 1 }) },
	        { five, "remove", { 4 }, nil, bytes({ 10, 20, 30, 40 }) },
	        { five, "insert", { 5, -2 }, 0, bytes({ 10, 20, 30, 40, 50, 254 }) },
	        { five, "resize", { 6 }, nil, bytes({ 10, 20, 30, 40, 50, 0 }) },
	        { five, "invert", {}, nil, bytes({ 50, 40, 30, 20, 10 }) },
	        // Both ends included; a negative index counts once from the end.
	        { five, "subarray", { 1, 3 }, bytes({ 20, 30, 40 }) },
	        { five, "subarray", { -2, -1 }, bytes({ 40, 50 }) },
	        { five, "subarray", { 0, 4 }, five },
	        { five, "subarray", { 3, 2 }, ByteArray() }, // to = from - 1: empty, silently
	        { five, "subarray", { 3, 1 }, ByteArray(), Variant(), { NEGATIVE_SIZE } },
	        { five, "subarray", { 0, 5 }, ByteArray(), Variant(), { "Condition ' p_to<0 || p_to>=size() ' is true. returned: aux" } },
	        { five, "subarray", { -6, 0 }, ByteArray(), Variant(), { "Condition ' p_from<0 || p_from>=size() ' is true. returned: aux" } },
	        { five, "subarray", { 5, 9 }, ByteArray(), Variant(), { "Condition ' p_from<0 || p_from>=size() ' is true. returned: aux" } }, // from first
	        { ByteArray(), "subarray", { 0, 0 }, ByteArray(), Variant(), { "Condition ' p_from<0 || p_from>=size() ' is true. returned: aux" } },
	        { bytes({ 72, 105, 0, 33 }), "get_string_from_ascii", {}, "Hi" },
	        { bytes({ 233 }), "get_string_from_ascii", {}, minus_23 }, // the byte read as signed
	        { ByteArray(), "get_string_from_ascii", {}, "" },
	        { bytes({ 0xC3, 0xA9 }), "get_string_from_utf8", {}, e_acute },
	        { bytes({ 0xEF, 0xBB, 0xBF, 0x41 }), "get_string_from_utf8", {}, "A" },
	        { bytes({ 0x41, 0, 0x42 }), "get_string_from_utf8", {}, "A" },
	        { ByteArray(), "get_string_from_utf8", {}, "" },
	});

	PrintLines printed;
	Variant broken = bytes({ 0xC3, 0x41 });
	Variant::CallError err;
	ReportCapture capture;
	EXPECT_EQ(call_on(broken, "get_string_from_utf8", {}, err), Variant(""));
	EXPECT_EQ(printed.lines, std::vector<std::string>({ "unicode error: invalid utf8" }));
	EXPECT_TRUE(capture.empty()); // nothing else is reported
}

TEST(PoolMethods, OtherElementTypes) {
	const Variant nil;
	Variant reals = pool_of<real_t>({ 1.5f });
	Variant strings = pool_of<String>({ "a", "b", "c" });
	Variant v2 = pool_of<Vector2>({ Vector2(1, 2) });
	Variant v3 = pool_of<Vector3>({ Vector3(1, 2, 3) });
	Variant colors = pool_of<Color>({ Color(1, 0, 0, 1) });
	check_rows({
	        { reals, "size", {}, 1 },
	        { reals, "set", { 0, "2.25" }, nil, pool_of<real_t>({ 2.25f }) },
	        { reals, "push_back", { 0.1 }, nil, pool_of<real_t>({ 1.5f, 0.1f }) }, // rounded to 32 bits
	        { reals, "append", { true }, nil, pool_of<real_t>({ 1.5f, 1 }) },
	        { reals, "append_array", { pool_of<int>({ 3 }) }, nil, pool_of<real_t>({ 1.5f, 3 }) },
	        { reals, "remove", { 0 }, nil, RealArray() },
	        { reals, "insert", { 0, -1 }, 0, pool_of<real_t>({ -1, 1.5f }) },
	        { reals, "resize", { 2 }, nil, pool_of<real_t>({ 1.5f, 0 }) },
	        { reals, "invert", {}, nil },

	        { strings, "size", {}, 3 },
	        { strings, "set", { 2, 7 }, nil, pool_of<String>({ "a", "b", "7" }) },
	        { strings, "push_back", { Vector2(1, 2) }, nil, pool_of<String>({ "a", "b", "c", "(1, 2)" }) },
	        { strings, "append", { "d" }, nil, pool_of<String>({ "a", "b", "c", "d" }) },
	        { strings, "append_array", { strings }, nil, pool_of<String>({ "a", "b", "c", "a", "b", "c" }) },
	        { strings, "remove", { 1 }, nil, pool_of<String>({ "a", "c" }) },
	        { strings, "insert", { 1, "x" }, 0, pool_of<String>({ "a", "x", "b", "c" }) },
	        { strings, "resize", { 4 }, nil, pool_of<String>({ "a", "b", "c", "" }) },
	        { strings, "invert", {}, nil, pool_of<String>({ "c", "b", "a" }) },

	        { v2, "size", {}, 1 },
	        { v2, "set", { 0, Vector3(4, 5, 6) }, nil, pool_of<Vector2>({ Vector2(4, 5) }) },
	        { v2, "push_back", { 5 }, nil, pool_of<Vector2>({ Vector2(1, 2), Vector2() }) },
	        { v2, "append", { Vector2(3, 4) }, nil, pool_of<Vector2>({ Vector2(1, 2), Vector2(3, 4) }) },
	        { v2, "append_array", { array_of({ Vector2(7, 8) }) }, nil, pool_of<Vector2>({ Vector2(1, 2), Vector2(7, 8) }) },
	        { v2, "remove", { 0 }, nil, Vector2Array() },
	        { v2, "insert", { 2, Vector2() }, 31, Variant(), { INSERT_REPORT } },
	        { v2, "resize", { 2 }, nil, pool_of<Vector2>({ Vector2(1, 2), Vector2() }) },
	        { v2, "invert", {}, nil },

	        { v3, "size", {}, 1 },
	        { v3, "set", { 0, Vector3(4, 5, 6) }, nil, pool_of<Vector3>({ Vector3(4, 5, 6) }) },
	        { v3, "push_back", { Vector3(0, 0, 1) }, nil, pool_of<Vector3>({ Vector3(1, 2, 3), Vector3(0, 0, 1) }) },
	        { v3, "append", { "x" }, nil, pool_of<Vector3>({ Vector3(1, 2, 3), Vector3() }) },
	        { v3, "append_array", { v3 }, nil, pool_of<Vector3>({ Vector3(1, 2, 3), Vector3(1, 2, 3) }) },
	        { v3, "remove", { 0 }, nil, Vector3Array() },
	        { v3, "insert", { 0, Vector3(9, 9, 9) }, 0, pool_of<Vector3>({ Vector3(9, 9, 9), Vector3(1, 2, 3) }) },
	        { Vector3Array(), "resize", { 1 }, nil, pool_of<Vector3>({ Vector3() }) },
	        { v3, "invert", {}, nil },

	        { colors, "size", {}, 1 },
	        { colors, "set", { 0, "#00ff00" }, nil, pool_of<Color>({ Color(0, 1, 0, 1) }) },
	        { colors, "push_back", { Color(0, 0, 1, 0.5) }, nil, pool_of<Color>({ Color(1, 0, 0, 1), Color(0, 0, 1, 0.5) }) },
	        { colors, "append", { Vector2() }, nil, pool_of<Color>({ Color(1, 0, 0, 1), Color() }) },
	        { colors, "append_array", { pool_of<Color>({ Color(0, 1, 0, 1) }) }, nil, pool_of<Color>({ Color(1, 0, 0, 1), Color(0, 1, 0, 1) }) },
	        { colors, "remove", { 0 }, nil, ColorArray() },
	        { colors, "insert", { 1, Color(0, 0, 0, 0) }, 0, pool_of<Color>({ Color(1, 0, 0, 1), Color(0, 0, 0, 0) }) },
	        { ColorArray(), "resize", { 3 }, nil, pool_of<Color>({ Color(0, 0, 0, 1), Color(0, 0, 0, 1), Color(0, 0, 0, 1) }) },
	        { pool_of<Color>({ Color(1, 0, 0, 1), Color(0, 1, 0, 1) }), "invert", {}, nil, pool_of<Color>({ Color(0, 1, 0, 1), Color(1, 0, 0, 1) }) },
	});
	Variant self = reals;
	Variant::CallError err;
	call_on(self, "push_back", { 0.1 }, err);
	EXPECT_EQ(RealArray(self)[1], 0.1f); // the nearest float, not the double
}

namespace {
template <class T>
const void *block_of(const Variant &p_value) {
	DVector<T> d = p_value;
	return d.read().ptr();
}

// A change through one of two values sharing a block leaves the other; the
// readers leave the block shared.
template <class T>
void check_copy_on_write(const char *p_name, std::initializer_list<T> p_values, const Variant &p_element) {
	SCOPED_TRACE(p_name);
	Variant a = pool_of<T>(p_values);
	Variant b = a;
	Variant::CallError err;
	const Variant snapshot = pool_of<T>(p_values);
	call_on(a, "size", {}, err);
	EXPECT_EQ(block_of<T>(a), block_of<T>(b)); // still one block
	for (const char *method : { "push_back", "set", "insert", "remove", "invert", "resize", "append_array" }) {
		SCOPED_TRACE(method);
		Variant c = b;
		std::vector<Variant> args;
		if (std::string(method) == "push_back")
			args = { p_element };
		else if (std::string(method) == "set" || std::string(method) == "insert")
			args = { 0, p_element };
		else if (std::string(method) == "remove")
			args = { 0 };
		else if (std::string(method) == "resize")
			args = { 7 };
		else if (std::string(method) == "append_array")
			args = { b };
		call_on(c, method, args, err);
		EXPECT_TRUE(b == snapshot);
		EXPECT_FALSE(c == snapshot);
	}
	call_on(a, "push_back", { p_element }, err);
	EXPECT_TRUE(b == snapshot);
	EXPECT_NE(block_of<T>(a), block_of<T>(b));
}
} // namespace

TEST(PoolMethods, ChangesCopyASharedBlock) {
	check_copy_on_write<uint8_t>("RawArray", { 1, 2 }, 9);
	check_copy_on_write<int>("IntArray", { 1, 2 }, 9);
	check_copy_on_write<real_t>("RealArray", { 1, 2 }, 9);
	check_copy_on_write<String>("StringArray", { "a", "b" }, "z");
	check_copy_on_write<Vector2>("Vector2Array", { Vector2(1, 2), Vector2(3, 4) }, Vector2(9, 9));
	check_copy_on_write<Vector3>("Vector3Array", { Vector3(1, 2, 3), Vector3(4, 5, 6) }, Vector3(9, 9, 9));
	check_copy_on_write<Color>("ColorArray", { Color(1, 0, 0), Color(0, 1, 0) }, Color(0, 0, 1));

	// The byte pool's readers and subarray read the shared block in place.
	Variant a = bytes({ 65, 66, 67 });
	Variant b = a;
	Variant::CallError err;
	for (const char *method : { "get_string_from_ascii", "get_string_from_utf8" })
		call_on(a, method, {}, err);
	call_on(a, "subarray", { 0, 1 }, err);
	EXPECT_EQ(block_of<uint8_t>(a), block_of<uint8_t>(b));
}

// The pool refuses the resize that insert and append_array start with: they
// stop there, insert giving the resize's error, and the pool stays as it was.
TEST(PoolMethods, RefusedGrowthChangesNothing) {
	ReportCapture capture;
	Variant::CallError err;
	for (bool shared : { false, true }) {
		SCOPED_TRACE(shared ? "shared" : "own block");
		Variant self = ints({ 1, 2 });
		Variant other = shared ? self : Variant();
		{
			PoolProbe::Session probe;
			if (shared) {
				probe->refuse_allocs_after = 0; // the separating copy
				probe->spared = "MID::Data";
			} else {
				probe->refuse_reallocs_after = 0; // the grown block
			}
			EXPECT_EQ(call_on(self, "insert", { 0, 9 }, err), Variant((int)ERR_OUT_OF_MEMORY));
			call_on(self, "append_array", { ints({ 3, 4 }) }, err);
			call_on(self, "push_back", { 5 }, err);
		}
		EXPECT_TRUE(self == ints({ 1, 2 }));
		if (shared) {
			EXPECT_TRUE(other == ints({ 1, 2 }));
		}
		EXPECT_FALSE(capture.empty());
		capture.clear();
		// The pool serves again: the same calls go through.
		EXPECT_EQ(call_on(self, "insert", { 0, 9 }, err), Variant(0));
		call_on(self, "append_array", { ints({ 3, 4 }) }, err);
		EXPECT_TRUE(self == ints({ 9, 1, 2, 3, 4 }));
	}
}

// Calls that do not grow a pool take nothing from the memory pools.
TEST(PoolMethods, ReadingAndShrinkingAllocateNothing) {
	Variant self = ints({ 1, 2, 3, 4 });
	const Variant zero = 0, nine = 9;
	const Variant *args[2] = { &zero, &nine };
	StringName size = "size", set = "set", invert = "invert", remove = "remove";
	Variant ret;
	Variant::CallError err;
	PoolProbe::Session probe;
	self.call_ptr(size, nullptr, 0, &ret, err);
	self.call_ptr(set, args, 2, &ret, err);
	self.call_ptr(invert, nullptr, 0, &ret, err);
	self.call_ptr(remove, args, 1, &ret, err);
	EXPECT_TRUE(probe->alloc_sizes.empty());
	EXPECT_EQ(ret.get_type(), Variant::NIL);
}

namespace {
const char *python() {
	return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}
} // namespace

// Python's encoder writes the bytes; the decoder must give back the same
// characters, from every length of sequence.
TEST(PoolMethods, Utf8FromPythonsEncoderDecodesToTheSameText) {
	const std::string program = "import random\n"
	                            "rng = random.Random(23)\n"
	                            "ranges = [(0x20, 0x7e), (0x80, 0x7ff), (0x800, 0xd7ff), (0xe000, 0xfffd), (0x10000, 0x10ffff)]\n"
	                            "for n in range(200):\n"
	                            "    codes = [rng.randint(*rng.choice(ranges)) for i in range(rng.randint(0, 12))]\n"
	                            "    text = ''.join(map(chr, codes))\n"
	                            "    print(text.encode('utf-8').hex() or '-', ' '.join(map(str, codes)))\n";
	const PeerResult peer = run_peer({ python(), "-c", program });
	int lines = 0;
	for (std::string text : peer.lines()) {
		char *s = &text[0];
		ByteArray encoded;
		if (*s == '-')
			s++;
		while (isxdigit((unsigned char)s[0]) && isxdigit((unsigned char)s[1])) {
			char hex[3] = { s[0], s[1], 0 };
			encoded.push_back((uint8_t)strtol(hex, nullptr, 16));
			s += 2;
		}
		String expected;
		char *end;
		for (long code = strtol(s, &end, 10); end != s; code = strtol(s, &end, 10)) {
			expected += (CharType)code;
			s = end;
		}
		Variant self = encoded;
		Variant::CallError err;
		Variant got = call_on(self, "get_string_from_utf8", {}, err);
		EXPECT_EQ(got, Variant(expected)) << "line " << lines;
		lines++;
	}
	EXPECT_EQ(peer.exit_code, 0) << peer.err;
	EXPECT_EQ(lines, 200);
}
