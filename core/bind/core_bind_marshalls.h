/* Base64 forms of values, bytes and text as a script singleton. */
#ifndef CORE_BIND_MARSHALLS_H
#define CORE_BIND_MARSHALLS_H

#include "core/reference.h"

/* Base64 text of values (through the binary encoding), of bytes and of UTF-8
 * text. Text that does not decode is reported and gives an empty result. */
class _Marshalls : public Reference {
	OBJ_TYPE(_Marshalls, Reference);

	static _Marshalls *singleton;

protected:
	static void _bind_methods();

public:
	static _Marshalls *get_singleton() { return singleton; }

	String variant_to_base64(const Variant &p_var);
	Variant base64_to_variant(const String &p_str);

	String raw_to_base64(const DVector<uint8_t> &p_arr);
	DVector<uint8_t> base64_to_raw(const String &p_str);

	String utf8_to_base64(const String &p_str);
	String base64_to_utf8(const String &p_str);

	_Marshalls() { singleton = this; }
	~_Marshalls() { singleton = nullptr; }
};

#endif // CORE_BIND_MARSHALLS_H
