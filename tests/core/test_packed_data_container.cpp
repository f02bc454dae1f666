// PackedDataContainer: the packed bytes of a known value, reading in place
// through getvar, size and iteration, views that outlive the script's hold on
// the container, the nesting limit, and buffers pack did not make: offsets
// and counts pointing outside, an empty buffer, lying hash runs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/io/marshalls.h"
#include "core/packed_data_container.h"
#include "tests/support/report_capture.h"

namespace {

std::vector<uint8_t> bytes_of(const Ref<PackedDataContainer> &p_pdc) {
	DVector<uint8_t> data = p_pdc->get("__data__");
	DVector<uint8_t>::Read r = data.read();
	return std::vector<uint8_t>(r.ptr(), r.ptr() + data.size());
}

Ref<PackedDataContainer> from_bytes(const std::vector<uint8_t> &p_bytes) {
	DVector<uint8_t> data;
	data.resize(p_bytes.size());
	if (!p_bytes.empty()) {
		DVector<uint8_t>::Write w = data.write();
		memcpy(w.ptr(), p_bytes.data(), p_bytes.size());
	}
	Ref<PackedDataContainer> pdc = memnew(PackedDataContainer);
	pdc->set("__data__", data);
	return pdc;
}

void put(std::vector<uint8_t> &r_bytes, uint32_t p_word) {
	for (int i = 0; i < 4; i++)
		r_bytes.push_back((p_word >> (8 * i)) & 0xff);
}

/* The script loop: iter_init, iter_get, iter_next through the object calls. */
std::vector<Variant> iterate(const Variant &p_container) {
	std::vector<Variant> out;
	Variant iter;
	bool valid = true;
	if (!p_container.iter_init(iter, valid))
		return out;
	int guard = 0;
	do {
		out.push_back(p_container.iter_get(iter, valid));
	} while (p_container.iter_next(iter, valid) && ++guard < 1000);
	return out;
}

} // namespace

TEST(PackedDataContainer, KnownLayout) {
	Array value;
	value.push_back(1);
	value.push_back("a");
	Dictionary d;
	d["a"] = 2;
	value.push_back(d);
	Ref<PackedDataContainer> pdc = memnew(PackedDataContainer);
	ASSERT_EQ(pdc->pack(value), OK);

	std::vector<uint8_t> expected;
	put(expected, 0xFFFFFFFE);
	put(expected, 3);
	put(expected, 20);
	put(expected, 28);
	put(expected, 40);
	put(expected, Variant::INT); // 20
	put(expected, 1);
	put(expected, Variant::STRING); // 28
	put(expected, 1);
	put(expected, 'a'); // the text and its zero padding
	put(expected, 0xFFFFFFFF); // 40
	put(expected, 1);
	put(expected, String("a").hash());
	put(expected, 28); // the text is stored once
	put(expected, 60);
	put(expected, Variant::INT); // 60
	put(expected, 2);
	EXPECT_EQ(bytes_of(pdc), expected);
	EXPECT_EQ(expected.size(), 68u);

	EXPECT_EQ(pdc->size(), 3);
	bool valid = false;
	EXPECT_EQ(int(pdc->getvar(0, &valid)), 1);
	EXPECT_TRUE(valid);
	EXPECT_EQ(String(pdc->getvar(1.9, &valid)), "a"); // a real index is truncated
	pdc->getvar("1", &valid);
	EXPECT_FALSE(valid);
	pdc->getvar(3, &valid);
	EXPECT_FALSE(valid);
	const double bad_reals[] = { std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e12, -3e9 };
	for (double r : bad_reals) {
		pdc->getvar(r, &valid);
		EXPECT_FALSE(valid) << r;
	}

	Variant view = pdc->getvar(2, &valid);
	ASSERT_TRUE(valid);
	Object *obj = view;
	ASSERT_NE(obj, nullptr);
	ASSERT_NE(obj->cast_to<PackedDataContainerRef>(), nullptr);
	EXPECT_TRUE(bool(obj->call("_is_dictionary")));
	EXPECT_EQ(int(obj->getvar("a", &valid)), 2);
	EXPECT_TRUE(valid);
	obj->getvar("b", &valid);
	EXPECT_FALSE(valid);
}

TEST(PackedDataContainer, EdgeValues) {
	Ref<PackedDataContainer> pdc = memnew(PackedDataContainer);
	bool valid = true;

	// Nothing packed yet: no root to read.
	EXPECT_EQ(pdc->size(), -1);
	pdc->getvar(0, &valid);
	EXPECT_FALSE(valid);
	EXPECT_TRUE(iterate(Variant(pdc)).empty());

	ASSERT_EQ(pdc->pack(Array()), OK);
	EXPECT_EQ(bytes_of(pdc).size(), 8u);
	EXPECT_EQ(pdc->size(), 0);
	EXPECT_TRUE(iterate(Variant(pdc)).empty());

	ASSERT_EQ(pdc->pack(5), OK);
	EXPECT_EQ(pdc->size(), -1);
	pdc->getvar(0, &valid);
	EXPECT_FALSE(valid);

	Array mixed;
	mixed.push_back(Color(0.25, 0.5, 1, 0.75));
	mixed.push_back(Variant(pdc.ptr())); // objects read back as NIL
	Array inner;
	inner.push_back(7);
	inner.push_back(8);
	mixed.push_back(inner);
	Dictionary with_array_key;
	with_array_key[inner] = 1;
	mixed.push_back(with_array_key);
	ASSERT_EQ(pdc->pack(mixed), OK);
	EXPECT_EQ(Color(pdc->getvar(0)), Color(0.25, 0.5, 1, 0.75));
	EXPECT_EQ(pdc->getvar(1, &valid).get_type(), Variant::NIL);
	EXPECT_TRUE(valid);
	// An array key is stored but never found: it reads back as a view.
	Variant held = pdc->getvar(3); // the view lives while held
	Object *dict_view = held;
	ASSERT_NE(dict_view, nullptr);
	dict_view->getvar(inner, &valid);
	EXPECT_FALSE(valid);

	// A view keeps its container alive.
	Ref<PackedDataContainerRef> view = Ref<PackedDataContainerRef>(pdc->getvar(2));
	ASSERT_TRUE(view.is_valid());
	pdc = Ref<PackedDataContainer>();
	EXPECT_FALSE(view->_is_dictionary());
	EXPECT_EQ(view->size(), 2);
	EXPECT_EQ(int(view->getvar(1)), 8);
	std::vector<Variant> items = iterate(Variant(view));
	ASSERT_EQ(items.size(), 2u);
	EXPECT_EQ(int(items[0]), 7);
}

TEST(PackedDataContainer, DictionaryIteratesInHashOrder) {
	Dictionary d;
	const char *keys[] = { "zeta", "alpha", "mid", "b", "longer key" };
	for (int i = 0; i < 5; i++)
		d[keys[i]] = i;
	Ref<PackedDataContainer> pdc = memnew(PackedDataContainer);
	ASSERT_EQ(pdc->pack(d), OK);
	std::vector<Variant> seen = iterate(Variant(pdc));
	ASSERT_EQ(seen.size(), 5u);
	for (size_t i = 1; i < seen.size(); i++)
		EXPECT_LT(seen[i - 1].hash(), seen[i].hash());
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(int(pdc->getvar(keys[i])), i);
}

TEST(PackedDataContainer, KeysThatDoNotEqualThemselvesKeepTheirValues) {
	// A NaN key is never found by a look-up: its entry's value is packed as
	// the dictionary holds it.
	Dictionary d;
	d[Variant(NAN)] = 2;
	Ref<PackedDataContainer> pdc = memnew(PackedDataContainer);
	ASSERT_EQ(pdc->pack(d), OK);
	std::vector<uint8_t> bytes = bytes_of(pdc);
	auto word = [&bytes](uint32_t p_ofs) {
		EXPECT_LE(p_ofs + 4, bytes.size());
		return p_ofs + 4 <= bytes.size() ? decode_uint32(&bytes[p_ofs]) : 0u;
	};
	EXPECT_EQ(word(0), 0xFFFFFFFFu);
	EXPECT_EQ(word(4), 1u);
	uint32_t value_at = word(16); // after the hash and the key's offset
	EXPECT_EQ(word(value_at), (uint32_t)Variant::INT);
	EXPECT_EQ(word(value_at + 4), 2u);
}

TEST(PackedDataContainer, HashRunsAreSearchedWhole) {
	// Four entries that all claim the hash of "a": only one key is really "a".
	// Wherever it sits in the run, the lookup finds it.
	for (int at = 0; at < 4; at++) {
		SCOPED_TRACE(at);
		std::vector<uint8_t> b;
		const uint32_t h = String("a").hash();
		const uint32_t n = 6;
		put(b, 0xFFFFFFFF);
		put(b, n);
		uint32_t strings = 8 + 12 * n;
		// Entry 0 a smaller hash, entries 1-4 the run, entry 5 a larger hash.
		uint32_t hashes[n] = { h - 1, h, h, h, h, h + 1 };
		for (uint32_t i = 0; i < n; i++) {
			put(b, hashes[i]);
			put(b, strings + 12 * i); // key
			put(b, strings + 12 * n); // value: shared
		}
		for (uint32_t i = 0; i < n; i++) {
			put(b, Variant::STRING);
			put(b, 1);
			put(b, (i == (uint32_t)at + 1) ? 'a' : 'q');
		}
		put(b, Variant::INT);
		put(b, 42);
		Ref<PackedDataContainer> pdc = from_bytes(b);
		bool valid = false;
		EXPECT_EQ(int(pdc->getvar("a", &valid)), 42);
		EXPECT_TRUE(valid);
		pdc->getvar("q", &valid); // its real hash is nowhere in the table
		EXPECT_FALSE(valid);
	}
}

TEST(PackedDataContainer, NestingLimitAndSelfReference) {
	// Containers nested n deep: an empty array inside n - 1 wrappers.
	auto nested = [](int p_depth) {
		Variant v = Array();
		for (int i = 1; i < p_depth; i++) {
			Array outer;
			outer.push_back(v);
			v = outer;
		}
		return v;
	};
	Variant deep = nested(MAX_NESTING_DEPTH + 1);
	Ref<PackedDataContainer> pdc = memnew(PackedDataContainer);
	ASSERT_EQ(pdc->pack(1), OK);
	std::vector<uint8_t> before = bytes_of(pdc);
	ReportCapture reports;
	EXPECT_EQ(pdc->pack(deep), ERR_INVALID_DATA);
	EXPECT_EQ(bytes_of(pdc), before); // nothing replaced

	Array self(true);
	self.push_back(self);
	EXPECT_EQ(pdc->pack(self), ERR_INVALID_DATA);
	self.clear(); // breaks the cycle
	EXPECT_EQ(reports.count(), 2u);

	Variant fits = nested(MAX_NESTING_DEPTH);
	EXPECT_EQ(pdc->pack(fits), OK);
}

TEST(PackedDataContainer, BuffersPackDidNotMake) {
	typedef std::vector<uint8_t> Bytes;
	auto words = [](std::initializer_list<uint32_t> p_words) {
		Bytes b;
		for (uint32_t w : p_words)
			put(b, w);
		return b;
	};
	struct Row {
		const char *what;
		Bytes bytes;
		int size;
	} rows[] = {
		{ "three bytes", Bytes{ 0xFE, 0xFF, 0xFF }, -1 },
		{ "an array header alone", words({ 0xFFFFFFFE }), -1 },
		{ "an array count beyond the buffer", words({ 0xFFFFFFFE, 1000, 8 }), -1 },
		{ "a huge dictionary count", words({ 0xFFFFFFFF, 0x7FFFFFFF }), -1 },
		{ "an element offset beyond the buffer", words({ 0xFFFFFFFE, 1, 0xFFFFFFF0 }), 1 },
		{ "an element offset at the last byte", words({ 0xFFFFFFFE, 1, 11 }), 1 },
		{ "an element that is a cut container", words({ 0xFFFFFFFE, 1, 12, 0xFFFFFFFF, 5 }), 1 },
		{ "a plain string cut short", words({ 0xFFFFFFFE, 1, 12, Variant::STRING, 400 }), 1 },
		{ "a dictionary whose key is outside", words({ 0xFFFFFFFF, 1, 0, 0x7FFFFFFF, 0 }), 1 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		Ref<PackedDataContainer> pdc = from_bytes(row.bytes);
		ReportCapture reports;
		EXPECT_EQ(pdc->size(), row.size);
		bool valid = true;
		Variant v = pdc->getvar(0, &valid);
		EXPECT_FALSE(valid);
		pdc->getvar(String("x"), &valid);
		EXPECT_FALSE(valid);
		std::vector<Variant> items = iterate(Variant(pdc));
		for (const Variant &item : items)
			EXPECT_EQ(item.get_type(), Variant::NIL);
	}
}

TEST(PackedDataContainer, Registration) {
	Object *made = ObjectTypeDB::instance("PackedDataContainer");
	ASSERT_NE(made, nullptr);
	EXPECT_TRUE(made->is_type("Resource"));
	Ref<PackedDataContainer> hold = Ref<PackedDataContainer>(made->cast_to<PackedDataContainer>());
	ReportCapture reports;
	EXPECT_EQ(ObjectTypeDB::instance("PackedDataContainerRef"), nullptr);
	EXPECT_EQ(ObjectTypeDB::type_inherits_from("PackedDataContainerRef"), StringName("Reference"));
	List<PropertyInfo> list;
	hold->get_property_list(&list);
	bool found = false;
	for (List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "__data__") {
			found = true;
			EXPECT_EQ(E->get().type, Variant::RAW_ARRAY);
			EXPECT_EQ(E->get().usage, (uint32_t)PROPERTY_USAGE_DEFAULT);
		}
	}
	EXPECT_TRUE(found);
}
