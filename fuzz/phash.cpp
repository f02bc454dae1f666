/* Packed-hash translations over arbitrary arrays: the input is split into a
 * hash table, a bucket table and the string bytes (sizes from its first
 * bytes), and a few messages are looked up, the input's tail among them.
 * Every offset, count and size comes from the input: a lookup may miss or
 * return a text, never read outside the arrays. */
#include <cstdint>
#include <cstring>

#include "core/compressed_translation.h"
#include "fuzz/support/fuzz_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	if (p_size < 3 || p_size > 1 << 16)
		return 0;
	size_t hash_words = p_data[0] % 8 + 1;
	size_t bucket_words = p_data[1];
	size_t rest = p_size - 3;
	const uint8_t *at = p_data + 3;

	DVector<int> hash_table, bucket_table;
	DVector<uint8_t> strings;
	for (size_t i = 0; i < hash_words && rest >= 4; i++, at += 4, rest -= 4) {
		uint32_t v;
		memcpy(&v, at, 4);
		hash_table.push_back((int)v);
	}
	for (size_t i = 0; i < bucket_words && rest >= 4; i++, at += 4, rest -= 4) {
		uint32_t v;
		memcpy(&v, at, 4);
		bucket_table.push_back((int)v);
	}
	size_t string_bytes = rest > p_data[2] ? p_data[2] : rest;
	for (size_t i = 0; i < string_bytes; i++)
		strings.push_back(at[i]);
	at += string_bytes;
	rest -= string_bytes;

	Ref<PHashTranslation> t = memnew(PHashTranslation);
	t->set("hash_table", hash_table);
	t->set("bucket_table", bucket_table);
	t->set("strings", strings);
	const char *messages[] = { "", "a", "abc", "Hello", "Caf\xc3\xa9" };
	for (const char *m : messages)
		t->get_message(String::utf8(m));
	t->get_message(String::utf8((const char *)at, (int)rest));
	// The Smaz expansion alone, over the whole input.
	uint8_t out[512];
	PHashTranslation::smaz_expand(p_data, (int)p_size, out, (int)sizeof(out));
	return 0;
}
