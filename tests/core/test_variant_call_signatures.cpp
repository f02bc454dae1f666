// The built-in method signatures of String, Vector2, Rect2 and Vector3, written
// out row by row as "name(Type arg, Type arg=default) Returns" and compared,
// as sets, with what get_method_list describes: a mistyped name, argument,
// default or return type shows up as a row on one side only.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/object.h"
#include "tests/core/variant_test_helpers.h"

namespace {
struct Signature {
	Variant::Type type;
	const char *text;
};

const Signature signatures[] = {
	{ Variant::STRING, "casecmp_to(String to) int" },
	{ Variant::STRING, "nocasecmp_to(String to) int" },
	{ Variant::STRING, "length() int" },
	{ Variant::STRING, "substr(int from, int len) String" },
	{ Variant::STRING, "find(String what, int from=0) int" },
	{ Variant::STRING, "find_last(String what) int" },
	{ Variant::STRING, "findn(String what, int from=0) int" },
	{ Variant::STRING, "rfind(String what, int from=-1) int" },
	{ Variant::STRING, "rfindn(String what, int from=-1) int" },
	{ Variant::STRING, "match(String expr) bool" },
	{ Variant::STRING, "matchn(String expr) bool" },
	{ Variant::STRING, "begins_with(String text) bool" },
	{ Variant::STRING, "ends_with(String text) bool" },
	{ Variant::STRING, "is_subsequence_of(String text) bool" },
	{ Variant::STRING, "is_subsequence_ofi(String text) bool" },
	{ Variant::STRING, "bigrams() StringArray" },
	{ Variant::STRING, "similarity(String text) float" },
	{ Variant::STRING, "replace(String what, String forwhat) String" },
	{ Variant::STRING, "replacen(String what, String forwhat) String" },
	{ Variant::STRING, "insert(int pos, String what) String" },
	{ Variant::STRING, "capitalize() String" },
	{ Variant::STRING, "split(String divisor, bool allow_empty=true) StringArray" },
	{ Variant::STRING, "split_floats(String divisor, bool allow_empty=true) RealArray" },
	{ Variant::STRING, "to_upper() String" },
	{ Variant::STRING, "to_lower() String" },
	{ Variant::STRING, "left(int pos) String" },
	{ Variant::STRING, "right(int pos) String" },
	{ Variant::STRING, "strip_edges(bool left=true, bool right=true) String" },
	{ Variant::STRING, "extension() String" },
	{ Variant::STRING, "basename() String" },
	{ Variant::STRING, "plus_file(String file) String" },
	{ Variant::STRING, "ord_at(int at) int" },
	{ Variant::STRING, "erase(int pos, int chars) void" },
	{ Variant::STRING, "hash() int" },
	{ Variant::STRING, "md5_text() String" },
	{ Variant::STRING, "sha256_text() String" },
	{ Variant::STRING, "md5_buffer() RawArray" },
	{ Variant::STRING, "sha256_buffer() RawArray" },
	{ Variant::STRING, "empty() bool" },
	{ Variant::STRING, "is_abs_path() bool" },
	{ Variant::STRING, "is_rel_path() bool" },
	{ Variant::STRING, "get_base_dir() String" },
	{ Variant::STRING, "get_file() String" },
	{ Variant::STRING, "xml_escape() String" },
	{ Variant::STRING, "xml_unescape() String" },
	{ Variant::STRING, "c_escape() String" },
	{ Variant::STRING, "c_unescape() String" },
	{ Variant::STRING, "json_escape() String" },
	{ Variant::STRING, "percent_encode() String" },
	{ Variant::STRING, "percent_decode() String" },
	{ Variant::STRING, "is_valid_identifier() bool" },
	{ Variant::STRING, "is_valid_integer() bool" },
	{ Variant::STRING, "is_valid_float() bool" },
	{ Variant::STRING, "is_valid_html_color() bool" },
	{ Variant::STRING, "is_valid_ip_address() bool" },
	{ Variant::STRING, "to_int() int" },
	{ Variant::STRING, "to_float() float" },
	{ Variant::STRING, "hex_to_int() int" },
	{ Variant::STRING, "pad_decimals(int digits) String" },
	{ Variant::STRING, "pad_zeros(int digits) String" },
	{ Variant::STRING, "to_ascii() RawArray" },
	{ Variant::STRING, "to_utf8() RawArray" },
	{ Variant::VECTOR2, "normalized() Vector2" },
	{ Variant::VECTOR2, "length() float" },
	{ Variant::VECTOR2, "angle() float" },
	{ Variant::VECTOR2, "length_squared() float" },
	{ Variant::VECTOR2, "distance_to(Vector2 to) float" },
	{ Variant::VECTOR2, "distance_squared_to(Vector2 to) float" },
	{ Variant::VECTOR2, "angle_to(Vector2 to) float" },
	{ Variant::VECTOR2, "angle_to_point(Vector2 to) float" },
	{ Variant::VECTOR2, "linear_interpolate(Vector2 b, float t) Vector2" },
	{ Variant::VECTOR2, "cubic_interpolate(Vector2 b, Vector2 pre_a, Vector2 post_b, float t) Vector2" },
	{ Variant::VECTOR2, "rotated(float phi) Vector2" },
	{ Variant::VECTOR2, "tangent() Vector2" },
	{ Variant::VECTOR2, "floor() Vector2" },
	{ Variant::VECTOR2, "floorf() Vector2" },
	{ Variant::VECTOR2, "snapped(Vector2 by) Vector2" },
	{ Variant::VECTOR2, "get_aspect() float" },
	{ Variant::VECTOR2, "dot(Vector2 with) float" },
	{ Variant::VECTOR2, "slide(Vector2 vec) Vector2" },
	{ Variant::VECTOR2, "reflect(Vector2 vec) Vector2" },
	{ Variant::VECTOR2, "abs() Vector2" },
	{ Variant::VECTOR2, "clamped(float length) Vector2" },
	{ Variant::RECT2, "get_area() float" },
	{ Variant::RECT2, "intersects(Rect2 b) bool" },
	{ Variant::RECT2, "encloses(Rect2 b) bool" },
	{ Variant::RECT2, "has_no_area() bool" },
	{ Variant::RECT2, "clip(Rect2 b) Rect2" },
	{ Variant::RECT2, "merge(Rect2 b) Rect2" },
	{ Variant::RECT2, "has_point(Vector2 point) bool" },
	{ Variant::RECT2, "grow(float by) Rect2" },
	{ Variant::RECT2, "expand(Vector2 to) Rect2" },
	{ Variant::VECTOR3, "min_axis() int" },
	{ Variant::VECTOR3, "max_axis() int" },
	{ Variant::VECTOR3, "length() float" },
	{ Variant::VECTOR3, "length_squared() float" },
	{ Variant::VECTOR3, "normalized() Vector3" },
	{ Variant::VECTOR3, "inverse() Vector3" },
	{ Variant::VECTOR3, "snapped(float by) Vector3" },
	{ Variant::VECTOR3, "rotated(Vector3 axis, float phi) Vector3" },
	{ Variant::VECTOR3, "linear_interpolate(Vector3 b, float t) Vector3" },
	{ Variant::VECTOR3, "cubic_interpolate(Vector3 b, Vector3 pre_a, Vector3 post_b, float t) Vector3" },
	{ Variant::VECTOR3, "dot(Vector3 b) float" },
	{ Variant::VECTOR3, "cross(Vector3 b) Vector3" },
	{ Variant::VECTOR3, "abs() Vector3" },
	{ Variant::VECTOR3, "floor() Vector3" },
	{ Variant::VECTOR3, "ceil() Vector3" },
	{ Variant::VECTOR3, "distance_to(Vector3 b) float" },
	{ Variant::VECTOR3, "distance_squared_to(Vector3 b) float" },
	{ Variant::VECTOR3, "angle_to(Vector3 to) float" },
	{ Variant::VECTOR3, "slide(Vector3 by) Vector3" },
	{ Variant::VECTOR3, "reflect(Vector3 by) Vector3" },
};

// A value in the rows' notation: decimal numbers, true or false, quoted text.
std::string default_text(const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::BOOL:
			return bool(p_value) ? "true" : "false";
		case Variant::STRING:
			return "\"" + text(p_value) + "\"";
		default:
			return text(p_value);
	}
}

// Nil stands for "returns nothing" and for "returns any value" alike.
std::string type_word(Variant::Type p_type, bool p_return) {
	if (p_type == Variant::NIL)
		return p_return ? "void" : "Variant";
	return text(Variant::get_type_name(p_type));
}

std::string signature_of(const MethodInfo &p_method) {
	std::string s = text(p_method.name) + "(";
	int n = p_method.arguments.size();
	int d = p_method.default_arguments.size();
	int i = 0;
	for (const List<PropertyInfo>::Element *E = p_method.arguments.front(); E; E = E->next(), i++) {
		if (i)
			s += ", ";
		s += type_word(E->get().type, false) + " " + text(E->get().name);
		if (i >= n - d)
			s += "=" + default_text(p_method.default_arguments[i - (n - d)]);
	}
	return s + ") " + type_word(p_method.return_value.type, true);
}

std::string normalised(std::string p_text) {
	const std::string any = ") Variant";
	if (p_text.size() > any.size() && p_text.compare(p_text.size() - any.size(), any.size(), any) == 0)
		p_text.replace(p_text.size() - any.size(), any.size(), ") void");
	return p_text;
}
} // namespace

TEST(ValueMethodSignatures, EveryRowIsListedAsWritten) {
	const Variant::Type types[] = { Variant::STRING, Variant::VECTOR2, Variant::RECT2, Variant::VECTOR3 };
	const Variant values[] = { "text", Vector2(), Rect2(), Vector3() };
	const size_t counts[] = { 62, 21, 9, 20 };
	for (int t = 0; t < 4; t++) {
		SCOPED_TRACE(text(Variant::get_type_name(types[t])));
		std::set<std::string> written;
		for (const Signature &sig : signatures)
			if (sig.type == types[t])
				written.insert(normalised(sig.text));
		EXPECT_EQ(written.size(), counts[t]);

		List<MethodInfo> methods;
		values[t].get_method_list(&methods);
		std::set<std::string> listed;
		for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
			const MethodInfo &mi = E->get();
			listed.insert(signature_of(mi));
			EXPECT_EQ(mi.flags, (uint32_t)METHOD_FLAG_NORMAL);
			EXPECT_EQ(mi.id, 0);
			EXPECT_TRUE(mi.return_value.name.empty());
			for (const List<PropertyInfo>::Element *A = mi.arguments.front(); A; A = A->next()) {
				EXPECT_EQ(A->get().hint, PROPERTY_HINT_NONE);
				EXPECT_TRUE(A->get().hint_string.empty());
				EXPECT_EQ(A->get().usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
			}
		}
		EXPECT_EQ((size_t)methods.size(), counts[t]); // no name listed twice

		for (const std::string &s : written)
			EXPECT_TRUE(listed.count(s)) << "not listed: " << s;
		for (const std::string &s : listed)
			EXPECT_TRUE(written.count(s)) << "not written: " << s;
	}
}

// The static queries answer from the same records as the list.
TEST(ValueMethodSignatures, QueriesAgreeWithTheList) {
	List<MethodInfo> methods;
	Variant("text").get_method_list(&methods);
	Variant(Vector3()).get_method_list(&methods);
	int i = 0;
	for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next(), i++) {
		const MethodInfo &mi = E->get();
		Variant::Type type = i < 62 ? Variant::STRING : Variant::VECTOR3;
		SCOPED_TRACE(text(mi.name));
		bool has_return = false;
		EXPECT_EQ(Variant::get_method_return_type(type, mi.name, &has_return), mi.return_value.type);
		EXPECT_EQ(has_return, mi.return_value.type != Variant::NIL);
		Vector<Variant::Type> types = Variant::get_method_argument_types(type, mi.name);
		Vector<StringName> names = Variant::get_method_argument_names(type, mi.name);
		ASSERT_EQ(types.size(), mi.arguments.size());
		ASSERT_EQ(names.size(), mi.arguments.size());
		int a = 0;
		for (const List<PropertyInfo>::Element *A = mi.arguments.front(); A; A = A->next(), a++) {
			EXPECT_EQ(types[a], A->get().type);
			EXPECT_EQ(String(names[a]), A->get().name);
		}
		EXPECT_EQ(Variant::get_method_default_arguments(type, mi.name).size(), mi.default_arguments.size());
	}
}
