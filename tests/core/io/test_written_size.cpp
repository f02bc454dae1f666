// The written size of values: the count agrees with the binary encoding's
// measure wherever a value is written as it is held, counts a shared
// container each time it is reached without walking it again, stops inside
// a container that holds itself, and the writers count a value only past
// their budget, going on where the value fits and refusing it for good where
// it does not. The text forms count the fewest characters they write, a
// String each time it is reached, against what one String holds.
#include <gtest/gtest.h>

#include <string>

#include "core/io/json.h"
#include "core/io/marshalls.h"
#include "core/io/written_size.h"
#include "core/variant_parser.h"
#include "tests/core/io/value_description.h"
#include "tests/support/nested_values.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"

using namespace value_description;

namespace {

uint64_t measured(const Variant &p_value) {
	int len = -1;
	EXPECT_EQ(encode_variant(p_value, nullptr, len), OK);
	return (uint64_t)len;
}

TEST(WrittenSize, AgreesWithTheEncodingOfValuesHeldOnce) {
	RandomValues random(77);
	for (int round = 0; round < 2000; round++) {
		Variant value = round < Variant::VARIANT_MAX ? random.value(Variant::Type(round)) : random.any(3);
		SCOPED_TRACE(describe(value));
		EXPECT_EQ(WrittenSize::of(value), measured(value));
	}
	// Copies of one array share its elements until one changes: both are
	// still written, and counted.
	Array inner;
	inner.push_back("a text");
	inner.push_back(Vector3(1, 2, 3));
	Array outer;
	outer.push_back(inner);
	outer.push_back(inner);
	Dictionary d;
	d["x"] = outer;
	d[outer] = inner;
	EXPECT_EQ(WrittenSize::of(d), measured(d));
	EXPECT_EQ(WrittenSize::of(shared_diamond(12)), measured(shared_diamond(12)));
	EXPECT_EQ(WrittenSize::of(shared_diamond(12, true)), measured(shared_diamond(12, true)));
}

TEST(WrittenSize, SharedContainersCountEachTimeTheyAreReached) {
	// An array level is its two words and two elements; an int leaf two
	// words. A dictionary level adds its two keys of 12 bytes each.
	const struct {
		int levels;
		bool dictionaries;
		uint64_t size;
	} rows[] = {
		{ 0, false, 8 },
		{ 1, false, 8 + 2 * 8 },
		{ 10, false, 8 * 1023 + 8 * 1024 },
		{ 40, false, 8 * ((1ull << 40) - 1) + 8 * (1ull << 40) },
		{ 60, false, UINT64_MAX - 7 }, // the largest count below saturation
		{ 61, false, UINT64_MAX },
		{ 40, true, (8 + 2 * 12) * ((1ull << 40) - 1) + 8 * (1ull << 40) },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::to_string(row.levels) + (row.dictionaries ? " dictionary levels" : " array levels"));
		EXPECT_EQ(WrittenSize::of(shared_diamond(row.levels, row.dictionaries)), row.size);
	}
	ReportCapture capture;
	EXPECT_TRUE(WrittenSize::fits(shared_diamond(27)));
	EXPECT_FALSE(WrittenSize::fits(shared_diamond(28)));
	EXPECT_FALSE(WrittenSize::fits(shared_diamond(40, true)));
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].error, WrittenSize::report());
	// A value without containers is never counted.
	EXPECT_TRUE(WrittenSize::fits(String("a text")));
}

TEST(WrittenSize, AContainerThatHoldsItselfIsCountedOutsideItself) {
	// Every writer refuses such a value by its nesting rule; the count only
	// has to end.
	Array self(true);
	self.push_back(1);
	self.push_back(self);
	self.push_back(self);
	EXPECT_EQ(WrittenSize::of(self), 8u + 8u);
	Dictionary loop(true);
	loop["me"] = loop;
	Array holder;
	holder.push_back(loop);
	holder.push_back(loop);
	EXPECT_EQ(WrittenSize::of(holder), 8u + 2 * (8u + 12u));
	self.clear();
	loop.clear();
}

TEST(WrittenSize, TheBudgetCountsOnlyPastItAndRefusesForGood) {
	using Budget = WrittenSize::Budget;
	ReportCapture capture;
	Variant fits = shared_diamond(20);
	Budget small(fits);
	EXPECT_TRUE(small.take(Budget::ELEMENTS));
	EXPECT_TRUE(small.take(1)); // counted here: it fits, and nothing more is asked
	EXPECT_TRUE(small.take(UINT64_MAX));
	EXPECT_TRUE(capture.empty());

	Variant too_large = shared_diamond(40);
	Budget large(too_large);
	EXPECT_TRUE(large.take(Budget::ELEMENTS - 1));
	EXPECT_FALSE(large.take(2));
	EXPECT_FALSE(large.take(1));
	EXPECT_TRUE(large.take(0));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, WrittenSize::report());
}

/* The writers past their budget: a flat value of more elements than the
 * budget holds is counted, fits and is written whole; one that is written
 * far past its size is refused with the count's report before its walk ends. */
Error write_text(const Variant &p_value, uint64_t &r_length) {
	r_length = 0;
	return VariantWriter::write(
	        p_value, [](void *p_length, const String &p_piece) {
		        *(uint64_t *)p_length += p_piece.length();
		        return OK; }, &r_length, nullptr, nullptr);
}

TEST(WrittenSize, WritersPastTheirBudgetWriteWhatFitsAndRefuseTheRest) {
	ReportCapture capture;
	// The binary encoding measures 32 MiB before it counts: 48 arrays, each
	// holding one shared text of 1 MiB, are counted past it, fit and are
	// measured and written whole.
	const String mib = one_text_held(1)[0];
	Array texts;
	for (int i = 0; i < 48; i++) {
		Array one;
		one.push_back(mib);
		texts.push_back(one);
	}
	int len = 0;
	EXPECT_EQ(encode_variant(texts, nullptr, len), OK);
	EXPECT_EQ((uint64_t)len, 8 + 48 * (8 + 8 + 1024 * 1024));
	DVector<uint8_t> bytes;
	EXPECT_EQ(encode_variant_to_bytes(texts, bytes), OK);
	EXPECT_EQ(bytes.size(), len);
	bytes = DVector<uint8_t>();
	// The text form counts past its budget of elements.
	Array flat;
	ASSERT_EQ(flat.resize(WrittenSize::Budget::ELEMENTS + 1), OK);
	uint64_t text = 0;
	EXPECT_EQ(write_text(flat, text), OK);
	// "[ ", "null" and ", " between, " ]".
	EXPECT_EQ(text, 2 + 4 * (WrittenSize::Budget::ELEMENTS + 1) + 2 * WrittenSize::Budget::ELEMENTS + 2);
	EXPECT_TRUE(capture.empty());

	for (bool dictionaries : { false, true }) {
		SCOPED_TRACE(dictionaries ? "dictionaries" : "arrays");
		Variant diamond = shared_diamond(40, dictionaries);
		capture.clear();
		EXPECT_EQ(encode_variant(diamond, nullptr, len), ERR_OUT_OF_MEMORY);
		EXPECT_EQ(len, 0);
		EXPECT_EQ(encode_variant_to_bytes(diamond, bytes), ERR_OUT_OF_MEMORY);
		EXPECT_EQ(write_text(diamond, text), ERR_OUT_OF_MEMORY);
		String s = "kept";
		EXPECT_EQ(VariantWriter::write_to_string(diamond, s), ERR_OUT_OF_MEMORY);
		EXPECT_TRUE(s.empty());
		ASSERT_EQ(capture.count(), 4u);
		for (const Report &report : capture.reports)
			EXPECT_EQ(report.error, WrittenSize::report());
	}
}

Dictionary keyed(const Variant &p_key) {
	Dictionary d;
	d[p_key] = 1;
	return d;
}

TEST(WrittenSize, TextFormsCountEveryStringEachTimeItIsReached) {
	using WS = WrittenSize;
	DVector<int> ints;
	DVector<uint8_t> bytes;
	DVector<String> strings;
	for (int i = 0; i < 10; i++) {
		ints.push_back(i);
		bytes.push_back(i);
	}
	strings.push_back("ab");
	strings.push_back("c");
	Array in_key;
	in_key.push_back("ab");
	struct Row {
		const char *what;
		Variant value;
		WS::TextForm form;
		uint64_t floor;
	};
	const Row rows[] = {
		{ "a String, quoted", "abc", WS::TEXT_VALUES, 5 },
		{ "a number", 12345, WS::TEXT_VALUES, 0 },
		{ "an Array of one String", in_key, WS::TEXT_VALUES, 2 + 4 },
		{ "a StringArray", strings, WS::TEXT_VALUES, 2 + 4 + 1 + 4 },
		{ "an IntArray: a character and a separator each", ints, WS::TEXT_JSON, 28 },
		{ "a ByteArray in the text form", bytes, WS::TEXT_VALUES, 28 },
		{ "a ByteArray in JSON: one name", bytes, WS::TEXT_JSON, 0 },
		{ "a ByteArray in the settings: one name", bytes, WS::TEXT_SETTINGS, 0 },
		{ "an Array key, in the text form", keyed(in_key), WS::TEXT_VALUES, 3 + 2 + 4 },
		{ "an Array key, printed by JSON", keyed(in_key), WS::TEXT_JSON, 3 + 2 + 2 },
		{ "a text of 1 MiB held 600 times", one_text_held(600), WS::TEXT_VALUES, 2 * 600 + 600 * (1024 * 1024 + 2) },
		{ "the same in JSON", one_text_held(600), WS::TEXT_JSON, 2 * 600 + 600 * (1024 * 1024 + 2) },
		{ "10 levels of shared arrays", shared_diamond(10), WS::TEXT_VALUES, 2 * (1024 + 512 + 256 + 128 + 64 + 32 + 16 + 8 + 4 + 2) },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.what);
		EXPECT_EQ(WS::text_floor(row.value, row.form), row.floor);
	}

	// 600 are 629 MB encoded, which fits, and more characters than a String
	// holds; 2,100 are past the encoding's bound too, which is said first.
	ReportCapture capture;
	const Array texts = one_text_held(600);
	EXPECT_TRUE(WS::fits(texts));
	EXPECT_TRUE(capture.empty());
	for (WS::TextForm form : { WS::TEXT_VALUES, WS::TEXT_JSON, WS::TEXT_SETTINGS }) {
		EXPECT_FALSE(WS::fits_text(texts, form));
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().error, WS::text_report());
		capture.clear();
	}
	EXPECT_TRUE(WS::fits_text(one_text_held(500), WS::TEXT_VALUES));
	EXPECT_FALSE(WS::fits_text(one_text_held(2100), WS::TEXT_VALUES));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, WS::report());
}

TEST(WrittenSize, TheTextBudgetTakesCharactersAndRefusesBeforeTheTextIsMade) {
	ReportCapture capture;
	String text = "kept";
	EXPECT_EQ(VariantWriter::write_to_string(one_text_held(600), text), ERR_OUT_OF_MEMORY);
	EXPECT_TRUE(text.empty());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, WrittenSize::text_report());

	// A key looked at whole is counted first: 28 levels as a key are refused
	// at once, without a walk of their 2^28 leaves.
	capture.clear();
	text = "kept";
	EXPECT_EQ(VariantWriter::write_to_string(keyed(shared_diamond(28)), text), ERR_OUT_OF_MEMORY);
	EXPECT_TRUE(text.empty());
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, WrittenSize::report());
	uint64_t length = 0;
	capture.clear();
	EXPECT_EQ(write_text(keyed(shared_diamond(28, true)), length), ERR_OUT_OF_MEMORY);
	EXPECT_EQ(capture.count(), 1u);

	// The budget of a text in one String takes characters.
	capture.clear();
	const Variant three = one_text_held(3);
	WrittenSize::Budget budget(three, WrittenSize::TEXT_VALUES);
	EXPECT_TRUE(budget.take(WrittenSize::Budget::ELEMENTS));
	EXPECT_TRUE(budget.take(1)); // counted: it fits
	EXPECT_TRUE(budget.settle());
	const Variant six_hundred = one_text_held(600);
	WrittenSize::Budget refusing(six_hundred, WrittenSize::TEXT_VALUES);
	EXPECT_TRUE(refusing.settle() == false);
	EXPECT_FALSE(refusing.take(0) && refusing.take(1));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, WrittenSize::text_report());

	// Texts of 1 MiB take all their characters: the fifth is past the
	// budget. Short ones take a sixteenth: 2^22 characters of them are not.
	capture.clear();
	WrittenSize::Budget long_texts(six_hundred, WrittenSize::TEXT_VALUES);
	for (int i = 0; i < 4; i++)
		EXPECT_TRUE(long_texts.take_text(1 << 20));
	EXPECT_FALSE(long_texts.take_text(1 << 20));
	EXPECT_EQ(capture.count(), 1u);
	WrittenSize::Budget short_texts(six_hundred, WrittenSize::TEXT_VALUES);
	for (int i = 0; i < (1 << 22) / 63; i++)
		ASSERT_TRUE(short_texts.take_text(62)); // a share of 4
	EXPECT_EQ(capture.count(), 1u);
}

TEST(WrittenSize, ATextThatFindsNoRoomIsRefusedWhole) {
	// 100 texts of 1,000 characters make a text of 400 KB in memory: with
	// no room for a block of 64 KiB, var2str and JSON give no text and say
	// why, where they gave the text cut where the room ran out.
	String thousand;
	for (int i = 0; i < 1000; i++)
		thousand += "a";
	Array texts;
	for (int i = 0; i < 100; i++)
		texts.push_back(thousand + itos(i));
	Dictionary top;
	top["v"] = texts;
	String text = "kept";
	String json = "kept";
	Error err;
	ReportCapture capture;
	{
		PoolProbe::Session probe;
		probe->refuse_from_bytes = 1 << 16;
		err = VariantWriter::write_to_string(texts, text);
		json = JSON::print(top);
	}
	EXPECT_EQ(err, ERR_OUT_OF_MEMORY);
	EXPECT_TRUE(text.empty());
	EXPECT_TRUE(json.empty());
	std::vector<std::string> said;
	for (const Report &report : capture.reports) {
		if (report.error.rfind("No room in memory", 0) == 0)
			said.push_back(report.error);
	}
	EXPECT_EQ(said, (std::vector<std::string>{ "No room in memory for the text of a value: nothing is written.", "No room in memory for the JSON text: it is not written." }));
	// With the room, both are whole.
	EXPECT_EQ(VariantWriter::write_to_string(texts, text), OK);
	EXPECT_GT(text.length(), 100 * 1000);
	EXPECT_GT(JSON::print(top).length(), 100 * 1000);
}

} // namespace
