// Arbitrary bytes as a compiled-token script (".kxc"), and the same bytes
// encrypted here with the engine's script key as a ".kxe", each loaded into a
// fresh script through load_byte_code (never run). A load ends with OK and a
// valid script or with an error and a script that is not valid; a ".kxe"
// decrypts to exactly what was encrypted, so both forms agree.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/io/file_access_encrypted.h"
#include "core/io/script_encryption_key.h"
#include "core/os/file_access.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_file.h"
#include "modules/kxscript/kx_script.h"

namespace {

KXScriptLanguage *language = nullptr;

std::string write_encrypted(const uint8_t *p_data, size_t p_size) {
	const std::string path = "/dev/shm/tarvo-fuzz-" + std::to_string(getpid()) + ".kxe";
	FileAccess *f = FileAccess::open(String::utf8(path.c_str()), FileAccess::WRITE);
	fuzz_check(f != nullptr);
	FileAccessEncrypted *fae = memnew(FileAccessEncrypted);
	Vector<uint8_t> key = ScriptEncryptionKey::copy();
	fuzz_check(fae->open_and_parse(f, key, FileAccessEncrypted::MODE_WRITE) == OK);
	ScriptEncryptionKey::wipe(key);
	if (p_size)
		fae->store_buffer(p_data, int(p_size));
	memdelete(fae);
	return path;
}

Error load(const std::string &p_path, bool &r_valid) {
	Ref<KXScript> script = memnew(KXScript);
	const Error err = script->load_byte_code(String::utf8(p_path.c_str()));
	r_valid = script->is_valid();
	fuzz_check((err == OK) == r_valid);
	if (err == OK)
		fuzz_check(script->get_script_path() == String::utf8(p_path.c_str()));
	return err;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false;
		language = new KXScriptLanguage;
		language->init();
		return true;
	}();
	(void)ready;
	if (size > (1 << 20))
		return 0;

	bool plain_valid = false, encrypted_valid = false;
	const std::string plain = fuzz_write_file(data, size, "kxc");
	const Error plain_err = load(plain, plain_valid);
	const std::string encrypted = write_encrypted(data, size);
	const Error encrypted_err = load(encrypted, encrypted_valid);
	fuzz_check(plain_valid == encrypted_valid);
	fuzz_check((plain_err == OK) == (encrypted_err == OK));
	remove(plain.c_str());
	remove(encrypted.c_str());
	return 0;
}
