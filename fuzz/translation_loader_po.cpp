/* PO files from untrusted bytes through the translation loader, as a file
 * handle over the fuzzer's bytes. Nothing may crash or hang, whatever the
 * entries, quotes, escapes and header; the loader takes the file over and
 * closes it on every path. */
#include <cstdint>
#include <cstdlib>

#include "core/io/translation_loader_po.h"
#include "core/print_string.h"
#include "core/translation.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	fuzz_core_up();
	_print_line_enabled = false;
	if (p_size > (1 << 20))
		return 0;

	Error err = ERR_BUG;
	RES res = TranslationLoaderPO::load_translation(memnew(MemoryFile(p_data, p_size)), &err);
	Ref<Translation> translation = res;
	if (res.is_valid() != (err == OK) || (res.is_valid() && translation.is_null()))
		abort();
	if (translation.is_valid()) {
		List<StringName> messages;
		translation->get_message_list(&messages);
		for (const List<StringName>::Element *E = messages.front(); E; E = E->next())
			translation->get_message(E->get());
	}
	return 0;
}
