// A file a script opens is outside input: arbitrary bytes read through the
// script-facing file as value records, length-prefixed strings, CSV records,
// lines and the whole text, in either byte order. Every read must end, never
// crash, read outside its buffers or size an array by a count the file gives
// beyond what it holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/bind/core_bind.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "tests/support/temp_folder.h"

namespace {

std::string scratch_path;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false; // the UTF-8 decoder prints its complaints
		static const TempFolder folder("tarvo-fuzz-file");
		scratch_path = folder.at("scratch");
		return true;
	}();
	(void)ready;
	if (size > (1 << 20))
		return 0;

	FILE *out = fopen(scratch_path.c_str(), "wb");
	if (!out)
		abort();
	if (size)
		fwrite(data, 1, size, out);
	fclose(out);

	Ref<_File> f(memnew(_File));
	f->set_endian_swap(size > 0 && (data[0] & 1));
	if (f->open(String::utf8(scratch_path.c_str()), _File::READ) != OK)
		abort();

	// Each reader from the start; every read consumes at least one byte or
	// reaches the end, so the loops are bounded by the file's size.
	const int rounds = (int)size + 2;
	for (int i = 0; i < rounds && !f->eof_reached(); i++)
		f->get_var();
	f->seek(0);
	for (int i = 0; i < rounds && !f->eof_reached(); i++)
		f->get_pascal_string();
	f->seek(0);
	for (int i = 0; i < rounds && !f->eof_reached(); i++)
		f->get_csv_line(size > 1 && (data[1] & 1) ? ";" : ",");
	f->seek(0);
	for (int i = 0; i < rounds && !f->eof_reached(); i++)
		f->get_line();
	f->seek(size / 2);
	String text = f->get_as_text();
	if ((uint64_t)text.length() > size || f->get_pos() != size / 2)
		__builtin_trap();
	return 0;
}
