// VMap: sorted positions, replacement in place, sharing between copies, and a
// randomized run against std::map.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/vmap.h"
#include "tests/support/report_capture.h"

namespace {

// Drives a VMap<int, int> through a table of inserts, short fixed sequences and a seeded random
// mix. contents reads the map back by position through key_at and value_at, so both the pairs and
// their key order are compared. The random run applies the same operations to a std::map and keeps
// paired copies of both, which are compared last to show whether a later write reached a copy.
typedef std::vector<std::pair<int, int>> Pairs;

std::vector<std::pair<int, int>> contents(const VMap<int, int> &p_map) {
	std::vector<std::pair<int, int>> out;
	for (int i = 0; i < p_map.size(); i++)
		out.push_back({ p_map.key_at(i), p_map.value_at(i) });
	return out;
}

} // namespace

TEST(VMap, PositionsOfInsertion) {
	struct Row {
		const char *name;
		std::vector<std::pair<int, int>> inserts;
		std::vector<int> positions;
		std::vector<std::pair<int, int>> expected;
	};
	// Each position is the index right after that insert, not the final one. In the third row 5
	// goes to 1 between 1 and 9, 3 then also goes to 1, and 7 lands at 3 in 1, 3, 5, 7, 9.
	const Row rows[] = {
		{ "first key at 0", { { 5, 50 } }, { 0 }, { { 5, 50 } } },
		{ "greater at size, smaller at 0", { { 5, 50 }, { 9, 90 }, { 1, 10 } }, { 0, 1, 0 }, { { 1, 10 }, { 5, 50 }, { 9, 90 } } },
		{ "between neighbours", { { 1, 0 }, { 9, 0 }, { 5, 0 }, { 3, 0 }, { 7, 0 } }, { 0, 1, 1, 1, 3 }, { { 1, 0 }, { 3, 0 }, { 5, 0 }, { 7, 0 }, { 9, 0 } } },
		{ "present key keeps its place", { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 2, 22 } }, { 0, 1, 2, 1 }, { { 1, 0 }, { 2, 22 }, { 3, 0 } } },
	};
	for (const Row &row : rows) {
		VMap<int, int> map;
		std::vector<int> positions;
		for (const auto &kv : row.inserts)
			positions.push_back(map.insert(kv.first, kv.second));
		EXPECT_EQ(positions, row.positions) << row.name;
		EXPECT_EQ(contents(map), row.expected) << row.name;
	}
}

TEST(VMap, LookupsEraseAndDefaults) {
	ReportCapture capture;
	VMap<int, int> map;
	EXPECT_FALSE(map.has(3));
	EXPECT_EQ(map.find(3), -1);
	EXPECT_EQ(map[3], 0); // inserted with a default value
	EXPECT_EQ(map.size(), 1);
	map[3] = 30;
	map[1] = 10;
	// Key 3 moved from position 0 to 1 when the smaller key 1 went in before it.
	EXPECT_EQ(map.find(3), 1);
	map.erase(7); // absent: nothing
	map.erase(1);
	EXPECT_EQ(contents(map), Pairs({ { 3, 30 } }));
	EXPECT_TRUE(capture.empty());

	(void)map.key_at(4); // the Vector's own index report
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' p_index<0 || p_index>=size() ' is true. returned: aux" }));
}

TEST(VMap, CopiesShareUntilEitherSideWrites) {
	VMap<int, int> a;
	for (int i = 0; i < 10; i++)
		a[i] = i;
	VMap<int, int> b = a;
	EXPECT_TRUE(b.has(4)); // searching does not separate
	b[4] = 400;
	b.erase(5);
	// Keys 0 to 9 sit at positions 0 to 9, and erasing 5 moves only later keys, so position 4
	// means key 4 in both maps.
	EXPECT_EQ(a.value_at(4), 4);
	EXPECT_TRUE(a.has(5));
	EXPECT_EQ(b.value_at(4), 400);
	a = b;
	EXPECT_EQ(contents(a), contents(b));
}

TEST(VMap, RandomizedAgainstStdMap) {
	std::mt19937 rng(8);
	VMap<int, int> map;
	std::map<int, int> model;
	std::vector<std::pair<VMap<int, int>, std::map<int, int>>> copies;
	for (int step = 0; step < 5000; step++) {
		int key = (int)(rng() % 300);
		int value = (int)(rng() % 1000);
		switch (rng() % 6) {
			case 0:
			case 1: {
				int pos = map.insert(key, value);
				model[key] = value;
				// The count of smaller keys in the model is the expected position. The model is
				// updated first, so its find cannot return end().
				ASSERT_EQ(pos, (int)std::distance(model.begin(), model.find(key)));
			} break;
			case 2:
				// An absent key starts from 0 on both sides, so this covers insertion as well as
				// update.
				map[key] += value;
				model[key] += value;
				break;
			case 3:
				map.erase(key);
				model.erase(key);
				break;
			case 4:
				ASSERT_EQ(map.has(key), model.count(key) == 1);
				break;
			case 5:
				if (copies.size() < 5 && rng() % 20 == 0)
					copies.push_back({ map, model });
				break;
		}
		// Only the size is compared at each step; the full contents wait until the loop ends.
		ASSERT_EQ(map.size(), (int)model.size());
	}
	EXPECT_EQ(contents(map), Pairs(model.begin(), model.end()));
	for (auto &c : copies)
		EXPECT_EQ(contents(c.first), Pairs(c.second.begin(), c.second.end()));
}
