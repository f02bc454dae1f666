/* The Variant binary encoding. One template walks a value for every pass
 * (measuring, writing into a measured buffer, writing into a bounded room
 * while measuring), so they can never disagree on a length. decode_variant
 * keeps every offset and count in 64 bits and compares each count with the
 * bytes that are left before anything is read or sized by it. Both recursions carry the container depth, and both reach the values'
 * payloads in place (as _VariantMarshalls, a friend of Variant), so that no
 * handle is copied on the way. */
#include "core/io/marshalls.h"

#include "core/dvector.h"
#include "core/image.h"
#include "core/io/math_layout.h"
#include "core/io/resource_format_rules.h"
#include "core/io/written_size.h"
#include "core/os/input_event.h"
#include "core/os/keyboard.h"
#include "core/variant.h"

#include <utility>

namespace {

constexpr uint32_t SHARED_FLAG = 0x80000000u;
constexpr uint32_t COUNT_MASK = 0x7FFFFFFFu;
constexpr uint32_t NODE_PATH_NEW_FORM = 0x80000000u;
constexpr uint32_t NODE_PATH_ABSOLUTE = 1;
constexpr uint32_t NODE_PATH_PROPERTY = 2;
// The block length of an input event, counted from its type word.
constexpr uint32_t EVENT_BLOCK_BASE = 12;
// The slots a decoded array takes before it has read any element.
constexpr uint64_t ARRAY_FIRST_SLOTS = 8;

_FORCE_INLINE_ uint64_t _pad4(uint64_t p_len) {
	return (4 - (p_len & 3)) & 3;
}

/* The input-event block: its length by kind (the type-specific fields are what
 * it adds to the 12 bytes every event has). */
_FORCE_INLINE_ uint32_t _event_block_length(uint32_t p_type) {
	switch (p_type) {
		case InputEvent::KEY:
		case InputEvent::JOYSTICK_MOTION:
			return EVENT_BLOCK_BASE + 8;
		case InputEvent::MOUSE_BUTTON:
		case InputEvent::JOYSTICK_BUTTON:
		case InputEvent::SCREEN_TOUCH:
			return EVENT_BLOCK_BASE + 4;
		default:
			return EVENT_BLOCK_BASE;
	}
}

/* The three encoding passes: measuring, writing into a buffer the caller
 * measured, and writing into a room of a given size while measuring (one walk
 * of the value; nothing is stored past the room, so what did not fit can be
 * written again into a buffer of the length counted). */
enum _Pass {
	PASS_MEASURE,
	PASS_WRITE,
	PASS_WRITE_BOUNDED,
};

/* The end of the room, kept only by a bounded pass. */
template <bool B>
struct _OutEnd {};
template <>
struct _OutEnd<true> {
	uintptr_t end = 0;
};

/* The write cursor of one encoding pass, passed and returned by value so that
 * it stays in registers: the next address to write, or for measuring the
 * bytes counted so far. A bounded pass stores a field only when all of it
 * fits before the end; the cursor only moves forward, so once one field did
 * not fit no later one does. */
template <int M>
struct _Out : _OutEnd<M == PASS_WRITE_BOUNDED> {
	static constexpr bool W = M != PASS_MEASURE;
	uintptr_t at;

	explicit _Out(uintptr_t p_at)
	    : at(p_at) {}

	_FORCE_INLINE_ uint8_t *ptr() const { return reinterpret_cast<uint8_t *>(at); }

	/* Whether the next p_count bytes are to be stored. */
	_FORCE_INLINE_ bool fits(uint64_t p_count) const {
		if (M == PASS_MEASURE)
			return false;
		if (M == PASS_WRITE)
			return true;
		return at <= _end() && _end() - at >= p_count;
	}

	_FORCE_INLINE_ void u32(uint32_t p_value) {
		if (fits(4))
			encode_uint32(p_value, ptr());
		at += 4;
	}
	_FORCE_INLINE_ void f32(float p_value) {
		if (fits(4))
			encode_float(p_value, ptr());
		at += 4;
	}
	_FORCE_INLINE_ void skip(uint64_t p_count) {
		at += p_count;
	}
	_FORCE_INLINE_ void zeros(uint64_t p_count) {
		if (p_count && fits(p_count)) {
			for (uint64_t i = 0; i < p_count; i++)
				ptr()[i] = 0;
		}
		at += p_count;
	}
	/* Bytes and their padding; a null source (nothing to store) only counts. */
	_FORCE_INLINE_ void bytes(const void *p_src, uint64_t p_count) {
		if (p_src && p_count && fits(p_count))
			memcpy(ptr(), p_src, p_count);
		at += p_count;
		zeros(_pad4(p_count));
	}
	/* A text block; the terminated form counts and stores a zero byte. */
	_FORCE_INLINE_ void text(const String &p_text, bool p_terminated) {
		// ASCII (the common case) is its own UTF-8, one byte a code. Any
		// other code (negative ones, which take no byte, included as
		// unsigned) goes through the general encoder. A bounded pass, where
		// the ASCII form fits, narrows the codes while it checks them and
		// writes the general form over that when one was not ASCII; the
		// other passes check first, since a buffer measured for the UTF-8
		// form may be shorter than the character count.
		const CharType *src = p_text.ptr();
		int len = p_text.length();
		uint64_t term = p_terminated ? 1 : 0;
		if (M == PASS_WRITE_BOUNDED) {
			uint64_t stored = (uint64_t)len + term;
			uint64_t block = _text_block(stored);
			if (fits(block)) {
				uint8_t *dst = _begin_text(stored, block);
				if (likely(_narrow_all_ascii(src, len, dst + 4))) {
					at += block;
					return;
				}
			}
		}
		bool ascii = _all_ascii(src, len);
		uint64_t stored = (ascii ? (uint64_t)len : (uint64_t)p_text.utf8_byte_length()) + term;
		uint64_t block = _text_block(stored);
		if (fits(block)) {
			uint8_t *dst = _begin_text(stored, block);
			if (likely(ascii))
				_narrow(src, len, dst + 4);
			else
				p_text.write_utf8(dst + 4);
		}
		at += block;
	}
	/* 32-bit words (ints or float components) from memory, in their order. */
	_FORCE_INLINE_ void words(const void *p_src, uint64_t p_count) {
		if (p_count && fits(p_count * 4)) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
			memcpy(ptr(), p_src, p_count * 4);
#else
			const uint8_t *src = reinterpret_cast<const uint8_t *>(p_src);
			for (uint64_t i = 0; i < p_count; i++) {
				uint32_t word;
				memcpy(&word, src + i * 4, 4);
				encode_uint32(word, ptr() + i * 4);
			}
#endif
		}
		at += p_count * 4;
	}

private:
	_FORCE_INLINE_ uintptr_t _end() const {
		if constexpr (M == PASS_WRITE_BOUNDED)
			return this->end;
		else
			return 0;
	}

	/* Whether every code is below 0x80, four codes a step. */
	static _FORCE_INLINE_ bool _all_ascii(const CharType *p_src, int p_len) {
		static_assert(sizeof(CharType) == 4, "codes of 32 bits");
		uint64_t any = 0;
		int i = 0;
		for (; i + 4 <= p_len; i += 4) {
			uint64_t a, b;
			memcpy(&a, p_src + i, 8);
			memcpy(&b, p_src + i + 2, 8);
			any |= a | b;
		}
		for (; i < p_len; i++)
			any |= (uint32_t)p_src[i];
		return (any & 0xFFFFFF80FFFFFF80ull) == 0;
	}

	/* A text block's length: the length word, the bytes, the padding. */
	static _FORCE_INLINE_ uint64_t _text_block(uint64_t p_stored) {
		return 4 + p_stored + _pad4(p_stored);
	}

	/* Stores a text block's length word and clears its last word (which
	 * holds the terminator and the padding; the text is written over the
	 * rest of it); gives the block's address. */
	_FORCE_INLINE_ uint8_t *_begin_text(uint64_t p_stored, uint64_t p_block) {
		uint8_t *dst = ptr();
		encode_uint32((uint32_t)p_stored, dst);
		if (p_stored) {
			const uint32_t zero = 0;
			memcpy(dst + p_block - 4, &zero, 4);
		}
		return dst;
	}

	/* Four codes' low bytes, from two loads of two codes each. */
	static _FORCE_INLINE_ uint32_t _four_bytes(uint64_t p_first, uint64_t p_second) {
		return (uint32_t)(p_first & 0xFF) | (uint32_t)((p_first >> 24) & 0xFF00) | (uint32_t)((p_second & 0xFF) << 16) | (uint32_t)((p_second >> 8) & 0xFF000000u);
	}

	/* Stores each code's low byte; true when every code was ASCII. */
	static _FORCE_INLINE_ bool _narrow_all_ascii(const CharType *p_src, int p_len, uint8_t *r_dst) {
		uint64_t any = 0;
		int i = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
		for (; i + 4 <= p_len; i += 4) {
			uint64_t a, b;
			memcpy(&a, p_src + i, 8);
			memcpy(&b, p_src + i + 2, 8);
			any |= a | b;
			uint32_t four = _four_bytes(a, b);
			memcpy(r_dst + i, &four, 4);
		}
#endif
		for (; i < p_len; i++) {
			any |= (uint32_t)p_src[i];
			r_dst[i] = (uint8_t)p_src[i];
		}
		return (any & 0xFFFFFF80FFFFFF80ull) == 0;
	}

	/* Stores each code's low byte (the check's result, unused, is dropped
	 * with the inlined code). */
	static _FORCE_INLINE_ void _narrow(const CharType *p_src, int p_len, uint8_t *r_dst) {
		(void)_narrow_all_ascii(p_src, p_len, r_dst);
	}
};

/* What one step of the encoder returns: the cursor after it, or its error
 * (two words, returned in registers). */
template <int M>
struct _Step {
	_Out<M> out;
	Error err;

	_Step(const _Out<M> &p_out)
	    : out(p_out), err(OK) {}
	_Step(Error p_err)
	    : out(0), err(p_err) {}
};

/* The read cursor of one decoding: what is left is always len - pos. */
struct _In {
	const uint8_t *buf;
	uint64_t len;
	uint64_t pos = 0;

	_In(const uint8_t *p_buf, uint64_t p_len)
	    : buf(p_buf), len(p_len) {}

	_FORCE_INLINE_ uint64_t left() const { return len - pos; }
	_FORCE_INLINE_ uint32_t u32() {
		uint32_t v = decode_uint32(buf + pos);
		pos += 4;
		return v;
	}
	_FORCE_INLINE_ float f32() {
		float v = decode_float(buf + pos);
		pos += 4;
		return v;
	}
	/* Steps over padding; input that ends inside it ends the value there. */
	_FORCE_INLINE_ void skip_pad(uint64_t p_stored) {
		pos += MIN(_pad4(p_stored), left());
	}
	/* 32-bit words (ints or float components) into memory, in their order. */
	_FORCE_INLINE_ void words(void *r_dst, uint64_t p_count) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
		if (p_count)
			memcpy(r_dst, buf + pos, p_count * 4);
#else
		uint8_t *dst = reinterpret_cast<uint8_t *>(r_dst);
		for (uint64_t i = 0; i < p_count; i++) {
			uint32_t word = decode_uint32(buf + pos + i * 4);
			memcpy(dst + i * 4, &word, 4);
		}
#endif
		pos += p_count * 4;
	}
};

} // namespace

/* The passes that measure stop once they have counted MEASURED_BYTES and
 * meet another container: a value whose containers are reached again and
 * again would take them a walk of all it would write. Their entry then counts
 * the value (core/io/written_size.h), refuses it if it does not fit, and
 * else walks it again, this time to the end. The check is one comparison of
 * the cursor; the pass that writes into a measured buffer makes none. */
struct _MeasureCount {
	static const uint64_t MEASURED_BYTES = 1 << 25;
	/* What a walk that stopped for the count answers; no step gives it else. */
	static const Error STOPPED = ERR_BUSY;

	static _FORCE_INLINE_ bool &counted() {
		static thread_local bool value = false; // the walk under way goes to the end
		return value;
	}

	template <int M>
	static _FORCE_INLINE_ bool must_stop(const _Out<M> &p_out) {
		if constexpr (M == PASS_MEASURE)
			return unlikely(p_out.at > MEASURED_BYTES) && !counted();
		else if constexpr (M == PASS_WRITE_BOUNDED)
			return unlikely(p_out.at > p_out.end && p_out.at - p_out.end > MEASURED_BYTES) && !counted();
		else
			return false;
	}

	/* p_walk() (a pass that measures), counted and walked again when it
	 * stopped. */
	template <class W>
	static Error walk(const Variant &p_variant, W p_walk) {
		Error err = p_walk();
		if (likely(err != STOPPED))
			return err;
		if (!WrittenSize::fits(p_variant))
			return ERR_OUT_OF_MEMORY;
		bool &whole = counted();
		const bool outer = whole;
		whole = true;
		err = p_walk();
		whole = outer;
		return err;
	}
};

/* Both recursions, as members of the friend of Variant; each carries the name
 * of its public entry for its reports. */
struct _VariantMarshalls {
	template <class T>
	static _FORCE_INLINE_ const T &payload(const Variant &p_variant) { return *p_variant._get<T>(); }
	/* A math value: in place, or behind the pointer of the larger ones. */
	template <class T>
	static _FORCE_INLINE_ const T &math_payload(const Variant &p_variant) { return payload<T>(p_variant); }

	/* Gives a value a fresh payload of type T in place (it is NIL first). */
	template <class T, class... A>
	static _FORCE_INLINE_ T *make(Variant &r_variant, Variant::Type p_type, A &&...p_args) {
		if (unlikely(r_variant.type != Variant::NIL))
			r_variant = Variant();
		r_variant.type = p_type;
		return memnew_placement(r_variant._data._mem, T(std::forward<A>(p_args)...));
	}

	/* The values that hold no other value and need no lock or count, written
	 * in line wherever a value is encoded; false for every other type. */
	template <int M>
	static _FORCE_INLINE_ bool encode_plain(const Variant &p_variant, _Out<M> &r_out) {
		switch (p_variant.type) {
			case Variant::NIL:
				r_out.u32(Variant::NIL);
				return true;
			case Variant::BOOL:
				r_out.u32(Variant::BOOL);
				r_out.u32(p_variant._data._bool ? 1 : 0);
				return true;
			case Variant::INT:
				r_out.u32(Variant::INT);
				r_out.u32((uint32_t)p_variant._data._int);
				return true;
			case Variant::REAL:
				r_out.u32(Variant::REAL);
				r_out.f32((float)p_variant._data._real);
				return true;
			case Variant::STRING:
				r_out.u32(Variant::STRING);
				r_out.text(payload<String>(p_variant), false);
				return true;
			default:
				return false;
		}
	}
	/* Asks memory for the start of a text's block (its length and first
	 * codes) ahead of its use. */
	static _FORCE_INLINE_ void prefetch_text(const String &p_text) {
		if (const CharType *codes = p_text.ptr())
			__builtin_prefetch(reinterpret_cast<const char *>(codes) - 4);
	}
	/* The next entries of a walk, their keys' texts asked of memory. */
	static _FORCE_INLINE_ int take_batch(const Dictionary &p_dictionary, Dictionary::_WalkCursor &r_cursor, const Variant **r_batch) {
		int n = p_dictionary._walk_batch(r_cursor, r_batch);
		for (int i = 0; i < n; i++) {
			if (r_batch[2 * i]->type == Variant::STRING)
				prefetch_text(payload<String>(*r_batch[2 * i]));
		}
		return n;
	}
	template <int M>
	static _Step<M> encode_variant(const Variant &p_variant, _Out<M> p_out, int p_depth);
	/* An element of a container: plain values in line, the rest by the recursion. */
	template <int M>
	static _FORCE_INLINE_ _Step<M> encode_element(const Variant &p_variant, _Out<M> p_out, int p_depth) {
		if (encode_plain<M>(p_variant, p_out))
			return p_out;
		return encode_variant<M>(p_variant, p_out, p_depth);
	}
	/* A pool array of 32-bit words (ints, or values of float components). */
	template <class T, int M>
	static void encode_word_pool(const DVector<T> &p_data, _Out<M> &r_out) {
		static_assert(sizeof(T) % 4 == 0, "elements of 32-bit words");
		uint32_t count = (uint32_t)p_data.size();
		r_out.u32(count);
		if (count && r_out.fits((uint64_t)count * sizeof(T))) {
			typename DVector<T>::Read r = p_data.read();
			r_out.words(r.ptr(), (uint64_t)count * (sizeof(T) / 4));
		} else {
			r_out.skip((uint64_t)count * sizeof(T));
		}
	}
	/* A node path's text: read as a value's. */
	static Error decode_text(String &r_text, _In &p_in, bool p_whole_pad = false);
	/* A value: whole, its zero characters kept; a terminated one (an
	 * element of a string array) without its last zero byte. */
	static Error decode_value_text(String &r_text, _In &p_in, bool p_terminated);
	/* The p_strlen bytes at the cursor (checked to be there) as a text,
	 * whole, and the padding after them. */
	static _FORCE_INLINE_ void read_whole_text(String &r_text, _In &p_in, uint64_t p_strlen, bool p_terminated);
	static Error decode_pool_count(uint32_t &r_count, _In &p_in, uint64_t p_size);
	static Error decode_bytes(DVector<uint8_t> &r_data, _In &p_in, uint64_t p_count);
	template <class T>
	static Error decode_word_pool(Variant &r_variant, Variant::Type p_type, _In &p_in);
	static Error decode_variant(Variant &r_variant, _In &p_in, int p_depth);
};

template <>
_FORCE_INLINE_ const Matrix32 &_VariantMarshalls::math_payload<Matrix32>(const Variant &p_variant) {
	return *p_variant._data._matrix32;
}
template <>
_FORCE_INLINE_ const AABB &_VariantMarshalls::math_payload<AABB>(const Variant &p_variant) {
	return *p_variant._data._aabb;
}
template <>
_FORCE_INLINE_ const Matrix3 &_VariantMarshalls::math_payload<Matrix3>(const Variant &p_variant) {
	return *p_variant._data._matrix3;
}
template <>
_FORCE_INLINE_ const Transform &_VariantMarshalls::math_payload<Transform>(const Variant &p_variant) {
	return *p_variant._data._transform;
}

template <int M>
_Step<M> _VariantMarshalls::encode_variant(const Variant &p_variant, _Out<M> p_out, int p_depth) {
	_Out<M> r_out = p_out;
	if (encode_plain<M>(p_variant, r_out))
		return r_out;
	Variant::Type type = p_variant.get_type();
	r_out.u32((uint32_t)type);

	switch (type) {
		case Variant::_RID:
		case Variant::OBJECT:
			break;
#define ENCODE_MATH_VALUE(m_type, m_class, m_count)                \
	case Variant::m_type:                                          \
		r_out.words(&math_payload<m_class>(p_variant), (m_count)); \
		break;
			MATH_LAYOUT_ROWS(ENCODE_MATH_VALUE)
#undef ENCODE_MATH_VALUE
		case Variant::IMAGE: {
			const Image &image = *p_variant._data._image;
			const DVector<uint8_t> data = image.get_data();
			uint32_t datalen = (uint32_t)data.size();
			r_out.u32((uint32_t)image.get_format());
			r_out.u32((uint32_t)image.get_mipmaps());
			r_out.u32((uint32_t)image.get_width());
			r_out.u32((uint32_t)image.get_height());
			r_out.u32(datalen);
			if (datalen && r_out.fits(datalen)) {
				DVector<uint8_t>::Read r = data.read();
				r_out.bytes(r.ptr(), datalen);
			} else {
				r_out.bytes(nullptr, datalen);
			}
		} break;
		case Variant::NODE_PATH: {
			const NodePath &np = payload<NodePath>(p_variant);
			int names = np.get_name_count();
			int subnames = np.get_subname_count();
			const StringName property = np.get_property();
			bool has_property = property != StringName();
			uint32_t flags = (np.is_absolute() ? NODE_PATH_ABSOLUTE : 0) | (has_property ? NODE_PATH_PROPERTY : 0);
			r_out.u32((uint32_t)names | NODE_PATH_NEW_FORM);
			r_out.u32((uint32_t)subnames);
			r_out.u32(flags);
			for (int i = 0; i < names; i++)
				r_out.text(String(np.get_name(i)), false);
			for (int i = 0; i < subnames; i++)
				r_out.text(String(np.get_subname(i)), false);
			if (has_property)
				r_out.text(String(property), false);
		} break;
		case Variant::INPUT_EVENT: {
			const InputEvent &ie = *p_variant._data._input_event;
			uint32_t block = _event_block_length((uint32_t)ie.type);
			r_out.u32((uint32_t)ie.type);
			r_out.u32((uint32_t)ie.device);
			r_out.u32(block);
			switch (ie.type) {
				case InputEvent::KEY: {
					uint32_t mods = 0;
					if (input_flag(ie.key.mod.shift))
						mods |= KEY_MASK_SHIFT;
					if (input_flag(ie.key.mod.alt))
						mods |= KEY_MASK_ALT;
					if (input_flag(ie.key.mod.control))
						mods |= KEY_MASK_CTRL;
					if (input_flag(ie.key.mod.meta))
						mods |= KEY_MASK_META;
					r_out.u32(mods);
					r_out.u32(ie.key.scancode);
				} break;
				case InputEvent::MOUSE_BUTTON:
					r_out.u32((uint32_t)ie.mouse_button.button_index);
					break;
				case InputEvent::JOYSTICK_MOTION:
					r_out.u32((uint32_t)ie.joy_motion.axis);
					r_out.f32(ie.joy_motion.axis_value);
					break;
				case InputEvent::JOYSTICK_BUTTON:
					r_out.u32((uint32_t)ie.joy_button.button_index);
					break;
				case InputEvent::SCREEN_TOUCH:
					r_out.u32((uint32_t)ie.screen_touch.index);
					break;
				default:
					break;
			}
		} break;
		case Variant::DICTIONARY: {
			ERR_FAIL_COND_V(p_depth >= MAX_NESTING_DEPTH, ERR_INVALID_PARAMETER);
			const Dictionary &d = payload<Dictionary>(p_variant);
			if (_MeasureCount::must_stop<M>(r_out))
				return _MeasureCount::STOPPED;
			// Keys and values are read where they lie, in key order, a batch
			// at a time: the texts of a batch's keys (each a block of its
			// own) are asked of memory together before the first is written.
			r_out.u32((uint32_t)d.size() | (d.is_shared() ? SHARED_FLAG : 0));
			Dictionary::_WalkCursor cursor;
			const Variant *batch[2 * Dictionary::_WALK_BATCH];
			bool as_is = true;
			while (int n = take_batch(d, cursor, batch)) {
				for (int i = 0; i < n; i++) {
					as_is = as_is && resource_format::is_kept_as_is(batch[2 * i]->type, resource_format::FORM_VALUES);
					_Step<M> step = encode_element<M>(*batch[2 * i], r_out, p_depth + 1);
					if (step.err == OK)
						step = encode_element<M>(*batch[2 * i + 1], step.out, p_depth + 1);
					if (step.err != OK)
						return step.err;
					r_out = step.out;
				}
			}
			// Two keys that decode as one (two objects, both null; two reals
			// of one float) would lose an entry.
			if (unlikely(!as_is) && resource_format::has_keys_stored_alike(d, resource_format::FORM_VALUES))
				return ERR_INVALID_PARAMETER;
		} break;
		case Variant::ARRAY: {
			ERR_FAIL_COND_V(p_depth >= MAX_NESTING_DEPTH, ERR_INVALID_PARAMETER);
			const Array &a = payload<Array>(p_variant);
			int count = a.size();
			if (_MeasureCount::must_stop<M>(r_out))
				return _MeasureCount::STOPPED;
			r_out.u32((uint32_t)count | (a.is_shared() ? SHARED_FLAG : 0));
			// The elements lie in one run: one look-up, then read in place.
			const Variant *elements = count ? &a[0] : nullptr;
			for (int i = 0; i < count; i++) {
				_Step<M> step = encode_element<M>(elements[i], r_out, p_depth + 1);
				if (step.err != OK)
					return step.err;
				r_out = step.out;
			}
		} break;
		case Variant::RAW_ARRAY: {
			const DVector<uint8_t> &data = payload<DVector<uint8_t>>(p_variant);
			uint32_t count = (uint32_t)data.size();
			r_out.u32(count);
			if (count && r_out.fits(count)) {
				DVector<uint8_t>::Read r = data.read();
				r_out.bytes(r.ptr(), count);
			} else {
				r_out.bytes(nullptr, count);
			}
		} break;
		case Variant::INT_ARRAY:
			encode_word_pool(payload<DVector<int>>(p_variant), r_out);
			break;
		case Variant::REAL_ARRAY:
			encode_word_pool(payload<DVector<real_t>>(p_variant), r_out);
			break;
		case Variant::STRING_ARRAY: {
			const DVector<String> &data = payload<DVector<String>>(p_variant);
			uint32_t count = (uint32_t)data.size();
			r_out.u32(count);
			if (count) {
				DVector<String>::Read r = data.read();
				for (uint32_t i = 0; i < count; i++)
					r_out.text(r[i], true);
			}
		} break;
		case Variant::VECTOR2_ARRAY:
			encode_word_pool(payload<DVector<Vector2>>(p_variant), r_out);
			break;
		case Variant::VECTOR3_ARRAY:
			encode_word_pool(payload<DVector<Vector3>>(p_variant), r_out);
			break;
		case Variant::COLOR_ARRAY:
			encode_word_pool(payload<DVector<Color>>(p_variant), r_out);
			break;
		default:
			ERR_FAIL_V(ERR_BUG);
	}
	return r_out;
}

Error encode_variant(const Variant &p_variant, uint8_t *r_buffer, int &r_len) {
	r_len = 0;
	Error err;
	uint64_t len;
	if (r_buffer) {
		uintptr_t start = reinterpret_cast<uintptr_t>(r_buffer);
		_Step<PASS_WRITE> step = _VariantMarshalls::encode_variant<PASS_WRITE>(p_variant, _Out<PASS_WRITE>(start), 0);
		err = step.err;
		len = err == OK ? step.out.at - start : 0;
	} else {
		len = 0;
		err = _MeasureCount::walk(p_variant, [&p_variant, &len]() {
			_Step<PASS_MEASURE> step = _VariantMarshalls::encode_variant<PASS_MEASURE>(p_variant, _Out<PASS_MEASURE>(0), 0);
			len = step.out.at;
			return step.err;
		});
	}
	ERR_FAIL_COND_V(len > (uint64_t)INT32_MAX, ERR_OUT_OF_MEMORY);
	r_len = (int)len;
	return err;
}

Error encode_variant_bounded(const Variant &p_variant, uint8_t *r_buffer, int p_room, int &r_len) {
	r_len = 0;
	ERR_FAIL_COND_V(p_room < 0 || (p_room > 0 && !r_buffer), ERR_INVALID_PARAMETER);
	uintptr_t start = reinterpret_cast<uintptr_t>(r_buffer);
	uint64_t len = 0;
	Error err = _MeasureCount::walk(p_variant, [&p_variant, start, p_room, &len]() {
		_Out<PASS_WRITE_BOUNDED> out(start);
		out.end = start + (uintptr_t)p_room;
		_Step<PASS_WRITE_BOUNDED> step = _VariantMarshalls::encode_variant<PASS_WRITE_BOUNDED>(p_variant, out, 0);
		len = step.out.at - start;
		return step.err;
	});
	if (err != OK)
		return err;
	ERR_FAIL_COND_V(len > (uint64_t)INT32_MAX, ERR_OUT_OF_MEMORY);
	r_len = (int)len;
	return OK;
}

Error encode_variant_to_bytes(const Variant &p_variant, DVector<uint8_t> &r_bytes) {
	// A small value is written once, on the stack, and copied; a larger one
	// is written again into an array of the length that walk counted.
	enum { STACK_ROOM = 256 };
	uint8_t room[STACK_ROOM];
	int len = 0;
	Error err = encode_variant_bounded(p_variant, room, STACK_ROOM, len);
	if (err != OK)
		return err;
	DVector<uint8_t> bytes;
	err = bytes.resize(len);
	if (err != OK)
		return err;
	if (len > 0) {
		DVector<uint8_t>::Write w = bytes.write();
		if (!w.ptr())
			return ERR_OUT_OF_MEMORY;
		if (len <= STACK_ROOM) {
			memcpy(w.ptr(), room, len);
		} else {
			int written = 0;
			err = encode_variant_bounded(p_variant, w.ptr(), len, written);
			if (err != OK)
				return err;
			ERR_FAIL_COND_V(written != len, ERR_BUG); // the value changed while it was encoded
		}
	}
	r_bytes = bytes;
	return OK;
}

_FORCE_INLINE_ void _VariantMarshalls::read_whole_text(String &r_text, _In &p_in, uint64_t p_strlen, bool p_terminated) {
	// The stored length holds the whole text, its zero characters too.
	const char *bytes = reinterpret_cast<const char *>(p_in.buf + p_in.pos);
	int text_len = (int)p_strlen;
	if (p_terminated && text_len && bytes[text_len - 1] == 0)
		text_len--;
	resource_format::parse_utf8_whole(r_text, bytes, text_len);
	p_in.pos += p_strlen;
	p_in.skip_pad(p_strlen);
}

/* A text block at the cursor: the length word, the bytes, the padding. A lone
 * string may end inside its padding; with p_whole_pad (the names of a node
 * path) the padding must be there too. */
Error _VariantMarshalls::decode_text(String &r_text, _In &p_in, bool p_whole_pad) {
	uint64_t len = p_in.left();
	ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	uint64_t strlen = p_in.u32();
	len -= 4;
	ERR_FAIL_COND_V(strlen > len, ERR_INVALID_DATA);
	if (p_whole_pad) {
		uint64_t pad = _pad4(strlen);
		ERR_FAIL_COND_V(strlen + pad > len, ERR_INVALID_DATA);
	}
	read_whole_text(r_text, p_in, strlen, false);
	return OK;
}

Error _VariantMarshalls::decode_value_text(String &r_text, _In &p_in, bool p_terminated) {
	uint64_t len = p_in.left();
	ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	uint64_t strlen = p_in.u32();
	len -= 4;
	ERR_FAIL_COND_V(strlen > len, ERR_INVALID_DATA);
	read_whole_text(r_text, p_in, strlen, p_terminated);
	return OK;
}

/* A pool array's count, refused unless count elements of p_size bytes are there. */
Error _VariantMarshalls::decode_pool_count(uint32_t &r_count, _In &p_in, uint64_t p_size) {
	uint64_t len = p_in.left();
	ERR_FAIL_COND_V(len < 4, ERR_INVALID_DATA);
	uint64_t count = p_in.u32();
	len -= 4;
	ERR_FAIL_COND_V(count * p_size > len, ERR_INVALID_DATA);
	r_count = (uint32_t)count;
	return OK;
}

/* p_count bytes at the cursor (already checked to be there) and their padding.
 * The block is copied over whole, so it is not zeroed first. */
Error _VariantMarshalls::decode_bytes(DVector<uint8_t> &r_data, _In &p_in, uint64_t p_count) {
	if (p_count) {
		if (r_data.resize_for_overwrite((int)p_count) != OK)
			return ERR_OUT_OF_MEMORY;
		DVector<uint8_t>::Write w = r_data.write();
		if (!w.ptr())
			return ERR_OUT_OF_MEMORY;
		memcpy(w.ptr(), p_in.buf + p_in.pos, p_count);
	}
	p_in.pos += p_count;
	p_in.skip_pad(p_count);
	return OK;
}

template <class T>
Error _VariantMarshalls::decode_word_pool(Variant &r_variant, Variant::Type p_type, _In &p_in) {
	uint32_t count;
	Error err = decode_pool_count(count, p_in, sizeof(T));
	if (err != OK)
		return err;
	DVector<T> &data = *make<DVector<T>>(r_variant, p_type);
	if (count) {
		// Every word is copied over, so the block is not zeroed first.
		if (data.resize_for_overwrite((int)count) != OK)
			return ERR_OUT_OF_MEMORY;
		typename DVector<T>::Write w = data.write();
		if (!w.ptr())
			return ERR_OUT_OF_MEMORY;
		p_in.words(w.ptr(), (uint64_t)count * (sizeof(T) / 4));
	}
	return OK;
}

/* The recursion behind decode_variant; it carries that name for its reports.
 * A refused value is reported once, where it failed: the containers around
 * it pass the error on without a report of their own. */
Error _VariantMarshalls::decode_variant(Variant &r_variant, _In &p_in, int p_depth) {
	uint64_t len = p_in.left();
	ERR_FAIL_COND_V(len<4, ERR_INVALID_DATA);
	uint32_t type = p_in.u32();
	ERR_FAIL_COND_V(type>=Variant::VARIANT_MAX, ERR_INVALID_DATA);
	len -= 4;

	switch (type) {
		case Variant::NIL:
			r_variant = Variant();
			break;
		case Variant::_RID:
			r_variant = RID();
			break;
		case Variant::OBJECT:
			// Never an object from bytes: the id alone travels, as a null object.
			r_variant = (Object *)nullptr;
			break;
		case Variant::BOOL:
			ERR_FAIL_COND_V(len<4, ERR_INVALID_DATA);
			r_variant = p_in.u32() != 0;
			break;
		case Variant::INT:
			ERR_FAIL_COND_V(len<4, ERR_INVALID_DATA);
			r_variant = (int32_t)p_in.u32();
			break;
		case Variant::REAL:
			ERR_FAIL_COND_V(len<(int)4, ERR_INVALID_DATA);
			r_variant = p_in.f32();
			break;
		case Variant::STRING:
			return decode_value_text(*make<String>(r_variant, Variant::STRING), p_in, false);
#define DECODE_MATH_VALUE(m_type, m_class, m_count)                                          \
	case Variant::m_type: {                                                                  \
		ERR_FAIL_COND_TEXT_V(len < 4 * (m_count), "len<(int)4*" #m_count, ERR_INVALID_DATA); \
		m_class value;                                                                       \
		p_in.words(&value, (m_count));                                                       \
		r_variant = value;                                                                   \
	} break;
			MATH_LAYOUT_ROWS(DECODE_MATH_VALUE)
#undef DECODE_MATH_VALUE
		case Variant::IMAGE: {
			ERR_FAIL_COND_V(len<(int)5*4, ERR_INVALID_DATA);
			int fmt = (int)p_in.u32();
			uint32_t mipmaps = p_in.u32();
			uint32_t width = p_in.u32();
			uint32_t height = p_in.u32();
			uint64_t datalen = p_in.u32();
			len -= 20;
			ERR_FAIL_INDEX_V(fmt, Image::FORMAT_MAX, ERR_INVALID_DATA);
			if (datalen == 0) {
				r_variant = Image();
				break;
			}
			ERR_FAIL_COND_V(len < datalen, ERR_INVALID_DATA);
			// Only an image the Image class itself would build: sides and
			// levels in range, and exactly the bytes they need.
			ERR_FAIL_COND_V(width < 1 || width > Image::MAX_WIDTH || height < 1 || height > Image::MAX_HEIGHT, ERR_INVALID_DATA);
			Image::Format format = Image::Format(fmt);
			ERR_FAIL_COND_V(mipmaps > (uint32_t)Image::get_image_max_mipmaps(width, height), ERR_INVALID_DATA);
			ERR_FAIL_COND_V(format != Image::FORMAT_CUSTOM && datalen != (uint64_t)Image::get_image_data_size(width, height, format, mipmaps), ERR_INVALID_DATA);
			DVector<uint8_t> data;
			Error err = decode_bytes(data, p_in, datalen);
			if (err != OK)
				return err;
			r_variant = Image(width, height, mipmaps, format, data);
		} break;
		case Variant::NODE_PATH: {
			ERR_FAIL_COND_V(len<4, ERR_INVALID_DATA);
			uint32_t first = p_in.u32();
			len -= 4;
			if (!(first & NODE_PATH_NEW_FORM)) {
				// The older form: the path's text, unpadded.
				uint64_t strlen = first;
				ERR_FAIL_COND_V(strlen > len, ERR_INVALID_DATA);
				String text;
				text.parse_utf8(reinterpret_cast<const char *>(p_in.buf + p_in.pos), (int)strlen);
				p_in.pos += strlen;
				r_variant = NodePath(text);
				break;
			}
			ERR_FAIL_COND_V(len < 8, ERR_INVALID_DATA);
			uint64_t name_count = first & COUNT_MASK;
			uint64_t subname_count = p_in.u32();
			uint32_t flags = p_in.u32();
			len -= 8;
			uint64_t total = name_count + subname_count + ((flags & NODE_PATH_PROPERTY) ? 1 : 0);
			// Every text block takes at least its length word.
			ERR_FAIL_COND_V(total * 4 > len, ERR_INVALID_DATA);
			Vector<StringName> names;
			Vector<StringName> subnames;
			String property;
			if (names.resize((int)name_count) != OK || subnames.resize((int)subname_count) != OK)
				return ERR_OUT_OF_MEMORY;
			for (uint64_t i = 0; i < total; i++) {
				String text;
				Error err = decode_text(text, p_in, true);
				if (err != OK)
					return err;
				if (i < name_count)
					names.set((int)i, StringName(text));
				else if (i < name_count + subname_count)
					subnames.set((int)(i - name_count), StringName(text));
				else
					property = text;
			}
			bool absolute = flags & NODE_PATH_ABSOLUTE;
			if (name_count > 0 || (subname_count == 0 && property.empty() && !absolute)) {
				r_variant = NodePath(names, subnames, absolute, property);
				break;
			}
			// A path without names (the root "/", or only subnames and a
			// property) has no constructor from parts: it is built from its text.
			String text = absolute ? "/" : "";
			for (int i = 0; i < subnames.size(); i++)
				text += ":" + String(subnames[i]);
			if (subnames.size() || !property.empty())
				text += ":" + property;
			r_variant = NodePath(text);
		} break;
		case Variant::INPUT_EVENT: {
			ERR_FAIL_COND_V(len < EVENT_BLOCK_BASE, ERR_INVALID_DATA);
			InputEvent ie;
			uint32_t event_type = p_in.u32();
			ie.type = (int)event_type;
			ie.device = (int)p_in.u32();
			p_in.u32(); // the block length: the sizes follow from the type
			len -= EVENT_BLOCK_BASE;
			ERR_FAIL_COND_V(len < _event_block_length(event_type) - EVENT_BLOCK_BASE, ERR_INVALID_DATA);
			switch (event_type) {
				case InputEvent::KEY: {
					uint32_t mods = p_in.u32();
					ie.key.mod.shift = mods & KEY_MASK_SHIFT;
					ie.key.mod.alt = mods & KEY_MASK_ALT;
					ie.key.mod.control = mods & KEY_MASK_CTRL;
					ie.key.mod.meta = mods & KEY_MASK_META;
					ie.key.scancode = p_in.u32();
				} break;
				case InputEvent::MOUSE_BUTTON:
					ie.mouse_button.button_index = (int)p_in.u32();
					break;
				case InputEvent::JOYSTICK_MOTION:
					ie.joy_motion.axis = (int)p_in.u32();
					ie.joy_motion.axis_value = p_in.f32();
					break;
				case InputEvent::JOYSTICK_BUTTON:
					ie.joy_button.button_index = (int)p_in.u32();
					break;
				case InputEvent::SCREEN_TOUCH:
					ie.screen_touch.index = (int)p_in.u32();
					break;
				default:
					break;
			}
			r_variant = ie;
		} break;
		case Variant::DICTIONARY: {
			ERR_FAIL_COND_V(len<4, ERR_INVALID_DATA);
			ERR_FAIL_COND_V(p_depth >= MAX_NESTING_DEPTH, ERR_INVALID_DATA);
			uint32_t word = p_in.u32();
			uint64_t count = word & COUNT_MASK;
			len -= 4;
			// Each entry is two values of at least a type word each.
			ERR_FAIL_COND_V(count * 8 > len, ERR_INVALID_DATA);
			Dictionary &d = *make<Dictionary>(r_variant, Variant::DICTIONARY, bool(word & SHARED_FLAG));
			// The count is checked against the bytes left: the look-up index
			// is made once for it instead of growing entry by entry.
			d._reserve((int)count);
			for (uint64_t i = 0; i < count; i++) {
				Variant key;
				Error err = decode_variant(key, p_in, p_depth + 1);
				if (err != OK)
					return err; // reported where it failed
				// The value is read into its entry (a repeated key's last value
				// stays); on failure the whole dictionary is dropped.
				err = decode_variant(d[std::move(key)], p_in, p_depth + 1);
				if (err != OK)
					return err;
			}
		} break;
		case Variant::ARRAY: {
			ERR_FAIL_COND_V(len<4, ERR_INVALID_DATA);
			ERR_FAIL_COND_V(p_depth >= MAX_NESTING_DEPTH, ERR_INVALID_DATA);
			uint32_t word = p_in.u32();
			uint64_t count = word & COUNT_MASK;
			len -= 4;
			ERR_FAIL_COND_V(count * 4 > len, ERR_INVALID_DATA);
			Array &a = *make<Array>(r_variant, Variant::ARRAY, bool(word & SHARED_FLAG));
			// The slots grow with what was read, never with the count alone:
			// a first step of a few, then doubling, each bounded by the count.
			// Each element is read into its own slot: nothing is copied.
			// The slots lie in one run that only a resize moves: the element
			// pointer is taken again after each one.
			uint64_t slots = 0;
			Variant *elements = nullptr;
			for (uint64_t i = 0; i < count; i++) {
				if (i == slots) {
					slots = MIN(count, MAX(slots * 2, (uint64_t)ARRAY_FIRST_SLOTS));
					if (a.resize((int)slots) != OK)
						return ERR_OUT_OF_MEMORY;
					elements = &a[0];
				}
				Error err = decode_variant(elements[i], p_in, p_depth + 1);
				if (err != OK)
					return err;
			}
		} break;
		case Variant::RAW_ARRAY: {
			uint32_t count;
			Error err = decode_pool_count(count, p_in, 1);
			if (err != OK)
				return err;
			return decode_bytes(*make<DVector<uint8_t>>(r_variant, Variant::RAW_ARRAY), p_in, count);
		}
		case Variant::INT_ARRAY:
			return decode_word_pool<int>(r_variant, Variant::INT_ARRAY, p_in);
		case Variant::REAL_ARRAY:
			return decode_word_pool<real_t>(r_variant, Variant::REAL_ARRAY, p_in);
		case Variant::STRING_ARRAY: {
			uint32_t count;
			// Each element takes at least its length word.
			Error err = decode_pool_count(count, p_in, 4);
			if (err != OK)
				return err;
			DVector<String> &data = *make<DVector<String>>(r_variant, Variant::STRING_ARRAY);
			if (count) {
				if (data.resize((int)count) != OK)
					return ERR_OUT_OF_MEMORY;
				DVector<String>::Write w = data.write();
				if (!w.ptr())
					return ERR_OUT_OF_MEMORY;
				for (uint32_t i = 0; i < count; i++) {
					err = decode_value_text(w[i], p_in, true);
					if (err != OK)
						return err;
				}
			}
		} break;
		case Variant::VECTOR2_ARRAY:
			return decode_word_pool<Vector2>(r_variant, Variant::VECTOR2_ARRAY, p_in);
		case Variant::VECTOR3_ARRAY:
			return decode_word_pool<Vector3>(r_variant, Variant::VECTOR3_ARRAY, p_in);
		case Variant::COLOR_ARRAY:
			return decode_word_pool<Color>(r_variant, Variant::COLOR_ARRAY, p_in);
	}
	return OK;
}

Error decode_variant(Variant &r_variant, const uint8_t *p_buffer, int p_len, int *r_len) {
	int len = p_len;
	ERR_FAIL_COND_V(len<4, ERR_INVALID_DATA);
	ERR_FAIL_NULL_V(p_buffer, ERR_INVALID_DATA);
	_In in(p_buffer, (uint64_t)len);
	Variant value;
	Error err = _VariantMarshalls::decode_variant(value, in, 0);
	if (err != OK)
		return err;
	r_variant = std::move(value);
	if (r_len)
		*r_len = (int)in.pos;
	return OK;
}
