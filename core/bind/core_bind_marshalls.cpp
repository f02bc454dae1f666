/* The Base64 singleton: values through the binary encoding, bytes and
 * UTF-8 text. */
#include "core/bind/core_bind_marshalls.h"

#include "core/io/base64.h"
#include "core/io/marshalls.h"
#include "core/object_type_db.h"

/* ------------------------------------------------------------- _Marshalls */

_Marshalls *_Marshalls::singleton = nullptr;

// The text's characters, one byte each (their low 8 bits), for the decoder.
static Vector<uint8_t> _low_bytes(const String &p_str) {
	// Characters above 255 lose their high bits here, so 0x141 reaches the decoder as 0x41. The
	// result has one byte for each character and no terminator, so its size goes along with the
	// pointer.
	Vector<uint8_t> bytes;
	int n = p_str.length();
	bytes.resize(n);
	const CharType *c = p_str.c_str();
	uint8_t *w = bytes.ptr();
	for (int i = 0; i < n; i++)
		w[i] = (uint8_t)c[i];
	return bytes;
}

static String _encode_base64(const uint8_t *p_src, int64_t p_len) {
	Vector<char> text;
	// Each started group of 3 bytes becomes 4 characters, and 5 more cover a partial group and the
	// terminator: 4 bytes give 1 * 4 + 5 = 9, for 8 characters and a zero.
	text.resize((int)(p_len / 3 * 4 + 5));
	int64_t n = base64_encode(text.ptr(), p_src, p_len);
	return String(text.ptr()).substr(0, (int)n);
}

String _Marshalls::variant_to_base64(const Variant &p_var) {
	int len;
	// The first call has no buffer and only measures the encoding; the second writes it into a
	// buffer of just that size.
	Error err = encode_variant(p_var, nullptr, len);
	ERR_FAIL_COND_V(err != OK, "");

	Vector<uint8_t> buff;
	buff.resize(len);
	err = encode_variant(p_var, buff.ptr(), len);
	ERR_FAIL_COND_V(err != OK, "");

	return _encode_base64(buff.ptr(), len);
}

Variant _Marshalls::base64_to_variant(const String &p_str) {
	Vector<uint8_t> src = _low_bytes(p_str);
	int64_t n = src.size();
	Vector<uint8_t> buf;
	// Four characters decode to at most 3 bytes, so 8 need 6 and get 7. The extra byte keeps the
	// buffer from being empty for an empty text.
	buf.resize((int)(n / 4 * 3 + 1));
	int64_t len = base64_decode(buf.ptr(), src.ptr(), n);

	// A text that does not decode comes out negative, which decode_variant refuses.
	Variant v;
	Error err = decode_variant(v, buf.ptr(), (int)len);
	ERR_FAIL_COND_V(err!=OK, Variant());
	return v;
}

String _Marshalls::raw_to_base64(const DVector<uint8_t> &p_arr) {
	DVector<uint8_t>::Read r = p_arr.read();
	return _encode_base64(r.ptr(), p_arr.size());
}

DVector<uint8_t> _Marshalls::base64_to_raw(const String &p_str) {
	Vector<uint8_t> src = _low_bytes(p_str);
	int64_t n = src.size();
	DVector<uint8_t> buf;
	buf.resize((int)(n / 4 * 3 + 1));
	int64_t len;
	{
		// The inner block ends the write access before the resize below trims the array to the
		// decoded length.
		DVector<uint8_t>::Write w = buf.write();
		len = base64_decode(w.ptr(), src.ptr(), n);
	}
	if (len < 0) {
		ERR_PRINT_COND_TEXT("len < 0", "");
		return DVector<uint8_t>();
	}
	buf.resize((int)len);
	return buf;
}

String _Marshalls::utf8_to_base64(const String &p_str) {
	// The converted text is held in a local because the pointer passed on is valid only while it
	// lives.
	CharString cstr = p_str.utf8();
	return _encode_base64((const uint8_t *)cstr.get_data(), cstr.length());
}

String _Marshalls::base64_to_utf8(const String &p_str) {
	Vector<uint8_t> src = _low_bytes(p_str);
	int64_t n = src.size();
	Vector<uint8_t> buf;
	// One byte more than in the other decoders leaves room for the zero written at index len,
	// where String::utf8 stops reading.
	buf.resize((int)(n / 4 * 3 + 2));
	int64_t len = base64_decode(buf.ptr(), src.ptr(), n);
	if (len < 0) {
		ERR_PRINT_COND_TEXT("len < 0", "");
		return String();
	}
	buf[(int)len] = 0;
	return String::utf8((const char *)buf.ptr());
}

void _Marshalls::_bind_methods() {
	ObjectTypeDB::bind_method("variant_to_base64:String", &_Marshalls::variant_to_base64);
	ObjectTypeDB::bind_method("base64_to_variant:Variant", &_Marshalls::base64_to_variant);
	ObjectTypeDB::bind_method("raw_to_base64:String", &_Marshalls::raw_to_base64);
	ObjectTypeDB::bind_method("base64_to_raw:RawArray", &_Marshalls::base64_to_raw);
	ObjectTypeDB::bind_method("utf8_to_base64:String", &_Marshalls::utf8_to_base64);
	ObjectTypeDB::bind_method("base64_to_utf8:String", &_Marshalls::base64_to_utf8);
}
