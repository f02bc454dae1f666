/* ZIP archives ("zip", "pcz") as packs: ZipArchive, the registry's second
 * source, lists every entry under "res://", and FileAccessZip reads one entry.
 * minizip reads the archives over engine FileAccess handles, through a table
 * of callbacks; each handle keeps its FileAccess beside it in our own record.
 * Only stored and deflated entries without encryption are read. */
#ifndef FILE_ACCESS_ZIP_H
#define FILE_ACCESS_ZIP_H

#include <unzip.h>

#include "core/io/file_access_pack.h"
#include "core/map.h"

class ZipArchive : public PackSource {
public:
	struct File {
		int package = -1;
		unz64_file_pos file_pos = {};
	};

private:
	struct Package {
		String filename;
		unzFile zfile = nullptr;
		FileAccess *fa = nullptr; // what minizip reads the archive through
	};

	Vector<Package> packages;
	Map<String, File> files;

	static ZipArchive *instance;

	void _register_entry(const String &p_path, unzFile p_zfile, int p_package, Vector<char> &r_name);

public:
	static ZipArchive *get_singleton();

	bool file_exists(const String &p_name) const;
	/* A private handle on the entry, opened for reading, and the FileAccess it
	 * reads through (r_fa); null when the entry cannot be opened. */
	unzFile get_file_handle(const String &p_file, FileAccess *&r_fa) const;
	void close_handle(unzFile p_file, FileAccess *p_fa) const;

	virtual bool try_open_pack(const String &p_path) override;
	virtual FileAccess *get_file(const String &p_path, PackedData::PackedFile *p_file) override;

	ZipArchive();
	~ZipArchive();
};

/* One entry of an archive. Stored entries are read straight from the archive
 * at their data's position; deflated ones through minizip, which seeks back by
 * reopening the entry and inflating forward. */
class FileAccessZip : public FileAccess {
	unzFile zfile = nullptr;
	FileAccess *zfa = nullptr;
	unz_file_info64 file_info = {};
	mutable bool at_eof = false;

	bool stored = false;
	uint64_t data_start = 0; // of a stored entry, in the archive
	mutable uint64_t stored_pos = 0;
	mutable uint64_t zfa_pos = UINT64_MAX; // where zfa stands, when known

	void _skip_to(uint64_t p_position);

	virtual Error _open(const String &p_path, int p_mode_flags) override;
	virtual uint64_t _get_modified_time(const String &) override { return 0; }

public:
	virtual void close() override;
	virtual bool is_open() const override;

	virtual void seek(uint64_t p_position) override;
	virtual void seek_end(int64_t p_position = 0) override;
	virtual uint64_t get_pos() const override;
	virtual uint64_t get_len() const override;

	virtual bool eof_reached() const override;

	virtual uint8_t get_8() const override;
	virtual int get_buffer(uint8_t *p_dst, int p_length) const override;

	virtual Error get_error() const override;

	virtual void store_8(uint8_t p_dest) override;

	virtual bool file_exists(const String &) override { return false; }

	FileAccessZip(const String &p_path, const PackedData::PackedFile &p_file);
	virtual ~FileAccessZip();
};

#endif // FILE_ACCESS_ZIP_H
