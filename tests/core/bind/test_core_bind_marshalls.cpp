// Base64 forms of values, bytes and text through the bound methods: golden
// encodings against Python's base64 and struct, round trips, empty input,
// characters read by their low 8 bits, and text that does not decode.
#include <gtest/gtest.h>

#include "core/bind/core_bind.h"
#include "core/io/base64.h"
#include "core/reference.h"
#include "tests/core/bind/bind_helpers.h"
#include "tests/support/report_capture.h"

namespace {

_Marshalls *marshalls() {
	return _Marshalls::get_singleton();
}

ByteArray byte_array(const std::string &p_bytes) {
	ByteArray a;
	a.resize(p_bytes.size());
	ByteArray::Write w = a.write();
	for (size_t i = 0; i < p_bytes.size(); i++)
		w[i] = (uint8_t)p_bytes[i];
	return a;
}

} // namespace

TEST(CoreBindMarshalls, ValuesMatchPythonStructAndBase64) {
	// Python builds the encoding with struct and the text with base64.
	PythonRun py = run_python(
	        "import base64, struct\n"
	        "for b in [struct.pack('<ii', 2, 1), struct.pack('<ii', 1, 1), struct.pack('<i', 0),\n"
	        "          struct.pack('<if', 3, 1.5), struct.pack('<iI', 4, 5) + b'hell' + b'o\\0\\0\\0']:\n"
	        "    print(base64.b64encode(b).decode())\n");
	ASSERT_EQ(py.status, 0) << py.out;
	const Variant values[] = { 1, true, Variant(), 1.5, "hello" };
	std::string ours;
	for (const Variant &v : values) {
		String text = call_bound(marshalls(), "variant_to_base64", { v });
		ours += utf8(text) + "\n";
		Variant back = call_bound(marshalls(), "base64_to_variant", { text });
		EXPECT_EQ(back, v) << utf8(text);
		EXPECT_EQ(back.get_type(), v.get_type());
	}
	EXPECT_EQ(ours, py.out);
	EXPECT_EQ(utf8(marshalls()->variant_to_base64(1)).size(), 12u);
	EXPECT_EQ(utf8(marshalls()->variant_to_base64(Variant())), "AAAAAA==");

	// An object encodes as its type word alone and comes back as no object.
	Ref<Reference> ref = memnew(Reference);
	String text = marshalls()->variant_to_base64(ref);
	EXPECT_EQ(utf8(text), "EgAAAA==");
	EXPECT_NE(marshalls()->base64_to_variant(text), Variant(ref));
}

// The singleton is counted: a script reaches it by name and may take a
// handle to it through a weak reference (weakref(Marshalls).get_ref()); that
// handle's release leaves it alive, as the engine holds it.
TEST(CoreBindMarshalls, AHandleToTheSingletonIsNeverItsLast) {
	const uint32_t id = marshalls()->get_instance_ID();
	Ref<WeakRef> weak = WeakRef::to(Variant(marshalls()));
	ASSERT_TRUE(weak.is_valid());
	for (int i = 0; i < 3; i++) {
		Variant held = weak->get_ref();
		EXPECT_EQ(held.operator Object *(), marshalls());
	}
	ASSERT_EQ(ObjectDB::get_instance(id), marshalls());
	EXPECT_EQ(utf8(marshalls()->variant_to_base64(Variant())), "AAAAAA==");
}

TEST(CoreBindMarshalls, RawAndUtf8MatchPython) {
	// Every length 0 to 7 (each padding case), all byte values, and UTF-8 text.
	std::string all;
	for (int i = 0; i < 256; i++)
		all += char(i);
	const std::string raws[] = { "", "f", "fo", "foo", "foob", "fooba", "foobar", "\xff\xfe\x00\x01\x80\x7f\x3e", all };
	std::string hexes;
	for (const std::string &r : raws)
		hexes += " " + hex_of(std::vector<uint8_t>(r.begin(), r.end()));
	PythonRun py = run_python(
	        "import base64, sys\n"
	        "for h in sys.argv[1].split(' ')[1:]:\n"
	        "    print(base64.b64encode(bytes.fromhex(h)).decode())\n"
	        "print(base64.b64encode('héllo, wörld ✓ 𝄞'.encode()).decode())\n",
	        { hexes });
	ASSERT_EQ(py.status, 0) << py.out;
	std::string ours;
	for (const std::string &r : raws) {
		String text = call_bound(marshalls(), "raw_to_base64", { byte_array(r) });
		ours += utf8(text) + "\n";
		ByteArray back = call_bound(marshalls(), "base64_to_raw", { text });
		EXPECT_EQ(bytes_of(back), std::vector<uint8_t>(r.begin(), r.end())) << utf8(text);
	}
	String unicode = String::utf8("héllo, wörld ✓ 𝄞");
	String text = call_bound(marshalls(), "utf8_to_base64", { unicode });
	ours += utf8(text) + "\n";
	EXPECT_EQ(ours, py.out);
	EXPECT_EQ(String(call_bound(marshalls(), "base64_to_utf8", { text })), unicode);
}

TEST(CoreBindMarshalls, EdgeTexts) {
	ReportCapture capture;
	EXPECT_EQ(utf8(marshalls()->raw_to_base64(ByteArray())), "");
	EXPECT_EQ(utf8(marshalls()->utf8_to_base64("")), "");
	EXPECT_EQ(marshalls()->base64_to_raw("").size(), 0);
	EXPECT_EQ(utf8(marshalls()->base64_to_utf8("")), "");
	EXPECT_TRUE(capture.empty());

	// Decoded text stops at a zero byte.
	EXPECT_EQ(utf8(marshalls()->base64_to_utf8(marshalls()->raw_to_base64(byte_array(std::string("ab\0cd", 5))))), "ab");
	// "=" inside the text counts as zero bits.
	EXPECT_EQ(hex_of(bytes_of(marshalls()->base64_to_raw("A=A="))), "0000");
	// A character beyond 8 bits is read by its low byte: U+0141 is "A" (0x41).
	String wide = "QUJD";
	wide[0] = 0x151; // low byte 0x51, "Q"
	EXPECT_EQ(hex_of(bytes_of(marshalls()->base64_to_raw(wide))), "414243");
}

TEST(CoreBindMarshalls, InvalidTextsAreReportedAndEmpty) {
	const char *invalid[] = { "A", "AB", "ABC", "ABCDE", "AB$D", "AB D", "ABC\n", "====", "========", "QUJD====" };
	for (const char *text : invalid) {
		bool negative = false;
		{
			std::string s(text);
			std::vector<uint8_t> buf(s.size() / 4 * 3 + 1);
			negative = base64_decode(buf.data(), (const uint8_t *)s.data(), s.size()) < 0;
		}
		ReportCapture capture;
		ByteArray raw = call_bound(marshalls(), "base64_to_raw", { text });
		String str = call_bound(marshalls(), "base64_to_utf8", { text });
		if (!negative) {
			EXPECT_TRUE(capture.empty()) << text; // "QUJD====" decodes to one byte short
			continue;
		}
		EXPECT_EQ(raw.size(), 0) << text;
		EXPECT_EQ(utf8(str), "") << text;
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' len < 0 ' is true.", "Condition ' len < 0 ' is true." })) << text;
		EXPECT_EQ(capture.last().function, "base64_to_utf8");
	}

	// Values: decode_variant's own refusal, then this one.
	ReportCapture capture;
	EXPECT_EQ(marshalls()->base64_to_variant("").get_type(), Variant::NIL);
	EXPECT_EQ(marshalls()->base64_to_variant("AB$D").get_type(), Variant::NIL);
	const std::vector<std::string> texts = capture.texts();
	ASSERT_EQ(texts.size(), 4u);
	EXPECT_EQ(texts[0], "Condition ' len<4 ' is true. returned: ERR_INVALID_DATA");
	EXPECT_EQ(texts[1], "Condition ' err!=OK ' is true. returned: Variant()");
	EXPECT_EQ(texts[3], "Condition ' err!=OK ' is true. returned: Variant()");
}
