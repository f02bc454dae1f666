// Dictionary: integer keys search in line and every other key type out of
// line, for reads and writes alike. Tables of mixed keys (integers at the
// edges of their range, reals and texts of the same values) in each form of
// the table (chains only, and chains with the look-up index) must find every
// key they hold through every entry point, the key of one type never for
// the same value of another, and stay right through insertions and
// erasures of either kind.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/variant.h"

namespace {

// The keys of a table of p_ints integers, with a real and a text of the
// same value beside every third one.
std::vector<Variant> mixed_keys(int p_ints) {
	std::vector<Variant> keys;
	const int edges[] = { 0, -1, 1, INT_MAX, INT_MIN, INT_MAX - 1, INT_MIN + 1, 1024, -1024 };
	for (int i = 0; i < p_ints; i++) {
		const int v = i < int(sizeof(edges) / sizeof(edges[0])) ? edges[i] : i * 7919 - 40000;
		keys.push_back(Variant(v));
		if (i % 3 == 0) {
			keys.push_back(Variant(double(v)));
			keys.push_back(Variant(itos(v)));
		}
	}
	return keys;
}

// The value stored for the p_i-th key.
Variant value_for(int p_i) {
	return Variant(p_i * 3 + 1);
}

TEST(DictionaryIntKeys, EveryEntryPointFindsWhatTheTableHolds) {
	// Chains only (under 16 entries), just past the index's start, and a
	// table whose index grew several times.
	for (int ints : { 4, 12, 300 }) {
		SCOPED_TRACE("integers: " + std::to_string(ints));
		const std::vector<Variant> keys = mixed_keys(ints);
		Dictionary d;
		for (size_t i = 0; i < keys.size(); i++) {
			if (i % 2) {
				Variant moved = keys[i];
				d[std::move(moved)] = value_for(int(i));
			} else {
				d[keys[i]] = value_for(int(i));
			}
		}
		ASSERT_EQ(d.size(), int(keys.size()));
		const Dictionary &cd = d;
		for (size_t i = 0; i < keys.size(); i++) {
			SCOPED_TRACE(std::string(String(keys[i]).utf8().get_data()) + " of type " + Variant::get_type_name(keys[i].get_type()).utf8().get_data());
			ASSERT_NE(cd.getptr(keys[i]), nullptr);
			EXPECT_EQ(*cd.getptr(keys[i]), value_for(int(i)));
			ASSERT_NE(d.getptr(keys[i]), nullptr);
			EXPECT_EQ(*d.getptr(keys[i]), value_for(int(i)));
			EXPECT_EQ(cd[keys[i]], value_for(int(i)));
			EXPECT_TRUE(d.has(keys[i]));
		}
		EXPECT_EQ(d.size(), int(keys.size())); // the reads inserted nothing

		// Absent keys of each kind, among them values held under another type.
		const Variant absent[] = { Variant(123457), Variant(double(INT_MAX - 1)), Variant(double(1024)), Variant(-1.5), Variant("123457"), Variant(String("-1")) };
		for (const Variant &a : absent) {
			bool present = false;
			for (const Variant &k : keys)
				present = present || (k.get_type() == a.get_type() && k == a);
			EXPECT_EQ(cd.getptr(a) != nullptr, present) << String(a).utf8().get_data();
			EXPECT_EQ(d.has(a), present);
		}
		EXPECT_EQ(d.size(), int(keys.size()));

		// Erasing the integers leaves the reals and texts of their values.
		int left = int(keys.size());
		for (const Variant &k : keys) {
			if (k.get_type() == Variant::INT) {
				d.erase(k);
				left--;
			}
		}
		EXPECT_EQ(d.size(), left);
		for (size_t i = 0; i < keys.size(); i++) {
			if (keys[i].get_type() == Variant::INT) {
				EXPECT_EQ(cd.getptr(keys[i]), nullptr);
			} else {
				ASSERT_NE(cd.getptr(keys[i]), nullptr);
				EXPECT_EQ(*cd.getptr(keys[i]), value_for(int(i)));
			}
		}
		// An integer written again goes in once, beside its real.
		d[Variant(0)] = Variant("back");
		d[Variant(0)] = Variant("again");
		EXPECT_EQ(d.size(), left + 1);
		EXPECT_EQ(String(cd[Variant(0)]), "again");
		EXPECT_EQ(*cd.getptr(Variant(0.0)), value_for(1));
	}
}

TEST(DictionaryIntKeys, WritesThroughACopyDetachFirst) {
	// A non-shared record is copied before a write, whatever the key type:
	// the integer path keeps that.
	for (int ints : { 4, 40 }) {
		SCOPED_TRACE("integers: " + std::to_string(ints));
		Dictionary a;
		for (int i = 0; i < ints; i++)
			a[Variant(i)] = Variant(i);
		Dictionary b = a;
		b[Variant(1)] = Variant(100);
		b[Variant(ints + 5)] = Variant(5);
		EXPECT_EQ(a[Variant(1)], Variant(1));
		EXPECT_FALSE(a.has(Variant(ints + 5)));
		EXPECT_EQ(b[Variant(1)], Variant(100));
		EXPECT_EQ(a.size(), ints);
		EXPECT_EQ(b.size(), ints + 1);

		// A shared record is written in place.
		Dictionary s(true);
		s[Variant(3)] = Variant(1);
		Dictionary t = s;
		t[Variant(3)] = Variant(2);
		EXPECT_EQ(s[Variant(3)], Variant(2));
	}
}

} // namespace
