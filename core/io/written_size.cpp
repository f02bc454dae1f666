/* The written size of a value. A first count bounds each text from its
 * length (UTF-8 takes at most six bytes a code), which needs no pass over its
 * codes; only a value that bound does not fit is counted again exactly, from
 * the encoder's own measure of each value that holds no other (a long String
 * reached again measured once). The text forms are counted by the fewest
 * characters each writes, which no text of the value is shorter than. A container
 * that more than one handle holds (several places of the value, or a copy
 * elsewhere) is remembered by its elements' storage once counted, and taken
 * from there when it is reached again; one held once is reached once, and
 * costs no more than its visit. */
#include "core/io/written_size.h"

#include "core/hash_map.h"
#include "core/io/marshalls.h"
#include "core/io/math_layout.h"

namespace {

/* The binary encoding's fixed words: a type, and a type with a count. */
const uint64_t TYPE_WORD = 4;
const uint64_t CONTAINER_WORDS = 8;
const uint64_t MOST_UTF8_BYTES = 6;

_FORCE_INLINE_ uint64_t add_saturated(uint64_t p_a, uint64_t p_b) {
	return p_a > UINT64_MAX - p_b ? UINT64_MAX : p_a + p_b;
}

/* A text block's largest size: length word, bytes, padding. */
_FORCE_INLINE_ uint64_t text_block_bound(const String &p_text, uint64_t p_terminator) {
	return 4 + (uint64_t)p_text.length() * MOST_UTF8_BYTES + p_terminator + 3;
}

/* What tells a container apart from another: the storage its elements lie
 * in, which every handle of the same elements shares (a copy shares it until
 * either side changes). */
uint64_t container_identity(const Variant &p_container) {
	if (p_container.get_type() == Variant::ARRAY)
		return (uint64_t)(uintptr_t)&p_container.get_array_payload()[0];
	// The first key lies in the record the entries are kept in.
	return (uint64_t)(uintptr_t)p_container.get_dictionary_payload().next();
}

/* The elements of a pool array other than texts. */
int pool_size(const Variant &p_pool) {
	switch (p_pool.get_type()) {
		case Variant::RAW_ARRAY:
			return p_pool.operator DVector<uint8_t>().size();
		case Variant::INT_ARRAY:
			return p_pool.operator DVector<int>().size();
		case Variant::REAL_ARRAY:
			return p_pool.operator DVector<real_t>().size();
		case Variant::VECTOR2_ARRAY:
			return p_pool.operator DVector<Vector2>().size();
		case Variant::VECTOR3_ARRAY:
			return p_pool.operator DVector<Vector3>().size();
		case Variant::COLOR_ARRAY:
			return p_pool.operator DVector<Color>().size();
		default:
			return 0;
	}
}

class Count {
	struct Seen {
		uint64_t size = 0;
		bool open = true; // being counted: met again, it holds itself
	};

	const bool exact;
	const int text_form; // a WrittenSize::TextForm, or -1 for the binary encoding
	bool printed = false; // within a JSON key that is not a String: the value's own text
	HashMap<uint64_t, Seen> seen;
	HashMap<uint64_t, uint64_t> texts; // long Strings measured, by their characters' storage

	uint64_t _leaf(const Variant &p_value) const;
	uint64_t _string(const Variant &p_value);
	uint64_t _binary_leaf(const Variant &p_value);
	uint64_t _text_leaf(const Variant &p_value) const;
	uint64_t _value(const Variant &p_value, int p_depth);
	template <class F>
	uint64_t _container(const Variant &p_container, bool p_held_once, int p_depth, uint64_t p_frame, F p_elements);

public:
	explicit Count(bool p_exact, int p_text_form = -1)
	    : exact(p_exact), text_form(p_text_form) {}

	uint64_t of(const Variant &p_value) { return _value(p_value, 0); }
};

uint64_t Count::_leaf(const Variant &p_value) const {
	// Texts bounded from their lengths at first; every other value measures
	// in constant time, or in the time its names take.
	if (!exact && p_value.get_type() == Variant::STRING_ARRAY) {
		const DVector<String> strings = p_value;
		uint64_t size = CONTAINER_WORDS;
		DVector<String>::Read r = strings.read();
		for (int i = 0; i < strings.size(); i++)
			size += text_block_bound(r[i], 1);
		return size;
	}
	int len = 0;
	if (encode_variant(p_value, nullptr, len) != OK)
		return UINT64_MAX; // past what one encoding may take
	return (uint64_t)len;
}

/* A long String reached again (one text held in many places shares its
 * characters) is measured once. */
uint64_t Count::_string(const Variant &p_value) {
	const String &text = p_value.get_string_payload();
	if (text.length() < 4096)
		return _leaf(p_value);
	uint64_t identity = (uint64_t)(uintptr_t)text.c_str();
	if (const uint64_t *measured = texts.getptr(identity))
		return *measured;
	uint64_t size = _leaf(p_value);
	texts.set(identity, size);
	return size;
}

template <class F>
uint64_t Count::_container(const Variant &p_container, bool p_held_once, int p_depth, uint64_t p_frame, F p_elements) {
	uint64_t identity = 0;
	if (!p_held_once) {
		// A container's text differs where it is printed: the two are kept
		// apart (storage is aligned, so the low bit is free).
		identity = container_identity(p_container) | (printed ? 1 : 0);
		if (const Seen *seen_before = seen.getptr(identity))
			return seen_before->open ? 0 : seen_before->size;
		seen.set(identity, Seen());
	}
	uint64_t size = p_frame;
	p_elements([this, &size, p_depth](const Variant &p_element) {
		size = add_saturated(size, _value(p_element, p_depth + 1));
	});
	if (!p_held_once) {
		Seen &done = seen.get(identity);
		done.size = size;
		done.open = false;
	}
	return size;
}

/* A container's own words in the binary encoding; in the text forms "[",
 * "]" and ", " between the elements of an Array, and for each entry of a
 * Dictionary a ":" and ", " between, inside braces or each in parentheses
 * where it is printed (an empty one printed is nothing). JSON prints a key
 * that is not a String. */
uint64_t Count::_value(const Variant &p_value, int p_depth) {
	switch (p_value.get_type()) {
		case Variant::ARRAY: {
			if (p_depth >= MAX_NESTING_DEPTH)
				return 0;
			const Array &array = p_value.get_array_payload();
			int count = array.size();
			if (count == 0)
				return text_form < 0 ? CONTAINER_WORDS : 2;
			const Variant *elements = &array[0];
			uint64_t frame = text_form < 0 ? CONTAINER_WORDS : 2 * (uint64_t)count;
			return _container(p_value, array._is_held_once(), p_depth, frame, [elements, count](auto p_each) {
				for (int i = 0; i < count; i++)
					p_each(elements[i]);
			});
		}
		case Variant::DICTIONARY: {
			if (p_depth >= MAX_NESTING_DEPTH)
				return 0;
			const Dictionary &dictionary = p_value.get_dictionary_payload();
			if (dictionary.empty())
				return text_form < 0 ? CONTAINER_WORDS : 0;
			uint64_t frame = text_form < 0 ? CONTAINER_WORDS : 3 * (uint64_t)dictionary.size();
			return _container(p_value, dictionary._is_held_once(), p_depth, frame, [this, &dictionary](auto p_each) {
				dictionary.for_each([this, &p_each](const Variant &p_key, const Variant &p_element) {
					if (text_form == WrittenSize::TEXT_JSON && !printed && p_key.get_type() != Variant::STRING) {
						printed = true;
						p_each(p_key);
						printed = false;
					} else {
						p_each(p_key);
					}
					p_each(p_element);
					return true;
				});
			});
		}
		default:
			return text_form < 0 ? _binary_leaf(p_value) : _text_leaf(p_value);
	}
}

/* The binary encoding's bytes of a value that holds no other. */
uint64_t Count::_binary_leaf(const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::NIL:
			return TYPE_WORD;
		case Variant::BOOL:
		case Variant::INT:
		case Variant::REAL:
			return TYPE_WORD + 4;
		case Variant::STRING:
			if (exact)
				return _string(p_value);
			return TYPE_WORD + text_block_bound(p_value.get_string_payload(), 0);
#define MATH_VALUE_SIZE(m_type, m_class, m_count) \
	case Variant::m_type:                         \
		return TYPE_WORD + 4 * (m_count);
			MATH_LAYOUT_ROWS(MATH_VALUE_SIZE)
#undef MATH_VALUE_SIZE
		default:
			return _leaf(p_value);
	}
}

/* The fewest characters a text form writes of a value that holds no other:
 * a String's characters, quoted but where it is printed; the elements of
 * the pools each form writes one by one, a character and ", " each. */
uint64_t Count::_text_leaf(const Variant &p_value) const {
	Variant::Type type = p_value.get_type();
	switch (type) {
		case Variant::STRING:
			return (uint64_t)p_value.get_string_payload().length() + (printed ? 0 : 2);
		case Variant::STRING_ARRAY: {
			const DVector<String> strings = p_value;
			uint64_t size = 0;
			DVector<String>::Read r = strings.read();
			for (int i = 0; i < strings.size(); i++)
				size += (uint64_t)r[i].length() + (printed ? 0 : 4);
			return size;
		}
		case Variant::INT_ARRAY:
		case Variant::REAL_ARRAY:
		case Variant::RAW_ARRAY:
		case Variant::VECTOR2_ARRAY:
		case Variant::VECTOR3_ARRAY:
		case Variant::COLOR_ARRAY: {
			// JSON and the settings write the first two element by element,
			// the others as one name; a printed pool is not counted.
			bool each = !printed && (text_form == WrittenSize::TEXT_VALUES || type == Variant::INT_ARRAY || type == Variant::REAL_ARRAY);
			int count = pool_size(p_value);
			return each && count ? 3 * (uint64_t)count - 2 : 0;
		}
		default:
			return 0;
	}
}

} // namespace

uint64_t WrittenSize::of(const Variant &p_value) {
	return Count(true).of(p_value);
}

uint64_t WrittenSize::text_floor(const Variant &p_value, TextForm p_form) {
	return Count(true, p_form).of(p_value);
}

const char *WrittenSize::text_report() {
	return "The value would take more than 536870909 characters written out as text (a String, an Array or a Dictionary is written each time it is reached), more than a text holds; it is not written.";
}

bool WrittenSize::fits_text(const Variant &p_value, TextForm p_form) {
	if (!fits(p_value))
		return false;
	if (text_floor(p_value, p_form) <= TEXT_LIMIT)
		return true;
	ERR_PRINT(text_report());
	return false;
}

const char *WrittenSize::report() {
	return "The value would take more than 2147483647 bytes written out (an Array or Dictionary is written each time it is reached); it is not written.";
}

bool WrittenSize::Budget::_spent() {
	if (refused)
		return false;
	counted = true;
	left = UINT64_MAX; // counted once: the walk goes on as it would have
	if (text_form < 0 ? WrittenSize::fits(value) : WrittenSize::fits_text(value, TextForm(text_form)))
		return true;
	refused = true;
	left = 0;
	return false;
}

bool WrittenSize::_container_fits(const Variant &p_value) {
	if (Count(false).of(p_value) <= LIMIT || Count(true).of(p_value) <= LIMIT)
		return true;
	ERR_PRINT(report());
	return false;
}
