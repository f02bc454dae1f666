// RecordReader over a run of ints: a take gets its values only when that
// many are left, takes nothing otherwise, and an item count is checked
// without multiplying it out first; ByteRecordReader's little-endian fields
// read 0 where the block ends before them.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "core/io/record_reader.h"

namespace {

const int VALUES[] = { 10, 20, 30, 40, 50 };

enum Kind {
	TAKE,
	TAKE_ITEMS,
	TAKE_ONE,
};

struct Step {
	Kind kind;
	int count; // values, or items of `stride` values
	int stride;
	bool taken;
	int first; // the first value given, when taken and count > 0
};

} // namespace

TEST(RecordReader, TakesOnlyWhatIsThere) {
	struct Row {
		const char *name;
		std::vector<Step> steps;
		int remaining;
	} rows[] = {
		{ "all at once", { { TAKE, 5, 1, true, 10 } }, 0 },
		{ "nothing", { { TAKE, 0, 1, true, 0 } }, 5 },
		{ "one too many", { { TAKE, 6, 1, false, 0 } }, 5 },
		{ "a negative count", { { TAKE, -1, 1, false, 0 } }, 5 },
		{ "the most negative count", { { TAKE, INT_MIN, 1, false, 0 } }, 5 },
		{ "a failed take keeps the place", { { TAKE, 2, 1, true, 10 }, { TAKE, 4, 1, false, 0 }, { TAKE, 3, 1, true, 30 } }, 0 },
		{ "pairs that fit", { { TAKE_ITEMS, 2, 2, true, 10 } }, 1 },
		{ "pairs one value short", { { TAKE_ITEMS, 3, 2, false, 0 } }, 5 },
		{ "a pair count whose product wraps", { { TAKE_ITEMS, INT_MAX / 2 + 1, 2, false, 0 } }, 5 },
		{ "a count whose product wraps to a fit", { { TAKE_ITEMS, 0x40000001, 4, false, 0 } }, 5 },
		{ "a negative item count", { { TAKE_ITEMS, -1, 2, false, 0 } }, 5 },
		{ "one by one to the end", { { TAKE, 4, 1, true, 10 }, { TAKE_ONE, 1, 1, true, 50 }, { TAKE_ONE, 1, 1, false, 0 } }, 0 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		RecordReader<int> reader(VALUES, 5);
		for (const Step &step : row.steps) {
			const int *values = nullptr;
			int one = -7;
			bool taken = false;
			switch (step.kind) {
				case TAKE: taken = reader.take(step.count, values); break;
				case TAKE_ITEMS: taken = reader.take_items(step.count, step.stride, values); break;
				case TAKE_ONE: taken = reader.take_one(one); break;
			}
			ASSERT_EQ(taken, step.taken);
			if (step.kind == TAKE_ONE) {
				EXPECT_EQ(one, taken ? step.first : -7); // untouched when none is left
			} else if (!taken) {
				EXPECT_EQ(values, nullptr);
			} else if (step.count > 0) {
				EXPECT_EQ(values[0], step.first);
			}
		}
		EXPECT_EQ(reader.remaining(), row.remaining);
	}
}

TEST(RecordReader, NoDataOrANegativeSizeIsEmpty) {
	const int *values = nullptr;
	RecordReader<int> none(nullptr, 4);
	EXPECT_EQ(none.remaining(), 0);
	EXPECT_FALSE(none.take(1, values));
	RecordReader<int> negative(VALUES, -3);
	EXPECT_EQ(negative.remaining(), 0);
	EXPECT_TRUE(negative.take(0, values));
	EXPECT_FALSE(negative.take(1, values));
}

TEST(ByteRecordReader, LittleEndianFieldsReadZeroPastTheEnd) {
	const uint8_t bytes[] = { 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF };
	ByteRecordReader r(bytes, sizeof(bytes));
	EXPECT_EQ(r.le32(), 0x04030201u);
	EXPECT_EQ(r.le16(), 0x0605u);
	EXPECT_EQ(r.u8(), 0x07u);
	r.skip(1);
	EXPECT_EQ(r.le16(), 0u); // one byte left: the field is not there
	EXPECT_EQ(r.u8(), 0xFFu);
	EXPECT_EQ(r.le32(), 0u);
	EXPECT_EQ(r.u8(), 0u);
	EXPECT_EQ(r.remaining(), 0);

	ByteRecordReader s(bytes, sizeof(bytes));
	s.skip(100); // to the end, not past it
	EXPECT_EQ(s.remaining(), 0);
	s.skip(-1);
	EXPECT_EQ(s.remaining(), 0);
}
