// Packed-hash translations: the message hash and Smaz vectors, the edge cases
// of the lookup, random catalogues packed by a Python builder written from
// the format alone (plain, Smaz-coded and non-ASCII texts) that must answer
// as the builder's own lookup does, and hostile tables that must only miss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/compressed_translation.h"
#include "core/translation.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/peer_process.h"

namespace {

// The length is passed along so that a zero byte inside the text would not cut the copy short.
std::string narrow(const String &p_text) {
	CharString cs = p_text.utf8();
	return std::string(cs.get_data(), cs.length());
}

// Without the variable, or with it empty, the builder script is looked for from the current
// directory, so the tests must then run from the source root.
std::string source_dir() {
	const char *env = getenv("TARVO_SOURCE_DIR");
	return env && *env ? env : ".";
}

// Takes 64-bit values so that one list can hold both -1 and a full unsigned hash. Each keeps its
// low 32 bits: 0xFFFFFFFF is stored as -1.
DVector<int> ints(const std::vector<int64_t> &p_values) {
	DVector<int> out;
	for (int64_t v : p_values)
		out.push_back((int)(int32_t)(uint32_t)v);
	return out;
}

DVector<uint8_t> bytes(const std::string &p_bytes) {
	DVector<uint8_t> out;
	for (unsigned char c : p_bytes)
		out.push_back(c);
	return out;
}

// The hash table gives, for each slot, where its bucket starts in the bucket table, with -1 for an
// empty slot. A bucket is an element count and a seed, then four words for each element: key hash,
// offset into the strings, stored size and plain size.
Ref<PHashTranslation> packed(const std::vector<int64_t> &p_hash, const std::vector<int64_t> &p_buckets, const std::string &p_strings) {
	Ref<PHashTranslation> t = memnew(PHashTranslation);
	t->set("hash_table", ints(p_hash));
	t->set("bucket_table", ints(p_buckets));
	t->set("strings", bytes(p_strings));
	return t;
}

uint32_t h(uint32_t p_seed, const std::string &p_text) {
	return PHashTranslation::hash(p_seed, (const uint8_t *)p_text.data(), (int)p_text.size());
}

/* One message in a one-slot table: its text stored as p_stored with the plain size p_plain. */
Ref<PHashTranslation> one(const std::string &p_msg, const std::string &p_stored, int64_t p_plain, uint32_t p_seed = 0) {
	// With a single slot each message lands in the bucket at 0, so only the key hash decides
	// between hit and miss. Callers give equal sizes for plain text and differing sizes for Smaz
	// codes.
	return packed({ 0 }, { 1, p_seed, h(p_seed, p_msg), 0, (int64_t)p_stored.size(), p_plain }, p_stored);
}

std::string unhex(const std::string &p_hex) {
	std::string out;
	for (size_t i = 0; i + 1 < p_hex.size(); i += 2)
		out += (char)std::stoi(p_hex.substr(i, 2), nullptr, 16);
	return out;
}

} // namespace

TEST(PHashTranslation, HashAndCodebookVectors) {
	// Seed 0 is replaced by 16777619, which is 0x01000193, and with no bytes to mix in the seed
	// itself comes back. Both seeds therefore give the same hash.
	EXPECT_EQ(h(0, ""), 0x01000193u);
	EXPECT_EQ(h(16777619, ""), 0x01000193u);
	EXPECT_EQ(h(0, "abc"), 0x4B3C77EDu);
	EXPECT_EQ(h(0, "\xc3\xa9"), 0x2BE69537u); // bytes taken as signed
	// Codes 0 to 253 name codebook pieces; the two byte values left over, 0xFE and 0xFF, introduce
	// literals.
	ASSERT_EQ(PHashTranslation::smaz_codebook_size(), 254);
	EXPECT_STREQ(PHashTranslation::smaz_codebook_entry(0), " ");
	EXPECT_STREQ(PHashTranslation::smaz_codebook_entry(1), "the");
	EXPECT_EQ(PHashTranslation::smaz_codebook_entry(PHashTranslation::smaz_codebook_size()), nullptr);
}

TEST(PHashTranslation, LookupEdgeCases) {
	// In the coded rows 0xFE is followed by one literal byte, and 0xFF by a length less one and
	// then the bytes: ff 02 x y z is a run of three. The plain size limits the output: with room
	// for 4, the second "the" would need bytes 4 to 6, so only the first is kept.
	const struct {
		const char *name;
		Ref<PHashTranslation> t;
		const char *msg;
		const char *answer;
	} cases[] = {
		{ "new: empty", memnew(PHashTranslation), "abc", "" },
		{ "single empty slot", packed({ -1 }, {}, ""), "abc", "" },
		{ "plain text", one("key", "abc", 3), "key", "abc" },
		{ "seed 0: key hash is the first-level hash", packed({ 0 }, { 1, 0, h(16777619, "key"), 0, 3, 3 }, "abc"), "key", "abc" },
		{ "own seed", one("key", "abc", 3, 12345), "key", "abc" },
		{ "wrong seed misses", packed({ 0 }, { 1, 7, h(0, "key"), 0, 3, 3 }, "abc"), "key", "" },
		{ "code, then a literal byte", one("k", std::string("\x01\xfe\x21", 3), 4), "k", "the!" },
		{ "codes deep in the codebook and its last", one("k", std::string("\x43\xfd", 2), 11), "k", "http://.com" },
		{ "a piece that does not fit stops the expansion", one("k", std::string("\x01\x01", 2), 4), "k", "the" },
		{ "a run of three bytes", one("k", std::string("\xff\x02xyz", 5), 3 + 1), "k", "xyz" },
		{ "a run cut short yields what came before", one("k", std::string("\x01\xff\x05xy", 5), 9), "k", "the" },
		{ "a literal at the end yields what came before", one("k", std::string("\x01\xfe", 2), 9), "k", "the" },
		{ "a zero byte ends the text", one("k", std::string("\xff\x02\x61\x00\x62", 5), 4), "k", "a" },
		{ "an empty bucket", packed({ 0 }, { 0, 0 }, ""), "k", "" },
		{ "a negative count", packed({ 0 }, { -3, 0 }, ""), "k", "" },
		{ "no source text is compared: equal hashes hit", one("k", "abc", 3), "k", "abc" },
		{ "two elements, the second matches", packed({ 0 }, { 2, 0, h(0, "a"), 0, 1, 1, h(0, "b"), 1, 1, 1 }, "AB"), "b", "B" },
		{ "non-ASCII message and text", one("Caf\xc3\xa9", "K\xc3\xa4\x66\x66\x65\x65", 7), "Caf\xc3\xa9", "K\xc3\xa4\x66\x66\x65\x65" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		// The message is decoded as UTF-8 first; read byte by byte, the two bytes of an accented
		// letter would become two characters and hash differently.
		EXPECT_EQ(narrow(c.t->get_message(String::utf8(c.msg))), c.answer);
		// The count stays 0 even where the table holds a message.
		EXPECT_EQ(c.t->get_message_count(), 0);
	}
}

TEST(PHashTranslation, HostileTablesOnlyMiss) {
	// Rows meant to reach the offset and size checks carry the real hash of the message; with any
	// other they would miss on the key and prove nothing about the bounds.
	const uint32_t k = h(0, "k");
	// Values near 2^32 are there to catch sums that wrap: offset 0xFFFFFFFF plus size 2 is 1 in 32
	// bits, which would look as if it lay within the two stored bytes.
	const struct {
		const char *name;
		std::vector<int64_t> hash;
		std::vector<int64_t> buckets;
		std::string strings;
	} cases[] = {
		{ "slot beyond the buckets", { 5 }, { 1, 0, k, 0, 1, 1 }, "a" },
		{ "slot at the last entry", { 5 }, { 0, 0, 0, 0, 0, 1 }, "a" },
		{ "slot near 2^32", { 0xFFFFFFFE }, { 1, 0, k, 0, 1, 1 }, "a" },
		{ "count past the table", { 0 }, { 0x7FFFFFFF, 0, 1, 0, 1, 1 }, "a" },
		{ "element cut short", { 0 }, { 1, 0, k, 0 }, "a" },
		{ "offset past the strings", { 0 }, { 1, 0, k, 2, 1, 1 }, "a" },
		{ "offset near 2^32", { 0 }, { 1, 0, k, 0xFFFFFFFF, 2, 2 }, "ab" },
		{ "size past the strings", { 0 }, { 1, 0, k, 0, 0x7FFFFFFF, 0x7FFFFFFF }, "a" },
		{ "negative stored size", { 0 }, { 1, 0, k, 0, -1, 4 }, "abcd" },
		{ "negative plain size", { 0 }, { 1, 0, k, 0, 1, -1 }, "a" },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(packed(c.hash, c.buckets, c.strings)->get_message("k"), StringName());
	}
	// A huge plain size asks for no more room than the stored bytes can fill.
	Ref<PHashTranslation> t = packed({ 0 }, { 1, 0, k, 0, 2, 0x7FFFFFFF }, std::string("\x01\x01", 2));
	// Each stored byte is a code for three letters, so two of them fill six bytes however large
	// the claimed size.
	EXPECT_EQ(narrow(t->get_message("k")), "thethe");
}

TEST(PHashTranslation, PropertiesShareTheArraysAndLoadFromDoesNothing) {
	Ref<PHashTranslation> t = one("key", "abc", 3);
	DVector<int> table = t->get("hash_table");
	EXPECT_EQ(table.size(), 1);
	Ref<Translation> other = memnew(Translation);
	// The text differs from the packed one, so an import through load_from would show up as "zzz".
	other->add_message("key", "zzz");
	t->set("load_from", other);
	EXPECT_EQ(narrow(t->get_message("key")), "abc");
	bool valid = true;
	Variant none = t->get("load_from", &valid);
	EXPECT_EQ(none.get_type(), Variant::NIL);

	List<PropertyInfo> props;
	t->get_property_list(&props);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		names.push_back(narrow(E->get().name));
	size_t first = std::find(names.begin(), names.end(), "hash_table") - names.begin();
	// Must stop the test on failure: were the name absent, first would equal the size and the
	// range below would run past the end.
	ASSERT_LE(first + 4, names.size());
	std::vector<std::string> own(names.begin() + first, names.begin() + first + 4);
	EXPECT_EQ(own, std::vector<std::string>({ "hash_table", "bucket_table", "strings", "load_from" }));
	// The base's properties come first.
	EXPECT_LT(std::find(names.begin(), names.end(), "locale") - names.begin(), (long)first);
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next()) {
		if (E->get().name == "load_from") {
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_RESOURCE_TYPE);
			EXPECT_EQ(narrow(E->get().hint_string), "Translation");
			EXPECT_EQ(E->get().usage, PROPERTY_USAGE_EDITOR);
		} else if (E->get().name == "hash_table") {
			EXPECT_EQ(E->get().type, Variant::INT_ARRAY);
			EXPECT_EQ(E->get().usage, PROPERTY_USAGE_DEFAULT);
		}
	}
	EXPECT_EQ(narrow(t->get_save_type()), "Translation");

	// The server asks it like any other translation.
	TranslationServer *server = memnew(TranslationServer);
	server->add_translation(t);
	EXPECT_EQ(narrow(server->translate("key")), "abc");
	// The server answers a miss with the message itself, where the translation's own lookup
	// answers with an empty name.
	EXPECT_EQ(narrow(server->translate("nothing")), "nothing");
	memdelete(server);
}

TEST(PHashTranslation, RandomCataloguesAnswerAsThePythonBuilder) {
	TempFolder tmp;
	// The number sets both the random seed and the size: seed 3 passes 120 to the builder and
	// expects 240 probes, at least 120 of them hits.
	for (int seed = 1; seed <= 6; seed++) {
		SCOPED_TRACE(seed);
		std::string out = tmp.at("tables" + std::to_string(seed) + ".txt");
		const PeerResult built = run_peer_merged({ "python3", source_dir() + "/tests/core/phash_builder.py", "random", std::to_string(seed), std::to_string(seed * 40), out });
		ASSERT_EQ(built.exit_code, 0) << built.out;
		std::ifstream in(out);
		std::string line;
		Ref<PHashTranslation> t = memnew(PHashTranslation);
		int probes = 0, hits = 0;
		while (std::getline(in, line)) {
			std::istringstream ls(line);
			std::string kind;
			ls >> kind;
			// Each line is a kind followed by its fields, split at spaces; a line of another kind
			// is passed over.
			if (kind == "hash_table" || kind == "bucket_table") {
				std::vector<int64_t> values;
				int64_t v;
				while (ls >> v)
					values.push_back(v);
				t->set(kind.c_str(), ints(values));
			} else if (kind == "strings") {
				std::string hex;
				ls >> hex;
				t->set("strings", bytes(unhex(hex)));
			} else if (kind == "probe") {
				std::string msg, answer;
				ls >> msg >> answer;
				// An empty field could not be read back from a line split at spaces, so "=" stands
				// for an empty text.
				std::string src = msg == "=" ? "" : unhex(msg);
				// "-" marks a miss and "=" an empty answer. The lookup returns the empty name for
				// both, so they differ only in the hit count.
				std::string want = answer == "-" || answer == "=" ? "" : unhex(answer);
				EXPECT_EQ(narrow(t->get_message(String::utf8(src.c_str(), (int)src.size()))), want) << msg;
				probes++;
				hits += answer != "-";
			}
		}
		// Guards against output that is empty or cut short, which the loop above would accept
		// without checking anything.
		EXPECT_EQ(probes, seed * 80);
		EXPECT_GE(hits, seed * 40);
	}
}
