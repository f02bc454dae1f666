// KeyedList against a plain vector of the same values: adds, removals at
// the front, the back and in between, removals by a test and resizes, in a
// seeded mix. Each value keeps its key throughout, and the key finds its
// current index; a key no value has answers -1. The values are strings, so
// that a value the list moves as it grows, or fails to destroy, shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/keyed_list.h"
#include "core/ustring.h"

namespace {

struct Kept {
	int value;
	int key;
};

void expect_matches(const KeyedList<String> &p_list, const std::vector<Kept> &p_model) {
	ASSERT_EQ(p_list.size(), int(p_model.size()));
	for (int i = 0; i < p_list.size(); i++) {
		EXPECT_EQ(p_list[i], itos(p_model[i].value)) << i;
		EXPECT_EQ(p_list.key_at(i), p_model[i].key) << i;
		EXPECT_EQ(p_list.index_of_key(p_model[i].key), i) << i;
	}
}

TEST(KeyedListTest, ValuesKeepTheirKeyThroughAMixOfChanges) {
	for (unsigned seed : { 1u, 2u, 3u }) {
		SCOPED_TRACE(seed);
		std::mt19937 rng(seed);
		KeyedList<String> list;
		std::vector<Kept> model;
		std::vector<int> gone_keys;
		int next = 0;
		for (int round = 0; round < 2000; round++) {
			const int roll = int(rng() % 100);
			const int count = list.size();
			if (roll < 45 || count == 0) {
				ASSERT_FALSE(list.push_back(itos(next)));
				model.push_back({ next, list.key_at(count) });
				next++;
			} else if (roll < 60) {
				gone_keys.push_back(model.front().key);
				list.remove(0);
				model.erase(model.begin());
			} else if (roll < 75) {
				gone_keys.push_back(model.back().key);
				list.remove(count - 1);
				model.pop_back();
			} else if (roll < 95) {
				const int at = int(rng() % count);
				gone_keys.push_back(model[at].key);
				list.remove(at);
				model.erase(model.begin() + at);
			} else {
				const int from = int(rng() % count);
				list.remove_if(from, [](const String &p_value) { return p_value.to_int() % 3 == 0; });
				std::vector<Kept> kept(model.begin(), model.begin() + from);
				for (size_t i = from; i < model.size(); i++) {
					if (model[i].value % 3 == 0)
						gone_keys.push_back(model[i].key);
					else
						kept.push_back(model[i]);
				}
				model.swap(kept);
			}
			expect_matches(list, model);
			if (::testing::Test::HasFailure())
				return;
		}
		// A freed key no value took again names nothing.
		for (int key : gone_keys) {
			bool reused = std::any_of(model.begin(), model.end(), [key](const Kept &p_kept) { return p_kept.key == key; });
			if (!reused) {
				EXPECT_EQ(list.index_of_key(key), -1) << key;
			}
		}
		EXPECT_EQ(list.index_of_key(-1), -1);
		EXPECT_EQ(list.index_of_key(1 << 20), -1);
	}
}

TEST(KeyedListTest, ResizeAddsDefaultsAtTheBackAndDropsFromIt) {
	KeyedList<int> list;
	ASSERT_EQ(list.resize(3), OK);
	for (int i = 0; i < 3; i++)
		list[i] = i + 1;
	ASSERT_EQ(list.resize(5), OK);
	EXPECT_EQ(list[3], 0);
	EXPECT_EQ(list[0], 1);
	ASSERT_EQ(list.resize(1), OK);
	ASSERT_EQ(list.size(), 1);
	EXPECT_EQ(list[0], 1);
	list.clear();
	EXPECT_TRUE(list.empty());
	EXPECT_EQ(list.index_of_key(0), -1);
}

} // namespace
