// Variant values: construction from native types with its truncations, the
// ownership of payloads (heap blocks, handles, counted objects), assignment
// hazards, zero(), the allocation-free copies of inline values, hashing, the
// type-strict comparisons, zero and one, the printed text, and objects that
// were freed while a value still named them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/io/ip_address.h"
#include "core/os/input_event.h"
#include "core/reference.h"
#include "core/variant.h"
#include "tests/core/variant_test_helpers.h"
#include "tests/support/nan_keys.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"

namespace {

// Deletes itself when told to, and counts its deletions.
class Tracked : public Reference {
public:
	static int deleted;
	~Tracked() { deleted++; }
};
int Tracked::deleted = 0;

class Named : public Object {
public:
	String get_type() const override { return "Named"; }
};

// One RID, released with its owner's entry at the end of the test.
struct RidSource {
	// The destructor body runs before the members are destroyed, so owner is still there to take
	// rid back. The owner is handed the address of data, which therefore lives in the same object.
	RID_Owner<int> owner;
	int data = 0;
	RID rid;

	RidSource() { rid = owner.make_rid(&data); }
	~RidSource() { owner.free(rid); }
};

// The reference hash: djb2 over 32-bit words.
uint32_t djb2(std::initializer_list<uint32_t> p_words, uint32_t p_seed) {
	// Unsigned arithmetic makes the overflow wrap modulo 2^32, which the hash relies on. From seed
	// 5381 the word 2 gives 5381 * 33 + 2 = 177575, and an empty list gives the seed itself.
	uint32_t h = p_seed;
	for (uint32_t w : p_words)
		h = h * 33 + w;
	return h;
}

// memcpy reads the pattern without breaking the aliasing rules. bits(1) is 0x3F800000 and bits(0)
// is 0, but -0.0f gives 0x80000000.
uint32_t bits(float p_f) {
	uint32_t b;
	memcpy(&b, &p_f, 4);
	return b;
}

} // namespace

// The type follows from the constructor that the argument picks. A null Object pointer and an
// empty RefPtr still give OBJECT, not NIL. Lists with a pooled element type become that typed
// array, lists of Variant, RID or Plane a general ARRAY, and faces an array of their Vector3
// corners.
TEST(VariantConstruction, NativeSourcesAndTheirTypes) {
	struct Row {
		const char *what;
		Variant value;
		Variant::Type type;
	};
	const Row rows[] = {
		{ "nothing", Variant(), Variant::NIL },
		{ "bool", Variant(true), Variant::BOOL },
		{ "int", Variant(-7), Variant::INT },
		{ "unsigned", Variant(7u), Variant::INT },
		{ "int64", Variant((int64_t)7), Variant::INT },
		{ "short", Variant((short)7), Variant::INT },
		{ "float", Variant(0.5f), Variant::REAL },
		{ "double", Variant(0.5), Variant::REAL },
		{ "String", Variant(String("a")), Variant::STRING },
		{ "C text", Variant("a"), Variant::STRING },
		{ "wide text", Variant(L"a"), Variant::STRING },
		{ "StringName", Variant(StringName("a")), Variant::STRING },
		{ "IP_Address", Variant(IP_Address("1.2.3.4")), Variant::STRING },
		{ "Vector2", Variant(Vector2(1, 2)), Variant::VECTOR2 },
		{ "Rect2", Variant(Rect2(1, 2, 3, 4)), Variant::RECT2 },
		{ "Vector3", Variant(Vector3(1, 2, 3)), Variant::VECTOR3 },
		{ "Matrix32", Variant(Matrix32()), Variant::MATRIX32 },
		{ "Plane", Variant(Plane(0, 1, 0, 2)), Variant::PLANE },
		{ "Quat", Variant(Quat()), Variant::QUAT },
		{ "AABB", Variant(AABB()), Variant::_AABB },
		{ "Matrix3", Variant(Matrix3()), Variant::MATRIX3 },
		{ "Transform", Variant(Transform()), Variant::TRANSFORM },
		{ "Color", Variant(Color()), Variant::COLOR },
		{ "Image", Variant(Image()), Variant::IMAGE },
		{ "NodePath", Variant(NodePath("a/b")), Variant::NODE_PATH },
		{ "RID", Variant(RID()), Variant::_RID },
		{ "Object", Variant((Object *)nullptr), Variant::OBJECT },
		{ "RefPtr", Variant(RefPtr()), Variant::OBJECT },
		{ "InputEvent", Variant(InputEvent()), Variant::INPUT_EVENT },
		{ "Dictionary", Variant(Dictionary()), Variant::DICTIONARY },
		{ "Array", Variant(Array()), Variant::ARRAY },
		{ "DVector<uint8_t>", Variant(DVector<uint8_t>()), Variant::RAW_ARRAY },
		{ "DVector<int>", Variant(DVector<int>()), Variant::INT_ARRAY },
		{ "DVector<real_t>", Variant(DVector<real_t>()), Variant::REAL_ARRAY },
		{ "DVector<String>", Variant(DVector<String>()), Variant::STRING_ARRAY },
		{ "DVector<Vector2>", Variant(DVector<Vector2>()), Variant::VECTOR2_ARRAY },
		{ "DVector<Vector3>", Variant(DVector<Vector3>()), Variant::VECTOR3_ARRAY },
		{ "DVector<Color>", Variant(DVector<Color>()), Variant::COLOR_ARRAY },
		{ "Vector<uint8_t>", Variant(Vector<uint8_t>()), Variant::RAW_ARRAY },
		{ "Vector<int>", Variant(Vector<int>()), Variant::INT_ARRAY },
		{ "Vector<real_t>", Variant(Vector<real_t>()), Variant::REAL_ARRAY },
		{ "Vector<String>", Variant(Vector<String>()), Variant::STRING_ARRAY },
		{ "Vector<Vector2>", Variant(Vector<Vector2>()), Variant::VECTOR2_ARRAY },
		{ "Vector<Vector3>", Variant(Vector<Vector3>()), Variant::VECTOR3_ARRAY },
		{ "Vector<Color>", Variant(Vector<Color>()), Variant::COLOR_ARRAY },
		{ "Vector<Variant>", Variant(Vector<Variant>()), Variant::ARRAY },
		{ "Vector<RID>", Variant(Vector<RID>()), Variant::ARRAY },
		{ "Vector<Plane>", Variant(Vector<Plane>()), Variant::ARRAY },
		{ "DVector<Plane>", Variant(DVector<Plane>()), Variant::ARRAY },
		{ "DVector<Face3>", Variant(DVector<Face3>()), Variant::VECTOR3_ARRAY },
	};
	for (const Row &row : rows)
		EXPECT_EQ(row.value.get_type(), row.type) << row.what;
}

// An INT keeps the low 32 bits, read as signed: 4294967295 becomes -1, 4294967296 becomes 0, and
// -4294967297, whose low bits are all ones, becomes -1. Narrower types fit and keep their value,
// so an unsigned char of 200 must not turn into -56.
TEST(VariantConstruction, IntegersTruncateAndFloatsWiden) {
	struct Row {
		const char *what;
		Variant value;
		int expected;
	};
	const Row rows[] = {
		{ "4294967295u", Variant(4294967295u), -1 },
		{ "2147483648u", Variant(2147483648u), -2147483647 - 1 },
		{ "(long)4294967296", Variant((int64_t)4294967296LL), 0 },
		{ "(long)-4294967297", Variant((int64_t)-4294967297LL), -1 },
		{ "(unsigned long)0x1234567887654321", Variant((uint64_t)0x1234567887654321ULL), (int)0x87654321 },
		{ "(unsigned char)200", Variant((unsigned char)200), 200 },
		{ "(signed char)-56", Variant((signed char)-56), -56 },
		{ "(unsigned short)65535", Variant((unsigned short)65535), 65535 },
		{ "(short)-32768", Variant((short)-32768), -32768 },
	};
	for (const Row &row : rows) {
		EXPECT_EQ(row.value.get_type(), Variant::INT) << row.what;
		EXPECT_EQ((int)row.value, row.expected) << row.what;
	}
	// A float widens exactly, so the value keeps the rounding of 0.1f and differs from the double
	// 0.1.
	EXPECT_EQ((double)Variant(0.1f), (double)0.1f);
	EXPECT_NE((double)Variant(0.1f), 0.1);
}

TEST(VariantConstruction, TypeNames) {
	// The names stand in enum order, and the array has VARIANT_MAX slots: a type added without a
	// name here would leave a null entry at the end. An index off either end, -1 or VARIANT_MAX,
	// gives an empty name.
	const char *names[Variant::VARIANT_MAX] = { "Nil", "bool", "int", "float", "String", "Vector2", "Rect2", "Vector3",
		"Matrix32", "Plane", "Quat", "AABB", "Matrix3", "Transform", "Color", "Image", "NodePath", "RID", "Object",
		"InputEvent", "Dictionary", "Array", "RawArray", "IntArray", "RealArray", "StringArray", "Vector2Array",
		"Vector3Array", "ColorArray" };
	for (int i = 0; i < Variant::VARIANT_MAX; i++)
		EXPECT_EQ(text(Variant::get_type_name((Variant::Type)i)), names[i]) << i;
	EXPECT_EQ(text(Variant::get_type_name(Variant::VARIANT_MAX)), "");
	EXPECT_EQ(text(Variant::get_type_name((Variant::Type)-1)), "");
	// A conversion check further down uses 29 as a number just past the last type, which holds
	// only while this count does.
	EXPECT_EQ((int)Variant::VARIANT_MAX, 29);
	EXPECT_LE(sizeof(Variant), 24u);
}

TEST(VariantConstruction, CountedObjectsAndPlainPointers) {
	Tracked::deleted = 0;
	// The count starts at 1. The plain pointer adds nothing to it, and the end of that value
	// leaves the object alive.
	Tracked *t = memnew(Tracked);
	{
		Variant plain(t);
		EXPECT_FALSE(plain.is_ref());
		EXPECT_EQ(t->reference_get_count(), 1); // nothing taken
	}
	EXPECT_EQ(Tracked::deleted, 0);
	{
		// The first handle takes over the starting count of 1 rather than adding to it, so handle
		// and counted together make 2. Dropping handle leaves 1, copy makes 2, clear leaves 1, and
		// the end of the block brings it to 0 and deletes the object.
		Ref<Tracked> handle(t);
		Variant counted = handle;
		EXPECT_TRUE(counted.is_ref());
		EXPECT_EQ(t->reference_get_count(), 2);
		EXPECT_EQ((Object *)counted, t);
		handle.unref();
		EXPECT_EQ(Tracked::deleted, 0); // the value keeps it alive
		Variant copy = counted;
		EXPECT_EQ(t->reference_get_count(), 2);
		counted.clear();
		EXPECT_EQ(Variant::NIL, counted.get_type());
		EXPECT_EQ(Tracked::deleted, 0);
	}
	EXPECT_EQ(Tracked::deleted, 1); // the last value released the last count
	EXPECT_FALSE(Variant(RefPtr()).is_ref());
	EXPECT_EQ((Object *)Variant(RefPtr()), nullptr);
}

// For arrays and dictionaries the answer depends on the flag given at construction, while an
// object value counts as shared even when it is null.
TEST(VariantConstruction, SharedTypes) {
	struct Row {
		const char *what;
		Variant value;
		bool shared;
	};
	const Row rows[] = {
		{ "null object", Variant((Object *)nullptr), true },
		{ "shared array", Variant(Array(true)), true },
		{ "default array", Variant(Array()), false },
		{ "shared dictionary", Variant(Dictionary(true)), true },
		{ "default dictionary", Variant(Dictionary()), false },
		{ "string", Variant("x"), false },
		{ "int array", Variant(DVector<int>()), false },
		{ "nil", Variant(), false },
	};
	for (const Row &row : rows)
		EXPECT_EQ(row.value.is_shared(), row.shared) << row.what;
}

TEST(VariantConstruction, AssignmentKeepsItsSourceAlive) {
	Variant v = 5;
	// Through this reference v is assigned to itself; an assignment that cleared its target before
	// reading the source would lose the 5.
	const Variant &same = v;
	v = same;
	EXPECT_EQ((int)v, 5);

	// The only holder of a shared array is assigned one of its own elements:
	// the element must be copied before the array is released.
	Variant holder;
	Variant *element;
	{
		Array shared(true);
		shared.push_back(String("kept"));
		holder = shared;
		// The pointer goes into the storage that holder has in common with the local array, so it
		// stays good after the block ends and only holder keeps the array.
		element = &shared[0];
	}
	holder = *element;
	EXPECT_EQ(text(holder), "kept");
}

TEST(VariantConstruction, HeapBlocksAreNotShared) {
	// Twelve floats take 48 bytes and cannot fit into a Variant of at most 24, so the payload lies
	// outside the value. If a and b had one block in common, writing the new Transform into a
	// would change b as well.
	Transform t;
	t.origin = Vector3(1, 2, 3);
	Variant a = t;
	Variant b = a;
	EXPECT_EQ(b.operator Transform().origin, Vector3(1, 2, 3));
	a = Transform();
	EXPECT_EQ(b.operator Transform().origin, Vector3(1, 2, 3));

	Image img(2, 2, false, Image::FORMAT_GRAYSCALE);
	Variant vi = img;
	Image back = vi;
	EXPECT_TRUE(back == img); // the copy shares the pixel buffer
}

// Scalars, vectors, rectangles, planes, quaternions and colors keep their type and take its
// default value, which for Quat and Color has a last component of 1, not 0. Text, Transform,
// arrays and objects turn into nil instead. The comparison is strict about types, so a zero of the
// wrong type would fail.
TEST(VariantConstruction, Zero) {
	struct Row {
		const char *what;
		Variant value;
		Variant expected;
	};
	const Row rows[] = {
		{ "nil", Variant(), Variant() },
		{ "bool", Variant(true), Variant(false) },
		{ "int", Variant(7), Variant(0) },
		{ "real", Variant(2.5), Variant(0.0) },
		{ "vector2", Variant(Vector2(1, 2)), Variant(Vector2()) },
		{ "rect2", Variant(Rect2(1, 2, 3, 4)), Variant(Rect2()) },
		{ "vector3", Variant(Vector3(1, 2, 3)), Variant(Vector3()) },
		{ "plane", Variant(Plane(1, 2, 3, 4)), Variant(Plane()) },
		{ "quat", Variant(Quat(1, 2, 3, 4)), Variant(Quat(0, 0, 0, 1)) },
		{ "color", Variant(Color(1, 0, 0, 0)), Variant(Color(0, 0, 0, 1)) },
		{ "string", Variant("x"), Variant() },
		{ "transform", Variant(Transform()), Variant() },
		{ "array", Variant(array_of({ 1 })), Variant() },
		{ "null object", Variant((Object *)nullptr), Variant() },
	};
	for (const Row &row : rows) {
		Variant v = row.value;
		v.zero();
		EXPECT_EQ(v.get_type(), row.expected.get_type()) << row.what;
		EXPECT_TRUE(v == row.expected) << row.what;
	}
}

TEST(VariantConstruction, ArraysFromNativeLists) {
	DVector<Face3> faces;
	Face3 f1(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1));
	Face3 f2(Vector3(2, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 2));
	faces.push_back(f1);
	faces.push_back(f2);
	DVector<Vector3> vertices = Variant(faces);
	// Each face adds its three corners in order: f1 fills 0 to 2 and f2 fills 3 to 5, so index 4
	// is the second corner of f2.
	ASSERT_EQ(vertices.size(), 6);
	EXPECT_EQ(vertices[4], Vector3(0, 2, 0));

	Variant empty = Vector<Variant>();
	EXPECT_EQ(empty.get_type(), Variant::ARRAY);
	EXPECT_FALSE(empty.is_shared());
	EXPECT_EQ(empty.operator Array().size(), 0);

	Vector<RID> rids;
	rids.push_back(RID());
	Array rid_array = Variant(rids);
	ASSERT_EQ(rid_array.size(), 1);
	EXPECT_EQ(rid_array[0].get_type(), Variant::_RID);

	Vector<String> strings;
	strings.push_back("a");
	strings.push_back("b");
	EXPECT_EQ(text(Variant(strings)), "[a, b]");
	// A temporary list gives its strings up only when nothing else holds them.
	Variant from_shared = Vector<String>(strings);
	EXPECT_EQ(text(from_shared), "[a, b]");
	// Had the strings been moved out of the buffer that the temporary had in common with this
	// list, they would now be missing here.
	EXPECT_EQ(strings.size(), 2);
	EXPECT_EQ(strings[0], "a"); // the sharer's strings stay
	EXPECT_EQ(strings[1], "b");
	Vector<String> sole;
	sole.push_back("c");
	sole.push_back(String("d") + "e");
	// After the move no other list holds these strings, so they may be taken instead of copied;
	// the result must read the same.
	Variant from_sole = std::move(sole);
	EXPECT_EQ(from_sole.get_type(), Variant::STRING_ARRAY);
	EXPECT_EQ(text(from_sole), "[c, de]");
	EXPECT_EQ(Variant(Vector<String>()).operator StringArray().size(), 0);

	EXPECT_EQ(varray().size(), 0);
	// A nil in the middle is an element like the others and does not end the list, so the size is
	// 3 and element 1 is nil.
	EXPECT_EQ(varray(1, Variant(), 2).size(), 3);
	EXPECT_EQ(varray(1, Variant(), 2)[1].get_type(), Variant::NIL);
	EXPECT_EQ(varray(1, 2, 3, 4, 5)[4], Variant(5));
}

TEST(VariantConstruction, InlineValuesAndHandlesCopyWithoutAllocating) {
	String s = "text";
	Array a = array_of({ 1, 2 });
	Array shared(true);
	Dictionary d;
	NodePath np("a/b");
	DVector<int> pool = pool_of<int>({ 1, 2 });
	RidSource source;
	RID rid = source.rid;

	// Text, arrays, path and pool are built before this line, so the session sees only what the
	// values do. Types that need a heap block, such as Transform, are left out of the list.
	PoolProbe::Session probe;
	{
		// The enclosing block ends before the checks, so what the destruction of these values
		// frees is counted too.
		Variant values[] = { Variant(), Variant(true), Variant(1), Variant(2.5), Variant(Vector2(1, 2)),
			Variant(Rect2(1, 2, 3, 4)), Variant(Vector3(1, 2, 3)), Variant(Plane(1, 2, 3, 4)), Variant(Quat()),
			Variant(Color()), Variant(rid), Variant((Object *)nullptr), Variant(s), Variant(a), Variant(shared),
			Variant(d), Variant(np), Variant(pool) };
		for (const Variant &v : values) {
			// The loop covers copying, filling a nil, replacing a value by one of another type and
			// assigning over a value of the same type.
			Variant copy = v;
			Variant assigned;
			assigned = copy;
			assigned = Variant(3);
			copy = v;
		}
		bool valid;
		Variant r;
		Variant::evaluate(Variant::OP_ADD, Variant(1), Variant(2), r, valid);
		Variant::evaluate(Variant::OP_MULTIPLY, Variant(Vector2(1, 2)), Variant(2.0), r, valid);
		Variant::evaluate(Variant::OP_LESS, Variant(1), Variant(2.5), r, valid);
	}
	EXPECT_TRUE(probe->alloc_sizes.empty()) << probe->alloc_sizes.size() << " allocations";
	EXPECT_EQ(probe->frees, 0);
}

// Raw, int and real arrays are hashed byte by byte, not word by word: the int 258 is 0x102 and
// gives the words 2, 1, 0, 0, so the expected values hold for a little-endian machine.
TEST(VariantHash, Table) {
	RidSource source;
	RID rid = source.rid;
	uint32_t rid_id = rid.get_id();
	Dictionary dict;
	dict[1] = 2;
	Array arr = array_of({ 1, "a" });
	Transform t(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12));

	struct Row {
		const char *what;
		Variant value;
		uint32_t expected;
	};
	// The seeds differ by type: 5381 for vectors and number arrays, 5831 for matrices, boxes and
	// the arrays of strings, vectors and colors. 177573 is 5381 * 33, one step over a zero word,
	// and 177593 is one step over 20. A Transform hashes row by row with an origin component after
	// each row, 1, 2, 3, 10 and so on; a box mixes position and size, 1, 4, 2, 5, 3, 6.
	const Row rows[] = {
		{ "nil", Variant(), 0 },
		{ "true", Variant(true), 1 },
		{ "false", Variant(false), 0 },
		{ "7", Variant(7), 7 },
		{ "-1", Variant(-1), 0xFFFFFFFFu },
		{ "1.5", Variant(1.5), 0x3FC00000u },
		{ "0.1 narrowed", Variant(0.1), bits(0.1f) },
		{ "string", Variant("abc"), String("abc").hash() },
		{ "node path", Variant(NodePath("a/b")), NodePath("a/b").hash() },
		{ "rid", Variant(rid), 177573u + rid_id },
		{ "null object", Variant((Object *)nullptr), 177573u },
		{ "vector2", Variant(Vector2(1, 2)), djb2({ bits(1), bits(2) }, 5381) },
		{ "rect2", Variant(Rect2(1, 2, 3, 4)), djb2({ bits(1), bits(2), bits(3), bits(4) }, 5381) },
		{ "vector3", Variant(Vector3(1, 2, 3)), djb2({ bits(1), bits(2), bits(3) }, 5381) },
		{ "plane", Variant(Plane(1, 2, 3, 4)), djb2({ bits(1), bits(2), bits(3), bits(4) }, 5381) },
		{ "quat", Variant(Quat()), djb2({ 0, 0, 0, bits(1) }, 5381) },
		{ "color", Variant(Color(1, 0.5, 0, 1)), djb2({ bits(1), bits(0.5), 0, bits(1) }, 5381) },
		{ "matrix32", Variant(Matrix32()), djb2({ bits(1), 0, 0, bits(1), 0, 0 }, 5831) },
		{ "aabb", Variant(AABB(Vector3(1, 2, 3), Vector3(4, 5, 6))), djb2({ bits(1), bits(4), bits(2), bits(5), bits(3), bits(6) }, 5831) },
		{ "matrix3", Variant(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9)), djb2({ bits(1), bits(2), bits(3), bits(4), bits(5), bits(6), bits(7), bits(8), bits(9) }, 5831) },
		{ "transform", Variant(t), djb2({ bits(1), bits(2), bits(3), bits(10), bits(4), bits(5), bits(6), bits(11), bits(7), bits(8), bits(9), bits(12) }, 5831) },
		{ "image", Variant(Image()), 0 },
		{ "empty array", Variant(Array()), 177573u },
		{ "array", Variant(arr), djb2({ 1, String("a").hash() }, 177573u) },
		{ "empty dictionary", Variant(Dictionary()), 177593u },
		{ "dictionary", Variant(dict), djb2({ 1, 2 }, 177593u) },
		{ "empty raw array", Variant(DVector<uint8_t>()), 5381 },
		{ "raw array", Variant(pool_of<uint8_t>({ 1, 200 })), djb2({ 1, 200 }, 5381) },
		{ "empty int array", Variant(DVector<int>()), 5381 },
		{ "int array", Variant(pool_of<int>({ 258 })), djb2({ 2, 1, 0, 0 }, 5381) },
		{ "real array", Variant(pool_of<real_t>({ 1.0f })), djb2({ 0, 0, 0x80, 0x3f }, 5381) },
		{ "empty string array", Variant(DVector<String>()), 5831 },
		{ "string array", Variant(pool_of<String>({ "a", "b" })), djb2({ String("a").hash(), String("b").hash() }, 5831) },
		{ "vector2 array", Variant(pool_of<Vector2>({ Vector2(1, 2) })), djb2({ bits(1), bits(2) }, 5831) },
		{ "vector3 array", Variant(pool_of<Vector3>({ Vector3(1, 2, 3) })), djb2({ bits(1), bits(2), bits(3) }, 5831) },
		{ "color array", Variant(pool_of<Color>({ Color() })), djb2({ 0, 0, 0, bits(1) }, 5831) },
		{ "empty color array", Variant(DVector<Color>()), 5831 },
	};
	for (const Row &row : rows)
		EXPECT_EQ(row.value.hash(), row.expected) << row.what;

	Object *obj = memnew(Object);
	// A live object hashes by its address, of which only the low 32 bits are used, added to the
	// hash of a null object.
	EXPECT_EQ(Variant(obj).hash(), 177573u + (uint32_t)(uintptr_t)obj);
	memdelete(obj);
}

TEST(VariantHash, EqualValuesHashAlike) {
	// Events compare by kind and that kind's fields: ids, devices and the bytes
	// an earlier kind left in the shared storage do not count.
	InputEvent key;
	key.type = InputEvent::KEY;
	key.key.scancode = 65;
	InputEvent same_key = key;
	same_key.ID = 9;
	same_key.device = 3;
	same_key.mouse_motion.speed_x = 7.5f; // beyond the key's own fields
	InputEvent none, other_none;
	// Both events have no kind, so no field counts, and the bytes written here must change neither
	// the comparison nor the hash.
	other_none.ID = 4;
	other_none.screen_drag.x = 12;
	InputEvent drag;
	drag.type = InputEvent::SCREEN_DRAG;
	drag.screen_drag.x = 5;
	InputEvent same_drag = drag;
	same_drag.screen_drag.speed_x = 2; // not compared
	InputEvent joy;
	joy.type = InputEvent::JOYSTICK_MOTION;
	joy.joy_motion.axis_value = 0.0f;
	InputEvent same_joy = joy;
	// 0.0 and -0.0 are equal as numbers but differ in the sign bit, so a hash over the raw bits
	// would split equal values.
	same_joy.joy_motion.axis_value = -0.0f;

	const struct {
		const char *what;
		Variant a, b;
	} rows[] = {
		{ "real zeros", Variant(0.0), Variant(-0.0) },
		{ "vector2 zeros", Variant(Vector2(0, 0)), Variant(Vector2(-0.0f, 0)) },
		{ "vector3 zeros", Variant(Vector3(0, -0.0f, 1)), Variant(Vector3(-0.0f, 0, 1)) },
		{ "color zeros", Variant(Color(0, 0, 0, 1)), Variant(Color(-0.0f, 0, 0, 1)) },
		{ "transform zeros", Variant(Transform()), Variant(Transform(Matrix3(1, -0.0f, 0, 0, 1, 0, 0, 0, 1), Vector3())) },
		{ "real array zeros", Variant(pool_of<real_t>({ 0.0f, 1 })), Variant(pool_of<real_t>({ -0.0f, 1 })) },
		{ "vector2 array zeros", Variant(pool_of<Vector2>({ Vector2(0, 1) })), Variant(pool_of<Vector2>({ Vector2(-0.0f, 1) })) },
		{ "key events", Variant(key), Variant(same_key) },
		{ "empty events", Variant(none), Variant(other_none) },
		{ "drag events", Variant(drag), Variant(same_drag) },
		{ "joystick zeros", Variant(joy), Variant(same_joy) },
	};
	for (const auto &row : rows) {
		// Equal hashes are required only of equal values, so a row that does not compare equal
		// ends the test here.
		ASSERT_TRUE(row.a == row.b) << row.what;
		EXPECT_EQ(row.a.hash(), row.b.hash()) << row.what;
	}

	// The non-zero patterns are kept: a key of another code hashes apart.
	InputEvent other_key = key;
	other_key.key.scancode = 66;
	EXPECT_NE(Variant(key).hash(), Variant(other_key).hash());
	// Zero hashes to the all-zero pattern, and -0.0 is brought to it.
	EXPECT_EQ(Variant(0.0).hash(), 0u);

	// What a map keyed by values then finds.
	Dictionary d;
	d[Variant(0.0)] = 1;
	d[Variant(key)] = 2;
	// A hash map looks only among keys with a matching hash before it compares, so an equal key
	// hashed otherwise would not be found.
	EXPECT_TRUE(d.has(Variant(-0.0)));
	EXPECT_TRUE(d.has(Variant(same_key)));
}

// Values of different types are unequal and are ordered by their place in the enum, so 1 is less
// than 1.0 and nil less than a null object. The strictness holds for elements too: [1] and [1.0]
// differ. Dictionaries compare by identity, so two empty ones are unequal while one dictionary
// equals itself.
TEST(VariantCompare, TypeStrictEqualityAndOrder) {
	Dictionary d;
	Array shared(true);
	struct Row {
		const char *what;
		Variant a, b;
		bool eq, lt;
	};
	const Row rows[] = {
		{ "1 and 1.0", Variant(1), Variant(1.0), false, true }, // INT comes before REAL
		{ "1.0 and 1", Variant(1.0), Variant(1), false, false },
		{ "nil and nil", Variant(), Variant(), true, false },
		{ "nil and null object", Variant(), Variant((Object *)nullptr), false, true },
		{ "text and 5", Variant("a"), Variant(5), false, false },
		{ "texts", Variant("a"), Variant("b"), false, true },
		{ "1 and 1", Variant(1), Variant(1), true, false },
		{ "dictionaries apart", Variant(Dictionary()), Variant(Dictionary()), false, false },
		{ "one dictionary", Variant(d), Variant(d), true, false },
		{ "arrays alike", Variant(array_of({ 1, 2 })), Variant(array_of({ 1, 2 })), true, true },
		{ "[1] and [1.0]", Variant(array_of({ 1 })), Variant(array_of({ 1.0 })), false, false },
		{ "one shared array", Variant(shared), Variant(shared), true, false },
		{ "rects", Variant(Rect2()), Variant(Rect2(1, 1, 1, 1)), false, false }, // no order
		{ "colors alike", Variant(Color()), Variant(Color()), true, false },
		{ "paths", Variant(NodePath("a")), Variant(NodePath("a")), true, false },
	};
	for (const Row &row : rows) {
		EXPECT_EQ(row.a == row.b, row.eq) << row.what;
		EXPECT_EQ(row.a != row.b, !row.eq) << row.what;
		EXPECT_EQ(row.a < row.b, row.lt) << row.what;
	}
}

// Nil counts as both. Numbers and vectors are one only when their components are 1, so 2 is
// neither. For text, transforms, arrays and pools, one simply means not zero: an array holding a
// single 0 is not empty and therefore one, even though its element is 0.
TEST(VariantCompare, ZeroAndOne) {
	struct Row {
		const char *what;
		Variant value;
		bool zero, one;
	};
	const Row rows[] = {
		{ "nil", Variant(), true, true },
		{ "false", Variant(false), true, false },
		{ "true", Variant(true), false, true },
		{ "0", Variant(0), true, false },
		{ "1", Variant(1), false, true },
		{ "1.0", Variant(1.0), false, true },
		{ "2", Variant(2), false, false },
		{ "empty text", Variant(""), true, false },
		{ "text", Variant("x"), false, true },
		{ "zero vector2", Variant(Vector2()), true, false },
		{ "one vector3", Variant(Vector3(1, 1, 1)), false, true },
		{ "rect of ones", Variant(Rect2(1, 1, 1, 1)), false, true },
		{ "plane of ones", Variant(Plane(1, 1, 1, 1)), false, true },
		{ "default color", Variant(Color()), true, false },
		{ "white", Variant(Color(1, 1, 1, 1)), false, true },
		{ "default quat", Variant(Quat()), true, false },
		{ "identity transform", Variant(Transform()), true, false },
		{ "moved transform", Variant(Transform(Matrix3(), Vector3(1, 0, 0))), false, true },
		{ "identity matrix32", Variant(Matrix32()), true, false },
		{ "zero aabb", Variant(AABB()), true, false },
		{ "empty image", Variant(Image()), true, false },
		{ "empty path", Variant(NodePath()), true, false },
		{ "empty rid", Variant(RID()), true, false },
		{ "null object", Variant((Object *)nullptr), true, false },
		{ "no event", Variant(InputEvent()), true, false },
		{ "empty array", Variant(Array()), true, false },
		{ "array", Variant(array_of({ 0 })), false, true },
		{ "empty dictionary", Variant(Dictionary()), true, false },
		{ "empty pool", Variant(DVector<int>()), true, false },
		{ "pool", Variant(pool_of<int>({ 0 })), false, true },
	};
	for (const Row &row : rows) {
		EXPECT_EQ(row.value.is_zero(), row.zero) << row.what;
		EXPECT_EQ(row.value.is_one(), row.one) << row.what;
	}
}

TEST(VariantText, Table) {
	Dictionary dict;
	// Inserted before "a", yet printed after it: the text lists the entries by key, not by
	// insertion.
	dict["b"] = Vector2(1, 2);
	dict["a"] = 1;
	Dictionary nested;
	nested[1] = array_of({ "x" });
	Object *named = memnew(Named);
	// The instance id is given at run time, so the expected text is built from the object.
	std::string named_text = "[Named:" + std::to_string(named->get_instance_ID()) + "]";
	InputEvent ev;
	ev.type = InputEvent::JOYSTICK_MOTION;
	ev.device = 2;
	ev.joy_motion.axis = 1;
	ev.joy_motion.axis_value = 0.5;

	struct Row {
		const char *what;
		Variant value;
		std::string expected;
	};
	// Reals print with at most six decimals and no exponent: 0.1234567 rounds to 0.123457 and 1e20
	// is written out in full. Strings get no quotes inside containers, so the text "1" and the
	// number 1 would look alike there.
	const Row rows[] = {
		{ "nil", Variant(), "" },
		{ "false", Variant(false), "False" },
		{ "true", Variant(true), "True" },
		{ "int", Variant(-42), "-42" },
		{ "2.0", Variant(2.0), "2" },
		{ "0.5", Variant(0.5), "0.5" },
		{ "1e20", Variant(1e20), "100000000000000000000" },
		{ "0.1234567", Variant(0.1234567), "0.123457" },
		{ "one third", Variant(1.0 / 3.0), "0.333333" },
		{ "negative zero", Variant(-0.0), "-0" },
		{ "string", Variant("hello"), "hello" },
		{ "vector2", Variant(Vector2(1, 2.5)), "(1, 2.5)" },
		{ "rect2", Variant(Rect2(0, 0, 10, 20)), "(0, 0, 10, 20)" },
		{ "vector3", Variant(Vector3(1, 2, 3)), "(1, 2, 3)" },
		{ "matrix32", Variant(Matrix32()), "((1, 0), (0, 1), (0, 0))" },
		{ "plane", Variant(Plane(0, 1, 0, 5)), "0, 1, 0, 5" },
		{ "quat", Variant(Quat()), "(0, 0, 0, 1)" },
		{ "aabb", Variant(AABB(Vector3(), Vector3(1, 1, 1))), "0, 0, 0 - 1, 1, 1" },
		{ "matrix3", Variant(Matrix3()), "((1, 0, 0), (0, 1, 0), (0, 0, 1))" },
		{ "transform", Variant(Transform()), "1, 0, 0, 0, 1, 0, 0, 0, 1 - 0, 0, 0" },
		{ "color", Variant(Color(1, 0.5, 0, 1)), "1,0.5,0,1" },
		{ "image", Variant(Image()), "[Image]" },
		{ "node path", Variant(NodePath("/root/Player:position")), "/root/Player:position" },
		{ "rid", Variant(RID()), "[RID]" },
		{ "null object", Variant((Object *)nullptr), "[Object:null]" },
		{ "object", Variant(named), named_text },
		{ "input event", Variant(ev), "Device 2 ID 0 Event: JoystickMotion Axis: 1 Value: 0.5" },
		{ "no event", Variant(InputEvent()), "Event: None" },
		{ "dictionary", Variant(dict), "(a:1), (b:(1, 2))" },
		{ "nested dictionary", Variant(nested), "(1:[x])" },
		{ "empty dictionary", Variant(Dictionary()), "" },
		{ "keys that do not equal themselves", Variant(dictionary_with_nan_keys()), "((nan, 0):2), (a:3), (nan:1)" },
		{ "array", Variant(array_of({ 1, "hello", array_of({ 2, 3 }) })), "[1, hello, [2, 3]]" },
		{ "text and int", Variant(array_of({ "x", 1 })), "[x, 1]" },
		{ "dictionary in array", Variant(array_of({ Variant(dict) })), "[(a:1), (b:(1, 2))]" },
		{ "empty array", Variant(Array()), "[]" },
		{ "raw array", Variant(pool_of<uint8_t>({ 1, 2 })), "[RawArray]" },
		{ "int array", Variant(pool_of<int>({ 1, 2, 3 })), "[1, 2, 3]" },
		{ "real array", Variant(pool_of<real_t>({ 0.5, 1 })), "[0.5, 1]" },
		{ "string array", Variant(pool_of<String>({ "a", "b" })), "[a, b]" },
		{ "vector2 array", Variant(pool_of<Vector2>({ Vector2(1, 2), Vector2(3, 4) })), "[(1, 2), (3, 4)]" },
		{ "vector3 array", Variant(pool_of<Vector3>({ Vector3(1, 2, 3) })), "[(1, 2, 3)]" },
		{ "color array", Variant(pool_of<Color>({ Color() })), "[ColorArray]" },
	};
	for (const Row &row : rows)
		EXPECT_EQ(text(row.value), row.expected) << row.what;

	EXPECT_EQ(text(String(Color(1, 0.5, 0, 1))), "1, 0.5, 0, 1"); // the colour's own text keeps its blanks
	// The row names this object without holding a count, so it has to be deleted by hand, and only
	// after the loop has printed it.
	memdelete(named);
}

TEST(VariantText, ContainersHoldingThemselvesEndWithAReport) {
	// Shared, so that the elements pushed below are the array itself.
	Array a(true);
	a.push_back(1);
	a.push_back(a);
	// A second reference to itself doubles the paths at each level, so a limit on depth alone
	// would still leave an exponential walk.
	a.push_back(a);
	Dictionary d(true);
	d["self"] = d;

	ReportCapture capture;
	std::string printed = text(Variant(a));
	// Searching backwards from 0 can match only at position 0, so this checks the beginning of the
	// text.
	EXPECT_EQ(printed.rfind("[1, [1, [1, ", 0), 0u);
	EXPECT_NE(printed.find("[...]"), std::string::npos);
	// One walk gives one report, however many paths lead to the limit.
	EXPECT_EQ(capture.count(), 1u);

	Variant(a).hash();
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_FALSE(text(Variant(d)).empty());
	Variant(d).hash();
	EXPECT_EQ(capture.count(), 4u);

	// Two distinct cycles: comparing walks both until the limit.
	Array b(true);
	b.push_back(b);
	Array c(true);
	c.push_back(c);
	// The two nest in step, so no level shows a difference; at the limit the comparison gives up
	// and answers false.
	EXPECT_FALSE(Variant(b) == Variant(c));
	EXPECT_EQ(capture.count(), 5u);
	(void)(Variant(b) < Variant(c));
	EXPECT_EQ(capture.count(), 6u);
	for (const std::string &report : capture.texts())
		EXPECT_EQ(report, "Max recursion depth reached: a container holds itself.");

	// Break the cycles, or the counts would keep the records alive.
	a.clear();
	b.clear();
	c.clear();
	d.clear();
}

TEST(VariantObjects, AFreedObjectReadsAsNull) {
	Named *obj = memnew(Named);
	Variant v(obj);
	Variant copy = v;
	bool live_valid;
	// The value is true while the object lives, so the false found later comes from the deletion.
	EXPECT_TRUE(v.booleanize(live_valid));
	memdelete(obj);

	struct Row {
		const char *what;
		bool value;
	};
	Variant nil;
	Variant::CallError err;
	v.call("anything", nullptr, 0, err);
	bool valid;
	// The entries are evaluated in the order written. In the second one && makes booleanize run
	// first, so valid is read after it has been set.
	const Row rows[] = {
		{ "prints as null", text(v) == "[Object:null]" },
		{ "is false", !v.booleanize(valid) && valid },
		{ "equals nil", Variant::evaluate(Variant::OP_EQUAL, v, nil).booleanize(valid) },
		{ "equals a null object", v == Variant((Object *)nullptr) },
		{ "equals its copy", v == copy },
		{ "converts to null", (Object *)v == nullptr },
		{ "is zero", v.is_zero() },
		{ "hashes as null", v.hash() == Variant((Object *)nullptr).hash() },
		{ "calls find no instance", err.error == Variant::CallError::CALL_ERROR_NULL_INSTANCE },
	};
	for (const Row &row : rows)
		EXPECT_TRUE(row.value) << row.what;

	// A later object never takes the freed one's place.
	Named *later = memnew(Named);
	EXPECT_EQ(text(v), "[Object:null]");
	memdelete(later);
}

namespace {

// Has no "get_rid": every call fails.
class NoRid : public Object {};

// Answers "get_rid" with the RID it was given.
class WithRid : public Object {
public:
	RID rid;
	// The error is written on both paths, so a caller does not read one left from an earlier call.
	Variant call(const StringName &p_method, const Variant **, int, Variant::CallError &r_error) override {
		if (String(p_method) != "get_rid") {
			r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
			return Variant();
		}
		r_error.error = Variant::CallError::CALL_OK;
		return rid;
	}
};

} // namespace

// Reals lose their fraction toward zero, and a finite one out of range wraps modulo 2^32 or 2^64
// where a plain C++ cast would be undefined: 3e9 - 4294967296 gives -1294967296. NaN and infinity
// give 0. An unsigned char keeps the low 8 bits, so 300 becomes 300 - 256 = 44.
TEST(VariantConversion, Numbers) {
	struct Row {
		const char *what;
		int64_t got, expected;
	};
	const Row rows[] = {
		{ "1.9 as int", (int)Variant(1.9), 1 },
		{ "-1.9 as int", (int)Variant(-1.9), -1 },
		{ "300 as unsigned char", (unsigned char)Variant(300), 44 },
		{ "-1 as int64", (int64_t)Variant(-1), -1 },
		{ "-1 as uint64", (int64_t)(uint64_t)Variant(-1), -1 },
		{ "the text 12.7 as int", (int)Variant("12.7"), 12 },
		{ "true as int", (int)Variant(true), 1 },
		{ "an array as int", (int)Variant(Array()), 0 },
		{ "NaN as int", (int)Variant(NAN), 0 },
		{ "infinity as int", (int)Variant(INFINITY), 0 },
		{ "3e9 as int wraps", (int)Variant(3e9), (int)(int32_t)(uint32_t)3000000000u },
		{ "-3e9 as int wraps", (int)Variant(-3e9), (int)(int32_t)(uint32_t)(uint64_t)(int64_t)-3000000000LL },
		{ "1e19 as int64 wraps", (int64_t)Variant(1e19), (int64_t)(uint64_t)10000000000000000000ULL },
		{ "1e30 as int wraps", (int)Variant(1e30), 0 }, // the double nearest 10^30 is a multiple of 2^32
	};
	for (const Row &row : rows)
		EXPECT_EQ(row.got, row.expected) << row.what;
	// 16777217 is 2^24 + 1, one bit more than a float can hold: it rounds to 16777216 as a float,
	// so the way to double must not pass through float.
	EXPECT_EQ((double)Variant(16777217), 16777217.0);
	EXPECT_EQ((float)Variant(16777217), 16777216.0f);
	EXPECT_EQ((float)Variant(true), 1.0f);
	EXPECT_EQ((double)Variant("2.5e1"), 25.0);
}

TEST(VariantConversion, ValuesAndTables) {
	// The conversion itself works by dropping z, although can_convert denies the pair: the table
	// and the operators answer separately.
	EXPECT_EQ((Vector2)Variant(Vector3(1, 2, 3)), Vector2(1, 2));
	EXPECT_FALSE(Variant::can_convert(Variant::VECTOR3, Variant::VECTOR2));
	EXPECT_TRUE(Variant::can_convert(Variant::NIL, Variant::OBJECT));
	EXPECT_FALSE(Variant::can_convert(Variant::NIL, Variant::INT));
	EXPECT_TRUE(Variant::can_convert(Variant::INT, Variant::NIL));
	EXPECT_FALSE(Variant::can_convert(Variant::OBJECT, Variant::STRING));
	EXPECT_TRUE(Variant::can_convert(Variant::DICTIONARY, Variant::STRING));
	EXPECT_TRUE(Variant::can_convert(Variant::INT, Variant::STRING));
	// The strict table refuses an int as text and a text as bool, which the loose one allows, but
	// keeps path to text.
	EXPECT_FALSE(Variant::can_convert_strict(Variant::INT, Variant::STRING));
	EXPECT_TRUE(Variant::can_convert_strict(Variant::NODE_PATH, Variant::STRING));
	EXPECT_TRUE(Variant::can_convert(Variant::STRING, Variant::BOOL));
	EXPECT_FALSE(Variant::can_convert_strict(Variant::STRING, Variant::BOOL));
	EXPECT_TRUE(Variant::can_convert(Variant::MATRIX32, Variant::TRANSFORM));
	EXPECT_FALSE(Variant::can_convert(Variant::INT, (Variant::Type)29));

	// The bytes are read as red, green, blue and alpha from the top: FF, 00, 00, FF. The cast to
	// int makes the number negative, and its bits must still give the same colour.
	Color red = Variant((int)0xFF0000FFu);
	EXPECT_EQ(red, Color(1, 0, 0, 1));
	EXPECT_EQ((Color)Variant("#ff0000"), Color(1, 0, 0, 1));
	EXPECT_EQ((Color)Variant(1.5), Color());

	EXPECT_EQ(text(String(StringName(Variant(NodePath("/root"))))), "root");
	EXPECT_EQ(text(String(StringName(Variant(NodePath("a/b"))))), "a/b");
	EXPECT_EQ(text(String(StringName(Variant(5)))), "5");

	Transform t;
	t.basis = Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9);
	t.origin = Vector3(10, 11, 12);
	Matrix32 m = Variant(t);
	// Each of the first two elements is a basis column without its z part: the rows 1 2 3 and 4 5
	// 6 give (1, 4) and (2, 5). The third is the origin's x and y.
	EXPECT_EQ(m.elements[0], Vector2(1, 4));
	EXPECT_EQ(m.elements[1], Vector2(2, 5));
	EXPECT_EQ(m.elements[2], Vector2(10, 11));
	EXPECT_EQ(Variant(Matrix32()).operator Transform(), Transform());
}

TEST(VariantConversion, ArraysElementByElement) {
	DVector<String> strings = pool_of<String>({ "1", "x" });
	DVector<int> ints = Variant(strings);
	ASSERT_EQ(ints.size(), 2);
	EXPECT_EQ(ints[0], 1);
	// A text without a number becomes 0 and keeps its place, so the sizes agree.
	EXPECT_EQ(ints[1], 0);

	DVector<String> back = Variant(pool_of<int>({ 65 }));
	ASSERT_EQ(back.size(), 1);
	EXPECT_EQ(text(back[0]), "65");

	// Seven corners make two whole faces and the last corner is dropped. Corner 2 of face 1 is
	// element 1 * 3 + 2 = 5.
	DVector<Vector3> seven;
	for (int i = 0; i < 7; i++)
		seven.push_back(Vector3(i, 0, 0));
	DVector<Face3> faces = Variant(seven);
	ASSERT_EQ(faces.size(), 2);
	EXPECT_EQ(faces[1].vertex[2], Vector3(5, 0, 0));

	Array mixed;
	mixed.push_back(Vector3(1, 2, 3));
	// Not a vector, so it turns into a default Vector2 instead of being skipped or ending the
	// conversion.
	mixed.push_back(7);
	DVector<Vector2> v2 = Variant(mixed);
	ASSERT_EQ(v2.size(), 2);
	EXPECT_EQ(v2[0], Vector2(1, 2));
	EXPECT_EQ(v2[1], Vector2());

	Array from_pool = Variant(pool_of<real_t>({ 0.5 }));
	ASSERT_EQ(from_pool.size(), 1);
	EXPECT_EQ(from_pool[0].get_type(), Variant::REAL);
	EXPECT_FALSE(from_pool.is_shared());

	Vector<Plane> planes = Variant(array_of({ Plane(1, 0, 0, 1), 5 }));
	ASSERT_EQ(planes.size(), 2);
	EXPECT_EQ(planes[0], Plane(1, 0, 0, 1));
	EXPECT_EQ(planes[1], Plane());
	EXPECT_EQ(Dictionary(Variant(5)).size(), 0);
}

TEST(VariantConversion, AddressesAndRids) {
	EXPECT_EQ(text(String(IP_Address(Variant(pool_of<int>({ 192, 168, 0, 1 }))))), "192.168.0.1");
	{
		ReportCapture capture; // three numbers: parsed from "[1, 2, 3]", which fails
		EXPECT_EQ(text(String(IP_Address(Variant(pool_of<int>({ 1, 2, 3 }))))), "0.0.0.0");
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Method/Function Failed." }));
	}
	EXPECT_EQ(text(String(IP_Address(Variant("10.0.0.7")))), "10.0.0.7");

	NoRid *none = memnew(NoRid);
	EXPECT_FALSE(RID(Variant(none)).is_valid());
	memdelete(none);

	RidSource source;
	WithRid *with = memnew(WithRid);
	// The conversion to RID calls get_rid on the object, so this id has to come back unchanged.
	with->rid = source.rid;
	EXPECT_EQ(RID(Variant(with)).get_id(), source.rid.get_id());
	memdelete(with);
}

TEST(IPAddress, TextForms) {
	struct Row {
		const char *input;
		const char *printed;
		int reports;
	};
	const Row rows[] = {
		{ "1.2.3.4", "1.2.3.4", 0 },
		{ "300.256.1.0", "0.0.0.0", 1 },
		{ "1.2.3", "0.0.0.0", 1 },
		{ "::1", "0:0:0:0:0:0:0:1", 0 },
		{ "1:2", "1:2:0:0:0:0:0:0", 0 },
		{ "fe80::1:2", "fe80:0:0:0:0:0:1:2", 0 },
		{ "12345::", "1234:0:0:0:0:0:0:0", 0 },
		{ "::ffff:1.2.3.4", "0:0:0:0:0:ffff:102:304", 0 },
		{ "1:x::", "0.0.0.0", 1 },
	};
	for (const Row &row : rows) {
		ReportCapture capture;
		EXPECT_EQ(text(String(IP_Address(String(row.input)))), row.printed) << row.input;
		EXPECT_EQ((int)capture.count(), row.reports) << row.input;
	}
	EXPECT_EQ(text(String(IP_Address())), "0.0.0.0");
	EXPECT_TRUE(IP_Address() == IP_Address("0.0.0.0"));
	// Only the low 8 bits of a part are kept: 260 - 256 = 4.
	EXPECT_EQ(text(String(IP_Address(1, 2, 3, 260))), "1.2.3.4");
	// Each 32-bit number fills two groups: 0x20010db8 gives 2001 and db8, and the final 1 gives 0
	// and 1.
	EXPECT_EQ(text(String(IP_Address(0x20010db8, 0, 0, 1, IP_Address::TYPE_IPV6))), "2001:db8:0:0:0:0:0:1");
	ReportCapture capture;
	// Numbers need a definite kind of address; with TYPE_ANY the object is left without a type and
	// one report is made.
	IP_Address bad(1, 2, 3, 4, IP_Address::TYPE_ANY);
	EXPECT_EQ(bad.type, IP_Address::TYPE_NONE);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Method/Function Failed." }));
}
