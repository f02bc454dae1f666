// Indexed and named access to values: a get table and a set table of (value,
// key, validity, result) rows over every type, each STRING-keyed row checked
// again through get_named / set_named; the input event members by kind; the
// sharing rules of writes; objects reached through their properties; and the
// member lists values give for inspection.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/object.h"
#include "core/os/input_event.h"
#include "core/variant.h"
#include "tests/core/variant_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {

// Builds the label printed with a failed row: its index, then the type and text of the value and
// of the key. The index counts from zero within one table, so a row inserted near the top shifts
// the labels of those after it.
std::string describe(size_t p_row, const Variant &p_value, const Variant &p_key) {
	return "row " + std::to_string(p_row) + ": " + text(Variant::get_type_name(p_value.get_type())) + " " + text(p_value) + " [" + text(Variant::get_type_name(p_key.get_type())) + " " + text(p_key) + "]";
}

// Nine different elements make a row and a column impossible to confuse: row 1 is (4, 5, 6) while
// column 1 is (2, 5, 8). A symmetric matrix such as the identity would let a swapped access pass.
Matrix3 numbered_basis() {
	Matrix3 m;
	for (int row = 0; row < 3; row++) {
		for (int col = 0; col < 3; col++)
			m.elements[row][col] = 1 + row * 3 + col; // 1 2 3 / 4 5 6 / 7 8 9
	}
	return m;
}

// Reading by index or by name is expected to give the pairs (1, 2), (3, 4) and (5, 6), so six
// different numbers show both which pair was picked and the order inside it.
Matrix32 numbered_matrix32() {
	return Matrix32(1, 2, 3, 4, 5, 6);
}

// Made inside a test: the core is not up while statics are built.
Variant invalid() {
	// The marker is an ordinary String that check_get_rows recognises by its type and text. No row
	// can therefore expect this very text as the real result of a read.
	return "invalid marker";
}

// One expected read. The type of result counts as well as its value, so a row must write 1.0 where
// a REAL is due and 1 where an INT is due.
struct GetRow {
	Variant value, key, result; // result invalid: the access does not apply
};

// Reads each row with the flag, then without it, and a third time through get_named when the key
// is a STRING. All the reads must agree, which keeps the keyed and the named path in step.
void check_get_rows(const std::vector<GetRow> &p_rows) {
	for (size_t i = 0; i < p_rows.size(); i++) {
		const GetRow &row = p_rows[i];
		const bool expect_valid = !(row.result.get_type() == Variant::STRING && text(row.result) == "invalid marker");
		std::string what = describe(i, row.value, row.key);
		// The flag starts as the opposite of what is expected. A get that forgot to write it would
		// leave the wrong value behind and fail the next check, for valid and invalid rows alike.
		bool valid = !expect_valid;
		Variant got = row.value.get(row.key, &valid);
		EXPECT_EQ(valid, expect_valid) << what;
		if (expect_valid) {
			// The type is compared apart from the value, so an INT 1 cannot pass for a REAL 1.0,
			// whatever == makes of the two.
			EXPECT_EQ(got.get_type(), row.result.get_type()) << what << " gave " << text(got);
			EXPECT_TRUE(got == row.result) << what << " gave " << text(got) << ", expected " << text(row.result);
		} else {
			EXPECT_EQ(got.get_type(), Variant::NIL) << what;
		}
		EXPECT_TRUE(row.value.get(row.key) == got) << what; // the flag is optional

		// Only a STRING key has a name to look up. Rows with number or bool keys stop here.
		if (row.key.get_type() == Variant::STRING) {
			valid = !expect_valid;
			Variant named = row.value.get_named(StringName(String(row.key)), &valid);
			EXPECT_EQ(valid, expect_valid) << what << " by name";
			EXPECT_EQ(named.get_type(), got.get_type()) << what << " by name";
			EXPECT_TRUE(named == got) << what << " by name";
		}
	}
}

/* Dictionaries compare by identity; the write tables need their contents. */
bool same(const Variant &p_a, const Variant &p_b) {
	// If either side is not a dictionary this falls back to ==. A dictionary inside an array is
	// thus still compared the way the array's own == does it.
	if (p_a.get_type() != Variant::DICTIONARY || p_b.get_type() != Variant::DICTIONARY)
		return p_a == p_b;
	Dictionary a = p_a, b = p_b;
	// With equal sizes and unique keys, finding each key of a in b is enough, and b need not be
	// walked in turn.
	if (a.size() != b.size())
		return false;
	List<Variant> keys;
	a.get_key_list(&keys);
	for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
		// The has test must come first: operator[] adds a key that is absent, as the tests use it
		// to fill their dictionaries, so indexing b blindly could change what is being compared.
		// Values go through same again, which handles nested dictionaries but would not end on one
		// that contains itself.
		if (!b.has(E->get()) || !same(a[E->get()], b[E->get()]))
			return false;
	}
	return true;
}

// One expected write. For a refused write, result repeats the starting value, which turns the
// comparison into a check that nothing was changed.
struct SetRow {
	Variant value, key, assigned;
	bool valid;
	Variant result; // the value after the write (unchanged when invalid)
};

// Writes each row through set and, for STRING keys, through set_named as well. Both work on copies
// of row.value, so the tables also rely on a write to a copy not reaching the value it was copied
// from.
void check_set_rows(const std::vector<SetRow> &p_rows) {
	for (size_t i = 0; i < p_rows.size(); i++) {
		const SetRow &row = p_rows[i];
		std::string what = describe(i, row.value, row.key) + " = " + text(row.assigned);
		Variant target = row.value;
		// As in the get check, the flag starts out wrong so that a set that never writes it is
		// caught.
		bool valid = !row.valid;
		target.set(row.key, row.assigned, &valid);
		EXPECT_EQ(valid, row.valid) << what;
		EXPECT_EQ(target.get_type(), row.result.get_type()) << what;
		EXPECT_TRUE(same(target, row.result)) << what << " gave " << text(target) << ", expected " << text(row.result);

		if (row.key.get_type() == Variant::STRING) {
			// A new copy of the starting value is needed. Reusing target would begin with the
			// first write already applied, and a set_named that did nothing would then pass.
			Variant named = row.value;
			valid = !row.valid;
			named.set_named(StringName(String(row.key)), row.assigned, &valid);
			EXPECT_EQ(valid, row.valid) << what << " by name";
			EXPECT_TRUE(same(named, row.result)) << what << " by name gave " << text(named);
		}
	}
}

/* An object with a bag of dynamic properties and integer-keyed slots. */
class AccessBag : public Object {
	OBJ_TYPE(AccessBag, Object);

public:
	// Holds the dynamic properties under String keys. Dictionary keys are type-strict, so _set and
	// _get turn the StringName they receive into a String before looking it up.
	Dictionary values;
	Vector<Variant> slots;

	// Keyed read for slots. The conversion to int runs for any key, but i is used only after the
	// type test has passed, so a REAL or a text key is refused even if it converts to a number in
	// range.
	Variant getvar(const Variant &p_key, bool *r_valid) const override {
		int i = p_key;
		bool ok = p_key.get_type() == Variant::INT && i >= 0 && i < slots.size();
		if (r_valid)
			*r_valid = ok;
		return ok ? slots[i] : Variant();
	}
	// Applies the same key test as getvar, so a slot can be written exactly when it can be read. A
	// refused write leaves slots as it was and never grows it.
	void setvar(const Variant &p_key, const Variant &p_value, bool *r_valid) override {
		int i = p_key;
		bool ok = p_key.get_type() == Variant::INT && i >= 0 && i < slots.size();
		if (ok)
			slots.set(i, p_value);
		if (r_valid)
			*r_valid = ok;
	}

protected:
	// Writes only names that are already in the bag. Returning false for the others lets the
	// caller report the write as invalid, which PropertiesOfObjects checks with "missing".
	bool _set(const StringName &p_name, const Variant &p_value) {
		if (!values.has(String(p_name)))
			return false;
		values[String(p_name)] = p_value;
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		// getptr gives null for an absent key, so a failed read neither inserts the key nor
		// touches r_ret.
		const Variant *v = values.getptr(String(p_name));
		if (!v)
			return false;
		r_ret = *v;
		return true;
	}
	// Each property is declared with the type of the value it holds now: a "speed" of 2.5 is
	// listed as REAL. A plain Dictionary in a Variant differs, listing its text keys as STRING
	// whatever they hold.
	void _get_property_list(List<PropertyInfo> *p_list) const {
		List<Variant> keys;
		values.get_key_list(&keys);
		for (const List<Variant>::Element *E = keys.front(); E; E = E->next())
			p_list->push_back(PropertyInfo(values[E->get()].get_type(), E->get()));
	}
};

// Starts an event with known common fields. The ID has all bits set, so it reads back as the INT
// -1 and shows how the unsigned field is converted. Members a test leaves alone are expected to
// read as zero or false.
InputEvent event_of(int p_type) {
	InputEvent ev;
	ev.type = p_type;
	ev.device = 3;
	ev.ID = 0xFFFFFFFFu;
	return ev;
}

} // namespace

// A negative index has the size added once: for "abc", -1 becomes 2 and gives "c", -3 becomes 0
// and gives "a", while -4 becomes -1 and is refused. A float key loses its fraction before that
// step, so -0.9 becomes 0 and gives "a", not "c".
TEST(VariantGet, Table) {
	// One text key and one INT key. The row that asks for 1.0 must miss although 1 is present,
	// because keys of different types do not match.
	Dictionary dict;
	dict["k"] = "v";
	dict[1] = "one";
	const Matrix3 basis = numbered_basis();
	// The origin continues the numbering, so no column of the basis can be mistaken for it when
	// index 3 or -1 is read.
	const Transform xform(basis, Vector3(10, 11, 12));

	// The byte-scaled colour names multiply by 255 and round: 0.5 gives 127.5 and so 128, 1.5
	// gives 382.5 and so 383, and -0.5 gives -127.5 and so -128. The "end" of a box is its
	// position plus its size, as (1, 1) + (2, 2) = (3, 3).
	const std::vector<GetRow> rows = {
		// Text: one-character texts; REAL indexes truncate; negatives count from the end once.
		{ "abc", 0, "a" },
		{ "abc", -1, "c" },
		{ "abc", -3, "a" },
		{ "abc", 3, invalid() },
		{ "abc", -4, invalid() },
		{ "abc", 1.9, "b" },
		{ "abc", -0.9, "a" }, // truncated to 0 first
		{ "abc", true, invalid() },
		{ "abc", "length", invalid() },
		{ "", 0, invalid() },
		// Vector2.
		{ Vector2(1, 2), "x", 1.0 },
		{ Vector2(1, 2), "width", 1.0 },
		{ Vector2(1, 2), "y", 2.0 },
		{ Vector2(1, 2), "height", 2.0 },
		{ Vector2(1, 2), -2, 1.0 },
		{ Vector2(1, 2), 1.5, 2.0 },
		{ Vector2(1, 2), 2, invalid() },
		{ Vector2(1, 2), "z", invalid() },
		{ Vector2(1, 2), "X", invalid() }, // case matters
		// Rect2: names only.
		{ Rect2(1, 1, 2, 2), "pos", Vector2(1, 1) },
		{ Rect2(1, 1, 2, 2), "size", Vector2(2, 2) },
		{ Rect2(1, 1, 2, 2), "end", Vector2(3, 3) },
		{ Rect2(1, 1, 2, 2), 0, invalid() },
		// Vector3.
		{ Vector3(1, 2, 3), 2, 3.0 },
		{ Vector3(1, 2, 3), -1, 3.0 },
		{ Vector3(1, 2, 3), 3, invalid() },
		{ Vector3(1, 2, 3), "y", 2.0 },
		{ Vector3(1, 2, 3), "w", invalid() },
		// Matrix32: rows.
		{ numbered_matrix32(), 0, Vector2(1, 2) },
		{ numbered_matrix32(), "y", Vector2(3, 4) },
		{ numbered_matrix32(), "o", Vector2(5, 6) },
		{ numbered_matrix32(), -1, Vector2(5, 6) },
		{ numbered_matrix32(), 3, invalid() },
		{ numbered_matrix32(), "z", invalid() },
		// Plane.
		{ Plane(1, 2, 3, 4), "normal", Vector3(1, 2, 3) },
		{ Plane(1, 2, 3, 4), "y", 2.0 },
		{ Plane(1, 2, 3, 4), "d", 4.0 },
		{ Plane(1, 2, 3, 4), 0, invalid() },
		// Quat.
		{ Quat(1, 2, 3, 4), "w", 4.0 },
		{ Quat(1, 2, 3, 4), "x", 1.0 },
		{ Quat(1, 2, 3, 4), 3, invalid() },
		// AABB.
		{ AABB(Vector3(1, 2, 3), Vector3(1, 1, 1)), "end", Vector3(2, 3, 4) },
		{ AABB(Vector3(1, 2, 3), Vector3(1, 1, 1)), "pos", Vector3(1, 2, 3) },
		{ AABB(Vector3(1, 2, 3), Vector3(1, 1, 1)), 0, invalid() },
		// Matrix3: an index is a column.
		{ basis, 1, Vector3(2, 5, 8) },
		{ basis, "y", Vector3(2, 5, 8) },
		{ basis, "z", Vector3(3, 6, 9) },
		{ basis, -3, Vector3(1, 4, 7) },
		{ basis, 3, invalid() },
		// Transform: three columns, then the origin.
		{ xform, 0, Vector3(1, 4, 7) },
		{ xform, 3, Vector3(10, 11, 12) },
		{ xform, -1, Vector3(10, 11, 12) },
		{ xform, 4, invalid() },
		{ xform, "origin", Vector3(10, 11, 12) },
		{ xform, "basis", basis },
		{ xform, "x", invalid() },
		// Color: a float index truncated, as the vectors' (it was refused);
		// eighths of a byte round half away from zero, unclamped.
		{ Color(0.5f, 0, 0, 1), 0, 0.5 },
		{ Color(0.5f, 0, 0, 0.25f), -1, 0.25 },
		{ Color(0.5f, 0, 0, 1), 4, invalid() },
		{ Color(0.5f, 0, 0, 1), -5, invalid() },
		{ Color(0.5f, 0, 0, 1), 0.0, 0.5 },
		{ Color(0.5f, 0, 0, 0.25f), 3.9, 0.25 },
		{ Color(0.5f, 0, 0, 1), 4.0, invalid() },
		{ Color(0.5f, 0, 0, 1), "r8", 128 },
		{ Color(0.5f, 0, 0, 1), "a8", 255 },
		{ Color(1.5f, -0.5f, 0, 1), "r8", 383 },
		{ Color(1.5f, -0.5f, 0, 1), "g8", -128 },
		{ Color(0, 0, 1, 1), "h", (double)Color(0, 0, 1, 1).get_h() },
		{ Color(0, 0, 1, 1), "s", 1.0 },
		{ Color(0, 0, 0.5f, 1), "v", 0.5 },
		{ Color(0, 0, 1, 1), "b", 1.0 },
		{ Color(0, 0, 1, 1), "r16", invalid() },
		// Dictionary: any key, type-strict, never inserting.
		{ dict, "k", "v" },
		{ dict, 1, "one" },
		{ dict, 1.0, invalid() },
		{ dict, "missing", invalid() },
		// Arrays.
		{ array_of({ 1, "two" }), -1, "two" },
		{ array_of({ 1, "two" }), 2, invalid() },
		{ array_of({ 1, "two" }), "size", invalid() },
		{ pool_of<uint8_t>({ 7, 255 }), 1, 255 },
		{ pool_of<int>({ 7, -8 }), -1, -8 },
		{ pool_of<int>({ 7, -8 }), 2, invalid() },
		{ pool_of<real_t>({ 0.5f }), 0, 0.5 },
		{ pool_of<String>({ "s" }), 0.3, "s" },
		{ pool_of<Vector2>({ Vector2(1, 2) }), 0, Vector2(1, 2) },
		{ pool_of<Vector3>({ Vector3(1, 2, 3) }), 0, Vector3(1, 2, 3) },
		{ pool_of<Color>({ Color(1, 0, 1) }), 0, Color(1, 0, 1) },
		{ pool_of<Color>({}), 0, invalid() },
		// Types without members.
		{ Variant(), 0, invalid() },
		{ true, 0, invalid() },
		{ 12, 0, invalid() },
		{ 1.5, "x", invalid() },
		{ Image(), "width", invalid() },
		{ NodePath("a/b"), 0, invalid() },
		{ RID(), "id", invalid() },
	};
	check_get_rows(rows);
}

TEST(VariantSet, Table) {
	Dictionary dict;
	dict["k"] = "v";
	// Each expected dictionary is a separate copy with one change. The rows that use dict all
	// start from the same contents, so a write that leaked from one row into dict would make the
	// following ones fail.
	Dictionary inserted = dict.copy();
	inserted["new"] = 5;
	Dictionary replaced = dict.copy();
	replaced["k"] = Vector2();
	Dictionary int_key = dict.copy();
	int_key[3] = 4;
	const Matrix3 basis = numbered_basis();
	Matrix3 basis_col1 = basis;
	// Column 1 is replaced, giving 1 -1 3 / 4 -2 6 / 7 -3 9. Had the write gone to a row, the
	// middle line would have changed instead.
	basis_col1.set_axis(1, Vector3(-1, -2, -3));
	const Transform xform(basis, Vector3(10, 11, 12));

	// Some results worked out: a number written into text is a character code, so 66.9 is cut to
	// 66 and gives "B". Setting "end" to (10, 10) with the position at (1, 1) leaves a size of (9,
	// 9). Writing 51 to "b8" stores 51 / 255 = 0.2. In a byte array 300 wraps to 300 - 256 = 44,
	// and in an int array -2.7 becomes -2, not -3.
	const std::vector<SetRow> rows = {
		// Text: the new text replaces exactly one character.
		{ "abc", 1, "XY", true, "aXYc" },
		{ "abc", 1, "", true, "ac" },
		{ "abc", 1, 65, true, "aAc" },
		{ "abc", 0, 66.9, true, "Bbc" },
		{ "abc", -1, "Z", true, "abZ" },
		{ "abc", 1.7, "Q", true, "aQc" },
		{ "abc", 1, 0, true, "ac" }, // the character 0 is no character
		{ "a", 0, "", true, "" },
		{ "abc", 1, true, false, "abc" },
		{ "abc", 3, "Z", false, "abc" },
		{ "abc", "x", "Z", false, "abc" },
		// Vector2: numbers only.
		{ Vector2(1, 2), "x", 5, true, Vector2(5, 2) },
		{ Vector2(1, 2), "height", 7.5, true, Vector2(1, 7.5f) },
		{ Vector2(1, 2), -1, 3, true, Vector2(1, 3) },
		{ Vector2(1, 2), 2, 3, false, Vector2(1, 2) },
		{ Vector2(1, 2), "x", true, false, Vector2(1, 2) },
		{ Vector2(1, 2), "x", "5", false, Vector2(1, 2) },
		// Rect2: "end" moves the far corner only.
		{ Rect2(1, 1, 2, 2), "end", Vector2(10, 10), true, Rect2(1, 1, 9, 9) },
		{ Rect2(1, 1, 2, 2), "pos", Vector2(0, 0), true, Rect2(0, 0, 2, 2) },
		{ Rect2(1, 1, 2, 2), "size", 5, false, Rect2(1, 1, 2, 2) },
		// Vector3.
		{ Vector3(1, 2, 3), 2, 9, true, Vector3(1, 2, 9) },
		{ Vector3(1, 2, 3), "y", -1.5, true, Vector3(1, -1.5f, 3) },
		{ Vector3(1, 2, 3), "w", 1, false, Vector3(1, 2, 3) },
		// Matrix32: rows.
		{ numbered_matrix32(), "o", Vector2(0, 0), true, Matrix32(1, 2, 3, 4, 0, 0) },
		{ numbered_matrix32(), 0, Vector2(9, 9), true, Matrix32(9, 9, 3, 4, 5, 6) },
		{ numbered_matrix32(), "x", Vector3(), false, numbered_matrix32() },
		// Plane.
		{ Plane(1, 2, 3, 4), "normal", Vector3(0, 0, 1), true, Plane(0, 0, 1, 4) },
		{ Plane(1, 2, 3, 4), "d", 8, true, Plane(1, 2, 3, 8) },
		{ Plane(1, 2, 3, 4), "z", 0, true, Plane(1, 2, 0, 4) },
		{ Plane(1, 2, 3, 4), "normal", 1, false, Plane(1, 2, 3, 4) },
		{ Plane(1, 2, 3, 4), "d", Vector3(), false, Plane(1, 2, 3, 4) },
		// Quat.
		{ Quat(1, 2, 3, 4), "w", 0.5, true, Quat(1, 2, 3, 0.5f) },
		{ Quat(1, 2, 3, 4), 0, 0.5, false, Quat(1, 2, 3, 4) },
		// AABB.
		{ AABB(Vector3(1, 1, 1), Vector3(1, 1, 1)), "end", Vector3(4, 5, 6), true, AABB(Vector3(1, 1, 1), Vector3(3, 4, 5)) },
		{ AABB(Vector3(1, 1, 1), Vector3(1, 1, 1)), "pos", Vector2(), false, AABB(Vector3(1, 1, 1), Vector3(1, 1, 1)) },
		// Matrix3: a column.
		{ basis, 1, Vector3(-1, -2, -3), true, basis_col1 },
		{ basis, "y", Vector3(-1, -2, -3), true, basis_col1 },
		{ basis, 1, Vector2(), false, basis },
		// Transform.
		{ xform, 3, Vector3(0, 0, 0), true, Transform(basis, Vector3()) },
		{ xform, "origin", Vector3(0, 0, 0), true, Transform(basis, Vector3()) },
		{ xform, 1, Vector3(-1, -2, -3), true, Transform(basis_col1, Vector3(10, 11, 12)) },
		{ xform, "basis", Matrix3(), true, Transform(Matrix3(), Vector3(10, 11, 12)) },
		{ xform, "basis", Vector3(), false, xform },
		{ xform, "x", Vector3(), false, xform },
		// Color.
		{ Color(0.5f, 0, 0, 1), "g8", 255, true, Color(0.5f, 1, 0, 1) },
		{ Color(0.5f, 0, 0, 1), "b8", 51, true, Color(0.5f, 0, 0.2f, 1) },
		{ Color(0.5f, 0, 0, 1), "a8", 510, true, Color(0.5f, 0, 0, 2) }, // unclamped
		{ Color(0.5f, 0, 0, 1), -1, 0.25, true, Color(0.5f, 0, 0, 0.25f) },
		{ Color(0.5f, 0, 0, 1), 0.0, 0.25, true, Color(0.25f, 0, 0, 1) },
		{ Color(0.5f, 0, 0, 1), -1.5, 0.25, true, Color(0.5f, 0, 0, 0.25f) },
		{ Color(0.5f, 0, 0, 1), "r", "1", false, Color(0.5f, 0, 0, 1) },
		// Dictionary: every write applies, inserting when needed.
		{ dict, "new", 5, true, inserted },
		{ dict, "k", Vector2(), true, replaced },
		{ dict, 3, 4, true, int_key },
		// Arrays.
		{ array_of({ 1, 2 }), -1, "x", true, array_of({ 1, "x" }) },
		{ array_of({ 1, 2 }), 2, "x", false, array_of({ 1, 2 }) },
		{ pool_of<uint8_t>({ 1, 2 }), 0, 300, true, pool_of<uint8_t>({ 44, 2 }) },
		{ pool_of<uint8_t>({ 1, 2 }), 0, "3", false, pool_of<uint8_t>({ 1, 2 }) },
		{ pool_of<int>({ 1, 2 }), 1, 2.7, true, pool_of<int>({ 1, 2 }) },
		{ pool_of<int>({ 1, 2 }), 1, -2.7, true, pool_of<int>({ 1, -2 }) },
		{ pool_of<real_t>({ 1 }), 0, 3, true, pool_of<real_t>({ 3 }) },
		{ pool_of<real_t>({ 1 }), 0, true, false, pool_of<real_t>({ 1 }) },
		{ pool_of<String>({ "a" }), 0, "b", true, pool_of<String>({ "b" }) },
		{ pool_of<String>({ "a" }), 0, 1, false, pool_of<String>({ "a" }) },
		{ pool_of<Vector2>({ Vector2() }), 0, Vector2(1, 1), true, pool_of<Vector2>({ Vector2(1, 1) }) },
		{ pool_of<Vector2>({ Vector2() }), 0, Vector3(1, 1, 1), false, pool_of<Vector2>({ Vector2() }) },
		{ pool_of<Vector3>({ Vector3() }), -1, Vector3(1, 1, 1), true, pool_of<Vector3>({ Vector3(1, 1, 1) }) },
		{ pool_of<Color>({ Color() }), 0, Color(1, 1, 1), true, pool_of<Color>({ Color(1, 1, 1) }) },
		{ pool_of<Color>({ Color() }), 1, Color(1, 1, 1), false, pool_of<Color>({ Color() }) },
		// Types without members.
		{ Variant(), 0, 1, false, Variant() },
		{ true, 0, 1, false, true },
		{ 12, 0, 1, false, 12 },
		{ 1.5, "x", 1, false, 1.5 },
		{ NodePath("a"), 0, "b", false, NodePath("a") },
		{ RID(), "id", 1, false, RID() },
	};
	check_set_rows(rows);
}

// The start colour is pure red: hue 0, saturation 1, value 1. Changing one of the three and
// keeping the other two gives cyan for hue 0.5, white for saturation 0 and half-bright red for
// value 0.5.
TEST(VariantSet, HueSaturationAndValueResetAlpha) {
	struct Row {
		const char *name;
		double value;
		Color result;
	};
	const std::vector<Row> rows = {
		{ "h", 0.5, Color(0, 1, 1, 1) },
		{ "s", 0.0, Color(1, 1, 1, 1) },
		{ "v", 0.5, Color(0.5f, 0, 0, 1) },
	};
	for (const Row &row : rows) {
		// The alpha must start at something other than 1, or the reset to 1 could not be told from
		// an alpha that was kept.
		Variant c = Color(1, 0, 0, 0.5f);
		bool valid = false;
		c.set(row.name, row.value, &valid);
		EXPECT_TRUE(valid) << row.name;
		Color got = c;
		for (int i = 0; i < 4; i++)
			EXPECT_NEAR(got.components[i], row.result.components[i], 1e-6) << row.name << " channel " << i;
		// Compared exactly, unlike the channels above, which are computed from hue, saturation and
		// value and get a small tolerance.
		EXPECT_EQ(got.a, 1.0f) << row.name << ": the alpha is lost";
	}
}

TEST(VariantAccess, WritesFollowTheSharingOfEachType) {
	// A shared array: both holders see the write.
	Variant a = array_of({ 1, 2 }, true);
	// Copying the Variant keeps the array shared because it was made with the shared flag. The
	// arrays further down are made without it and part on the first write.
	Variant b = a;
	bool valid = false;
	a.set(0, "x", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(text(b.get(0)), "x");

	// A non-shared array and a pool array: only the written holder changes.
	Variant c = array_of({ 1, 2 });
	Variant d = c;
	c.set(0, "x");
	EXPECT_EQ((int)d.get(0), 1);
	Variant e = pool_of<uint8_t>({ 1, 2 });
	Variant f = e;
	// Both ends are checked afterwards: f must keep 1 and e must hold 9, so a write that was
	// silently dropped would fail too.
	e.set(0, 9);
	EXPECT_EQ((int)f.get(0), 1);
	EXPECT_EQ((int)e.get(0), 9);

	// Text is copy-on-write.
	String original = "abc";
	Variant g = original;
	g.set(0, "z");
	EXPECT_EQ(text(original), "abc");
	EXPECT_EQ(text(g), "zbc");

	// A read of a missing dictionary key adds nothing; a write adds it.
	Dictionary dict;
	Variant h = dict;
	// The flag is still true from the write to the shared array, since the writes in between pass
	// none. Seeing false here therefore proves that this get wrote it.
	h.get("missing", &valid);
	EXPECT_FALSE(valid);
	EXPECT_EQ(dict.size(), 0);
	EXPECT_FALSE(dict.has("missing"));
	h.set("missing", 1);
	// The size is read from h, the holder that was written. The test claims nothing about whether
	// dict sees the new key.
	EXPECT_EQ(Dictionary(h).size(), 1);

	// A value may be written into itself.
	Variant s = "abc";
	// Target and assigned value are the same variable. Character 1 of "abc" is replaced by the
	// whole text, giving "a" + "abc" + "c"; the result must come from the text as it was before
	// the write.
	s.set(1, s);
	EXPECT_EQ(text(s), "aabcc");
}

// One event of each kind is filled with different numbers, then read by name. The same name
// reaches a different field depending on the kind, as "x" does for motion, button and touch.
TEST(VariantAccess, InputEventMembersByKind) {
	InputEvent key = event_of(InputEvent::KEY);
	// An unsigned value above the INT range. It must come back with its bits unchanged, as -2.
	key.key.scancode = 0xFFFFFFFEu;
	key.key.unicode = 65;
	key.key.pressed = true;
	key.key.mod.alt = true;
	InputEvent motion = event_of(InputEvent::MOUSE_MOTION);
	motion.mouse_motion.x = 4;
	motion.mouse_motion.y = -5;
	motion.mouse_motion.global_x = 40;
	motion.mouse_motion.global_y = 50;
	motion.mouse_motion.relative_x = 1;
	motion.mouse_motion.relative_y = 2;
	// The fractions used here are exact in binary, so the float field widens to a REAL equal to
	// the literal in the table.
	motion.mouse_motion.speed_x = 0.5f;
	motion.mouse_motion.speed_y = 1.5f;
	motion.mouse_motion.button_mask = 3;
	motion.mouse_motion.mod.shift = true;
	InputEvent button = event_of(InputEvent::MOUSE_BUTTON);
	button.mouse_button.button_index = 2;
	button.mouse_button.doubleclick = true;
	button.mouse_button.x = 7;
	InputEvent joy_motion = event_of(InputEvent::JOYSTICK_MOTION);
	joy_motion.joy_motion.axis = 1;
	joy_motion.joy_motion.axis_value = -0.5f;
	InputEvent joy_button = event_of(InputEvent::JOYSTICK_BUTTON);
	joy_button.joy_button.button_index = 9;
	joy_button.joy_button.pressure = 0.25f;
	InputEvent touch = event_of(InputEvent::SCREEN_TOUCH);
	touch.screen_touch.index = 1;
	touch.screen_touch.x = 10;
	touch.screen_touch.y = 20;
	touch.screen_touch.pressed = true;
	InputEvent drag = event_of(InputEvent::SCREEN_DRAG);
	// relative_y and speed_x stay unset on purpose: "relative_pos" must then read as (-3, 0),
	// built from one written and one untouched field.
	drag.screen_drag.relative_x = -3;
	drag.screen_drag.speed_y = 2.5f;
	InputEvent action = event_of(InputEvent::ACTION);
	action.action.action = 12;
	InputEvent none = event_of(InputEvent::NONE);

	// The refused rows matter as much as the others. The kinds share storage, so a name that does
	// not belong to the current kind has to be turned down instead of reading another kind's
	// bytes. Positions of touch and drag events read as INT here, although their property list
	// declares them REAL.
	const std::vector<GetRow> rows = {
		{ key, "type", 1 },
		{ key, "device", 3 },
		{ key, "ID", -1 }, // the unsigned id as an INT
		{ key, "alt", true },
		{ key, "shift", false },
		{ key, "pressed", true },
		{ key, "echo", false },
		{ key, "scancode", -2 },
		{ key, "unicode", 65 },
		{ key, "x", invalid() },
		{ key, "doubleclick", invalid() },
		{ key, 0, invalid() },
		{ motion, "shift", true },
		{ motion, "button_mask", 3 },
		{ motion, "pos", Vector2(4, -5) },
		{ motion, "global_pos", Vector2(40, 50) },
		{ motion, "global_y", 50 },
		{ motion, "relative_x", 1 },
		{ motion, "relative_pos", Vector2(1, 2) },
		{ motion, "speed_x", 0.5 },
		{ motion, "speed", Vector2(0.5f, 1.5f) },
		{ motion, "doubleclick", invalid() },
		{ motion, "scancode", invalid() },
		{ button, "doubleclick", true },
		{ button, "button_index", 2 },
		{ button, "x", 7 },
		{ button, "pressed", false },
		{ button, "relative_x", invalid() },
		{ button, "speed", invalid() },
		{ joy_motion, "axis", 1 },
		{ joy_motion, "value", -0.5 },
		{ joy_motion, "pressed", invalid() },
		{ joy_button, "button_index", 9 },
		{ joy_button, "pressure", 0.25 },
		{ joy_button, "pressed", false },
		{ joy_button, "axis", invalid() },
		{ touch, "index", 1 },
		{ touch, "pos", Vector2(10, 20) },
		{ touch, "y", 20 },
		{ touch, "pressed", true },
		{ touch, "relative_x", invalid() },
		{ drag, "relative_x", -3 },
		{ drag, "speed_y", 2.5 },
		{ drag, "relative_pos", Vector2(-3, 0) },
		{ drag, "pressed", invalid() },
		{ drag, "shift", invalid() },
		{ action, "action", 12 },
		{ action, "pressed", false },
		{ action, "index", invalid() },
		{ none, "type", 0 },
		{ none, "device", 3 },
		{ none, "pressed", invalid() },
	};
	check_get_rows(rows);
}

// Each expected event is a copy of its starting event with just the written fields changed, so a
// row also fails if the write disturbs another field that equality looks at.
TEST(VariantAccess, InputEventWrites) {
	InputEvent mouse = event_of(InputEvent::MOUSE_BUTTON);
	InputEvent moved = mouse;
	// What "pos" = (3.7, -2.7) must leave behind: both parts are cut toward zero, so -2.7 becomes
	// -2 and not -3.
	moved.mouse_button.x = 3;
	moved.mouse_button.y = -2;
	InputEvent x_only = mouse;
	x_only.mouse_button.x = 3;
	InputEvent shifted = mouse;
	shifted.mouse_button.mod.shift = true;
	InputEvent pressed = mouse;
	pressed.mouse_button.pressed = true;
	InputEvent touch = event_of(InputEvent::SCREEN_TOUCH);
	InputEvent touch_x = touch;
	touch_x.screen_touch.x = 12;
	InputEvent touch_pos = touch;
	touch_pos.screen_touch.x = 1;
	touch_pos.screen_touch.y = 2;
	InputEvent touch_pressed = touch;
	touch_pressed.screen_touch.pressed = true;
	InputEvent motion = event_of(InputEvent::MOUSE_MOTION);
	InputEvent sped = motion;
	sped.mouse_motion.speed_x = 0.25f;
	sped.mouse_motion.speed_y = -0.75f;
	InputEvent action = event_of(InputEvent::ACTION);
	InputEvent action_set = action;
	action_set.action.action = 5;
	InputEvent key = event_of(InputEvent::KEY);
	InputEvent key_code = key;
	// Writing -1 stores all bits set, the reverse of reading a large unsigned field as a negative
	// INT.
	key_code.key.scancode = 0xFFFFFFFFu;
	InputEvent as_action = mouse;
	as_action.type = InputEvent::ACTION;

	// How strict a write is depends on the kind. Mouse and key events refuse a text or nil where a
	// number or flag is due, while touch events convert whatever they get: "12" becomes 12 and a
	// text counts as pressed. The type accepts 8 but neither 9 nor -1, so it cannot leave the
	// known kinds.
	const std::vector<SetRow> rows = {
		{ mouse, "pos", Vector2(3.7f, -2.7f), true, moved }, // truncated toward zero
		{ mouse, "pos", Vector3(3, -2, 0), false, mouse }, // a vector is a VECTOR2
		{ mouse, "x", "12", false, mouse }, // numbers only
		{ mouse, "x", 3.9, true, x_only },
		{ mouse, "shift", 1, true, shifted },
		{ mouse, "shift", "yes", false, mouse },
		{ mouse, "pressed", 0.5, true, pressed },
		{ mouse, "relative_x", 1, false, mouse },
		{ touch, "x", "12", true, touch_x }, // any value, converted
		{ touch, "pos", Vector3(1.9f, 2.9f, 0), true, touch_pos },
		{ touch, "pressed", "text", true, touch_pressed },
		{ touch, "pressed", Vector2(1, 1), true, touch }, // no truth value: false
		{ motion, "speed", Vector2(0.25f, -0.75f), true, sped }, // floats, not truncated
		{ action, "action", 5.5, true, action_set },
		{ key, "scancode", -1, true, key_code },
		{ key, "echo", Variant(), false, key },
		{ mouse, "type", 8, true, as_action },
		{ mouse, "type", 9, false, mouse },
		{ mouse, "type", -1, false, mouse },
		{ mouse, "type", "8", false, mouse },
		{ mouse, "device", 4.5, true, mouse }, // device does not take part in equality
	};
	check_set_rows(rows);

	// The device and ID fields, which equality ignores, through get.
	Variant ev = mouse;
	// The table row for "device" passes even if nothing is stored, because equality skips that
	// field. The stored value, 4.5 cut to 4, can be seen only by reading it back.
	ev.set("device", 4.5);
	EXPECT_EQ((int)ev.get("device"), 4);
	ev.set("ID", -2);
	EXPECT_EQ(InputEvent(ev).ID, 0xFFFFFFFEu);
}

// Changing the type reinterprets the event instead of clearing it: the bytes stay, and the members
// of the new kind are read from them.
TEST(VariantAccess, EventTypeChangeKeepsTheOtherBytes) {
	InputEvent ev = event_of(InputEvent::MOUSE_MOTION);
	ev.mouse_motion.mod.shift = true;
	// A non-zero pattern, so that a type change that wiped the data would be noticed.
	ev.mouse_motion.button_mask = 0x55AA;
	ev.mouse_motion.x = 0x01020304;
	Variant v = ev;
	bool valid = false;
	v.set("type", InputEvent::KEY, &valid);
	ASSERT_TRUE(valid);

	// The key members read the mouse event's bytes.
	InputEvent after = v;
	InputEventKey expected;
	// The expectation is made by copying the start of the mouse data into a key struct. That way
	// the test does not depend on where scancode lies within the layout.
	memcpy((void *)&expected, (const void *)&ev.mouse_motion, sizeof(expected));
	EXPECT_EQ(after.key.scancode, expected.scancode);
	EXPECT_EQ((unsigned)(int)v.get("scancode"), expected.scancode);
	// Shift was set through the mouse event and must read as set through the key event, so the
	// modifiers have to lie at the same place in both.
	EXPECT_EQ((bool)v.get("shift"), true);

	// A flag over a byte that is neither 0 nor 1 reads as set.
	uint8_t junk = 0x40;
	// The byte is planted with memcpy because assigning 0x40 to a bool would turn it into 1. An
	// ordinary bool read of such a byte has no defined result in C++, so the access code must look
	// at the byte itself and test it for non-zero.
	memcpy((void *)&after.key.pressed, &junk, 1);
	v = after;
	Variant pressed = v.get("pressed", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(pressed.get_type(), Variant::BOOL);
	EXPECT_TRUE((bool)pressed);

	// Printing, comparing and writing such an event read the same bytes the
	// same way: any non-zero flag byte is set.
	InputEvent clean = after;
	clean.key.pressed = true;
	EXPECT_TRUE(after == clean);
	EXPECT_NE(String(after).find("PressedTrue"), -1);
	uint8_t shift_junk = 0x7f;
	memcpy((void *)&after.key.mod.shift, &shift_junk, 1);
	clean.key.mod.shift = true;
	EXPECT_TRUE(after == clean);
	EXPECT_EQ(Variant(after).get_construct_string(), Variant(clean).get_construct_string());
}

// A text key on a held object travels through the object's property access to _get or _set of the
// bag, and any other key to getvar or setvar. Results are checked in the bag itself as well, so a
// write that merely reports success does not pass.
TEST(VariantAccess, PropertiesOfObjects) {
	AccessBag *bag = memnew(AccessBag);
	bag->values["speed"] = 2;
	bag->slots.push_back("slot 0");
	Variant holder = bag;

	bool valid = false;
	EXPECT_EQ((int)holder.get("speed", &valid), 2);
	EXPECT_TRUE(valid);
	EXPECT_EQ((int)holder.get_named("speed", &valid), 2);
	EXPECT_TRUE(valid);
	holder.get("missing", &valid);
	EXPECT_FALSE(valid);
	holder.set("speed", 5, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ((int)bag->values["speed"], 5);
	holder.set_named("speed", 6, &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ((int)bag->values["speed"], 6);
	// _set refuses a name it does not know, and the write must report that. The bag is checked
	// next, since a dictionary would have accepted the key.
	holder.set("missing", 1, &valid);
	EXPECT_FALSE(valid);
	EXPECT_FALSE(bag->values.has("missing"));
	EXPECT_EQ((int)holder.get("speed"), 6); // no flag: fine too

	// Keys that are not text go to the object's keyed access.
	EXPECT_EQ(text(holder.get(0, &valid)), "slot 0");
	EXPECT_TRUE(valid);
	holder.get(1, &valid);
	EXPECT_FALSE(valid);
	holder.set(0, "changed", &valid);
	EXPECT_TRUE(valid);
	EXPECT_EQ(text(bag->slots[0]), "changed");

	// Membership agrees with what get can read.
	EXPECT_TRUE(holder.in("speed"));
	// Membership is decided by whether the key can be read, not by the value found there: "speed"
	// and slot 0 are readable, "missing" is not.
	EXPECT_FALSE(holder.in("missing"));
	EXPECT_TRUE(holder.in(0));

	// holder does not own the bag and still refers to it after this. The accesses below must
	// notice that the object is gone and give up without using the freed memory.
	memdelete(bag);

	// Holding no object: everything is invalid and nothing happens.
	ReportCapture capture;
	// The flag is set to true before each access that follows, because each must write false and a
	// value left by the previous call would hide one that does not.
	valid = true;
	EXPECT_EQ(holder.get("speed", &valid).get_type(), Variant::NIL);
	EXPECT_FALSE(valid);
	valid = true;
	EXPECT_EQ(holder.get_named("speed", &valid).get_type(), Variant::NIL);
	EXPECT_FALSE(valid);
	valid = true;
	holder.set("speed", 1, &valid);
	EXPECT_FALSE(valid);
	valid = true;
	holder.set_named("speed", 1, &valid);
	EXPECT_FALSE(valid);
	valid = true;
	holder.set(0, 1, &valid);
	EXPECT_FALSE(valid);
	// A Variant made from a null object pointer, as opposed to one whose object has been deleted.
	// It has to fail in the same quiet way.
	Variant null_object = (Object *)nullptr;
	valid = true;
	null_object.get_named("speed", &valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(capture.empty());
}

/* A float key is truncated to an index only when an int holds it: NaN, the
 * infinities and everything from 2^31 on are no index for any indexable
 * type, read or written, where wrapped they named an element (1e20 and
 * 2^32 the first, 2^32 + 1 the second). */
TEST(VariantAccess, FloatKeysNoIntHoldsAreNoIndex) {
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	// The two values next to the infinities are the nearest whole numbers outside the int range on
	// either side. The others beyond 2^32 would wrap back inside: 4294967298.5 is 2^32 + 2.5 and
	// would name element 2, and -4294967295 is 1 - 2^32 and would name element 1.
	const double keys[] = { nan, inf, -inf, 2147483648.0, -2147483649.0, 4294967296.0, 4294967297.0, 4294967298.5, 1e20, -1e20, -4294967295.0 };
	struct Indexable {
		Variant value;
		Variant element; // what a write would store
	};
	// Except for Vector2, which has two, these values have at least three elements, so a key
	// wrapped to 0, 1 or 2 would hit one. Each element to write differs from those already there,
	// or a wrong write could go unseen.
	const Indexable values[] = {
		{ "abc", "z" },
		{ Vector2(1, 2), 9 },
		{ Vector3(1, 2, 3), 9 },
		{ numbered_matrix32(), Vector2(9, 9) },
		{ numbered_basis(), Vector3(9, 9, 9) },
		{ Transform(numbered_basis(), Vector3(1, 2, 3)), Vector3(9, 9, 9) },
		{ array_of({ 10, 20, 30 }), 99 },
		{ pool_of<uint8_t>({ 1, 2, 3 }), 9 },
		{ pool_of<int>({ 1, 2, 3 }), 9 },
		{ pool_of<real_t>({ 1, 2, 3 }), 9 },
		{ pool_of<String>({ "a", "b", "c" }), "z" },
		{ pool_of<Vector2>({ Vector2(1, 1), Vector2(2, 2), Vector2(3, 3) }), Vector2(9, 9) },
		{ pool_of<Vector3>({ Vector3(1, 1, 1), Vector3(2, 2, 2), Vector3(3, 3, 3) }), Vector3(9, 9, 9) },
		{ pool_of<Color>({ Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1) }), Color(1, 1, 1) },
		{ Color(0.1, 0.2, 0.3, 0.4), 0.9 }, // a whole float key too, as the vectors take
	};
	for (const Indexable &v : values) {
		// The element the keys would have wrapped onto reads and writes.
		bool valid = false;
		// Both 0.5 and -0.5 are cut to index 0. Showing first that float keys work at all makes
		// sure the refusals below come from the range and not from the key being a float.
		const Variant first = v.value.get(Variant(0.5), &valid);
		ASSERT_TRUE(valid) << text(v.value);
		Variant written = v.value; // the containers copy on write
		written.set(Variant(-0.5), v.element, &valid);
		ASSERT_TRUE(valid) << text(v.value);
		EXPECT_FALSE(written == v.value) << text(v.value);

		for (double key : keys) {
			const std::string what = text(Variant::get_type_name(v.value.get_type())) + " [" + text(Variant(key)) + "]";
			valid = true;
			const Variant got = v.value.get(Variant(key), &valid);
			EXPECT_FALSE(valid) << what;
			EXPECT_EQ(got.get_type(), Variant::NIL) << what;

			// A new copy for each key. If one key did write, the later keys would still be tested
			// against the unchanged value.
			Variant target = v.value;
			valid = true;
			target.set(Variant(key), v.element, &valid);
			EXPECT_FALSE(valid) << what << " = " << text(v.element);
			EXPECT_TRUE(target == v.value) << what << " = " << text(v.element) << " gave " << text(target);
		}
	}
}

/* What an int array's element and a colour's eighths keep is an int: a float
 * value that no int holds is refused and nothing is written, where it was
 * cut (NaN to 0, 2^32 + 1 to 1); a float an int holds is cut toward zero
 * and wraps into a byte as the int does. */
TEST(VariantAccess, FloatValuesNoIntHoldsAreNoIntElement) {
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	// The last value is 2^32 + 1, which would end up as a plausible 1 if it were wrapped. The two
	// before it lie just outside the int range, above and below.
	const double refused[] = { nan, inf, -inf, 2147483648.0, -2147483649.0, 4294967297.0 };
	struct Target {
		Variant value;
		Variant key;
		// A float that an int can hold, written after the refused ones to show that the same key
		// does accept values in range.
		double proper;
		Variant written; // the value after the proper one is set
	};
	// The proper values worked out: -3.9 is cut to -3; 259.5 is cut to 259 and wraps to 259 - 256
	// = 3 in a byte; 51 / 255 is 0.2 and 255 / 255 is 1.
	const Target targets[] = {
		{ pool_of<int>({ 10, 20 }), 1, -3.9, pool_of<int>({ 10, -3 }) },
		{ pool_of<uint8_t>({ 10, 20 }), 0, 259.5, pool_of<uint8_t>({ 3, 20 }) },
		{ Color(0, 0, 0, 0), "r8", 51, Color(0.2, 0, 0, 0) },
		{ Color(0, 0, 0, 0), "a8", 255, Color(0, 0, 0, 1) },
	};
	for (const Target &t : targets) {
		const std::string what = text(Variant::get_type_name(t.value.get_type())) + " [" + text(t.key) + "]";
		for (double value : refused) {
			Variant target = t.value;
			bool valid = true;
			target.set(t.key, value, &valid);
			EXPECT_FALSE(valid) << what << " = " << value;
			EXPECT_TRUE(target == t.value) << what << " = " << value << " gave " << text(target);
		}
		Variant target = t.value;
		bool valid = false;
		target.set(t.key, t.proper, &valid);
		EXPECT_TRUE(valid) << what;
		// Compared as text, so the colour channel has to agree with 0.2 as far as it prints.
		EXPECT_EQ(text(target), text(t.written)) << what;
	}
}

TEST(VariantAccess, NothingIsPrinted) {
	// Failed accesses report through the valid flag alone. The capture is opened before the values
	// are built and stays open over every read and write, so one message from any combination
	// fails the test.
	ReportCapture capture;
	Variant values[] = { "abc", Vector2(), Color(), pool_of<int>({ 1 }), array_of({ 1 }), Dictionary(), InputEvent(), 5 };
	const Variant keys[] = { -100, 100, 2.5, "nothing", Variant(), Vector2() };
	for (Variant &v : values) {
		for (const Variant &k : keys) {
			bool valid;
			v.get(k, &valid);
			// A dictionary takes any key, so a write would insert an entry instead of exercising a
			// refusal.
			if (v.get_type() != Variant::DICTIONARY)
				v.set(k, Vector3(), &valid);
		}
	}
	EXPECT_TRUE(capture.empty());
}

namespace {

struct Member {
	std::string name;
	Variant::Type type;
};

// Flattens the listed properties to name and type. A caller that also needs the hints passes
// p_list; it should be empty, because the listing appends and older entries would show up as
// members too.
std::vector<Member> members_of(const Variant &p_value, List<PropertyInfo> *p_list = nullptr) {
	List<PropertyInfo> own;
	List<PropertyInfo> *list = p_list ? p_list : &own;
	p_value.get_property_list(list);
	std::vector<Member> members;
	for (const List<PropertyInfo>::Element *E = list->front(); E; E = E->next())
		members.push_back({ text(E->get().name), E->get().type });
	return members;
}

// Joins the members into one text. Comparing that text checks names, types, order and count at
// once, and a failure shows both lists in full.
std::string listed(const std::vector<Member> &p_members) {
	std::string out;
	for (const Member &m : p_members)
		out += m.name + ":" + text(Variant::get_type_name(m.type)) + " ";
	return out;
}

} // namespace

TEST(VariantPropertyList, GoldenListsByType) {
	const Variant::Type R = Variant::REAL, I = Variant::INT, B = Variant::BOOL, V2 = Variant::VECTOR2, V3 = Variant::VECTOR3;
	Dictionary dict;
	dict["speed"] = Vector3();
	dict[7] = "seven";
	dict["name"] = 1;
	// The expected members follow the dictionary's own key order instead of a written one. The
	// test thus fixes which keys are listed and that their order is kept, not what the order is.
	List<Variant> dict_keys;
	dict.get_key_list(&dict_keys);
	std::vector<Member> dict_members;
	for (const List<Variant>::Element *E = dict_keys.front(); E; E = E->next()) {
		if (E->get().get_type() == Variant::STRING)
			dict_members.push_back({ text(E->get()), Variant::STRING });
	}

	InputEvent key, motion, button, joy_motion, joy_button, touch, drag, action, none;
	key.type = InputEvent::KEY;
	motion.type = InputEvent::MOUSE_MOTION;
	button.type = InputEvent::MOUSE_BUTTON;
	joy_motion.type = InputEvent::JOYSTICK_MOTION;
	joy_button.type = InputEvent::JOYSTICK_BUTTON;
	touch.type = InputEvent::SCREEN_TOUCH;
	drag.type = InputEvent::SCREEN_DRAG;
	action.type = InputEvent::ACTION;

	const std::vector<Member> common = { { "type", I }, { "device", I }, { "ID", I } };
	const std::vector<Member> mods = { { "shift", B }, { "alt", B }, { "control", B }, { "meta", B } };
	const std::vector<Member> mouse = { { "button_mask", I }, { "x", I }, { "y", I }, { "pos", V2 }, { "global_x", I }, { "global_y", I }, { "global_pos", V2 } };
	// Glues the parts together in the order given. That order is part of the expectation, so
	// common members must come first, then modifiers, then what is particular to the kind.
	auto join = [](std::initializer_list<std::vector<Member>> p_parts) {
		std::vector<Member> all;
		for (const std::vector<Member> &part : p_parts)
			all.insert(all.end(), part.begin(), part.end());
		return all;
	};

	struct Row {
		Variant value;
		std::vector<Member> members;
	};
	// A list need not name everything that get can read: an ACTION event answers to "action" and
	// "pressed" but lists just the three common members. Arrays list nothing, since their elements
	// are reached by index.
	const std::vector<Row> rows = {
		{ Vector2(), { { "x", R }, { "y", R }, { "width", R }, { "height", R } } },
		{ Rect2(), { { "pos", V2 }, { "size", V2 }, { "end", V2 } } },
		{ Vector3(), { { "x", R }, { "y", R }, { "z", R } } },
		{ Matrix32(), { { "x", V2 }, { "y", V2 }, { "o", V2 } } },
		{ Plane(), { { "normal", V3 }, { "x", R }, { "y", R }, { "z", R }, { "d", R } } },
		{ Quat(), { { "x", R }, { "y", R }, { "z", R }, { "w", R } } },
		{ AABB(), { { "pos", V3 }, { "size", V3 }, { "end", V3 } } },
		{ Matrix3(), { { "x", V3 }, { "y", V3 }, { "z", V3 } } },
		{ Transform(), { { "basis", Variant::MATRIX3 }, { "origin", V3 } } },
		{ Color(), { { "r", R }, { "g", R }, { "b", R }, { "a", R }, { "h", R }, { "s", R }, { "v", R }, { "r8", I }, { "g8", I }, { "b8", I }, { "a8", I } } },
		{ dict, dict_members }, // text keys only, typed STRING whatever they hold
		{ key, join({ common, mods, { { "pressed", B }, { "echo", B }, { "scancode", I }, { "unicode", I } } }) },
		{ motion, join({ common, mods, mouse, { { "relative_x", I }, { "relative_y", I }, { "relative_pos", V2 }, { "speed_x", R }, { "speed_y", R }, { "speed", V2 } } }) },
		{ button, join({ common, mods, mouse, { { "button_index", I }, { "pressed", B }, { "doubleclick", B } } }) },
		{ joy_motion, join({ common, { { "axis", I }, { "value", R } } }) },
		{ joy_button, join({ common, { { "button_index", I }, { "pressed", B }, { "pressure", R } } }) },
		// The screen events declare their positions as reals.
		{ touch, join({ common, { { "index", I }, { "x", R }, { "y", R }, { "pos", V2 }, { "pressed", B } } }) },
		{ drag, join({ common, { { "index", I }, { "x", R }, { "y", R }, { "pos", V2 }, { "relative_x", R }, { "relative_y", R }, { "relative_pos", V2 }, { "speed_x", R }, { "speed_y", R }, { "speed", V2 } } }) },
		{ action, common },
		{ none, common },
		// Nothing to list.
		{ Variant(), {} },
		{ true, {} },
		{ 3, {} },
		{ 1.5, {} },
		{ "text", {} },
		{ Image(), {} },
		{ NodePath("a/b"), {} },
		{ RID(), {} },
		{ array_of({ 1 }), {} },
		{ pool_of<int>({ 1 }), {} },
		{ pool_of<Vector2>({ Vector2() }), {} },
		{ (Object *)nullptr, {} },
	};
	for (size_t i = 0; i < rows.size(); i++) {
		const Row &row = rows[i];
		List<PropertyInfo> list;
		std::string got = listed(members_of(row.value, &list));
		EXPECT_EQ(got, listed(row.members)) << "row " << i << ": " << text(Variant::get_type_name(row.value.get_type()));
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_NONE) << "row " << i;
			EXPECT_TRUE(E->get().hint_string.empty()) << "row " << i;
			EXPECT_EQ(E->get().usage, 7u) << "row " << i;
		}
	}
	// The total is 3 common, 4 modifier, 7 mouse and 6 motion members. A key event has 3 + 4 + 4 =
	// 11. Fixed counts also guard against a mistake in join, which would otherwise shape the
	// expected list unnoticed.
	EXPECT_EQ(members_of(motion).size(), 20u);
	EXPECT_EQ(members_of(key).size(), 11u);
	// "speed" and "name" remain; the INT key 7 is left out.
	EXPECT_EQ(dict_members.size(), 2u);
}

TEST(VariantPropertyList, AppendsAndAsksObjects) {
	// The list is appended to, never cleared.
	List<PropertyInfo> list;
	list.push_back(PropertyInfo(Variant::NIL, "already there"));
	Variant(Vector3()).get_property_list(&list);
	Variant(Vector3()).get_property_list(&list);
	// One entry was there and each Vector3 adds x, y and z, so 1 + 3 + 3 = 7. The assertion stops
	// the test on a wrong size, before front and back are dereferenced.
	ASSERT_EQ(list.size(), 7);
	EXPECT_EQ(text(list.front()->get().name), "already there");
	EXPECT_EQ(text(list.back()->get().name), "z");

	// An object gives its own list.
	AccessBag *bag = memnew(AccessBag);
	bag->values["speed"] = 2.5;
	List<PropertyInfo> from_value, from_object;
	Variant(bag).get_property_list(&from_value);
	bag->get_property_list(&from_object, false);
	// Equal sizes are required before the walk, because the loop tests only E and would otherwise
	// step o past the end of a shorter list.
	ASSERT_EQ(from_value.size(), from_object.size());
	bool has_speed = false;
	const List<PropertyInfo>::Element *o = from_object.front();
	for (const List<PropertyInfo>::Element *E = from_value.front(); E; E = E->next(), o = o->next()) {
		EXPECT_EQ(text(E->get().name), text(o->get().name));
		EXPECT_EQ(E->get().type, o->get().type);
		// The type matters here: REAL comes from the 2.5 in the bag and shows that the entry was
		// made by the bag's own _get_property_list.
		has_speed = has_speed || (E->get().name == "speed" && E->get().type == Variant::REAL);
	}
	EXPECT_TRUE(has_speed);
	memdelete(bag);
}
