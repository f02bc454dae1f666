/* Values read by the text parser (as a saved file or a peer hands them over)
 * through every operator, the membership, iteration, indexing and blending
 * rules and the conversions to the native types. Nothing may crash, overflow
 * or hit undefined behaviour, and values equal by == must hash alike. */
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/print_string.h"
#include "core/variant.h"
#include "core/variant_parser.h"
#include "fuzz/support/fuzz_core.h"

namespace {

void convert_all(const Variant &p_value) {
	(void)(bool)p_value;
	(void)(int)p_value;
	(void)(int64_t)p_value;
	(void)(uint8_t)p_value;
	(void)(float)p_value;
	(void)(double)p_value;
	(void)(String)p_value;
	(void)(Vector2)p_value;
	(void)(Rect2)p_value;
	(void)(Vector3)p_value;
	(void)(Plane)p_value;
	(void)(Quat)p_value;
	(void)(AABB)p_value;
	(void)(Matrix3)p_value;
	(void)(Matrix32)p_value;
	(void)(Transform)p_value;
	(void)(Color)p_value;
	(void)(NodePath)p_value;
	(void)(Array)p_value;
	(void)(Dictionary)p_value;
	(void)(DVector<uint8_t>)p_value;
	(void)(DVector<int>)p_value;
	(void)(DVector<real_t>)p_value;
	(void)(DVector<String>)p_value;
	(void)(DVector<Vector2>)p_value;
	(void)(DVector<Vector3>)p_value;
	(void)(DVector<Color>)p_value;
	(void)(Margin)p_value;
	p_value.is_zero();
	p_value.is_one();
	p_value.hash();
	for (int t = 0; t < Variant::VARIANT_MAX; t++)
		Variant::can_convert(p_value.get_type(), (Variant::Type)t);
}

void walk(const Variant &p_value) {
	bool valid = false;
	Variant iter;
	if (p_value.iter_init(iter, valid)) {
		for (int steps = 0; steps < 64; steps++) {
			p_value.iter_get(iter, valid);
			if (!p_value.iter_next(iter, valid))
				break;
		}
	}
}

bool parse_one(VariantParser::Stream *p_stream, Variant &r_value) {
	String message;
	int line = 0;
	return VariantParser::parse(p_stream, r_value, message, line, nullptr, VariantParser::ResourcePaths::outside()) == OK;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false;
		return true;
	}();
	(void)ready;
	if (p_size > 4096)
		return 0;

	// Two values, separated by a 0 byte (the second defaults to the first).
	const uint8_t *split = (const uint8_t *)memchr(p_data, 0, p_size);
	size_t first_len = split ? (size_t)(split - p_data) : p_size;
	VariantParser::StreamString sa, sb;
	sa.text.parse_utf8((const char *)p_data, (int)first_len);
	Variant a, b;
	if (!parse_one(&sa, a))
		return 0;
	b = a;
	if (split) {
		sb.text.parse_utf8((const char *)split + 1, (int)(p_size - first_len - 1));
		if (!parse_one(&sb, b))
			b = a;
	}

	for (int op = 0; op < Variant::OP_MAX; op++) {
		bool valid = false;
		Variant result;
		Variant::evaluate((Variant::Operator)op, a, b, result, valid);
		Variant::evaluate((Variant::Operator)op, b, a, result, valid);
	}
	if (a == b && a.hash() != b.hash())
		abort();
	bool valid = false;
	a.in(b, &valid);
	a.get(b, &valid);
	Variant c = a;
	c.set(b, a, &valid);
	walk(a);
	Variant mixed;
	Variant::interpolate(a, b, 0.5f, mixed);
	Variant::blend(a, b, 0.25f, mixed);
	convert_all(a);
	convert_all(b);
	return 0;
}
