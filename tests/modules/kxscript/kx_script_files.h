/* KX script files as the tests make them: source bytes, compiled tokens (the
 * script's own writer) and compiled tokens encrypted as a ".kxe" with a given
 * key, through the engine's encrypted-file wrapper. */
#ifndef KX_SCRIPT_FILES_H
#define KX_SCRIPT_FILES_H

#include <string>

#include "core/io/file_access_encrypted.h"
#include "core/io/script_encryption_key.h"
#include "core/os/file_access.h"
#include "modules/kxscript/kx_tokenizer.h"

inline Vector<uint8_t> kx_bytes(const std::string &p_text) {
	Vector<uint8_t> v;
	v.resize(int(p_text.size()));
	for (size_t i = 0; i < p_text.size(); i++)
		v.ptr()[i] = uint8_t(p_text[i]);
	return v;
}

inline std::string kx_text(const Vector<uint8_t> &p_bytes) {
	return std::string(reinterpret_cast<const char *>(p_bytes.ptr()), p_bytes.size());
}

/* The compiled tokens of p_source, as get_as_byte_code writes them. */
inline std::string kx_compiled(const std::string &p_source) {
	return kx_text(KXTokenizerBuffer::parse_code_string(String::utf8(p_source.c_str())));
}

/* p_bytes encrypted with p_key (the engine's script key when empty) into the
 * engine path p_path. */
inline Error kx_write_encrypted(const String &p_path, const std::string &p_bytes, Vector<uint8_t> p_key = Vector<uint8_t>()) {
	if (p_key.size() == 0)
		p_key = ScriptEncryptionKey::copy();
	FileAccess *f = FileAccess::open(p_path, FileAccess::WRITE);
	if (!f)
		return ERR_CANT_CREATE;
	FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
	Error err = fae->open_and_parse(f, p_key, FileAccessEncrypted::MODE_WRITE);
	if (err != OK) {
		memdelete(fae);
		memdelete(f);
		return err;
	}
	const Vector<uint8_t> bytes = kx_bytes(p_bytes);
	fae->store_buffer(bytes.ptr(), bytes.size());
	fae->close();
	err = fae->get_error();
	memdelete(fae);
	return err == ERR_FILE_EOF ? OK : err;
}

#endif // KX_SCRIPT_FILES_H
