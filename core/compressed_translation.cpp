/* PHashTranslation: the lookup of the packed form, the Smaz expansion it
 * needs, and the three stored arrays as properties. Offsets and sizes are
 * compared in 64 bits against the arrays they index. */
#include "core/compressed_translation.h"

#include "core/object_type_db.h"

static const char *Smaz_rcb[] = {
#include "core/smaz_codebook.inc"
};
// Counted from the table, so that the range checks follow the codebook. smaz_expand takes codes
// 254 and 255 as SMAZ_LITERAL and SMAZ_RUN before it consults the table, so entries there would
// not be reached.
static const int Smaz_rcb_size = sizeof(Smaz_rcb) / sizeof(Smaz_rcb[0]);

enum {
	FNV_PRIME = 16777619,
	SMAZ_LITERAL = 254, // one byte follows, copied
	SMAZ_RUN = 255, // a length L follows, then L + 1 bytes, copied
	// Most bytes one input byte can become (a code turns into its entry, the
	// longest of which is 7 bytes; literals and runs shrink): bounds the room a
	// stored plain size may ask for.
	SMAZ_MAX_GROWTH = 7,
	STACK_TEXT = 256,
};

uint32_t PHashTranslation::hash(uint32_t p_seed, const uint8_t *p_bytes, int p_len) {
	uint32_t h = p_seed == 0 ? (uint32_t)FNV_PRIME : p_seed;
	// The product is taken in uint32_t so that it wraps modulo 2^32, and comes before the xor. A
	// byte from 0x80 up is sign-extended and flips the upper 24 bits too: 0xC3 is xored as
	// 0xFFFFFFC3. Stored tables match only under this exact arithmetic.
	for (int i = 0; i < p_len; i++)
		h = (h * (uint32_t)FNV_PRIME) ^ (uint32_t)(int32_t)(int8_t)p_bytes[i];
	return h;
}

int PHashTranslation::smaz_codebook_size() {
	return Smaz_rcb_size;
}

const char *PHashTranslation::smaz_codebook_entry(int p_code) {
	return p_code >= 0 && p_code < Smaz_rcb_size ? Smaz_rcb[p_code] : nullptr;
}

// Works piece by piece and stops at the first one that is cut off, has no codebook entry or does
// not fit in p_room, returning the length of what was complete until then. The output gets no
// terminating zero.
int PHashTranslation::smaz_expand(const uint8_t *p_in, int p_in_len, uint8_t *r_out, int p_room) {
	int in = 0;
	int out = 0;
	while (in < p_in_len) {
		const uint8_t *piece;
		int piece_len;
		uint8_t code = p_in[in];
		if (code == SMAZ_LITERAL) {
			if (in + 1 >= p_in_len)
				break;
			piece = p_in + in + 1;
			piece_len = 1;
			in += 2;
		} else if (code == SMAZ_RUN) {
			if (in + 1 >= p_in_len)
				break;
			// The length byte is one less than the run: 255, 2, a, b, c copies three bytes and
			// moves in by 5.
			piece_len = p_in[in + 1] + 1;
			if (in + 2 + piece_len > p_in_len)
				break;
			piece = p_in + in + 2;
			in += 2 + piece_len;
		} else {
			if (code >= Smaz_rcb_size)
				break;
			piece = (const uint8_t *)Smaz_rcb[code];
			piece_len = (int)strlen(Smaz_rcb[code]);
			in += 1;
		}
		if (piece_len > p_room - out)
			break;
		memcpy(r_out + out, piece, piece_len);
		out += piece_len;
	}
	return out;
}

StringName PHashTranslation::get_message(const StringName &p_src_text) const {
	const int64_t htsize = hash_table.size();
	if (htsize == 0)
		return StringName();

	const String src = p_src_text;
	const int64_t src_len = src.utf8_byte_length();
	uint8_t stack_bytes[STACK_TEXT];
	Vector<uint8_t> heap_bytes;
	uint8_t *bytes = stack_bytes;
	if (src_len > STACK_TEXT) {
		heap_bytes.resize(src_len);
		bytes = heap_bytes.ptr();
	}
	src.write_utf8(bytes);

	const uint32_t h1 = hash(FNV_PRIME, bytes, (int)src_len);
	DVector<int>::Read htr = hash_table.read();
	// htsize is not zero here, so the remainder is defined. The slot holds the bucket's start in
	// bucket_table; a stored -1 reads as 0xFFFFFFFF and marks a slot without a bucket.
	const uint32_t start = (uint32_t)htr[(int)(h1 % (uint64_t)htsize)];
	if (start == 0xFFFFFFFF)
		return StringName();

	const int64_t btsize = bucket_table.size();
	if ((int64_t)start + 2 > btsize)
		return StringName();
	DVector<int>::Read btr = bucket_table.read();
	const int32_t count = btr[start];
	if (count <= 0)
		return StringName();
	const uint32_t h2 = hash((uint32_t)btr[start + 1], bytes, (int)src_len);

	for (int64_t e = 0; e < count; e++) {
		// Elements of four ints follow the bucket's count and seed. With start 10, element 1 is at
		// 16: its hash at 16, text offset at 17, stored size at 18 and plain size at 19.
		const int64_t at = (int64_t)start + 2 + 4 * e;
		if (at + 4 > btsize)
			return StringName(); // the bucket runs past the table
		if ((uint32_t)btr[at] != h2)
			continue;

		uint64_t seen_generation;
		{
			std::lock_guard<std::mutex> guard(answers_mutex);
			const Vector<StringName> &known = answers;
			if (at < known.size() && known[(int)at])
				return known[(int)at];
			// _remember compares this number with the current one and keeps the answer only if
			// they are equal.
			seen_generation = generation;
		}
		const uint32_t offset = (uint32_t)btr[at + 1];
		const int32_t comp_size = btr[at + 2];
		const int32_t uncomp_size = btr[at + 3];
		// The sum is taken in 64 bits: in 32, an offset near 2^32 plus a size would wrap to a
		// small number and pass the check.
		if (comp_size < 0 || uncomp_size < 0 || (int64_t)offset + comp_size > (int64_t)strings.size())
			return StringName();
		DVector<uint8_t>::Read sr = strings.read();
		const uint8_t *stored = sr.ptr() + offset;
		if (comp_size == uncomp_size)
			return _remember(at, String::utf8((const char *)stored, comp_size), seen_generation);

		// The room is what the stored size asks for, never more than the
		// compressed bytes can yield.
		const int room = (int)MIN((int64_t)uncomp_size, (int64_t)comp_size * SMAZ_MAX_GROWTH);
		uint8_t stack_text[STACK_TEXT];
		Vector<uint8_t> heap_text;
		uint8_t *text = stack_text;
		// A stored plain size of 1000000 for 10 compressed bytes gives a room of only 70, which
		// stays on the stack; more than 256 bytes go to the heap.
		if (room > STACK_TEXT) {
			heap_text.resize(room);
			text = heap_text.ptr();
		}
		int produced = smaz_expand(stored, comp_size, text, room);
		// An expanded text ends at its first zero byte, if it has one. A text stored uncompressed
		// is taken at its full stored size instead.
		const void *zero = memchr(text, 0, produced);
		if (zero)
			produced = (int)((const uint8_t *)zero - text);
		return _remember(at, String::utf8((const char *)text, produced), seen_generation);
	}
	return StringName();
}

StringName PHashTranslation::_remember(int64_t p_element, const String &p_text, uint64_t p_generation) const {
	StringName answer = p_text;
	std::lock_guard<std::mutex> guard(answers_mutex);
	if (generation == p_generation) {
		// One slot per int of bucket_table, so that an element's position serves directly as the
		// index. The slots are made when the first answer after a replacement is kept.
		if (answers.size() != bucket_table.size())
			answers.resize(bucket_table.size());
		if (p_element < answers.size())
			answers.set((int)p_element, answer);
	}
	return answer;
}

void PHashTranslation::generate(const Ref<Translation> &p_from) {
	(void)p_from;
}

bool PHashTranslation::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	// An answer depends on all three arrays, so replacing any of them empties the table. The
	// higher generation makes _remember drop the answers of lookups that noted an earlier one.
	if (name == "hash_table" || name == "bucket_table" || name == "strings") {
		std::lock_guard<std::mutex> guard(answers_mutex);
		answers.clear();
		generation++;
	}
	if (name == "hash_table")
		hash_table = p_value;
	else if (name == "bucket_table")
		bucket_table = p_value;
	else if (name == "strings")
		strings = p_value;
	else if (name == "load_from")
		generate(p_value);
	else
		return false;
	return true;
}

bool PHashTranslation::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "hash_table")
		r_ret = hash_table;
	else if (name == "bucket_table")
		r_ret = bucket_table;
	else if (name == "strings")
		r_ret = strings;
	else
		return false;
	return true;
}

void PHashTranslation::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT_ARRAY, "hash_table"));
	p_list->push_back(PropertyInfo(Variant::INT_ARRAY, "bucket_table"));
	p_list->push_back(PropertyInfo(Variant::RAW_ARRAY, "strings"));
	p_list->push_back(PropertyInfo(Variant::OBJECT, "load_from", PROPERTY_HINT_RESOURCE_TYPE, "Translation", PROPERTY_USAGE_EDITOR));
}

void PHashTranslation::_bind_methods() {
	ObjectTypeDB::bind_method("generate", &PHashTranslation::generate);
}
