// The one layout of the math values: for each row, the marshalled form is the
// type word and the components as little-endian floats in their stored order
// (read back from the bytes, not from the table), it decodes to the same
// value, and every cut short of the components is refused with the report
// that names the length the row needs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/marshalls.h"
#include "core/io/math_layout.h"
#include "core/variant.h"
#include "tests/support/report_capture.h"

namespace {

struct Row {
	Variant value;
	std::vector<float> components; // as the value's own members name them
	const char *report;
};

std::vector<uint8_t> encode(const Variant &p_value) {
	int len = 0;
	EXPECT_EQ(encode_variant(p_value, nullptr, len), OK);
	std::vector<uint8_t> bytes(len);
	EXPECT_EQ(encode_variant(p_value, bytes.data(), len), OK);
	return bytes;
}

} // namespace

TEST(MathLayout, MarshalledFormIsTheComponentsInOrder) {
	Matrix32 m32;
	m32.elements[0] = Vector2(1, 2);
	m32.elements[1] = Vector2(3, 4);
	m32.elements[2] = Vector2(5, 6);
	Matrix3 m3(1, 2, 3, 4, 5, 6, 7, 8, 9);
	Transform t(m3, Vector3(10, 11, 12));
	const Row rows[] = {
		{ Vector2(1, 2), { 1, 2 }, "len<(int)4*2" },
		{ Rect2(1, 2, 3, 4), { 1, 2, 3, 4 }, "len<(int)4*4" },
		{ Vector3(1, 2, 3), { 1, 2, 3 }, "len<(int)4*3" },
		{ m32, { 1, 2, 3, 4, 5, 6 }, "len<(int)4*6" },
		{ Plane(1, 2, 3, 4), { 1, 2, 3, 4 }, "len<(int)4*4" },
		{ Quat(1, 2, 3, 4), { 1, 2, 3, 4 }, "len<(int)4*4" },
		{ AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), { 1, 2, 3, 4, 5, 6 }, "len<(int)4*6" },
		{ m3, { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, "len<(int)4*9" },
		{ t, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }, "len<(int)4*12" },
		{ Color(0.25, 0.5, 0.75, 1), { 0.25, 0.5, 0.75, 1 }, "len<(int)4*4" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(Variant::get_type_name(row.value.get_type()).utf8().get_data());
		std::vector<uint8_t> bytes = encode(row.value);
		ASSERT_EQ(bytes.size(), 4 + 4 * row.components.size());
		EXPECT_EQ(decode_uint32(bytes.data()), (uint32_t)row.value.get_type());
		for (size_t i = 0; i < row.components.size(); i++) {
			uint8_t expected[4];
			encode_float(row.components[i], expected);
			EXPECT_EQ(memcmp(bytes.data() + 4 + 4 * i, expected, 4), 0) << "component " << i;
		}

		Variant back;
		int used = 0;
		ASSERT_EQ(decode_variant(back, bytes.data(), (int)bytes.size(), &used), OK);
		EXPECT_EQ(used, (int)bytes.size());
		EXPECT_TRUE(back == row.value);

		for (size_t cut = 4; cut < bytes.size(); cut++) {
			ReportCapture capture;
			EXPECT_EQ(decode_variant(back, bytes.data(), (int)cut), ERR_INVALID_DATA) << cut;
			ASSERT_EQ(capture.count(), 1u);
			EXPECT_EQ(capture.last().error, std::string("Condition ' ") + row.report + " ' is true. returned: ERR_INVALID_DATA");
		}
	}
}
