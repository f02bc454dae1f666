/* The pack writer. The index is written first with zero offsets; each offset
 * is filled in once its file's bytes are copied to their aligned place. */
#include "core/io/pck_packer.h"

#include <cstdio>

#include "core/io/file_access_pack.h"
#include "core/os/file_access.h"

static const uint32_t PACK_MAGIC = 0x4350584B; // "KXPC"

static uint64_t _align(uint64_t p_n, int p_alignment) {
	if (p_alignment <= 1 || p_n % p_alignment == 0)
		return p_n;
	return p_n + (p_alignment - p_n % p_alignment);
}

static void _pad(FileAccess *p_file, uint64_t p_bytes) {
	for (uint64_t i = 0; i < p_bytes; i++)
		p_file->store_8(0);
}

void PCKPacker::_release_file() {
	if (!file)
		return;
	if (file->is_open())
		FileAccess::abandon_save(file); // a pack started and never flushed
	else
		memdelete(file);
	file = nullptr;
}

Error PCKPacker::pck_start(const String &p_file, int p_alignment) {
	_release_file();

	file = FileAccess::open_for_save(p_file);
	if (!file)
		return ERR_CANT_CREATE;

	alignment = p_alignment;
	file->store_32(PACK_MAGIC);
	file->store_32(0); // pack format version
	file->store_32(0); // engine major version
	file->store_32(0); // engine minor version
	file->store_32(0); // engine revision
	for (int i = 0; i < 16; i++)
		file->store_32(0); // reserved

	files.clear();
	return OK;
}

Error PCKPacker::add_file(const String &p_file, const String &p_src) {
	if (!PackedData::is_canonical_path(p_file))
		return ERR_INVALID_PARAMETER;

	FileAccess *f = FileAccess::open(p_src, FileAccess::READ);
	if (!f)
		return ERR_FILE_CANT_OPEN;

	File pf;
	pf.path = p_file;
	pf.src_path = p_src;
	pf.size = f->get_len();
	pf.offset_offset = 0;
	files.push_back(pf);

	f->close();
	memdelete(f);
	return OK;
}

Error PCKPacker::flush(bool p_verbose) {
	ERR_FAIL_COND_V(!file, ERR_INVALID_PARAMETER);

	file->store_32(files.size());
	for (int i = 0; i < files.size(); i++) {
		file->store_pascal_string(files[i].path);
		files[i].offset_offset = file->get_pos();
		file->store_64(0); // the offset, filled in below
		file->store_64(files[i].size);
		for (int j = 0; j < 16; j++)
			file->store_8(0); // the MD5 field
	}

	uint64_t ofs = file->get_pos();
	ofs = _align(ofs, alignment);
	_pad(file, ofs - file->get_pos());

	const int buf_max = 65536;
	Vector<uint8_t> buf;
	if (buf.resize(buf_max) != OK) {
		FileAccess::abandon_save(file);
		file = nullptr;
		return ERR_OUT_OF_MEMORY;
	}

	int count = 0;
	for (int i = 0; i < files.size(); i++) {
		// A source gone or shorter than when it was added would leave a pack
		// whose index lies about its data: no pack is written then.
		FileAccess *src = FileAccess::open(files[i].src_path, FileAccess::READ);
		uint64_t to_write = files[i].size;
		while (src && to_write > 0) {
			int want = to_write < (uint64_t)buf_max ? (int)to_write : buf_max;
			int got = src->get_buffer(buf.ptr(), want);
			if (got <= 0)
				break;
			file->store_buffer(buf.ptr(), got);
			to_write -= got;
		}
		if (src)
			memdelete(src);
		if (!src || to_write > 0) {
			FileAccess::abandon_save(file);
			file = nullptr;
			return ERR_FILE_CANT_READ;
		}

		uint64_t pos = file->get_pos();
		file->seek(files[i].offset_offset);
		file->store_64(ofs);
		file->seek(pos);

		ofs = _align(ofs + files[i].size, alignment);
		_pad(file, ofs - pos);

		count++;
		if (p_verbose && count % 100 == 0) {
			printf("%i/%i (%.2f)\r", count, files.size(), float(count) / files.size() * 100);
			fflush(stdout);
		}
	}
	if (p_verbose)
		printf("\n");

	Error err = FileAccess::finish_save(file);
	file = nullptr;
	return err;
}

void PCKPacker::_bind_methods() {
	ObjectTypeDB::bind_method("pck_start", &PCKPacker::pck_start);
	ObjectTypeDB::bind_method("add_file", &PCKPacker::add_file);
	ObjectTypeDB::bind_method("flush", &PCKPacker::flush);
}

PCKPacker::~PCKPacker() {
	_release_file();
}
