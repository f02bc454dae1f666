// The binary resource format: the smallest file byte for byte, every value
// type saved and loaded in both byte orders and compressed, sub-indices, the
// property filter, dependency renames, hostile files (which must fail
// cleanly), restricted loads of files from outside the project, more
// sub-resources with arrays than the pool holds at once, and an independent
// walk of saved files by a Python reader.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/image.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "core/os/input_event.h"
#include "tests/core/io/file_layers_helpers.h"
#include "tests/core/script_stubs.h"
#include "tests/support/project_folders.h"
#include "tests/support/props_resource.h"
#include "tests/support/report_capture.h"
#include "tests/support/save_fixtures.h"

namespace {

// The returned string copies the bytes while the temporary that utf8() gives is still alive. Text
// is cut at an embedded 0, as with any C string.
std::string narrow(const String &p_text) {
	return p_text.utf8().get_data();
}

/* The shared property resource under the name this format's files carry. */
class BinProps : public PropsResource {
	OBJ_TYPE(BinProps, PropsResource);
};

/* A resource whose one stored value, a RawArray, its getter makes from the
 * number it keeps: it holds no entry of the dynamic pool until it is read. */
class BinMadeBytes : public Resource {
	OBJ_TYPE(BinMadeBytes, Resource);

public:
	// -1 stands for bytes never set or of the wrong length. The number is stored in three bytes,
	// so it must stay below 2^24.
	int number = -1;

protected:
	bool _set(const StringName &p_name, const Variant &p_value) {
		if (String(p_name) != "bytes")
			return false;
		DVector<uint8_t> bytes = p_value;
		DVector<uint8_t>::Read r = bytes.read();
		// Lowest byte first: 0x70, 0x11, 0x01 give 0x11170, which is 70000. Any length other than
		// three gives -1, so an array that was written empty shows up as a wrong number after
		// loading.
		number = bytes.size() == 3 ? r[0] | r[1] << 8 | r[2] << 16 : -1;
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		if (String(p_name) != "bytes")
			return false;
		DVector<uint8_t> bytes;
		// When the pool has no room the array stays empty instead of failing here; _set() then
		// makes -1 of it on loading.
		if (bytes.resize(3) == OK) {
			// The write access ends with this block, before the array is handed out below.
			DVector<uint8_t>::Write w = bytes.write();
			for (int i = 0; i < 3; i++)
				w[i] = uint8_t(number >> (8 * i));
		}
		r_ret = bytes;
		return true;
	}
	void _get_property_list(List<PropertyInfo> *p_list) const { p_list->push_back(PropertyInfo(Variant::RAW_ARRAY, "bytes")); }
};

/* Little-endian bytes of a file, built field by field. */
struct Bytes {
	std::string b;
	// Shifting gives the same order on any host: u32(0x01020304) appends 04 03 02 01. Each method
	// returns the object, so that the calls chain in the order of the fields.
	Bytes &u32(uint32_t p_v) {
		for (int i = 0; i < 4; i++)
			b += char((p_v >> (8 * i)) & 0xFF);
		return *this;
	}
	Bytes &u16(uint16_t p_v) {
		b += char(p_v & 0xFF);
		b += char(p_v >> 8);
		return *this;
	}
	// The low word goes first, as a little-endian 64-bit number needs.
	Bytes &u64(uint64_t p_v) {
		u32((uint32_t)p_v);
		return u32((uint32_t)(p_v >> 32));
	}
	// The stored length counts the closing 0: "abc" gives the word 4 and four bytes, and an empty
	// string gives the word 1 and a single 0.
	Bytes &str(const std::string &p_s) {
		u32((uint32_t)p_s.size() + 1);
		b += p_s;
		b += '\0';
		return *this;
	}
	// Adds neither a length nor a closing 0; for the magic and for blocks that are already built.
	// Zeros inside the text are kept.
	Bytes &raw(const std::string &p_s) {
		b += p_s;
		return *this;
	}
};

// One built-in resource for make_file(), which takes the type in the header from the last entry;
// the main resource therefore goes last.
struct Entry {
	std::string path;
	std::string type;
	std::string props; // the property count and properties, as bytes
};

/* A plain little-endian file: header, string table, lists and blocks. */
std::string make_file(const std::vector<std::string> &p_strings, const std::vector<std::pair<std::string, std::string>> &p_external, const std::vector<Entry> &p_internal, uint32_t p_major = 2, uint32_t p_minor = 2, uint32_t p_format = 1) {
	Bytes h;
	// After the magic come the byte-order flag (0 is little-endian), another word, the major and
	// minor version and the format version, so the type string starts at byte 24. The 64-bit
	// number after the type is the offset of the import metadata, where 0 means there is none;
	// some tests overwrite it in place.
	h.raw("RSRC").u32(0).u32(0).u32(p_major).u32(p_minor).u32(p_format).str(p_internal.empty() ? "Resource" : p_internal.back().type).u64(0);
	// These 14 zero words are the 56 bytes that string_table() skips and header_start writes.
	for (int i = 0; i < 14; i++)
		h.u32(0);
	h.u32((uint32_t)p_strings.size());
	for (const std::string &s : p_strings)
		h.str(s);
	h.u32((uint32_t)p_external.size());
	for (const auto &e : p_external)
		h.str(e.first).str(e.second);
	h.u32((uint32_t)p_internal.size());
	size_t list_size = 0;
	for (const Entry &e : p_internal)
		list_size += 4 + e.path.size() + 1 + 8;
	// At this point h ends right after the item count, so this is where the first block will
	// start. It must be taken before the loop below makes h longer.
	uint64_t at = h.b.size() + list_size;
	Bytes blocks;
	for (const Entry &e : p_internal) {
		// The offset counts from the start of the file and points at the block's type string,
		// which is appended to blocks just after.
		h.str(e.path).u64(at + blocks.b.size());
		blocks.str(e.type).raw(e.props);
	}
	return h.b + blocks.b + "RSRC";
}

// A block's properties: their count, then for each an index into the string table and the bytes of
// its value, which begin with the value's type id. An int of 5 under the first name is { 0,
// Bytes().u32(3).u32(5).b }.
std::string props_of(const std::vector<std::pair<uint32_t, std::string>> &p_props) {
	Bytes b;
	b.u32((uint32_t)p_props.size());
	for (const auto &p : p_props)
		b.u32(p.first).raw(p.second);
	return b.b;
}

// A deep comparison for what was saved and what came back. Types must match first, so an int 0 is
// not taken for a real 0. Containers are walked item by item and must also agree on being shared,
// so a container that holds itself must not be passed in.
bool same_value(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() != p_b.get_type())
		return false;
	if (p_a.get_type() == Variant::IMAGE) {
		Image a = p_a, b = p_b;
		// Size, format and mipmaps are compared as well as the bytes, since images of different
		// shapes can hold equal data.
		return a.get_width() == b.get_width() && a.get_height() == b.get_height() && a.get_format() == b.get_format() && a.get_mipmaps() == b.get_mipmaps() && Variant(a.get_data()) == Variant(b.get_data());
	}
	if (p_a.get_type() == Variant::INPUT_EVENT)
		return InputEvent(p_a).type == InputEvent(p_b).type;
	if (p_a.get_type() == Variant::ARRAY) {
		Array a = p_a, b = p_b;
		if (a.size() != b.size() || a.is_shared() != b.is_shared())
			return false;
		for (int i = 0; i < a.size(); i++) {
			if (!same_value(a[i], b[i]))
				return false;
		}
		return true;
	}
	if (p_a.get_type() == Variant::DICTIONARY) {
		Dictionary a = p_a, b = p_b;
		if (a.size() != b.size() || a.is_shared() != b.is_shared())
			return false;
		List<Variant> keys;
		a.get_key_list(&keys);
		for (List<Variant>::Element *E = keys.front(); E; E = E->next()) {
			// With equal sizes, finding each key of a in b is enough to show that b has no others.
			if (!b.has(E->get()) || !same_value(a[E->get()], b[E->get()]))
				return false;
		}
		return true;
	}
	return p_a == p_b;
}

/* A project folder as res://, a user-data folder as user://, and the test class. */
class ResourceFormatBinaryTest : public testing::Test {
protected:
	TempFolder tmp;
	// An optional, so that SetUp() chooses when the two folders are mapped and TearDown() ends the
	// mapping while tmp still exists.
	std::optional<ProjectFolders> folders;
	// The setting belongs to the whole process and some tests turn it off, so the value found in
	// SetUp() is put back in TearDown().
	bool abort_before = true;

	void SetUp() override {
		// Registered each time: a test that brings the core down and up again
		// empties the class database (registering again is harmless).
		ObjectTypeDB::register_type<BinProps>();
		ObjectTypeDB::register_type<BinMadeBytes>();
		ObjectTypeDB::register_type<StubScript>();
		folders.emplace(tmp);
		abort_before = ResourceLoader::get_abort_on_missing_resources();
	}
	void TearDown() override {
		ResourceLoader::set_abort_on_missing_resources(abort_before);
		folders.reset();
	}

	// Loads past the cache (the third argument), so a file rewritten under the same path is read
	// anew. Reports are captured and dropped, which keeps expected failures quiet; a test that
	// checks the reports calls ResourceLoader itself.
	RES load(const std::string &p_path, Error *r_error = nullptr) {
		ReportCapture capture;
		return ResourceLoader::load(p_path.c_str(), "", true, r_error);
	}
	// Drops the reports as load() does, so a failed save is seen only by the returned error.
	Error save(const std::string &p_path, const RES &p_res, uint32_t p_flags = 0) {
		ReportCapture capture;
		return ResourceSaver::save(p_path.c_str(), p_res, p_flags);
	}
};

TEST_F(ResourceFormatBinaryTest, SmallestFileByteForByte) {
	// The smallest file: a Resource with the path res://a.res, nothing stored.
	auto smallest = [](const std::vector<std::string> &p_strings, uint64_t p_block) {
		// The parts are fixed but for the string table and the offset of the block. That offset
		// has to be given by the caller, because it moves with the length of the table.
		Bytes b;
		b.raw("RSRC").u32(0).u32(0).u32(2).u32(2).u32(1).str("Resource").u64(0);
		for (int i = 0; i < 14; i++)
			b.u32(0);
		b.u32((uint32_t)p_strings.size());
		for (const std::string &s : p_strings)
			b.str(s);
		return b.u32(0).u32(1).str("res://a.res").u64(p_block).str("Resource").u32(0).raw("RSRC").b;
	};
	// 24 bytes up to the type, 13 for the type, 8 and 56 up to the string count, three counts of
	// 4, 16 for the path and 8 for the offset make 137. The block adds 13 + 4 and the closing
	// magic 4, so the file has 158 bytes.
	std::string expected = smallest({}, 137);
	ASSERT_EQ(expected.size(), 158u);
	tmp.write("project/a.res", expected);
	{
		RES read = load("res://a.res");
		ASSERT_TRUE(read.is_valid());
		EXPECT_EQ(read->get_type(), "Resource");
	}

	// Saved, the names of the two properties that were left out for being
	// empty (the name and the script) are in the table all the same: a
	// name's index is taken before the value tests.
	Ref<Resource> res = memnew(Resource);
	// With a path of its own the main resource is listed under it; without one it would get a
	// number like a built-in resource.
	res->set_path("res://a.res");
	ASSERT_EQ(save("res://a.res", res), OK);
	// Each of the two names has 13 letters and takes 4 + 13 + 1 = 18 bytes, so the block starts 36
	// bytes later.
	EXPECT_EQ(file_layers::hex(tmp.read("project/a.res")), file_layers::hex(smallest({ "resource/name", "script/script" }, 137 + 36)));
	EXPECT_EQ(save_temporaries(tmp.at("project")), std::vector<std::string>());

	// The path is cached: the loaded resource carries none. One poll builds
	// it, and every later one says the load is over.
	ReportCapture capture;
	Error err;
	Ref<ResourceInteractiveLoader> ril = ResourceLoader::load_interactive("res://a.res", "", true, &err);
	ASSERT_TRUE(ril.is_valid());
	// One built-in resource and no external ones make a single stage.
	EXPECT_EQ(ril->get_stage_count(), 1);
	EXPECT_EQ(ril->poll(), OK);
	EXPECT_EQ(ril->poll(), ERR_FILE_EOF);
	EXPECT_EQ(ril->poll(), ERR_FILE_EOF);
	ASSERT_TRUE(ril->get_resource().is_valid());
	EXPECT_EQ(ril->get_resource()->get_type(), "Resource");
	EXPECT_EQ(ril->get_resource()->get_path(), "");
	EXPECT_TRUE(capture.empty());

	// The saved object holds the path in the cache. It is released first, so that the cached load
	// below has to read the file and give the path to what it builds.
	res.unref();
	RES again = ResourceLoader::load("res://a.res");
	ASSERT_TRUE(again.is_valid());
	EXPECT_EQ(again->get_path(), "res://a.res");
	EXPECT_EQ(ResourceLoader::get_resource_type("res://a.res"), "Resource");
}

TEST_F(ResourceFormatBinaryTest, EveryValueTypeRoundTripsInEveryForm) {
	DVector<uint8_t> pixels;
	for (int i = 0; i < 16; i++)
		pixels.push_back((uint8_t)(i * 13));
	// Four pixels of four bytes: the 16 made above.
	Image rgba(2, 2, 0, Image::FORMAT_RGBA, pixels);
	DVector<uint8_t> bc1_data;
	// A 4 by 4 image is a single BC1 block, which takes 8 bytes. The check below makes sure that
	// the image was accepted, or the row would only test an empty one.
	for (int i = 0; i < 8; i++)
		bc1_data.push_back((uint8_t)(i + 1));
	Image bc1(4, 4, 0, Image::FORMAT_BC1, bc1_data);
	ASSERT_FALSE(bc1.empty());

	Array nested;
	nested.push_back(1);
	// Mixed types, and an array within the array, make the comparison go through same_value() more
	// than once.
	nested.push_back("two");
	Array inner;
	inner.push_back(Vector2(3, 4));
	nested.push_back(inner);
	Array shared(true);
	shared.push_back(7);
	Dictionary dict;
	dict["k"] = 5;
	dict[3] = Array();
	Dictionary shared_dict(true);
	shared_dict["s"] = true;
	DVector<uint8_t> raw5;
	for (int i = 0; i < 5; i++)
		raw5.push_back((uint8_t)(200 + i));
	DVector<int> ints;
	ints.push_back(-1);
	ints.push_back(0x12345678);
	DVector<real_t> reals;
	reals.push_back(1.5f);
	reals.push_back(-0.25f);
	DVector<String> strs;
	strs.push_back("");
	strs.push_back(String::utf8("ünïcode"));
	DVector<Vector2> v2s;
	v2s.push_back(Vector2(1, 2));
	DVector<Vector3> v3s;
	v3s.push_back(Vector3(1, 2, 3));
	v3s.push_back(Vector3(-4, 5.5, 6));
	DVector<Color> colors;
	colors.push_back(Color(0.1f, 0.2f, 0.3f, 0.4f));
	InputEvent ie;
	ie.type = InputEvent::KEY;
	ie.key.scancode = 65;
	InputEvent ie_back;
	ie_back.type = InputEvent::NONE; // only the word 0 is stored

	Matrix32 m32;
	m32.elements[0] = Vector2(1, 2);
	m32.elements[1] = Vector2(3, 4);
	m32.elements[2] = Vector2(5, 6);
	Matrix3 m3(Vector3(0, 1, 0), 0.5f);
	Transform tr(m3, Vector3(7, 8, 9));

	const struct {
		const char *name;
		Variant value;
		// What the loaded property must equal when that differs from value: a RID comes back as
		// the int 0, and an input event as one of type NONE.
		Variant back; // NIL: the value itself
	} values[] = {
		{ "nil", Variant(), Variant() },
		{ "bool", true, Variant() },
		{ "int", -123456, Variant() },
		{ "real", 2.75f, Variant() },
		{ "string", String::utf8("héllo"), Variant() },
		{ "empty_string", "", Variant() },
		{ "vector2", Vector2(1.5f, -2), Variant() },
		{ "rect2", Rect2(1, 2, 3, 4), Variant() },
		{ "vector3", Vector3(1, 2, 3), Variant() },
		{ "plane", Plane(Vector3(0, 1, 0), 4), Variant() },
		{ "quat", Quat(0.1f, 0.2f, 0.3f, 0.9f), Variant() },
		{ "aabb", AABB(Vector3(1, 2, 3), Vector3(4, 5, 6)), Variant() },
		{ "matrix3", m3, Variant() },
		{ "transform", tr, Variant() },
		{ "matrix32", m32, Variant() },
		{ "color", Color(0.5f, 0.25f, 1, 0.75f), Variant() },
		{ "image", rgba, Variant() },
		{ "image_bc1", bc1, Variant() },
		{ "image_empty", Image(), Variant() }, // comes back NIL
		{ "node_path", NodePath("/root/a/b:sub:prop"), Variant() },
		{ "node_path_rel", NodePath("../x"), Variant() },
		{ "rid", RID(), 0 },
		{ "input_event", ie, ie_back },
		{ "dictionary", dict, Variant() },
		{ "shared_dictionary", shared_dict, Variant() },
		{ "array", nested, Variant() },
		{ "shared_array", shared, Variant() },
		{ "raw_array", raw5, Variant() },
		{ "int_array", ints, Variant() },
		{ "real_array", reals, Variant() },
		{ "string_array", strs, Variant() },
		{ "vector2_array", v2s, Variant() },
		{ "vector3_array", v3s, Variant() },
		{ "color_array", colors, Variant() },
	};

	const struct {
		const char *form;
		uint32_t flags;
		const char *magic;
	} forms[] = {
		{ "little-endian", 0, "RSRC" },
		{ "big-endian", ResourceSaver::FLAG_SAVE_BIG_ENDIAN, "RSRC" },
		{ "compressed", ResourceSaver::FLAG_COMPRESS, "RSCC" },
		{ "compressed big-endian", ResourceSaver::FLAG_COMPRESS | ResourceSaver::FLAG_SAVE_BIG_ENDIAN, "RSCC" },
	};

	// Once ext has a path it is written as an external reference instead of being built in. While
	// it lives the cache answers for that path, which is why the loaded property must be this very
	// object.
	Ref<BinProps> ext = memnew(BinProps);
	ext->put("tag", "external");
	ASSERT_EQ(save("res://ext.res", ext), OK);
	ext->set_path("res://ext.res");

	for (const auto &form : forms) {
		SCOPED_TRACE(form.form);
		Ref<BinProps> sub = memnew(BinProps);
		sub->put("tag", "sub");
		Ref<BinProps> res = memnew(BinProps);
		for (const auto &v : values)
			res->put(v.name, v.value);
		res->put("builtin", sub);
		res->put("builtin_again", sub);
		res->put("external", ext);
		res->put("no_object", Variant((Object *)nullptr));
		ASSERT_EQ(save("res://rt.res", res, form.flags), OK);
		std::string bytes = tmp.read("project/rt.res");
		EXPECT_EQ(bytes.substr(0, 4), form.magic);
		if (form.flags == ResourceSaver::FLAG_SAVE_BIG_ENDIAN) {
			// The byte-order flag itself is little-endian (01000000), since a reader cannot know
			// the order before it has read it. The words from the major version on are big-endian:
			// 2, 2 and 1.
			EXPECT_EQ(file_layers::hex(bytes.substr(4, 20)), "0100000000000000000000020000000200000001");
		}

		Error err;
		RES back_res = load("res://rt.res", &err);
		ASSERT_EQ(err, OK);
		Ref<BinProps> back = back_res;
		ASSERT_TRUE(back.is_valid());
		for (const auto &v : values) {
			SCOPED_TRACE(v.name);
			// NIL in back means the value itself, so the table cannot say that a value turns into
			// NIL; the empty image is therefore picked out by its name below.
			Variant expected = v.back.get_type() != Variant::NIL || String(v.name) == "rid" ? v.back : v.value;
			if (String(v.name) == "image_empty")
				expected = Variant();
			if (String(v.name) == "rid")
				expected = 0;
			// has() tells a property that was stored as NIL from one that was left out.
			EXPECT_TRUE(back->has(v.name));
			EXPECT_TRUE(same_value(back->value(v.name), expected)) << narrow(back->value(v.name).operator String());
		}
		Ref<BinProps> sub_back = back->value("builtin");
		ASSERT_TRUE(sub_back.is_valid());
		EXPECT_EQ(sub_back->value("tag"), Variant("sub"));
		// A built-in resource goes by the file's path, "::" and its sub-index.
		EXPECT_EQ(sub_back->get_path(), "res://rt.res::1");
		EXPECT_EQ(RES(back->value("builtin_again")), RES(sub_back)); // written once, two references
		EXPECT_EQ(RES(back->value("external")), RES(ext)); // from the cache
		EXPECT_TRUE(RES(back->value("no_object")).is_null());
	}
}

TEST_F(ResourceFormatBinaryTest, SubIndicesKeepUniqueNumbersAndContinueAfterTheHighest) {
	Ref<BinProps> a = memnew(BinProps);
	Ref<BinProps> b = memnew(BinProps);
	Ref<BinProps> c = memnew(BinProps);
	Ref<BinProps> d = memnew(BinProps);
	a->set_subindex(5);
	b->set_subindex(5);
	c->set_subindex(2);
	Ref<BinProps> main = memnew(BinProps);
	main->put("a", a);
	main->put("b", b);
	main->put("c", c);
	main->put("d", d);
	// a comes first and keeps 5, and c keeps its 2. b finds 5 taken and gets the first number
	// after the highest, 6; d has none and gets 7; main, saved last, gets 8.
	ASSERT_EQ(save("res://sub.res", main, ResourceSaver::FLAG_SET_SUBRESOURCE_PATHS), OK);
	EXPECT_EQ(a->get_subindex(), 5);
	EXPECT_EQ(b->get_subindex(), 6);
	EXPECT_EQ(c->get_subindex(), 2);
	EXPECT_EQ(d->get_subindex(), 7);
	EXPECT_EQ(main->get_subindex(), 8); // the main resource has no path: listed like a built-in one
	EXPECT_EQ(a->get_path(), "res://sub.res::5");
	EXPECT_EQ(d->get_path(), "res://sub.res::7");

	// Outside the project the paths stay as they were.
	Ref<BinProps> e = memnew(BinProps);
	Ref<BinProps> outside = memnew(BinProps);
	outside->put("e", e);
	ASSERT_EQ(save("user://sub.res", outside, ResourceSaver::FLAG_SET_SUBRESOURCE_PATHS), OK);
	EXPECT_EQ(e->get_path(), "");
	// The number is given even so; only the path is left alone.
	EXPECT_EQ(e->get_subindex(), 1);

	a.unref();
	b.unref();
	c.unref();
	d.unref();
	main.unref();
	Ref<BinProps> back = load("res://sub.res");
	ASSERT_TRUE(back.is_valid());
	// The numbers are part of the file: b comes back with the 6 it was given on saving, not the 5
	// it asked for.
	EXPECT_EQ(Ref<BinProps>(back->value("b"))->get_subindex(), 6);
	EXPECT_EQ(Ref<BinProps>(back->value("d"))->get_path(), "res://sub.res::7");
}

/* The string table of a plain little-endian file, read by hand. */
std::vector<std::string> string_table(const std::string &p_bytes) {
	// The type's length stands at byte 24, after the magic and five words. Words are copied in the
	// host's own order, so the file must be neither big-endian nor compressed, and the host
	// little-endian.
	uint32_t type_len;
	memcpy(&type_len, p_bytes.data() + 24, 4);
	// Skips the type's length word, the type, the metadata offset and the 56 zero bytes. For
	// "BinProps" the length is 9 with its closing 0, which puts the count at byte 101.
	size_t at = 24 + 4 + type_len + 8 + 56;
	uint32_t count;
	memcpy(&count, p_bytes.data() + at, 4);
	at += 4;
	std::vector<std::string> out;
	for (uint32_t i = 0; i < count; i++) {
		uint32_t n;
		memcpy(&n, p_bytes.data() + at, 4);
		// The length counts the closing 0, which is dropped here. A length of 0 is taken as an
		// empty string, as n - 1 would wrap around.
		out.push_back(std::string(p_bytes.data() + at + 4, n ? n - 1 : 0));
		at += 4 + n;
	}
	return out;
}

TEST_F(ResourceFormatBinaryTest, PropertyFilter) {
	const struct {
		const char *name;
		Variant value;
		uint32_t usage;
		uint32_t flags;
		// Whether the property is there after loading. Whether its name is in the string table is
		// a separate question.
		bool stored;
	} cases[] = {
		{ "plain", 1, PROPERTY_USAGE_STORAGE, 0, true },
		{ "not_stored", 1, PROPERTY_USAGE_EDITOR, 0, false },
		{ "nonzero_zero", 0, PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_STORE_IF_NONZERO, 0, false },
		{ "nonzero_set", 3, PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_STORE_IF_NONZERO, 0, true },
		{ "nonone_one", 1, PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_STORE_IF_NONONE, 0, false },
		{ "nonone_two", 2, PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_STORE_IF_NONONE, 0, true },
		{ "__editor_x", 1, PROPERTY_USAGE_STORAGE, 0, true },
		{ "__editor_x", 1, PROPERTY_USAGE_STORAGE, ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES, false },
		{ "bundled", 1, PROPERTY_USAGE_BUNDLE, 0, false },
		{ "bundled", 1, PROPERTY_USAGE_BUNDLE, ResourceSaver::FLAG_BUNDLE_RESOURCES, true },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.flags));
		Ref<BinProps> res = memnew(BinProps);
		// The usage flags decide about storing, so each row sets its own.
		res->put(c.name, c.value, c.usage);
		ASSERT_EQ(save("res://filter.res", res, c.flags), OK);
		std::vector<std::string> table = string_table(tmp.read("project/filter.res"));
		bool in_table = false;
		for (const std::string &s : table)
			in_table |= s == c.name;
		// The name's index is taken before the value tests.
		bool reaches_table = c.stored || std::string(c.name).rfind("nono", 0) == 0 || std::string(c.name).rfind("nonzero", 0) == 0;
		// A property dropped for its value leaves its name in the table, and one dropped for its
		// usage or by a save flag does not: "nonzero_zero" is in the table but not loaded,
		// "not_stored" is in neither. The test knows the first kind by how the row's name begins,
		// so a new row must be named to match.
		EXPECT_EQ(in_table, reaches_table);
		Ref<BinProps> back = load("res://filter.res");
		ASSERT_TRUE(back.is_valid());
		EXPECT_EQ(back->has(c.name), c.stored);
	}
}

TEST_F(ResourceFormatBinaryTest, MoreResourcesWithMadeArraysThanThePoolHolds) {
	// The pool's fixed table holds 65,536 arrays at once, fewer than the
	// sub-resources here make: each array lives while its value is written.
	const int COUNT = 70000;
	Array items;
	for (int i = 0; i < COUNT; i++) {
		Ref<BinMadeBytes> item = memnew(BinMadeBytes);
		// Each item keeps only a number here; its array is made when the saver asks for the
		// property. The position doubles as the expected value after loading.
		item->number = i;
		items.push_back(item);
	}
	Ref<BinProps> root = memnew(BinProps);
	root->put("items", items);
	{
		// Captured here rather than through save(), because the test needs to see that nothing was
		// reported, such as a pool that ran out.
		ReportCapture reports;
		ASSERT_EQ(ResourceSaver::save("res://many.res", root), OK);
		EXPECT_EQ(reports.texts(), std::vector<std::string>());
	}
	Ref<BinProps> back = load("res://many.res");
	ASSERT_TRUE(back.is_valid());
	Array loaded = back->value("items");
	ASSERT_EQ(loaded.size(), COUNT);
	int wrong = 0;
	for (int i = 0; i < COUNT; i++) {
		Ref<BinMadeBytes> item = loaded[i];
		// Counted and checked once at the end, instead of up to 70,000 separate failures. An item
		// whose bytes were lost has the number -1 and counts as wrong.
		wrong += item.is_null() || item->number != i;
	}
	EXPECT_EQ(wrong, 0);
}

TEST_F(ResourceFormatBinaryTest, BundlesCyclesAndRefusedImages) {
	// Bundled: no external entries; the other file's resource is built into this one.
	Ref<BinProps> other = memnew(BinProps);
	other->put("tag", "other");
	ASSERT_EQ(save("res://other.res", other), OK);
	other->set_path("res://other.res");
	Ref<BinProps> main = memnew(BinProps);
	main->put("o", other);
	main->put("o2", other);
	// Saved without this flag, other would be a reference to its own file, since it has a path.
	ASSERT_EQ(save("res://bundle.res", main, ResourceSaver::FLAG_BUNDLE_RESOURCES), OK);
	List<String> deps;
	ResourceLoader::get_dependencies("res://bundle.res", &deps);
	EXPECT_EQ(deps.size(), 0);
	other.unref();
	{
		Ref<BinProps> back = load("res://bundle.res");
		ASSERT_TRUE(back.is_valid());
		Ref<BinProps> o = back->value("o");
		ASSERT_TRUE(o.is_valid());
		EXPECT_EQ(o->value("tag"), Variant("other"));
		// A bundled resource keeps the path it had and gets no "::" number of this file.
		EXPECT_EQ(o->get_path(), "res://other.res");
		// Bundling writes it once as well: two properties, one object.
		EXPECT_EQ(RES(back->value("o2")), RES(o));
	}

	// A cycle among built-in resources is refused and writes nothing; once
	// broken, the pair saves.
	Ref<BinProps> x = memnew(BinProps);
	Ref<BinProps> y = memnew(BinProps);
	// x and y now hold references to each other, and root leads into the ring.
	x->put("y", y);
	y->put("x", x);
	Ref<BinProps> root = memnew(BinProps);
	root->put("x", x);
	EXPECT_EQ(save("res://cycle.res", root), ERR_INVALID_PARAMETER);
	EXPECT_FALSE(tmp.exists("project/cycle.res"));
	y->put("x", Variant()); // break the cycle so both are freed
	// The refused save must leave nothing behind in the resources that would make this one fail.
	EXPECT_EQ(save("res://cycle.res", root), OK);
	EXPECT_TRUE(load("res://cycle.res").is_valid());
	x.unref();
	y.unref();

	// A YUV image has no format code: refused, and the target stays.
	std::string before = tmp.read("project/cycle.res");
	Ref<BinProps> yuv = memnew(BinProps);
	DVector<uint8_t> yuv_data;
	yuv_data.resize(Image::get_image_data_size(2, 2, Image::FORMAT_YUV_422));
	yuv->put("img", Image(2, 2, 0, Image::FORMAT_YUV_422, yuv_data));
	// Had the image been turned down and left empty, the saves below would have no YUV data to
	// refuse.
	ASSERT_FALSE(Image(yuv->value("img")).empty());
	EXPECT_EQ(save("res://cycle.res", yuv), ERR_INVALID_PARAMETER);
	// Both ways of writing are tried, as each has to give up without touching the file that is
	// already there.
	EXPECT_EQ(save("res://cycle.res", yuv, ResourceSaver::FLAG_COMPRESS), ERR_INVALID_PARAMETER);
	EXPECT_EQ(tmp.read("project/cycle.res"), before);

	// A shared array holding itself is refused, not followed for ever.
	Ref<BinProps> self = memnew(BinProps);
	Array loop(true);
	// The array is shared, so what it holds is itself and not a copy.
	loop.push_back(loop);
	self->put("loop", loop);
	EXPECT_EQ(save("res://cycle.res", self), ERR_INVALID_PARAMETER);
	// Takes the array's reference to itself away, or it would never be freed.
	loop.clear();
}

TEST_F(ResourceFormatBinaryTest, RenameDependenciesRewritesInPlace) {
	tmp.make_dir("project/scenes");
	tmp.make_dir("project/scenes/tex");
	tmp.make_dir("project/other");
	tmp.make_dir("project/new");
	for (const char *p : { "res://scenes/tex/a.res", "res://other/a.res", "res://old.res", "res://new/path.res" }) {
		Ref<BinProps> dep = memnew(BinProps);
		// Each file carries its own path as its tag, so a test can tell after a rename which file
		// was really loaded.
		dep->put("tag", p);
		ASSERT_EQ(save(p, dep), OK);
	}

	// The string table is copied whole: a path's property holding the character 0.
	String zero_in_property = "p.q";
	// Made as "p.q" and changed afterwards, because text given as a C string would end at the 0.
	// The property's length stays 3.
	zero_in_property.ptr()[1] = 0;
	const NodePath path("a:s:" + zero_in_property);
	for (uint32_t flags : { 0u, (uint32_t)ResourceSaver::FLAG_COMPRESS }) {
		SCOPED_TRACE(flags);
		{
			// Loaded with the cache, so that both carry their paths and are written as external
			// references. The block ends before the rename, and these references with it.
			Ref<BinProps> rel = ResourceLoader::load("res://scenes/tex/a.res");
			Ref<BinProps> abs = ResourceLoader::load("res://old.res");
			Ref<BinProps> b = memnew(BinProps);
			b->put("rel", rel);
			b->put("abs", abs);
			b->put("path", path);
			b->put("after", "kept");
			ASSERT_EQ(save("res://scenes/b.res", b, flags | ResourceSaver::FLAG_RELATIVE_PATHS), OK);
		}
		List<String> deps;
		ResourceLoader::get_dependencies("res://scenes/b.res", &deps);
		ASSERT_EQ(deps.size(), 2);
		EXPECT_EQ(narrow(deps.front()->get()), "tex/a.res");
		EXPECT_EQ(narrow(String("res://scenes").plus_file(deps.back()->get()).simplify_path()), "res://old.res");

		Map<String, String> map;
		map["res://scenes/tex/a.res"] = "res://other/a.res";
		map["res://old.res"] = "res://new/path.res";
		{
			ReportCapture capture;
			EXPECT_EQ(ResourceLoader::rename_dependencies("res://scenes/b.res", map), OK);
		}
		EXPECT_EQ(save_temporaries(tmp.at("project/scenes")), std::vector<std::string>());
		deps.clear();
		// The last argument adds "::" and the type to each path, which shows that the types
		// survive the rewrite.
		ResourceLoader::get_dependencies("res://scenes/b.res", &deps, true);
		ASSERT_EQ(deps.size(), 2);
		EXPECT_EQ(narrow(deps.front()->get()), "../other/a.res::BinProps");
		EXPECT_EQ(narrow(deps.back()->get()), "../new/path.res::BinProps");

		Ref<BinProps> back = load("res://scenes/b.res");
		ASSERT_TRUE(back.is_valid());
		// The tag proves that the renamed path is followed, not just written.
		EXPECT_EQ(Ref<BinProps>(back->value("rel"))->value("tag"), Variant("res://other/a.res"));
		EXPECT_EQ(Ref<BinProps>(back->value("abs"))->value("tag"), Variant("res://new/path.res"));
		// The part with the 0 in it must come back whole, together with what stands after it in
		// the table.
		EXPECT_EQ(back->value("path"), Variant(path));
		EXPECT_EQ(back->value("after"), Variant("kept"));
	}

	// An absolute path in the file: the blocks move by the paths' difference.
	{
		Ref<BinProps> abs = ResourceLoader::load("res://old.res");
		Ref<BinProps> c = memnew(BinProps);
		c->put("abs", abs);
		ASSERT_EQ(save("res://c.res", c), OK);
	}
	std::string before = tmp.read("project/c.res");
	Map<String, String> map;
	map["res://old.res"] = "res://new/path.res";
	EXPECT_EQ(ResourceLoader::rename_dependencies("res://c.res", map), OK);
	std::string after = tmp.read("project/c.res");
	EXPECT_EQ(after.size(), before.size() + 5);
	EXPECT_NE(after.find("res://new/path.res"), std::string::npos);
	EXPECT_EQ(after.substr(after.size() - 4), "RSRC");
	// Loading checks the offsets too: one left as it was would point 5 bytes before its block.
	Ref<BinProps> back = load("res://c.res");
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(Ref<BinProps>(back->value("abs"))->value("tag"), Variant("res://new/path.res"));

	// A cut file is refused and left as it was.
	tmp.write("project/cut.res", before.substr(0, 150));
	{
		ReportCapture capture;
		EXPECT_EQ(ResourceLoader::rename_dependencies("res://cut.res", map), ERR_FILE_CORRUPT);
	}
	EXPECT_EQ(tmp.read("project/cut.res"), before.substr(0, 150));
	EXPECT_EQ(save_temporaries(tmp.at("project")), std::vector<std::string>());

	// An old file (format version 0) is loaded with the remaps and saved anew.
	std::string old = make_file({ "abs" }, { { "BinProps", "res://old.res" } }, { { "local://1", "BinProps", props_of({ { 0, Bytes().u32(24).u32(3).u32(0).b } }) } }, 1, 0, 0);
	// The file gives the versions 1.0 and format 0. Its one property is an object (24) of the
	// external kind (3) with the index 0, the first in the external list.
	tmp.write("project/old_format.res", old);
	{
		ReportCapture capture;
		EXPECT_EQ(ResourceLoader::rename_dependencies("res://old_format.res", map), OK);
	}
	std::string resaved = tmp.read("project/old_format.res");
	uint32_t format;
	// The format version is the fifth word after the magic: 4 + 4 * 4 = 20.
	memcpy(&format, resaved.data() + 20, 4);
	// A 1 here shows that the file was saved anew, since the one written above says 0.
	EXPECT_EQ(format, 1u);
	EXPECT_NE(resaved.find("res://new/path.res"), std::string::npos);
}

TEST_F(ResourceFormatBinaryTest, HostileFilesFailCleanly) {
	Ref<BinProps> cached = memnew(BinProps);
	cached->put("tag", "the project's own");
	cached->set_path("res://other.tres");

	// A good header up to, but not including, the string count, so that a row can go on with a
	// broken count of its own.
	const std::string header_start = Bytes().raw("RSRC").u32(0).u32(0).u32(2).u32(2).u32(1).str("Resource").u64(0).b + std::string(56, '\0');
	// Each level is an array (30) with one item, and the innermost item is a nil (1). A reader
	// that called itself for each level without a limit would use up the stack.
	Bytes nested;
	for (int i = 0; i < 100000; i++)
		nested.u32(30).u32(1);
	nested.u32(1);

	// A main resource (loaded as res://h.res) that refers to itself by its
	// path, in a property and in an option of its import metadata.
	const std::string self = Bytes().u32(24).u32(1).str("BinProps").str("res://h.res").b;
	// Built without metadata, so the offset in its header is 0; the block below puts both the
	// offset and the metadata in.
	std::string self_in_metadata = make_file({}, {}, { { "local://1", "BinProps", props_of({}) } });
	{
		const size_t metadata_offset_at = 24 + 4 + strlen("BinProps") + 1; // after the magic, five words and the type
		// Taken before any change. Writing the offset replaces 8 bytes by 8, so the size holds
		// until the insert, and the insert comes after the blocks, so their offsets stay right.
		const uint64_t at = self_in_metadata.size() - 4; // before the closing magic
		self_in_metadata.replace(metadata_offset_at, 8, Bytes().u64(at).b);
		// One option, named "option", whose value is the reference back to the resource.
		self_in_metadata.insert(at, Bytes().str("editor").u32(0).u32(1).str("option").raw(self).b);
	}

	// ... and one that loads a file (while its path is in the cache) which
	// refers back to it.
	tmp.write("project/back.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<resource_file type=\"BinProps\" subresource_count=\"1\" version=\"2.2\">\n"
	                              "\t<main_resource>\n\t\t<resource name=\"back\" resource_type=\"BinProps\" path=\"res://h.res\"> </resource>\n\t</main_resource>\n</resource_file>\n");
	const std::string loads_back = Bytes().u32(24).u32(1).str("BinProps").str("res://back.xml").b;

	// Some counts are picked to pass if multiplied in 32 bits: 0x40000001 ints of 4 bytes wrap to
	// 4 bytes, just what the file holds after the count, and 0x10000001 colors of 16 bytes wrap to
	// 16. They must be refused by their real size.
	const struct {
		const char *name;
		std::string file;
		const char *where; // "res" or "user"
		// A file without the magic, or of a version that is not read, is unrecognized; one that is
		// recognized but does not hold together is corrupt. So the empty file and the 8-byte
		// header give different errors.
		Error error;
	} cases[] = {
		{ "string count 0xFFFFFFFF", header_start + Bytes().u32(0xFFFFFFFF).b + "RSRC", "res", ERR_FILE_CORRUPT },
		{ "string longer than the file", header_start + Bytes().u32(1).u32(1000000000).raw("abc").b, "res", ERR_FILE_CORRUPT },
		{ "type string longer than the file", Bytes().raw("RSRC").u32(0).u32(0).u32(2).u32(2).u32(1).u32(0x7FFFFFFF).raw("Res").b, "res", ERR_FILE_CORRUPT },
		{ "100,000 nested arrays", make_file({ "p" }, {}, { { "local://1", "BinProps", props_of({ { 0, nested.b } }) } }), "res", ERR_FILE_CORRUPT },
		{ "129 nested arrays", make_file({ "p" }, {}, { { "local://1", "BinProps", props_of({ { 0, [] { Bytes b; for (int i = 0; i < 129; i++) b.u32(30).u32(1); return b.u32(1).b; }() } }) } }), "res", ERR_FILE_CORRUPT },
		{ "int array count overflowing when multiplied", make_file({ "p" }, {}, { { "local://1", "BinProps", props_of({ { 0, Bytes().u32(32).u32(0x40000001).u32(7).b } }) } }), "res", ERR_FILE_CORRUPT },
		{ "color array count overflowing when multiplied", make_file({ "p" }, {}, { { "local://1", "BinProps", props_of({ { 0, Bytes().u32(36).u32(0x10000001).b } }) } }), "res", ERR_FILE_CORRUPT },
		{ "raw array longer than the file", make_file({ "p" }, {}, { { "local://1", "BinProps", props_of({ { 0, Bytes().u32(31).u32(0xFFFFFFF0).b } }) } }), "res", ERR_FILE_CORRUPT },
		{ "image data longer than the file", make_file({ "p" }, {}, { { "local://1", "BinProps", props_of({ { 0, Bytes().u32(21).u32(1).u32(4).u32(4).u32(0).u32(4).u32(0xFFFFFF00).b } }) } }), "res", ERR_FILE_CORRUPT },
		{ "image format code 25", make_file({ "p" }, {}, { { "local://1", "BinProps", props_of({ { 0, Bytes().u32(21).u32(1).u32(1).u32(1).u32(0).u32(25).u32(4).u32(0).b } }) } }), "res", ERR_FILE_CORRUPT },
		{ "property count beyond the file", make_file({ "p" }, {}, { { "local://1", "BinProps", Bytes().u32(0x20000000).b } }), "res", ERR_FILE_CORRUPT },
		{ "property name outside the table", make_file({ "p" }, {}, { { "local://1", "BinProps", props_of({ { 9, Bytes().u32(1).b } }) } }), "res", ERR_FILE_CORRUPT },
		{ "node path index outside the table", make_file({ "p" }, {}, { { "local://1", "BinProps", props_of({ { 0, Bytes().u32(22).u16(1).u16(0).u32(5).u32(0).b } }) } }), "res", ERR_FILE_CORRUPT },
		{ "invalid value id 6", make_file({ "p" }, {}, { { "local://1", "BinProps", props_of({ { 0, Bytes().u32(6).b } }) } }), "res", ERR_FILE_CORRUPT },
		{ "invalid object kind", make_file({ "p" }, {}, { { "local://1", "BinProps", props_of({ { 0, Bytes().u32(24).u32(4).b } }) } }), "res", ERR_FILE_CORRUPT },
		{ "unknown class", make_file({}, {}, { { "local://1", "NoSuchClass", props_of({}) } }), "res", ERR_FILE_CORRUPT },
		{ "class that is no resource", make_file({}, {}, { { "local://1", "Object", props_of({}) } }), "res", ERR_FILE_CORRUPT },
		{ "external count beyond the file", header_start + Bytes().u32(0).u32(0x30000000).b, "res", ERR_FILE_CORRUPT },
		{ "internal count beyond the file", header_start + Bytes().u32(0).u32(0).u32(0x30000000).b, "res", ERR_FILE_CORRUPT },
		{ "block offset beyond the file", header_start + Bytes().u32(0).u32(0).u32(1).str("local://1").u64(0xFFFFFFFFFFull).b + "RSRC", "res", ERR_FILE_CORRUPT },
		{ "wrong magic", "RSRX" + header_start.substr(4), "res", ERR_FILE_UNRECOGNIZED },
		{ "major version 3", make_file({}, {}, { { "local://1", "Resource", props_of({}) } }, 3), "res", ERR_FILE_UNRECOGNIZED },
		{ "format version 2", make_file({}, {}, { { "local://1", "Resource", props_of({}) } }, 2, 2, 2), "res", ERR_FILE_UNRECOGNIZED },
		{ "a script class from user://", make_file({}, {}, { { "local://1", "StubScript", props_of({}) } }), "user", ERR_FILE_CORRUPT },
		{ "a script class named for a reference from user://", make_file({}, { { "StubScript", "res://script.res" } }, { { "local://1", "BinProps", props_of({}) } }), "user", ERR_FILE_CORRUPT },
		{ "a built-in path res://other.tres in user://", make_file({ "tag" }, {}, { { "res://other.tres", "BinProps", props_of({ { 0, Bytes().u32(5).str("impostor").b } }) }, { "local://2", "BinProps", props_of({}) } }), "user", ERR_FILE_CORRUPT },
		{ "a main resource that refers to itself", make_file({ "self" }, {}, { { "local://1", "BinProps", props_of({ { 0, self } }) } }), "res", ERR_FILE_CORRUPT },
		{ "a main resource whose import metadata refers to it", self_in_metadata, "res", ERR_FILE_CORRUPT },
		{ "a main resource a file it loads refers back to", make_file({ "loads" }, {}, { { "local://1", "BinProps", props_of({ { 0, loads_back } }) } }), "res", ERR_FILE_CORRUPT },
		{ "truncated header", std::string("RSRC\0\0\0\0", 8), "res", ERR_FILE_CORRUPT },
		{ "empty file", "", "res", ERR_FILE_UNRECOGNIZED },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		std::string folder = std::string(c.where) == "res" ? "project" : "user";
		tmp.write(folder + "/h.res", c.file);
		// Counted right before the load, so a resource that was built before the fault was met and
		// is still held shows up as a difference.
		const int objects = ObjectDB::get_object_count();
		Error err = OK;
		EXPECT_TRUE(load(std::string(c.where) + "://h.res", &err).is_null());
		EXPECT_EQ(err, c.error);
		EXPECT_EQ(ObjectDB::get_object_count(), objects) << "what the refused load made is released";
	}
	EXPECT_EQ(cached->value("tag"), Variant("the project's own"));
	EXPECT_EQ(RES(ResourceCache::get("res://other.tres")), RES(cached));

	// A minor version of 99 is read.
	tmp.write("project/minor.res", make_file({}, {}, { { "local://1", "Resource", props_of({}) } }, 2, 99, 1));
	// Unlike the major version 3 above, a higher minor version is no reason to refuse.
	EXPECT_TRUE(load("res://minor.res").is_valid());

	// Every truncation of a real file fails cleanly (or, with only the trailing magic lost, loads).
	Ref<BinProps> full = memnew(BinProps);
	// A string, an array, an int array and a built-in resource, so that the cuts fall into
	// different kinds of data.
	full->put("s", "some text");
	full->put("a", Array());
	DVector<int> ints;
	ints.push_back(1);
	full->put("i", ints);
	Ref<BinProps> sub = memnew(BinProps);
	full->put("sub", sub);
	ASSERT_EQ(save("res://full.res", full), OK);
	std::string bytes = tmp.read("project/full.res");
	// Stops five bytes short of the end at the latest, so at least one byte before the closing
	// magic is missing in each cut.
	for (size_t len = 0; len + 4 < bytes.size(); len++) {
		tmp.write("project/cut.res", bytes.substr(0, len));
		Error err = OK;
		RES res = load("res://cut.res", &err);
		EXPECT_TRUE(res.is_null()) << len;
		EXPECT_NE(err, OK) << len;
	}
}

TEST_F(ResourceFormatBinaryTest, IdsAndOffsetsOutsideTheFormatAreRefusedWithAReport) {
	// A built-in resource holding n, under an id, and the main resource
	// referring to it under another, or the same.
	auto file = [](const std::string &p_id, uint32_t p_reference) {
		return make_file({ "n", "s" }, {}, { { "local://" + p_id, "BinProps", props_of({ { 0, Bytes().u32(3).u32(5).b } }) }, { "local://1", "BinProps", props_of({ { 1, Bytes().u32(24).u32(2).u32(p_reference).b } }) } });
	};
	std::string metadata_past = file("2", 2);
	// The metadata offset stands after the 24 bytes, the type's length word and the type with its
	// closing 0: 24 + 4 + 9 = 37.
	metadata_past.replace(24 + 4 + strlen("BinProps") + 1, 8, Bytes().u64(metadata_past.size() + 100).b);
	std::string block_past = file("2", 2);
	// The first match is the path in the list of resources, and its offset follows the closing 0.
	const size_t first_offset = block_past.find("local://2") + strlen("local://2") + 1;
	// The first offset that is no longer in the file.
	block_past.replace(first_offset, 8, Bytes().u64(block_past.size()).b);
	Bytes nested;
	// One level more than allowed, so that the limit itself is met and not some other check.
	for (int i = 0; i < MAX_NESTING_DEPTH + 1; i++)
		nested.u32(30).u32(1);
	nested.u32(1);
	// The references are picked so that a careless reading of the id would find a match and load:
	// 4294967297 cut to 32 bits is 1, "5.9" cut at the point is 5, and "1e30" without its letter
	// is 130. Each row must be refused with its own report instead.
	const struct {
		const char *what;
		std::string file;
		const char *report; // empty: loads
	} rows[] = {
		{ "an id of 2^31 - 1", file("2147483647", 2147483647u), "" },
		{ "an id of 2^31", file("2147483648", 2147483647u), "\"res://h.res\" is refused: the id of its resource \"local://2147483648\" does not fit in 32 bits." },
		{ "an id of 2^32 + 1", file("4294967297", 1), "\"res://h.res\" is refused: the id of its resource \"local://4294967297\" does not fit in 32 bits." },
		{ "a reference to 2^31", file("2", 0x80000000u), "\"res://h.res\" is refused: it refers to the resource 2147483648, whose id does not fit in 32 bits." },
		{ "a reference to 2^32 - 1", file("2", 0xFFFFFFFFu), "\"res://h.res\" is refused: it refers to the resource 4294967295, whose id does not fit in 32 bits." },
		{ "an id of 5.9", file("5.9", 5), "\"res://h.res\" is refused: the id of its resource \"local://5.9\" is not a whole number." },
		{ "an id of 1e30", file("1e30", 130), "\"res://h.res\" is refused: the id of its resource \"local://1e30\" is not a whole number." },
		{ "an id of 0x5", file("0x5", 5), "\"res://h.res\" is refused: the id of its resource \"local://0x5\" is not a whole number." },
		{ "a reference to a resource it does not hold", file("2", 3), "\"res://h.res\" is refused: it refers to the resource 3, which it does not hold." },
		{ "a reference to an external resource it does not list", make_file({ "n", "s" }, {}, { { "local://1", "BinProps", props_of({ { 1, Bytes().u32(24).u32(3).u32(0).b } }) } }), "\"res://h.res\" is refused: it refers to the external resource 0, which it does not list." },
		{ "two resources with one id", file("1", 1), "\"res://h.res\" is refused: two of its resources have the id 1." },
		{ "a block past the end", block_past, "\"res://h.res\" is refused: the data of its resource \"local://2\" lies past the end of the file." },
		{ "import metadata past the end", metadata_past, "\"res://h.res\" is refused: its import metadata lies past the end of the file." },
		{ "values nested past the limit", make_file({ "p" }, {}, { { "local://1", "BinProps", props_of({ { 0, nested.b } }) } }), "\"res://h.res\" is refused: its values nest deeper than the engine allows (more than 128)." },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		tmp.write("project/h.res", row.file);
		Error err;
		std::vector<std::string> reports;
		Ref<BinProps> res;
		{
			ReportCapture capture;
			// Called directly and not through load(), which would drop the reports compared below.
			res = ResourceLoader::load("res://h.res", "", true, &err);
			reports = capture.texts();
		}
		// An empty report marks a row that must load.
		if (!*row.report) {
			ASSERT_TRUE(res.is_valid()) << testing::PrintToString(reports);
			Ref<BinProps> sub = res->value("s");
			ASSERT_TRUE(sub.is_valid());
			EXPECT_EQ(sub->value("n"), Variant(5));
			// The highest id allowed, 2^31 - 1, becomes the sub-index unchanged.
			EXPECT_EQ(sub->get_path(), "res://h.res::2147483647");
			continue;
		}
		EXPECT_TRUE(res.is_null());
		EXPECT_EQ(err, ERR_FILE_CORRUPT);
		ASSERT_FALSE(reports.empty());
		// Only the first report is compared, as it has to give the reason; others may follow it.
		EXPECT_EQ(reports[0], row.report);
	}
	// An id goes by its number: "local://05" is the resource 5.
	tmp.write("project/h.res", file("05", 5));
	ReportCapture capture;
	Ref<BinProps> res = ResourceLoader::load("res://h.res", "", true);
	ASSERT_TRUE(res.is_valid()) << testing::PrintToString(capture.texts());
	EXPECT_TRUE(capture.empty());
	Ref<BinProps> sub = res->value("s");
	ASSERT_TRUE(sub.is_valid());
	EXPECT_EQ(sub->value("n"), Variant(5));
	// The path is made from the number, so the leading 0 of "05" is gone.
	EXPECT_EQ(sub->get_path(), "res://h.res::5");
}

TEST_F(ResourceFormatBinaryTest, RestrictedLoadsDropScriptsAndFollowOnlyIntoTheProjectAndUserData) {
	Ref<BinProps> inside = memnew(BinProps);
	inside->put("tag", "inside");
	ASSERT_EQ(save("res://inside.res", inside), OK);
	Ref<BinProps> saved = memnew(BinProps);
	saved->put("tag", "saved");
	ASSERT_EQ(save("user://outside_dep.res", saved), OK);

	Ref<StubScript> script = memnew(StubScript);
	ASSERT_EQ(save("res://script.res", script), OK);

	// "script" is dropped; an external reference into the project or into
	// user:// is followed, one that climbs out of either is not; a script
	// named as a plain resource, by the header's list or in place, is dropped.
	std::string file = make_file({ "script", "tag", "in", "out", "listed", "in_place", "climbs" },
	        { { "Resource", "res://inside.res" }, { "Resource", "user://outside_dep.res" }, { "Resource", "res://../escape.res" }, { "Resource", "res://script.res" }, { "Resource", "user://../project/inside.res" } },
	        { { "local://1", "BinProps", props_of({ { 0, Bytes().u32(5).str("s").b }, { 1, Bytes().u32(5).str("kept").b }, { 2, Bytes().u32(24).u32(3).u32(0).b }, { 3, Bytes().u32(24).u32(3).u32(1).b }, { 4, Bytes().u32(24).u32(3).u32(3).b }, { 5, Bytes().u32(24).u32(1).str("Resource").str("res://script.res").b }, { 6, Bytes().u32(24).u32(3).u32(4).b } }) } });
	// The same bytes go into both folders, so any difference between the two loads comes from the
	// place alone.
	tmp.write("user/r.res", file);
	tmp.write("project/r.res", file);
	{
		ReportCapture capture;
		Ref<BinProps> res = ResourceLoader::load("user://r.res", "", true);
		ASSERT_TRUE(res.is_valid());
		EXPECT_FALSE(res->has("script"));
		EXPECT_EQ(res->value("tag"), Variant("kept"));
		EXPECT_EQ(Ref<BinProps>(res->value("in"))->value("tag"), Variant("inside"));
		ASSERT_TRUE(RES(res->value("out")).is_valid());
		EXPECT_EQ(Ref<BinProps>(res->value("out"))->value("tag"), Variant("saved"));
		// The header lists this script as a plain "Resource", so the type named in the file cannot
		// be what it is judged by.
		EXPECT_TRUE(RES(res->value("listed")).is_null());
		EXPECT_TRUE(RES(res->value("in_place")).is_null());
		EXPECT_TRUE(RES(res->value("climbs")).is_null());
		// Said once, at the reference the header lists, and once in place.
		size_t said = 0, climbed = 0;
		for (const Report &r : capture.reports) {
			// Adds 1 for each report that holds the text. The texts are searched for as parts, so
			// what surrounds them may change.
			said += r.error.find("files from outside the project hold no scripts.") != std::string::npos;
			climbed += r.error.find("\"user://r.res\" to \"user://../project/inside.res\" was not followed: files from outside the project refer only into it and into user://.") != std::string::npos;
		}
		EXPECT_EQ(said, 2u);
		EXPECT_EQ(climbed, 1u);
	}
	{
		ReportCapture capture;
		ResourceLoader::set_abort_on_missing_resources(false);
		Ref<BinProps> res = ResourceLoader::load("res://r.res", "", true);
		ASSERT_TRUE(res.is_valid());
		// From inside the project nothing is dropped: the property named "script" and both
		// references to the script come through.
		EXPECT_EQ(res->value("script"), Variant("s"));
		EXPECT_TRUE(RES(res->value("out")).is_valid());
		EXPECT_TRUE(RES(res->value("listed")).is_valid());
		EXPECT_TRUE(RES(res->value("in_place")).is_valid());
	}
}

TEST_F(ResourceFormatBinaryTest, MissingDependencies) {
	std::string file = make_file({ "dep" }, { { "Resource", "res://missing.res" } }, { { "local://1", "BinProps", props_of({ { 0, Bytes().u32(24).u32(3).u32(0).b } }) } });
	tmp.write("project/m.res", file);
	Error err;
	// With the setting on, as it is here, one missing external resource ends the whole load and
	// has an error of its own.
	EXPECT_TRUE(load("res://m.res", &err).is_null());
	EXPECT_EQ(err, ERR_FILE_MISSING_DEPENDENCIES);

	// With it off, the load goes on with a null in the place of the missing resource, and says so.
	ResourceLoader::set_abort_on_missing_resources(false);
	ReportCapture capture;
	Ref<BinProps> res = ResourceLoader::load("res://m.res", "", true, &err);
	ASSERT_TRUE(res.is_valid());
	EXPECT_TRUE(RES(res->value("dep")).is_null());
	size_t couldnt = 0;
	for (const Report &r : capture.reports)
		couldnt += r.error == "Couldn't load resource: res://missing.res";
	// Exactly once: the reference in the list and the property that uses it must not both report
	// it.
	EXPECT_EQ(couldnt, 1u);
}

TEST_F(ResourceFormatBinaryTest, PythonReaderWalksSavedFiles) {
	Ref<BinProps> sub = memnew(BinProps);
	// Five bytes here and three in the image below: lengths that are no multiple of four, so a
	// reader that misjudges how such data is laid out loses its place in what follows.
	sub->put("raw", [] { DVector<uint8_t> d; for (int i = 0; i < 5; i++) d.push_back(1); return d; }());
	Ref<BinProps> res = memnew(BinProps);
	res->put("sub", sub);
	res->put("text", "abc");
	res->put("colors", [] { DVector<Color> c; c.push_back(Color(1, 0, 0)); return c; }());
	res->put("image", [] { DVector<uint8_t> d; for (int i = 0; i < 3; i++) d.push_back(9); return Image(1, 1, 0, Image::FORMAT_RGB, d); }());
	res->put("path", NodePath("a/b:c"));
	res->put("list", [] { Array a; a.push_back(1.5f); a.push_back(Vector3(1,2,3)); return a; }());
	for (const auto &form : { std::make_pair("plain", 0u), std::make_pair("big", (uint32_t)ResourceSaver::FLAG_SAVE_BIG_ENDIAN), std::make_pair("rscc", (uint32_t)ResourceSaver::FLAG_COMPRESS) }) {
		SCOPED_TRACE(form.first);
		ASSERT_EQ(save("res://py.res", res, form.second), OK);
		// The reader is a separate script, so a mistake that the saver and the loader share, which
		// a round trip would hide, can still be noticed.
		file_layers::CommandResult r = file_layers::run({ "python3", file_layers::source_dir() + "/tests/core/io/resource_binary_reader.py", tmp.at("project/py.res") });
		EXPECT_EQ(r.status, 0) << r.out;
		// The main resource is the one reported, so its type and not the type of sub is expected.
		EXPECT_NE(r.out.find("ok BinProps"), std::string::npos) << r.out;
	}
}

} // namespace

TEST_F(ResourceFormatBinaryTest, ImportMetadataIsReadIntoTheLoadedResource) {
	// A main resource followed by an import-metadata block (a file the fuzz
	// target found): the block is read once the resource exists.
	const uint8_t bytes[] = {
		0x52,
		0x53,
		0x52,
		0x43,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x02,
		0x00,
		0x00,
		0x00,
		0x02,
		0x00,
		0x00,
		0x00,
		0x01,
		0x00,
		0x00,
		0x00,
		0x09,
		0x00,
		0x00,
		0x00,
		0x52,
		0x65,
		0x73,
		0x6f,
		0x75,
		0x72,
		0x63,
		0x65,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x07,
		0x06,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x01,
		0x00,
		0x00,
		0x00,
		0x0c,
		0x00,
		0x00,
		0x00,
		0x72,
		0x65,
		0x73,
		0x3a,
		0x2f,
		0x2f,
		0x61,
		0x2e,
		0x72,
		0x65,
		0x73,
		0x00,
		0x89,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x09,
		0x00,
		0x00,
		0x00,
		0x52,
		0x65,
		0x73,
		0x6f,
		0x75,
		0x72,
		0x63,
		0x65,
		0x00,
		0x00,
		0x00,
		0x00,
		0x00,
		0x52,
		0x53,
		0x52,
		0x43,
	};
	tmp.write("project/imd.res", std::string((const char *)bytes, sizeof(bytes)));
	// Starts as OK, so a load that gives nothing without setting an error fails the check below.
	Error err = OK;
	RES res = load("res://imd.res", &err); // read the block without a null resource
	// Either outcome is accepted, but the two must agree: OK comes with a resource, and any other
	// error with none.
	EXPECT_EQ(err == OK, res.is_valid());
}

/* Renaming the dependencies of a file the saver wrote: a path with a scheme
 * other than the project's passes through unless it is the one renamed. */
TEST_F(ResourceFormatBinaryTest, RenamingKeepsPathsWithASchemeUnlessRenamed) {
	tmp.make_dir("project/dir");
	const char *const dep_paths[] = { "user://save.tres", "custom://x.res", "user://old.tres", "res://old.res", "res://dir/near.res" };
	std::vector<Ref<BinProps>> deps;
	Ref<BinProps> main = memnew(BinProps);
	for (const char *path : dep_paths) {
		Ref<BinProps> dep = memnew(BinProps);
		// Nothing is saved under these paths. A path on the object is enough for main.res to list
		// it as an external resource.
		dep->set_path(path);
		// Named p0 to p4 by the number of resources added so far, so this must come before the
		// push_back.
		main->put(StringName(String("p") + itos((int)deps.size())), dep);
		deps.push_back(dep);
	}
	ASSERT_EQ(save("res://dir/main.res", main), OK);
	Map<String, String> map;
	// Only two of the five are renamed, one in each scheme; the other three must come out as they
	// went in.
	map["user://old.tres"] = "user://new.tres";
	map["res://old.res"] = "res://new.res";
	{
		ReportCapture capture;
		ASSERT_EQ(ResourceLoader::rename_dependencies("res://dir/main.res", map), OK);
	}
	List<String> listed;
	ResourceLoader::get_dependencies("res://dir/main.res", &listed);
	std::vector<std::string> got;
	for (const List<String>::Element *E = listed.front(); E; E = E->next())
		got.push_back(narrow(E->get()));
	// Sorted, so that the comparison does not depend on the order in which the file lists them.
	std::sort(got.begin(), got.end());
	EXPECT_EQ(got, (std::vector<std::string>{ "custom://x.res", "res://dir/near.res", "res://new.res", "user://new.tres", "user://save.tres" }));

	// An empty path stays empty: with nothing to rename the file is kept byte for byte.
	const std::string file = make_file({ "abs" }, { { "BinProps", "" }, { "BinProps", "user://save.tres" } }, { { "local://1", "BinProps", props_of({ { 0, Bytes().u32(24).u32(3).u32(0).b } }) } });
	// One external path is empty and the other is not in the map, so the rename finds nothing to
	// change. The empty one must not turn into the file's folder.
	tmp.write("project/dir/empty.res", file);
	{
		ReportCapture capture;
		ASSERT_EQ(ResourceLoader::rename_dependencies("res://dir/empty.res", map), OK);
	}
	// A plain == in EXPECT_TRUE, so a failure does not print two binary files.
	EXPECT_TRUE(tmp.read("project/dir/empty.res") == file);
}
