/* PHashTranslation: a read-only catalogue in packed form. A first-level table
 * leads from the hash of a source message to a bucket; the bucket holds, per
 * message, a second hash (with the bucket's own seed), where its text starts
 * in the string bytes, and the stored and plain sizes. A text whose two sizes
 * differ is Smaz-compressed. Source texts are not kept: two matching hashes
 * are a hit. Every offset and size read from the arrays is checked before
 * use, so a hostile table only misses. */
#ifndef COMPRESSED_TRANSLATION_H
#define COMPRESSED_TRANSLATION_H

#include <mutex>

#include "core/dvector.h"
#include "core/translation.h"
#include "core/vector.h"

class PHashTranslation : public Translation {
	OBJ_TYPE(PHashTranslation, Translation);

	DVector<int> hash_table;
	DVector<int> bucket_table;
	DVector<uint8_t> strings;

	// Answers already decoded, by their element's position in the bucket
	// table: a hit returns the interned text without decoding or interning it
	// again. Emptied whenever an array is replaced.
	mutable std::mutex answers_mutex;
	mutable Vector<StringName> answers; // one slot per bucket-table entry once asked; empty before
	uint64_t generation = 0; // counts the replacements, so that a lookup begun before one stores nothing

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

	StringName _remember(int64_t p_element, const String &p_text, uint64_t p_generation) const;

public:
	/* The message hash over p_len bytes: FNV-style, each byte taken as signed; seed 0 stands for 16777619. */
	static uint32_t hash(uint32_t p_seed, const uint8_t *p_bytes, int p_len);
	/* Expands a Smaz-compressed text into at most p_room bytes of r_out; the bytes produced. */
	static int smaz_expand(const uint8_t *p_in, int p_in_len, uint8_t *r_out, int p_room);
	/* The codebook: its size and entry p_code (null outside it). */
	static int smaz_codebook_size();
	static const char *smaz_codebook_entry(int p_code);

	virtual StringName get_message(const StringName &p_src_text) const override;
	/* Builds nothing: the packed form comes only from a stored resource or from scripts. */
	void generate(const Ref<Translation> &p_from);

	PHashTranslation() {}
};

#endif // COMPRESSED_TRANSLATION_H
