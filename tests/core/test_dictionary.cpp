// Dictionary: sharing and detaching, key order scenarios checked against a
// model that detaches by copying (every write to a non-shared record copies it
// with its chains reversed) under random operations on several handles, the
// read-only lookups that insert nothing, iteration, hashing, copy() and the
// cost of building a dictionary key by key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/math/math_defs.h"
#include "core/string_db.h"
#include "core/variant.h"
#include "tests/support/pool_probe.h"
#include "tests/support/report_capture.h"

namespace {

std::string text(const Variant &p_v) {
	return String(p_v).utf8().get_data();
}

std::vector<std::string> key_texts(const Dictionary &p_d) {
	std::vector<std::string> out;
	List<Variant> keys;
	p_d.get_key_list(&keys);
	for (List<Variant>::Element *E = keys.front(); E; E = E->next())
		out.push_back(text(E->get()));
	return out;
}

// The key list with each key's type: keys of one text and different types
// stay apart.
std::vector<std::string> typed_key_texts(const Dictionary &p_d) {
	std::vector<std::string> out;
	p_d.for_each([&out](const Variant &p_key, const Variant &) {
		out.push_back(text(Variant::get_type_name(p_key.get_type())) + ":" + text(p_key));
		return true;
	});
	return out;
}

std::vector<std::string> next_texts(const Dictionary &p_d) {
	std::vector<std::string> out;
	for (const Variant *k = p_d.next(nullptr); k; k = p_d.next(k))
		out.push_back(text(*k));
	return out;
}

// A model of the dictionary's hash table: its key order, and detaching by
// real copies.
struct ModelRecord {
	std::vector<std::vector<Variant>> buckets; // each chain from its head; none while empty
	int count = 0;
	bool shared = false;

	int power() const {
		int p = 0;
		while ((size_t(1) << p) < buckets.size())
			p++;
		return buckets.empty() ? 0 : p;
	}

	void rehash(int p_power) {
		std::vector<std::vector<Variant>> fresh(size_t(1) << p_power);
		for (const std::vector<Variant> &chain : buckets) {
			for (const Variant &key : chain) {
				std::vector<Variant> &to = fresh[key.hash() & ((1u << p_power) - 1)];
				to.insert(to.begin(), key);
			}
		}
		buckets = fresh;
	}

	bool has(const Variant &p_key) const {
		if (buckets.empty())
			return false;
		for (const Variant &k : buckets[p_key.hash() & (buckets.size() - 1)]) {
			if (k == p_key)
				return true;
		}
		return false;
	}

	void insert(const Variant &p_key) {
		if (has(p_key))
			return;
		if (buckets.empty())
			buckets.resize(8);
		std::vector<Variant> &chain = buckets[p_key.hash() & (buckets.size() - 1)];
		chain.insert(chain.begin(), p_key);
		count++;
		int p = power();
		if ((uint64_t)count > (uint64_t(8) << p)) {
			while ((uint64_t)count > (uint64_t(8) << p))
				p++;
			rehash(p);
		}
	}

	void erase(const Variant &p_key) {
		if (!has(p_key))
			return;
		std::vector<Variant> &chain = buckets[p_key.hash() & (buckets.size() - 1)];
		for (size_t i = 0; i < chain.size(); i++) {
			if (chain[i] == p_key) {
				chain.erase(chain.begin() + i);
				break;
			}
		}
		count--;
		if (count == 0) {
			buckets.clear();
			return;
		}
		int p = power();
		if (p > 3 && (uint64_t)count < (uint64_t(8) << (p - 1))) {
			int n = p - 1;
			while (n > 0 && (uint64_t)count < (uint64_t(8) << (n - 1)))
				n--;
			rehash(n < 3 ? 3 : n);
		}
	}

	std::vector<std::string> keys() const {
		std::vector<std::string> out;
		for (const std::vector<Variant> &chain : buckets) {
			for (const Variant &k : chain)
				out.push_back(text(k));
		}
		return out;
	}

	std::vector<std::string> typed_keys() const {
		std::vector<std::string> out;
		for (const std::vector<Variant> &chain : buckets) {
			for (const Variant &k : chain)
				out.push_back(text(Variant::get_type_name(k.get_type())) + ":" + text(k));
		}
		return out;
	}
};

struct ModelHandle {
	std::shared_ptr<ModelRecord> record;

	void detach() {
		if (record->shared)
			return;
		std::shared_ptr<ModelRecord> copy = std::make_shared<ModelRecord>(*record);
		for (std::vector<Variant> &chain : copy->buckets)
			std::reverse(chain.begin(), chain.end());
		record = copy;
	}
};

} // namespace

TEST(Dictionary, CopiesShareTheRecordUntilAWrite) {
	for (bool shared : { false, true }) {
		Dictionary d(shared);
		d["a"] = 1;
		Dictionary e = d;
		EXPECT_TRUE(d == e);
		e["b"] = 2;
		EXPECT_EQ(d.size(), shared ? 2 : 1) << shared;
		EXPECT_EQ(e.size(), 2) << shared;
		EXPECT_EQ(d == e, shared) << shared;
		EXPECT_EQ(d.is_shared(), shared);
	}

	Dictionary one;
	Dictionary two;
	one[1] = 2;
	two[1] = 2;
	EXPECT_FALSE(one == two);
	EXPECT_FALSE(Variant(one) == Variant(two));
	EXPECT_TRUE(Variant(one) == Variant(one));

	// A write through a value's copy leaves the value alone.
	Variant v = one;
	Dictionary from_value = v;
	from_value.erase(1);
	EXPECT_EQ(Dictionary(one).size(), 1);
	EXPECT_TRUE(Variant(one) == v);
}

TEST(Dictionary, CommonKeyTypesAnswerAsTheirHashAndEquality) {
	// Integer, real and text keys are looked up in line; every answer and the
	// key order (which shows each key's hash) must be those of Variant::hash()
	// and Variant's equality, which the model uses. Other key types beside
	// them take the general way.
	String long_text;
	for (int i = 0; i < 100; i++)
		long_text += String::chr('a' + i % 26);
	String odd_codes = String("x") + String::chr(-5) + String::chr(0x1F600) + String::chr(0x7FFFFFFF);
	const Variant keys[] = {
		0, 1, -1, 8, 16, 1024, 2147483647, -2147483647 - 1, // integers, some sharing their low bits
		0.0, -0.0, 1.0, 1.0 + 1e-12, 1.5, -1.5, 8.0, 1e300, -1e300, 1e-300, Math_INF, -Math_INF, Math_NAN, // reals
		"", "1", "a", "ab", "abc", "abcd", "abcde", "abcdefgh", "abcdefghi", long_text, long_text.substr(0, 99),
		odd_codes, String::chr(-5), // texts of every length the hash steps through, codes with the sign bit
		Variant(StringName("named")), true, false, Vector2(1, 2), Variant(), NodePath("a"), // the general way
		"Aa", "B@", long_text + "Aa", long_text + "B@", // texts of one length and hash
	};
	const int key_count = sizeof(keys) / sizeof(keys[0]);
	const int NEGATIVE_ZERO = 9, NAMED = 34;
	ASSERT_EQ(Variant("Aa").hash(), Variant("B@").hash()); // so only the equality keeps them apart
	ASSERT_EQ(Variant(long_text + "Aa").hash(), Variant(long_text + "B@").hash());

	// Probes: every key, a copy of each made apart from it (a text of its own
	// buffer), and values that find nothing or another type's key.
	std::vector<Variant> probes(keys, keys + key_count);
	for (const Variant &k : keys)
		probes.push_back(k.get_type() == Variant::STRING ? Variant(String(k) + String()) : k);
	for (const String &t : { String("abcd").substr(0, 4), String("named"), String("a"), String("ab") + "c" })
		probes.push_back(Variant(String(t.c_str()))); // a new buffer of the same text
	for (const Variant &v : { Variant(2), Variant(2.0), Variant(-0.0f), Variant(1.0f), Variant("abcdf"), Variant(-5), Variant(0x1F600) })
		probes.push_back(v);

	for (int filler : { 0, 40 }) { // through the chains alone, then the look-up index
		SCOPED_TRACE(filler);
		ModelHandle model{ std::make_shared<ModelRecord>() };
		std::vector<std::pair<Variant, int>> values; // by the general equality
		int nans = 0; // keys no look-up finds, so each one is new
		auto expected = [&values](const Variant &p_key) -> int * {
			for (std::pair<Variant, int> &kv : values) {
				if (kv.first == p_key)
					return &kv.second;
			}
			return nullptr;
		};
		Dictionary d;
		auto set = [&](const Variant &p_key, int p_value) {
			d[p_key] = p_value;
			model.detach();
			model.record->insert(p_key);
			if (p_key.get_type() == Variant::REAL && std::isnan((double)p_key))
				nans++;
			if (int *v = expected(p_key))
				*v = p_value;
			else
				values.push_back({ p_key, p_value });
		};
		for (int i = 0; i < filler; i++)
			set(100000 + i * 8, -i); // apart from every probe
		for (int i = 0; i < key_count; i++)
			set(keys[i], i);

		auto check = [&](const char *p_when) {
			SCOPED_TRACE(p_when);
			ASSERT_EQ(typed_key_texts(d), model.record->typed_keys());
			ASSERT_EQ(d.size(), model.record->count);
			for (size_t i = 0; i < probes.size(); i++) {
				const Variant &p = probes[i];
				SCOPED_TRACE(text(Variant::get_type_name(p.get_type())) + ":" + text(p) + " probe " + std::to_string(i));
				const int *v = expected(p);
				ASSERT_EQ(d.has(p), model.record->has(p));
				ASSERT_EQ(d.has(p), v != nullptr);
				const Dictionary &cd = d;
				const Variant *got = cd.getptr(p);
				ASSERT_EQ(got != nullptr, v != nullptr);
				if (v) {
					EXPECT_EQ((int)*got, *v);
					EXPECT_EQ((int)d.get_valid(p), *v);
				} else
					EXPECT_EQ(cd[p].get_type(), Variant::NIL);
			}
		};
		check("inserted");

		// What the general equality says about the edge cases, spelled out.
		const Dictionary &cd = d;
		ASSERT_TRUE(std::signbit((double)keys[NEGATIVE_ZERO]));
		EXPECT_EQ((int)cd[0.0], NEGATIVE_ZERO); // 0.0 and -0.0 are one key: the later value
		EXPECT_FALSE(cd.has(Math_NAN));
		EXPECT_EQ(nans, 1);
		EXPECT_FALSE(cd.has(2));
		EXPECT_FALSE(cd.has(1.0 + 1e-9)); // hashes as 1.0 does, and differs
		ASSERT_EQ(keys[NAMED].get_type(), Variant::STRING);
		EXPECT_EQ((int)cd[Variant(String("named"))], NAMED); // a StringName key is its text
		EXPECT_NE((int)cd[1], (int)cd[1.0]);
		EXPECT_NE((int)cd[1], (int)cd["1"]);
		EXPECT_NE((int)cd[1], (int)cd[true]);
		EXPECT_NE((int)cd["a"], (int)cd[NodePath("a")]);

		// Writes through the probes: existing keys take the new value,
		// absent ones go in where the model puts them.
		for (size_t i = 0; i < probes.size(); i += 3)
			set(probes[i], 500 + (int)i);
		check("overwritten");

		std::mt19937 rng(5);
		std::vector<Variant> order = probes;
		std::shuffle(order.begin(), order.end(), rng);
		for (size_t i = 0; i < order.size(); i++) {
			d.erase(order[i]);
			model.detach();
			model.record->erase(order[i]);
			for (size_t j = 0; j < values.size(); j++) {
				if (values[j].first == order[i]) {
					values.erase(values.begin() + j);
					break;
				}
			}
			if (i % 9 == 0)
				check("erasing");
		}
		check("erased");
		// Left: the fillers and the NaN keys, which no probe finds.
		EXPECT_EQ(d.size(), filler + nans);
		EXPECT_FALSE(d.has(Math_NAN));
	}
}

TEST(Dictionary, KeysOfDifferentTypesNeverMatch) {
	Dictionary d;
	d[1.0] = "real";
	EXPECT_FALSE(d.has(1));
	EXPECT_TRUE(d.has(1.0));
	d[1] = "int";
	d["1"] = "text";
	EXPECT_EQ(d.size(), 3);
	EXPECT_EQ(text(d[1]), "int");
	Array keys;
	keys.push_back(1);
	keys.push_back("1");
	EXPECT_TRUE(d.has_all(keys));
	keys.push_back(2);
	EXPECT_FALSE(d.has_all(keys));
	EXPECT_TRUE(d.has_all(Array()));
}

TEST(Dictionary, ReadOnlyLookupsInsertNothing) {
	Dictionary d;
	d["a"] = 1;
	Dictionary alias = d;
	const Dictionary &cd = d;
	EXPECT_EQ(cd["missing"].get_type(), Variant::NIL);
	EXPECT_EQ(d.get_valid("missing").get_type(), Variant::NIL);
	EXPECT_EQ(cd.getptr("missing"), nullptr);
	EXPECT_FALSE(d.has("missing"));
	EXPECT_EQ(d.size(), 1);
	EXPECT_EQ(alias.size(), 1);
	EXPECT_TRUE(d == alias); // nothing detached either
	EXPECT_EQ((int)cd["a"], 1);
	EXPECT_EQ((int)d.get_valid("a"), 1);

	// The writable lookup inserts NIL for a missing key.
	EXPECT_EQ(d["new"].get_type(), Variant::NIL);
	EXPECT_EQ(d.size(), 2);
	EXPECT_EQ(alias.size(), 1);
}

TEST(Dictionary, KeyOrderScenarios) {
	// 1, 9 and 17 fall into one bucket of the first table of 8.
	Dictionary shared(true);
	shared[1] = 0;
	shared[9] = 0;
	EXPECT_EQ(key_texts(shared), std::vector<std::string>({ "9", "1" }));

	Dictionary plain;
	plain[1] = 0;
	plain[9] = 0;
	EXPECT_EQ(key_texts(plain), std::vector<std::string>({ "9", "1" }));
	plain[17] = 0;
	EXPECT_EQ(key_texts(plain), std::vector<std::string>({ "17", "1", "9" }));
	// Even a write that changes no key detaches, and the detach shows.
	plain.erase(1000);
	EXPECT_EQ(key_texts(plain), std::vector<std::string>({ "9", "1", "17" }));
	plain.getptr(9);
	EXPECT_EQ(key_texts(plain), std::vector<std::string>({ "17", "1", "9" }));
	// With a second holder the detach copies: both orders are kept.
	Dictionary holder = plain;
	plain[9] = 1;
	EXPECT_EQ(key_texts(plain), std::vector<std::string>({ "9", "1", "17" }));
	EXPECT_EQ(key_texts(holder), std::vector<std::string>({ "17", "1", "9" }));

	// Erasing the last key frees the table: the next one starts with 8
	// buckets again, where 1 and 9 share a chain (they would not in 16).
	Dictionary grown;
	for (int i = 0; i < 70; i++)
		grown[i] = i;
	for (int i = 0; i < 70; i++)
		grown.erase(i);
	EXPECT_TRUE(grown.empty());
	grown[1] = 0;
	grown[9] = 0;
	EXPECT_EQ(key_texts(grown), std::vector<std::string>({ "9", "1" }));
	grown.clear();
	EXPECT_EQ(grown.size(), 0);
	EXPECT_EQ(grown.next(nullptr), nullptr);
}

TEST(Dictionary, KeyOrderFollowsTheDetachModel) {
	std::mt19937 rng(11);
	for (int round = 0; round < 8; round++) {
		bool shared = round % 4 == 3;
		std::vector<Dictionary> real;
		std::vector<ModelHandle> model;
		real.push_back(Dictionary(shared));
		model.push_back({ std::make_shared<ModelRecord>() });
		model[0].record->shared = shared;
		int key_range = round % 2 ? 40 : 300;

		for (int step = 0; step < 1000; step++) {
			size_t h = rng() % real.size();
			Variant key = (int)(rng() % key_range);
			if (rng() % 7 == 0)
				key = Variant(String("s") + String::num(rng() % key_range)); // text keys too
			switch (rng() % 10) {
				case 0:
				case 1:
				case 2:
				case 3:
					real[h][key] = step;
					model[h].detach();
					model[h].record->insert(key);
					break;
				case 4:
				case 5:
					real[h].erase(key);
					model[h].detach();
					model[h].record->erase(key);
					break;
				case 6:
					real[h].getptr(key);
					model[h].detach();
					break;
				case 7:
					if (real.size() < 3) {
						real.push_back(real[h]);
						model.push_back(model[h]);
					} else {
						real.erase(real.begin() + h);
						model.erase(model.begin() + h);
					}
					break;
				case 8:
					if (rng() % 20 == 0) {
						real[h].clear();
						model[h].detach();
						model[h].record->buckets.clear();
						model[h].record->count = 0;
					}
					break;
				default: {
					const Dictionary &cd = real[h];
					cd[key]; // reads change nothing
					EXPECT_EQ(cd.has(key), model[h].record->has(key));
					break;
				}
			}
			if (key_range > 100 && step % 16 != 0)
				continue; // the large rounds are checked now and then, and at the end
			for (size_t i = 0; i < real.size(); i++) {
				ASSERT_EQ(key_texts(real[i]), model[i].record->keys()) << "round " << round << " step " << step << " handle " << i;
				for (size_t j = 0; j < real.size(); j++)
					ASSERT_EQ(real[i] == real[j], model[i].record == model[j].record) << "round " << round << " step " << step;
			}
		}
		for (size_t i = 0; i < real.size(); i++)
			ASSERT_EQ(key_texts(real[i]), model[i].record->keys()) << "round " << round << " at the end";
		// Every walk of the keys agrees with the key list.
		for (const Dictionary &d : real) {
			EXPECT_EQ(next_texts(d), key_texts(d));
			Array keys = d.keys();
			Array values = d.values();
			ASSERT_EQ(keys.size(), d.size());
			for (int i = 0; i < keys.size(); i++)
				EXPECT_TRUE(values[i] == d[keys[i]]);
		}
	}
}

TEST(Dictionary, Next) {
	ReportCapture capture;
	Dictionary d;
	EXPECT_EQ(d.next(nullptr), nullptr);
	EXPECT_TRUE(capture.empty());
	d["a"] = 1;
	d["b"] = 2;
	Variant absent = "absent";
	EXPECT_EQ(d.next(&absent), nullptr);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !e ' is true. returned: __null" }));
	const Variant *first = d.next(nullptr);
	ASSERT_NE(first, nullptr);
	const Variant *second = d.next(first);
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(d.next(second), nullptr);
}

// A key that equals nothing is never found by a look-up, so the walk that
// moves on from such a key finds its place another way: from the key next
// handed out, every entry once; from a copy (as a script's for loop holds
// it), every entry once too, and a walk over keys that look alike still ends.
TEST(Dictionary, NextMovesOnFromKeysThatEqualNothing) {
	ReportCapture capture;
	struct Case {
		const char *name;
		std::vector<Variant> keys;
		bool alike; // two keys no copy can tell apart
	};
	const Variant vector_nan = Vector2(Math_NAN, 1);
	const std::vector<Case> cases = {
		{ "a NaN among others", { 1, Math_NAN, "b", 4 }, false },
		{ "a NaN alone", { Math_NAN }, false },
		{ "a vector holding a NaN", { 1, vector_nan, 2 }, false },
		{ "a NaN and a vector holding one", { Math_NAN, 5, vector_nan, 6 }, false },
		{ "two NaNs alike", { Math_NAN, 7, Math_NAN, 8, 9 }, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		Dictionary d;
		for (size_t i = 0; i < c.keys.size(); i++)
			d[c.keys[i]] = (int)i;
		ASSERT_EQ(d.size(), (int)c.keys.size());

		std::vector<std::string> by_pointer;
		for (const Variant *k = d.next(nullptr); k; k = d.next(k))
			by_pointer.push_back(text(*k));
		EXPECT_EQ((int)by_pointer.size(), d.size());

		// Through the variant iteration a for loop runs, bounded.
		Variant dict = d;
		Variant iter;
		bool valid = false;
		std::vector<std::string> by_copy;
		bool more = dict.iter_init(iter, valid);
		ASSERT_TRUE(valid);
		while (more && by_copy.size() <= c.keys.size()) {
			by_copy.push_back(text(iter));
			more = dict.iter_next(iter, valid);
		}
		if (!c.alike)
			EXPECT_EQ(by_copy, by_pointer);
		else {
			// A copy cannot tell which of the two it came from: the walk
			// goes on from the later one, skipping what lies between.
			EXPECT_FALSE(more);
			EXPECT_LE(by_copy.size(), by_pointer.size());
			EXPECT_EQ(by_copy.back(), by_pointer.back());
		}
	}
	EXPECT_TRUE(capture.empty());
}

// The in-place walk hands out every entry where it lies, in key order, in
// tables read forwards and backwards, with chains longer than the walk's
// batch and its stack buffer (INT keys 8 apart all share one of 8 buckets),
// and stops when asked.
TEST(Dictionary, ForEachWalksInKeyOrderInPlace) {
	struct Case {
		int keys;
		int stride;
		bool extra_write; // one more write flips the reading direction
	};
	const Case cases[] = {
		{ 0, 1, false },
		{ 1, 1, false },
		{ 20, 1, false },
		{ 20, 1, true },
		{ 64, 8, false },
		{ 64, 8, true },
		{ 1000, 1, false },
		{ 1000, 1, true },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.keys);
		SCOPED_TRACE(c.extra_write);
		Dictionary d;
		for (int i = 0; i < c.keys; i++)
			d[i * c.stride] = i;
		if (c.extra_write && c.keys)
			d[0] = 0;
		const Dictionary &read = d;
		std::vector<const Variant *> walked;
		EXPECT_TRUE(read.for_each([&](const Variant &p_key, const Variant &p_value) {
			walked.push_back(&p_key);
			EXPECT_EQ(&p_value, read.getptr(p_key)); // the value in place, nothing copied
			return true;
		}));
		std::vector<const Variant *> by_next;
		for (const Variant *k = read.next(); k; k = read.next(k))
			by_next.push_back(k);
		EXPECT_EQ(walked, by_next);
		ASSERT_EQ((int)walked.size(), c.keys);

		int seen = 0;
		EXPECT_EQ(read.for_each([&](const Variant &, const Variant &) { return ++seen < 3; }), c.keys < 3);
		EXPECT_EQ(seen, MIN(c.keys, 3));
	}
}

TEST(Dictionary, Hash) {
	EXPECT_EQ(Dictionary().hash(), 177593u);
	Dictionary d;
	d[1] = 2;
	EXPECT_EQ(d.hash(), (177593u * 33 + 1) * 33 + 2);
	// The same entries in another order hash differently.
	Dictionary a(true);
	a[1] = 0;
	a[9] = 0;
	Dictionary b;
	b[1] = 0;
	b[9] = 0;
	b.getptr(1); // one more detach reverses the chain
	EXPECT_NE(key_texts(a), key_texts(b));
	EXPECT_NE(a.hash(), b.hash());
}

TEST(Dictionary, CopyIsShallowAndRebuildsTheOrder) {
	Array inner;
	inner.push_back(1);
	Dictionary d;
	d[1] = inner;
	d[9] = "x";
	d[17] = 3;
	Dictionary c = d.copy();
	EXPECT_FALSE(c == d);
	EXPECT_FALSE(c.is_shared());
	EXPECT_EQ(c.size(), 3);
	// Key by key through the writable access: 17, 1, 9 comes back as 9, 17, 1.
	EXPECT_EQ(key_texts(d), std::vector<std::string>({ "17", "1", "9" }));
	EXPECT_EQ(key_texts(c), std::vector<std::string>({ "9", "17", "1" }));
	EXPECT_TRUE(c[1] == d[1]);
	EXPECT_TRUE(Dictionary(true).copy().is_shared());
}

TEST(Dictionary, JsonHooks) {
	Dictionary d;
	EXPECT_EQ(d.parse_json(""), OK);
	EXPECT_TRUE(d.empty());
}

TEST(Dictionary, BuildingKeyByKeyStaysLinear) {
	const int n = 3000;
	PoolProbe::Session probe;
	{
		Dictionary d;
		for (int i = 0; i < n; i++)
			d[i] = i;
		EXPECT_EQ(d.size(), n);
	}
	// One block per entry, the tables it grew through and the record: a
	// copying detach would have made about n * n / 2.
	EXPECT_LT(probe->alloc_sizes.size(), (size_t)n + 32);

	Dictionary big;
	for (int i = 0; i < 100000; i++)
		big[String::num(i)] = i;
	EXPECT_EQ(big.size(), 100000);
	EXPECT_EQ((int)big["99999"], 99999);
}

TEST(Dictionary, LargeTablesFindWhatTheyHoldThroughInsertionsAndErasures) {
	// Keys that share their low bits and keys far apart, through growth past
	// the look-up index's threshold and shrinking back under it.
	std::mt19937 rng(11);
	std::map<int64_t, int64_t> model;
	Dictionary d;
	for (int step = 0; step < 20000; step++) {
		int64_t key = (int64_t)(rng() % 600) * ((step / 5000) % 2 ? 1024 : 1);
		switch (rng() % 4) {
			case 0:
			case 1:
				d[key] = step;
				model[key] = step;
				break;
			case 2:
				d.erase(key);
				model.erase(key);
				break;
			case 3:
				ASSERT_EQ(d.has(key), model.count(key) == 1) << "step " << step;
				break;
		}
		ASSERT_EQ(d.size(), (int)model.size()) << "step " << step;
	}
	for (const auto &kv : model)
		ASSERT_EQ((int64_t)d[kv.first], kv.second);
	int listed = 0;
	for (const Variant *k = d.next(); k; k = d.next(k))
		listed++;
	EXPECT_EQ(listed, (int)model.size());
	while (!model.empty()) {
		d.erase(model.begin()->first);
		model.erase(model.begin());
		ASSERT_EQ(d.size(), (int)model.size());
	}
	EXPECT_FALSE(d.has(0));
}

TEST(Dictionary, ChainsReadBothWaysKeepTheModelOrderThroughGrowthAndShrinking) {
	// A sole holder flips its reading direction on every write; a held copy
	// makes the next write copy the record. Through growth to a few thousand
	// keys and erasure back to none, with re-inserted keys and room reserved
	// now and then (which changes nothing that can be seen), every walk
	// (batched, by next(), through a copy) gives the model's order.
	std::mt19937 rng(23);
	Dictionary d;
	ModelHandle model{ std::make_shared<ModelRecord>() };
	auto check = [&](int p_step) {
		std::vector<std::string> expected = model.record->keys();
		ASSERT_EQ(key_texts(d), expected) << "step " << p_step;
		ASSERT_EQ(next_texts(d), expected) << "step " << p_step;
		std::vector<std::string> walked;
		d.for_each([&walked](const Variant &p_key, const Variant &) {
			walked.push_back(text(p_key));
			return true;
		});
		ASSERT_EQ(walked, expected) << "step " << p_step;
		ASSERT_EQ(d.size(), model.record->count) << "step " << p_step;
	};
	const int phases[][2] = { { 3000, 2500 }, { 2000, 400 }, { 3000, 0 } }; // steps, key range (0: erase all)
	int step = 0;
	for (const auto &phase : phases) {
		for (int i = 0; i < phase[0]; i++, step++) {
			if (phase[1] == 0) {
				if (model.record->count == 0)
					break;
				Variant key = Variant(d.keys()[rng() % d.size()]);
				d.erase(key);
				model.detach();
				model.record->erase(key);
			} else {
				Variant key = (int)(rng() % phase[1]);
				if (rng() % 3 == 0)
					key = Variant(String("k") + String::num(rng() % phase[1]));
				int op = rng() % 16;
				if (op < 9) {
					d[key] = step;
					model.detach();
					model.record->insert(key);
				} else if (op < 14) {
					d.erase(key);
					model.detach();
					model.record->erase(key);
				} else if (op == 14) {
					Dictionary held = d; // the next write copies
					d[key] = step;
					model.detach();
					model.record->insert(key);
					ASSERT_NE(held, d);
				} else {
					d._reserve((int)(rng() % 4000));
				}
			}
			if (step % 97 == 0)
				check(step);
		}
		check(step);
	}
	EXPECT_TRUE(d.empty());
}

TEST(Dictionary, ReservedRoomChangesNothingThatCanBeSeen) {
	// The same writes with and without room made first: the same key order
	// and contents; a record other handles hold is left as it is.
	for (int keys : { 10, 100, 1000, 5000 }) {
		SCOPED_TRACE(keys);
		Dictionary plain, reserved;
		reserved._reserve(keys);
		for (int i = 0; i < keys; i++) {
			plain[String("key_") + itos(i)] = i;
			reserved[String("key_") + itos(i)] = i;
			if (i % 7 == 0) {
				plain.erase(String("key_") + itos(i / 2));
				reserved.erase(String("key_") + itos(i / 2));
			}
		}
		ASSERT_EQ(key_texts(reserved), key_texts(plain));
		EXPECT_EQ(reserved.size(), plain.size());
		for (const Variant *k = plain.next(); k; k = plain.next(k))
			EXPECT_TRUE(reserved[*k] == plain[*k]);

		Dictionary holder = reserved;
		std::vector<std::string> before = key_texts(reserved);
		reserved._reserve(keys * 4);
		EXPECT_EQ(holder, reserved); // no detach
		EXPECT_EQ(key_texts(reserved), before);
	}
}
