// BitMap: the byte count and the cell at every rounding edge over a table of
// sizes, set_bit and get_bit with their rounding and reports, sizes refused
// with the map unchanged (too large, NaN), rectangles, the bit count,
// building from an image's alpha, a table of hostile stored dictionaries
// refused with the map unchanged, and the stored form through the text and
// binary resource formats.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object_type_db.h"
#include "scene/register_scene_types.h"
#include "scene/resources/bit_mask.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

// Reads the map's bytes through its stored form, the "data" entry of _get_data. They are widened
// to int so that a failed comparison prints numbers and not characters.
std::vector<int> bytes_of(Ref<BitMap> p_map) {
	Dictionary d = p_map->call("_get_data");
	DVector<uint8_t> data = d["data"];
	DVector<uint8_t>::Read r = data.read();
	return std::vector<int>(r.ptr(), r.ptr() + data.size());
}

// Takes ints so that rows can spell their bytes as a brace list; each is cut to its low 8 bits.
DVector<uint8_t> raw(const std::vector<int> &p_bytes) {
	DVector<uint8_t> out;
	out.resize((int)p_bytes.size());
	DVector<uint8_t>::Write w = out.write();
	for (size_t i = 0; i < p_bytes.size(); i++)
		w[i] = (uint8_t)p_bytes[i];
	return out;
}

// Both parts are Variants so that a row can also store a value of the wrong type.
Dictionary stored(const Variant &p_size, const Variant &p_data) {
	Dictionary d;
	d["size"] = p_size;
	d["data"] = p_data;
	return d;
}

// Both sides must be at least 1: create() refuses anything smaller, and the map would stay 0 x 0.
Ref<BitMap> map_of(int p_width, int p_height) {
	Ref<BitMap> map;
	map.instance();
	map->create(Vector2(p_width, p_height));
	return map;
}

const float NaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

// The byte count is cells / 8 + 1 in whole numbers, so a multiple of 8 gets an extra byte: 8 x 1
// takes 2 bytes, 9 x 3 takes 27 / 8 + 1 = 4, and 64 x 64 takes 513. Stored files depend on this
// count, because _set_data accepts no other length.
TEST(BitMap, ByteCountsAndCellsAtTheEdges) {
	struct Row {
		int width, height, bytes;
	} rows[] = {
		{ 1, 1, 1 },
		{ 7, 1, 1 },
		{ 8, 1, 2 },
		{ 9, 3, 4 },
		{ 3, 3, 2 },
		{ 4, 2, 2 },
		{ 64, 64, 513 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height));
		Ref<BitMap> map = map_of(row.width, row.height);
		EXPECT_EQ(map->get_size(), Vector2(row.width, row.height));
		// An assertion, because the loop below indexes into these bytes.
		ASSERT_EQ((int)bytes_of(map).size(), row.bytes);
		// The last cell of each row and the very last one land on their bit.
		for (int y = 0; y < row.height; y++) {
			map->set_bit(Vector2(row.width - 1, y), true);
			// Cells are numbered row by row, and cell i is bit i % 8 of byte i / 8, lowest bit
			// first. In the 9 x 3 map the last cell, (8, 2), is number 26: byte 3, bit 2.
			int i = row.width - 1 + y * row.width;
			EXPECT_TRUE(bytes_of(map)[i / 8] & (1 << (i % 8)));
			EXPECT_TRUE(map->get_bit(Vector2(row.width - 1, y)));
		}
		EXPECT_EQ(map->get_true_bit_count(), row.height);
		// With a width of 1, the cell (0, 0) is itself the last of its row and has been set, so
		// that case is left out.
		EXPECT_FALSE(map->get_bit(Vector2(0, 0)) && row.width > 1);
		map->set_bit(Vector2(row.width - 1, row.height - 1), false);
		EXPECT_FALSE(map->get_bit(Vector2(row.width - 1, row.height - 1)));
		EXPECT_EQ(map->get_true_bit_count(), row.height - 1);

		ReportCapture capture;
		map->set_bit(Vector2(row.width, 0), true); // one past each edge
		map->set_bit(Vector2(0, row.height), true);
		// Halves round up here: for width 9, 8.5 becomes 9, one past the last column. The getter
		// reports it and answers false.
		EXPECT_FALSE(map->get_bit(Vector2(row.width - 0.5f, 0))); // rounds to width
		EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Index x out of size (width).", "Index y out of size (height).", "Index x out of size (width)." }));
		// The two refused set_bit calls left the count as it was.
		EXPECT_EQ(map->get_true_bit_count(), row.height - 1);
	}
}

TEST(BitMap, SetBitTouchesOneBitAndRoundsHalvesAwayFromZero) {
	Ref<BitMap> map = map_of(3, 3);
	map->set_bit(Vector2(1, 0), true);
	// Cell (1, 0) is number 1, which gives 0x02. In a map 3 wide, (0, 1) is number 3 and adds
	// 0x08, making 0x0A. Clearing cell 1 must leave 0x08 standing.
	EXPECT_EQ(bytes_of(map)[0], 0x02);
	map->set_bit(Vector2(0, 1), true);
	EXPECT_EQ(bytes_of(map)[0], 0x0A);
	map->set_bit(Vector2(1, 0), false);
	EXPECT_EQ(bytes_of(map)[0], 0x08);

	map = map_of(3, 3);
	map->set_bit(Vector2(1, 0), true);
	// Rounding is to the nearest cell: 0.5 goes to 1, which is set, while -0.4 and 0.49 both go to
	// 0.
	EXPECT_TRUE(map->get_bit(Vector2(0.5f, 0)));
	EXPECT_FALSE(map->get_bit(Vector2(-0.4f, 0)));
	map->set_bit(Vector2(0.49f, 0.0f), true);
	EXPECT_TRUE(map->get_bit(Vector2(0, 0)));
	ReportCapture capture;
	// Here -0.5 rounds to -1 and 2.5 to 3, each just outside a map of 3 x 3. NaN and the huge
	// values must be refused as well and not turn into some cell index; the report names the axis
	// that failed.
	EXPECT_FALSE(map->get_bit(Vector2(-0.5f, 0)));
	EXPECT_FALSE(map->get_bit(Vector2(0, 2.5f)));
	EXPECT_FALSE(map->get_bit(Vector2(NaN, 0)));
	map->set_bit(Vector2(1e30f, 0), true);
	map->set_bit(Vector2(0, -1e30f), true);
	EXPECT_EQ(capture.texts(), (std::vector<std::string>{ "Index x out of size (width).", "Index y out of size (height).", "Index x out of size (width).", "Index x out of size (width).", "Index y out of size (height)." }));
}

// A null report means that only the number of reports is checked, not the wording. The side of
// 65536 gives 2^32 cells, one more than an unsigned 32-bit count can hold. NaN < 1 is false, so
// the NaN row cannot be caught by the "less than 1" conditions. For (-1, -1) width is tested first
// and ends the call, hence one report and not two.
TEST(BitMap, RefusedSizesLeaveTheMapUnchanged) {
	struct Row {
		const char *what;
		Vector2 size;
		const char *report;
	} rows[] = {
		{ "width 0", Vector2(0, 5), "Condition ' p_size.width<1 ' is true." },
		{ "height below 1", Vector2(5, 0.5f), "Condition ' p_size.height<1 ' is true." },
		{ "both, width first", Vector2(-1, -1), "Condition ' p_size.width<1 ' is true." },
		{ "65536 x 65536", Vector2(65536, 65536), "BitMap size 65536, 65536 is too large: its cells would not fit in 32 bits." },
		{ "NaN", Vector2(NaN, 4), nullptr },
		{ "huge", Vector2(1e30f, 1), nullptr },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Ref<BitMap> map = map_of(9, 3);
		// This is the last cell of the map, so a refused create() that cleared or shrank the map
		// would lose it.
		map->set_bit(Vector2(8, 2), true);
		std::vector<int> before = bytes_of(map);
		ReportCapture capture;
		map->create(row.size);
		ASSERT_EQ(capture.count(), 1u);
		if (row.report) {
			EXPECT_EQ(capture.last().error, row.report);
		}
		EXPECT_EQ(map->get_size(), Vector2(9, 3));
		EXPECT_EQ(bytes_of(map), before);
		EXPECT_TRUE(map->get_bit(Vector2(8, 2)));
	}
}

TEST(BitMap, RectanglesAreTruncatedAndClipped) {
	struct Row {
		const char *what;
		Rect2 rect;
		const char *cells; // row by row, '1' for set
	} rows[] = {
		{ "over the top-left corner", Rect2(-2, -2, 4, 4), "110110000" },
		{ "truncated toward zero", Rect2(-0.5f, 0, 2.7f, 1), "110000000" },
		{ "over the bottom-right corner", Rect2(2, 1, 10, 10), "000001001" },
		{ "a negative size", Rect2(2, 2, -2, -2), "000000000" },
		{ "wholly outside", Rect2(3, 0, 5, 5), "000000000" },
		{ "huge", Rect2(-1e30f, -1e30f, 2e30f, 2e30f), "111111111" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Ref<BitMap> map = map_of(3, 3);
		map->set_bit_rect(row.rect, true);
		std::string cells;
		for (int y = 0; y < 3; y++) {
			for (int x = 0; x < 3; x++)
				cells += map->get_bit(Vector2(x, y)) ? '1' : '0';
		}
		EXPECT_EQ(cells, row.cells);
	}
	Ref<BitMap> map = map_of(3, 3);
	map->set_bit_rect(Rect2(0, 0, 3, 3), true);
	// Clearing uses the same path with false and must touch only the middle cell: 9 - 1 = 8.
	map->set_bit_rect(Rect2(1, 1, 1, 1), false);
	EXPECT_EQ(map->get_true_bit_count(), 8);
}

TEST(BitMap, FromAnImagesAlpha) {
	Image rgba(3, 1, false, Image::FORMAT_RGBA);
	DVector<uint8_t> data = rgba.get_data();
	{
		// The block ends the write access before the array is handed to the image.
		DVector<uint8_t>::Write w = data.write();
		// Alpha is the fourth byte of each RGBA pixel, hence 3, 7 and 11. An alpha of 1 already
		// sets the cell; only 0 leaves it clear.
		w[3] = 0, w[7] = 1, w[11] = 255;
	}
	rgba.create(3, 1, 0, Image::FORMAT_RGBA, data);
	Ref<BitMap> map;
	map.instance();
	map->create_from_image_alpha(rgba);
	EXPECT_EQ(map->get_size(), Vector2(3, 1));
	EXPECT_FALSE(map->get_bit(Vector2(0, 0)));
	EXPECT_TRUE(map->get_bit(Vector2(1, 0)));
	EXPECT_TRUE(map->get_bit(Vector2(2, 0)));

	Image rgb(5, 2, false, Image::FORMAT_RGB);
	// An image without alpha counts as fully opaque, so all 5 x 2 cells are set. The map takes the
	// new image's size, replacing 3 x 1.
	map->create_from_image_alpha(rgb);
	EXPECT_EQ(map->get_true_bit_count(), 10);

	// A generated intensity picture: every fourth pixel fully transparent.
	Image intensity(17, 5, false, Image::FORMAT_INTENSITY);
	data = intensity.get_data();
	{
		DVector<uint8_t>::Write w = data.write();
		// One byte per pixel, 85 in all. The largest value is 84 * 3 = 252, so none wraps round to
		// 0, and only every fourth pixel is transparent.
		for (int i = 0; i < data.size(); i++)
			w[i] = i % 4 ? (uint8_t)(i * 3) : 0;
	}
	intensity.create(17, 5, 0, Image::FORMAT_INTENSITY, data);
	map->create_from_image_alpha(intensity);
	for (int i = 0; i < 17 * 5; i++)
		EXPECT_EQ(map->get_bit(Vector2(i % 17, i / 17)), i % 4 != 0 && (uint8_t)(i * 3) != 0) << i;

	ReportCapture capture;
	// An empty image is refused before the map is touched, so the size from the intensity picture
	// stays.
	map->create_from_image_alpha(Image());
	EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Condition ' p_image.empty() ' is true." });
	EXPECT_EQ(map->get_size(), Vector2(17, 5));
}

TEST(BitMap, StoredFormAndHostileDictionaries) {
	// A map that was never created still gives both keys, with size (0, 0) and no bytes. Feeding
	// that back is refused with a report, because the size is below 1, and the map stays empty.
	Ref<BitMap> fresh;
	fresh.instance();
	Dictionary empty = fresh->call("_get_data");
	EXPECT_EQ(empty.size(), 2);
	EXPECT_EQ((Vector2)empty["size"], Vector2(0, 0));
	EXPECT_EQ(((DVector<uint8_t>)empty["data"]).size(), 0);
	{
		ReportCapture capture;
		fresh->call("_set_data", empty);
		EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Condition ' p_size.width<1 ' is true." });
		EXPECT_EQ(fresh->get_size(), Vector2(0, 0));
		EXPECT_EQ(fresh->get_true_bit_count(), 0);
	}

	Ref<BitMap> map = map_of(9, 3);
	map->set_bit(Vector2(4, 1), true);
	Ref<BitMap> copy;
	copy.instance();
	copy->call("_set_data", map->call("_get_data"));
	EXPECT_EQ(copy->get_size(), Vector2(9, 3));
	EXPECT_EQ(bytes_of(copy), bytes_of(map));

	// Seven cells a byte: (7, 1) stores one byte, whose spare bit counts.
	copy->call("_set_data", stored(Vector2(7, 1), raw({ 0xFF })));
	// The count runs over whole bytes and not over cells, so stored data with spare bits set can
	// give more than width * height.
	EXPECT_EQ(copy->get_true_bit_count(), 8);

	// The "size" key is looked for before "data", which is why an empty dictionary reports the
	// missing size. Lengths must match exactly: 16 x 16 needs 256 / 8 + 1 = 33 bytes, so 32 is one
	// short; 2 x 2 needs 1 and gets 3; 1000 x 1000 needs 125001 and gets none.
	Dictionary no_size, no_data;
	no_size["data"] = raw({ 0 });
	no_data["size"] = Vector2(1, 1);
	struct Row {
		const char *what;
		Dictionary d;
		const char *report;
	} rows[] = {
		{ "no size", no_size, "Condition ' !p_d.has(\"size\") ' is true." },
		{ "no data", no_data, "Condition ' !p_d.has(\"data\") ' is true." },
		{ "nothing", Dictionary(), "Condition ' !p_d.has(\"size\") ' is true." },
		{ "short data", stored(Vector2(16, 16), raw(std::vector<int>(32, 0xFF))), "Condition ' bytes.size() != byte_count(w, h) ' is true." },
		{ "long data", stored(Vector2(2, 2), raw({ 1, 2, 3 })), "Condition ' bytes.size() != byte_count(w, h) ' is true." },
		{ "empty data", stored(Vector2(1000, 1000), raw({})), "Condition ' bytes.size() != byte_count(w, h) ' is true." },
		{ "data an array", stored(Vector2(1, 1), Array()), "Condition ' data.get_type() != Variant::RAW_ARRAY ' is true." },
		{ "size a string", stored(String("8, 8"), raw({ 0 })), "Condition ' size.get_type() != Variant::VECTOR2 ' is true." },
		{ "size 0", stored(Vector2(0, 3), raw({ 0 })), "Condition ' p_size.width<1 ' is true." },
		{ "size NaN", stored(Vector2(4, NaN), raw({ 0 })), nullptr },
		{ "size too large", stored(Vector2(65536, 65536), raw({ 0 })), nullptr },
	};
	// All rows hit the same 9 x 3 map, so its single set cell, (4, 1), has to survive each refusal
	// in turn.
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		ReportCapture capture;
		map->call("_set_data", row.d);
		ASSERT_EQ(capture.count(), 1u);
		if (row.report) {
			EXPECT_EQ(capture.last().error, row.report);
		}
		EXPECT_EQ(map->get_size(), Vector2(9, 3));
		// Every cell is still inside the array (ASan would stop here otherwise).
		int set = 0;
		// Going through get_bit for all 27 cells also proves that size and bytes still belong
		// together: a new size kept with the old array would be noticed here.
		for (int y = 0; y < 3; y++) {
			for (int x = 0; x < 9; x++)
				set += map->get_bit(Vector2(x, y));
		}
		EXPECT_EQ(set, 1);
		EXPECT_TRUE(map->get_bit(Vector2(4, 1)));
	}
}

TEST(BitMap, ClassAndProperty) {
	Ref<BitMap> map;
	map.instance();
	EXPECT_EQ(map->get_type(), "BitMap");
	EXPECT_TRUE(map->is_type("Resource"));
	EXPECT_EQ(map->get_save_type(), "BitMap");
	EXPECT_EQ(map->get_base_extension(), "pbm");
	List<PropertyInfo> list;
	map->get_property_list(&list);
	// These point into the list, so it has to stay alive and unchanged until the checks are done.
	const PropertyInfo *category = nullptr, *data = nullptr;
	for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "BitMap")
			category = &E->get();
		if (E->get().name == "data")
			data = &E->get();
	}
	ASSERT_NE(category, nullptr);
	EXPECT_EQ(category->usage, PROPERTY_USAGE_CATEGORY);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(data->type, Variant::DICTIONARY);
	// The property is stored but not shown in the editor. Saving a map relies on this, since
	// "data" carries its size and its cells.
	EXPECT_EQ(data->usage, PROPERTY_USAGE_NOEDITOR);
}

class StoredBitMapTest : public testing::Test {
protected:
	TempFolder tmp{ "bit-map" };
	TestGlobals *globals = nullptr;

	void SetUp() override {
		register_scene_types();
		globals = new TestGlobals(tmp.str());
	}
	void TearDown() override { delete globals; }
};

TEST_F(StoredBitMapTest, RoundTripsThroughTheTextAndBinaryFormats) {
	// 13 x 5 is 65 cells in 9 bytes, and (12, 4) is cell 64, the only one in the ninth byte. A
	// format that dropped the last byte would lose it.
	Ref<BitMap> map = map_of(13, 5);
	map->set_bit_rect(Rect2(2, 1, 7, 3), true);
	map->set_bit(Vector2(12, 4), true);
	// The binary format takes only a type's base extension, which for a
	// bit map is the PBM loader's: there the map travels inside a holder.
	ASSERT_EQ(ResourceSaver::save("res://mask.tres", map), OK);
	// The last argument tells the loader to bypass its cache, so the map is rebuilt from the file
	// and is not the object just saved.
	Ref<BitMap> back = ResourceLoader::load("res://mask.tres", "", true);
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(back->get_size(), Vector2(13, 5));
	EXPECT_EQ(bytes_of(back), bytes_of(map));

	Ref<Resource> holder = memnew(Resource);
	holder->set_meta("mask", map);
	ASSERT_EQ(ResourceSaver::save("res://holder.res", holder), OK);
	// The tag at the start shows that the binary format wrote this file.
	EXPECT_EQ(tmp.read("holder.res").substr(0, 4), "RSRC");
	Ref<Resource> held = ResourceLoader::load("res://holder.res", "", true);
	ASSERT_TRUE(held.is_valid());
	back = held->get_meta("mask");
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(back->get_size(), Vector2(13, 5));
	EXPECT_EQ(bytes_of(back), bytes_of(map));
	// The text file must name the type in its header, as the loader has to know which class to
	// create.
	EXPECT_NE(tmp.read("mask.tres").find("[kx_resource type=\"BitMap\""), std::string::npos);
}
