// The built-in method signatures of every value type, written out row by row
// as "name(Type arg, Type arg=default) Returns" and compared, as sets, with
// what get_method_list describes: a mistyped name, argument, default or
// return type shows up as a row on one side only. The nine rows every pool
// array shares are written once, with the element argument of each type.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "tests/core/variant_test_helpers.h"
#include "tests/support/report_capture.h"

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
	{ Variant::PLANE, "normalized() Plane" },
	{ Variant::PLANE, "center() Vector3" },
	{ Variant::PLANE, "get_any_point() Vector3" },
	{ Variant::PLANE, "is_point_over(Vector3 point) bool" },
	{ Variant::PLANE, "distance_to(Vector3 point) float" },
	{ Variant::PLANE, "has_point(Vector3 point, float epsilon=0.00001) bool" },
	{ Variant::PLANE, "project(Vector3 point) Vector3" },
	{ Variant::PLANE, "intersect_3(Plane b, Plane c) Vector3" },
	{ Variant::PLANE, "intersects_ray(Vector3 from, Vector3 dir) Vector3" },
	{ Variant::PLANE, "intersects_segment(Vector3 begin, Vector3 end) Vector3" },
	{ Variant::QUAT, "length() float" },
	{ Variant::QUAT, "length_squared() float" },
	{ Variant::QUAT, "normalized() Quat" },
	{ Variant::QUAT, "inverse() Quat" },
	{ Variant::QUAT, "dot(Quat b) float" },
	{ Variant::QUAT, "xform(Vector3 v) Vector3" },
	{ Variant::QUAT, "slerp(Quat b, float t) Quat" },
	{ Variant::QUAT, "slerpni(Quat b, float t) Quat" },
	{ Variant::QUAT, "cubic_slerp(Quat b, Quat pre_a, Quat post_b, float t) Quat" },
	{ Variant::COLOR, "to_32() int" },
	{ Variant::COLOR, "to_ARGB32() int" },
	{ Variant::COLOR, "gray() float" },
	{ Variant::COLOR, "inverted() Color" },
	{ Variant::COLOR, "contrasted() Color" },
	{ Variant::COLOR, "linear_interpolate(Color b, float t) Color" },
	{ Variant::COLOR, "blend(Color over) Color" },
	{ Variant::COLOR, "to_html(bool with_alpha=true) String" },
	{ Variant::IMAGE, "get_format() int" },
	{ Variant::IMAGE, "get_width() int" },
	{ Variant::IMAGE, "get_height() int" },
	{ Variant::IMAGE, "empty() bool" },
	{ Variant::IMAGE, "get_pixel(int x, int y, int mipmap_level=0) Color" },
	{ Variant::IMAGE, "put_pixel(int x, int y, Color color, int mipmap_level=0) void" },
	{ Variant::IMAGE, "brushed(Image src, Image brush, Vector2 pos=0) Image" },
	{ Variant::IMAGE, "load(String path=0) int" },
	{ Variant::IMAGE, "save_png(String path=0) int" },
	{ Variant::IMAGE, "brush_transfer(Image src, Image brush, Vector2 pos=0) void" },
	{ Variant::IMAGE, "get_used_rect() Rect2" },
	{ Variant::IMAGE, "get_rect(Rect2 area=0) Image" },
	{ Variant::IMAGE, "compressed(int format=0) Image" },
	{ Variant::IMAGE, "decompressed() Image" },
	{ Variant::IMAGE, "resized(int x, int y, int interpolation=1) Image" },
	{ Variant::IMAGE, "get_data() RawArray" },
	{ Variant::IMAGE, "blit_rect(Image src, Rect2 src_rect, Vector2 dest=0) void" },
	{ Variant::IMAGE, "converted(int format=0) Image" },
	{ Variant::IMAGE, "fix_alpha_edges() void" },
	{ Variant::_RID, "get_id() int" },
	{ Variant::NODE_PATH, "is_absolute() bool" },
	{ Variant::NODE_PATH, "get_name_count() int" },
	{ Variant::NODE_PATH, "get_name(int idx) String" },
	{ Variant::NODE_PATH, "get_subname_count() int" },
	{ Variant::NODE_PATH, "get_subname(int idx) String" },
	{ Variant::NODE_PATH, "get_property() String" },
	{ Variant::NODE_PATH, "is_empty() bool" },
	{ Variant::DICTIONARY, "size() int" },
	{ Variant::DICTIONARY, "empty() bool" },
	{ Variant::DICTIONARY, "clear() void" },
	{ Variant::DICTIONARY, "has(Variant key) bool" },
	{ Variant::DICTIONARY, "has_all(Array keys) bool" },
	{ Variant::DICTIONARY, "erase(Variant key) void" },
	{ Variant::DICTIONARY, "hash() int" },
	{ Variant::DICTIONARY, "keys() Array" },
	{ Variant::DICTIONARY, "values() Array" },
	{ Variant::DICTIONARY, "parse_json(String json) int" },
	{ Variant::DICTIONARY, "to_json() String" },
	{ Variant::ARRAY, "size() int" },
	{ Variant::ARRAY, "empty() bool" },
	{ Variant::ARRAY, "clear() void" },
	{ Variant::ARRAY, "hash() int" },
	{ Variant::ARRAY, "push_back(Variant value) void" },
	{ Variant::ARRAY, "push_front(Variant value) void" },
	{ Variant::ARRAY, "append(Variant value) void" },
	{ Variant::ARRAY, "resize(int pos) void" },
	{ Variant::ARRAY, "insert(int pos, Variant value) void" },
	{ Variant::ARRAY, "remove(int pos) void" },
	{ Variant::ARRAY, "erase(Variant value) void" },
	{ Variant::ARRAY, "find(Variant what, int from=0) int" },
	{ Variant::ARRAY, "rfind(Variant what, int from=-1) int" },
	{ Variant::ARRAY, "find_last(Variant value) int" },
	{ Variant::ARRAY, "count(Variant value) int" },
	{ Variant::ARRAY, "has(Variant value) bool" },
	{ Variant::ARRAY, "pop_back() Variant" },
	{ Variant::ARRAY, "pop_front() Variant" },
	{ Variant::ARRAY, "sort() void" },
	{ Variant::ARRAY, "sort_custom(Object obj, String func) void" },
	{ Variant::ARRAY, "invert() void" },
	{ Variant::ARRAY, "is_shared() bool" },
	{ Variant::RAW_ARRAY, "subarray(int from, int to) RawArray" },
	{ Variant::RAW_ARRAY, "get_string_from_ascii() String" },
	{ Variant::RAW_ARRAY, "get_string_from_utf8() String" },
	{ Variant::_AABB, "get_area() float" },
	{ Variant::_AABB, "has_no_area() bool" },
	{ Variant::_AABB, "has_no_surface() bool" },
	{ Variant::_AABB, "intersects(AABB with) bool" },
	{ Variant::_AABB, "encloses(AABB with) bool" },
	{ Variant::_AABB, "merge(AABB with) AABB" },
	{ Variant::_AABB, "intersection(AABB with) AABB" },
	{ Variant::_AABB, "intersects_plane(Plane plane) bool" },
	{ Variant::_AABB, "intersects_segment(Vector3 from, Vector3 to) bool" },
	{ Variant::_AABB, "has_point(Vector3 point) bool" },
	{ Variant::_AABB, "get_support(Vector3 dir) Vector3" },
	{ Variant::_AABB, "get_longest_axis() Vector3" },
	{ Variant::_AABB, "get_longest_axis_index() int" },
	{ Variant::_AABB, "get_longest_axis_size() float" },
	{ Variant::_AABB, "get_shortest_axis() Vector3" },
	{ Variant::_AABB, "get_shortest_axis_index() int" },
	{ Variant::_AABB, "get_shortest_axis_size() float" },
	{ Variant::_AABB, "expand(Vector3 to_point) AABB" },
	{ Variant::_AABB, "grow(float by) AABB" },
	{ Variant::_AABB, "get_endpoint(int idx) Vector3" },
	{ Variant::MATRIX32, "inverse() Matrix32" },
	{ Variant::MATRIX32, "affine_inverse() Matrix32" },
	{ Variant::MATRIX32, "get_rotation() float" },
	{ Variant::MATRIX32, "get_origin() Vector2" },
	{ Variant::MATRIX32, "get_scale() Vector2" },
	{ Variant::MATRIX32, "orthonormalized() Matrix32" },
	{ Variant::MATRIX32, "rotated(float phi) Matrix32" },
	{ Variant::MATRIX32, "scaled(Vector2 scale) Matrix32" },
	{ Variant::MATRIX32, "translated(Vector2 offset) Matrix32" },
	{ Variant::MATRIX32, "xform(Variant v) Matrix32" },
	{ Variant::MATRIX32, "xform_inv(Variant v) Matrix32" },
	{ Variant::MATRIX32, "basis_xform(Variant v) Matrix32" },
	{ Variant::MATRIX32, "basis_xform_inv(Variant v) Matrix32" },
	{ Variant::MATRIX32, "interpolate_with(Matrix32 m, float c) Matrix32" },
	{ Variant::MATRIX3, "inverse() Matrix3" },
	{ Variant::MATRIX3, "transposed() Matrix3" },
	{ Variant::MATRIX3, "orthonormalized() Matrix3" },
	{ Variant::MATRIX3, "determinant() float" },
	{ Variant::MATRIX3, "rotated(Vector3 axis, float phi) Matrix3" },
	{ Variant::MATRIX3, "scaled(Vector3 scale) Matrix3" },
	{ Variant::MATRIX3, "get_scale() Vector3" },
	{ Variant::MATRIX3, "get_euler() Vector3" },
	{ Variant::MATRIX3, "tdotx(Vector3 with) float" },
	{ Variant::MATRIX3, "tdoty(Vector3 with) float" },
	{ Variant::MATRIX3, "tdotz(Vector3 with) float" },
	{ Variant::MATRIX3, "xform(Vector3 v) Vector3" },
	{ Variant::MATRIX3, "xform_inv(Vector3 v) Vector3" },
	{ Variant::MATRIX3, "get_orthogonal_index() int" },
	{ Variant::TRANSFORM, "inverse() Transform" },
	{ Variant::TRANSFORM, "affine_inverse() Transform" },
	{ Variant::TRANSFORM, "orthonormalized() Transform" },
	{ Variant::TRANSFORM, "rotated(Vector3 axis, float phi) Transform" },
	{ Variant::TRANSFORM, "scaled(Vector3 scale) Transform" },
	{ Variant::TRANSFORM, "translated(Vector3 ofs) Transform" },
	{ Variant::TRANSFORM, "looking_at(Vector3 target, Vector3 up) Transform" },
	{ Variant::TRANSFORM, "xform(Variant v) Variant" },
	{ Variant::TRANSFORM, "xform_inv(Variant v) Variant" },
	{ Variant::INPUT_EVENT, "is_pressed() bool" },
	{ Variant::INPUT_EVENT, "is_action(String action) bool" },
	{ Variant::INPUT_EVENT, "is_action_pressed(String action) bool" },
	{ Variant::INPUT_EVENT, "is_action_released(String action) bool" },
	{ Variant::INPUT_EVENT, "is_echo() bool" },
	{ Variant::INPUT_EVENT, "set_as_action(String action, bool pressed) void" },
};

struct PoolFamily {
	Variant::Type type;
	const char *element; // the element argument
};

const PoolFamily pools[] = {
	{ Variant::RAW_ARRAY, "int byte" },
	{ Variant::INT_ARRAY, "int integer" },
	{ Variant::REAL_ARRAY, "float value" },
	{ Variant::STRING_ARRAY, "String string" },
	{ Variant::VECTOR2_ARRAY, "Vector2 vector2" },
	{ Variant::VECTOR3_ARRAY, "Vector3 vector3" },
	{ Variant::COLOR_ARRAY, "Color color" },
};

std::vector<std::string> pool_rows(const PoolFamily &p_pool) {
	std::string e = p_pool.element;
	std::string self = text(Variant::get_type_name(p_pool.type));
	return {
		"size() int",
		"set(int idx, " + e + ") void",
		"push_back(" + e + ") void",
		"append(" + e + ") void",
		"append_array(" + self + " array) void",
		"remove(int idx) void",
		"insert(int idx, " + e + ") int",
		"resize(int idx) void",
		"invert() void",
	};
}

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
	// Each type with its row count.
	const struct {
		Variant value;
		size_t count;
	} types[] = {
		{ "text", 62 },
		{ Vector2(), 21 },
		{ Rect2(), 9 },
		{ Vector3(), 20 },
		{ Plane(), 10 },
		{ Quat(), 9 },
		{ Color(), 8 },
		{ Image(), 19 },
		{ RID(), 1 },
		{ NodePath(), 7 },
		{ Dictionary(), 11 },
		{ Array(), 22 },
		{ ByteArray(), 12 },
		{ IntArray(), 9 },
		{ RealArray(), 9 },
		{ StringArray(), 9 },
		{ Vector2Array(), 9 },
		{ Vector3Array(), 9 },
		{ ColorArray(), 9 },
		{ AABB(), 20 },
		{ Matrix32(), 14 },
		{ Matrix3(), 14 },
		{ Transform(), 9 },
		{ InputEvent(), 6 },
	};
	size_t total = 0;
	for (const auto &type : types) {
		const Variant::Type t = type.value.get_type();
		SCOPED_TRACE(text(Variant::get_type_name(t)));
		std::set<std::string> written;
		for (const Signature &sig : signatures)
			if (sig.type == t)
				written.insert(normalised(sig.text));
		for (const PoolFamily &pool : pools)
			if (pool.type == t)
				for (const std::string &row : pool_rows(pool))
					written.insert(normalised(row));
		EXPECT_EQ(written.size(), type.count);
		total += type.count;

		List<MethodInfo> methods;
		type.value.get_method_list(&methods);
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
		EXPECT_EQ((size_t)methods.size(), type.count); // no name listed twice

		for (const std::string &s : written)
			EXPECT_TRUE(listed.count(s)) << "not listed: " << s;
		for (const std::string &s : listed)
			EXPECT_TRUE(written.count(s)) << "not written: " << s;
	}
	EXPECT_EQ(total, 328u);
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

// Every built-in method with a return type in the table is called on its
// type's default value, each argument a default value of its type (a Vector2
// where any value is taken), and gives a value of that type. The rows below
// are those whose value is another type than the table's: the class
// reference gives what they return beside the table's type.
TEST(ValueMethodSignatures, EachMethodReturnsTheTypeTheTableGives) {
	const std::set<std::string> other_type = {
		"Matrix32.basis_xform Vector2",
		"Matrix32.basis_xform_inv Vector2",
		"Matrix32.xform Vector2",
		"Matrix32.xform_inv Vector2",
		// null where there is no point (none for the default planes)
		"Plane.intersect_3 Nil",
		"Plane.intersects_ray Nil",
		"Plane.intersects_segment Nil",
	};
	std::set<std::string> found;
	int called = 0;
	for (int t = Variant::NIL + 1; t < Variant::VARIANT_MAX; t++) {
		if (t == Variant::OBJECT)
			continue;
		Variant::CallError ce;
		Variant self = Variant::construct(Variant::Type(t), nullptr, 0, ce);
		List<MethodInfo> methods;
		self.get_method_list(&methods);
		for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
			const MethodInfo &mi = E->get();
			if (mi.return_value.type == Variant::NIL)
				continue; // any value, or none
			std::vector<Variant> args;
			for (const List<PropertyInfo>::Element *A = mi.arguments.front(); A; A = A->next())
				args.push_back(A->get().type == Variant::NIL ? Variant(Vector2(1, 2)) : Variant::construct(A->get().type, nullptr, 0, ce));
			std::vector<const Variant *> pointers;
			for (const Variant &a : args)
				pointers.push_back(&a);
			Variant on = self; // a method may change its value
			ReportCapture quiet; // a default value may be refused (an empty image's size)
			const Variant got = on.call(mi.name, pointers.data(), (int)pointers.size(), ce);
			if (ce.error != Variant::CallError::CALL_OK || !quiet.empty())
				continue;
			called++;
			if (got.get_type() != mi.return_value.type)
				found.insert(text(Variant::get_type_name(Variant::Type(t))) + "." + text(mi.name) + " " + text(Variant::get_type_name(got.get_type())));
		}
	}
	EXPECT_GT(called, 200);
	EXPECT_EQ(found, other_type);
}
