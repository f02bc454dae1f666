// ZIP archives from untrusted bytes, as packs: listing registers only sound
// entries, and every entry that opens reads, seeks back and reads again
// without leaving its bytes or crashing inside minizip.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/io/file_access_zip.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"
#include "fuzz/support/fuzz_file.h"

// Lists a directory to its end before opening files or recursing, because one DirAccessPack, with
// its listing state, serves all levels. Depths 0 to 8 and at most 16 files and 16 subdirectories
// per directory bound the walk.
static void _read_tree(DirAccessPack &p_da, const String &p_dir, int p_depth) {
	if (p_depth > 8)
		return;
	Vector<String> dirs, files;
	p_da.list_dir_begin();
	for (String n = p_da.get_next(); n != ""; n = p_da.get_next())
		(p_da.current_is_dir() ? dirs : files).push_back(n);
	for (int i = 0; i < files.size() && i < 16; i++) {
		FileAccess *f = FileAccess::open(p_dir.plus_file(files[i]), FileAccess::READ);
		if (!f)
			continue;
		uint8_t buf[4096];
		uint64_t total = 0;
		int got;
		// Stops at the end of the entry or once 4 MiB are counted, so an entry that inflates
		// without end cannot stall the run.
		while ((got = f->get_buffer(buf, sizeof(buf))) > 0 && total < (4 << 20))
			total += got;
		if (total > f->get_len())
			__builtin_trap();
		f->seek(total / 3);
		f->get_buffer(buf, 100);
		f->seek(0);
		f->get_8();
		memdelete(f);
	}
	for (int i = 0; i < dirs.size() && i < 16; i++) {
		if (p_da.change_dir(dirs[i]) != OK)
			__builtin_trap();
		_read_tree(p_da, p_dir.plus_file(dirs[i]), p_depth + 1);
		// Returns to the parent, so that p_da matches p_dir again for the next sibling.
		p_da.change_dir("..");
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false;
		return true;
	}();
	(void)ready;
	if (size > (1 << 20))
		return 0;

	std::string path = fuzz_write_file(data, size, "zip");
	PackedData *packs = memnew(PackedData);
	packs->add_pack_source(memnew(ZipArchive));
	if (packs->add_pack(String::utf8(path.c_str())) == OK) {
		// This scope closes before packs is deleted, so the directory object goes first.
		DirAccessPack da;
		_read_tree(da, "res://", 0);
	}
	memdelete(packs);
	return 0;
}
