/* PCKPacker: writes a "KXPC" pack. A pack is started, files are named with
 * their canonical "res://" paths inside it, and flush writes the index and
 * copies each file's bytes, aligned, through one 64 KiB buffer. The pack is
 * written as an atomic save: a flush that cannot copy every byte leaves no
 * pack behind (and an older file of that name as it was). */
#ifndef PCK_PACKER_H
#define PCK_PACKER_H

#include "core/reference.h"

class FileAccess;

class PCKPacker : public Reference {
	OBJ_TYPE(PCKPacker, Reference);

	struct File {
		String path;
		String src_path;
		uint64_t size = 0;
		uint64_t offset_offset = 0;
	};

	FileAccess *file = nullptr;
	int alignment = 0;
	Vector<File> files;

	void _release_file();

protected:
	static void _bind_methods();

public:
	Error pck_start(const String &p_file, int p_alignment);
	Error add_file(const String &p_file, const String &p_src);
	Error flush(bool p_verbose);

	PCKPacker() {}
	~PCKPacker();
};

#endif // PCK_PACKER_H
