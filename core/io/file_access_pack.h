/* The pack registry: a process-wide index from the MD5 of a path to the pack
 * entry that holds the file, and a folder tree of the packed files. Reading
 * asks it before the disk, so a packed file wins over a file of the same path
 * on disk. Packs may only shadow canonical "res://" paths. Pack kinds plug in
 * as sources, tried in the order they were added; the registry owns them. The
 * engine's own "KXPC" packs are read here (PackedSourcePCK), served through
 * FileAccessPack views and listed through DirAccessPack. */
#ifndef FILE_ACCESS_PACK_H
#define FILE_ACCESS_PACK_H

#include "core/hash_map.h"
#include "core/list.h"
#include "core/map.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/set.h"
#include "core/ustring.h"
#include "core/vector.h"

class PackSource;

class PackedData {
	friend class DirAccessPack;

public:
	struct PackedFile {
		String pack_path;
		uint64_t offset = 0; // 0: not read from the pack, the disk answers instead
		uint64_t size = 0;
		uint8_t md5[16] = {};
		PackSource *source = nullptr;
	};

	/* The MD5 of the path's UTF-8 bytes, each half read little-endian; the path is hashed as given. */
	struct PathMD5 {
		uint64_t first_half = 0;
		uint64_t second_half = 0;

		bool operator<(const PathMD5 &p_md5) const {
			if (first_half == p_md5.first_half)
				return second_half < p_md5.second_half;
			return first_half < p_md5.first_half;
		}
		bool operator==(const PathMD5 &p_md5) const {
			return first_half == p_md5.first_half && second_half == p_md5.second_half;
		}

		PathMD5() {}
		explicit PathMD5(const String &p_path);
	};

	/* The digest's bits are uniform: its low word is a hash already. */
	struct PathMD5Hasher {
		static _FORCE_INLINE_ uint32_t hash(const PathMD5 &p_md5) { return (uint32_t)p_md5.first_half; }
	};

	struct PackedDir {
		PackedDir *parent = nullptr;
		String name;
		Map<String, PackedDir *> subdirs;
		Set<String> files;
	};

private:
	static PackedData *singleton;

	// Looked up by hash: nothing walks the index in key order.
	HashMap<PathMD5, PackedFile, PathMD5Hasher> file_index;
	Vector<PackSource *> sources;
	PackedDir *root = nullptr;
	bool disabled = false;

	/* The folder of p_dir (a "/"-separated path below the root), made as needed. */
	PackedDir *_make_dirs(const String &p_dir);
	void _free_dir(PackedDir *p_dir);

public:
	static PackedData *get_singleton() { return singleton; }

	/* Whether packs may hold p_path: "res://" and a non-empty rest without
	 * "\\" or an empty, "." or ".." piece, so that it equals its simplify_path. */
	static bool is_canonical_path(const String &p_path);

	void add_pack_source(PackSource *p_source);
	Error add_pack(const String &p_path);
	/* Registers one file; a path that is not canonical is skipped with a warning. */
	void add_path(const String &p_pack_path, const String &p_path, uint64_t p_offset, uint64_t p_size,
	        const uint8_t *p_md5, PackSource *p_source);
	/* Enters a folder (and the folders above it) into the tree and no file:
	 * the folder entries of archives. */
	void add_dir(const String &p_path);

	void set_disabled(bool p_disabled) { disabled = p_disabled; }
	bool is_disabled() const { return disabled; }

	/* Null when the index has no readable entry for a "res://" path: the disk is asked instead. */
	FileAccess *open_packed_file(const String &p_path);
	/* Any entry of a "res://" path counts, even one not read from its pack. */
	bool has_packed_file(const String &p_path) const;

	PackedData();
	~PackedData();
};

class PackSource {
public:
	virtual bool try_open_pack(const String &p_path) = 0;
	virtual FileAccess *get_file(const String &p_path, PackedData::PackedFile *p_file) = 0;
	virtual ~PackSource() {}
};

/* "KXPC" packs, standalone or appended to another file and found through the
 * 12-byte trailer. An index that does not fit its file refuses the whole pack. */
class PackedSourcePCK : public PackSource {
public:
	virtual bool try_open_pack(const String &p_path) override;
	virtual FileAccess *get_file(const String &p_path, PackedData::PackedFile *p_file) override;
};

/* A read-only view of one entry's bytes inside its pack file. Small reads are
 * served from a little buffer of its own; larger ones go straight to the pack. */
class FileAccessPack : public FileAccess {
	enum {
		READ_AHEAD = 1024
	};

	PackedData::PackedFile entry;
	mutable uint64_t pos = 0;
	mutable bool at_end = false;
	FileAccess *pack_file = nullptr;

	// The entry's bytes [buffer_start, buffer_start + buffer_len), and where the pack file stands.
	mutable uint64_t buffer_start = 0;
	mutable uint32_t buffer_len = 0;
	mutable uint64_t inner_pos = 0;
	mutable uint8_t buffer[READ_AHEAD];

	int _read_at(uint64_t p_pos, uint8_t *p_dst, int p_length) const;
	uint8_t _get_8_slow() const;

	virtual Error _open(const String &p_path, int p_mode_flags) override;
	virtual uint64_t _get_modified_time(const String &) override { return 0; }

public:
	virtual void close() override;
	virtual bool is_open() const override;

	virtual void seek(uint64_t p_position) override;
	virtual void seek_end(int64_t p_position = 0) override;
	virtual uint64_t get_pos() const override { return pos; }
	virtual uint64_t get_len() const override { return entry.size; }

	virtual bool eof_reached() const override { return at_end; }

	virtual uint8_t get_8() const override {
		uint64_t at = pos - buffer_start;
		if (likely(at < buffer_len)) {
			pos++;
			return buffer[at];
		}
		return _get_8_slow();
	}
	virtual int get_buffer(uint8_t *p_dst, int p_length) const override;

	virtual void set_endian_swap(bool p_swap) override;

	virtual Error get_error() const override;

	virtual void store_8(uint8_t p_dest) override;
	virtual void store_buffer(const uint8_t *p_src, int p_length) override;

	virtual bool file_exists(const String &) override { return false; }

	FileAccessPack(const String &p_path, const PackedData::PackedFile &p_file);
	virtual ~FileAccessPack();
};

/* The packed files as folders under "res://": folders first, then files,
 * each in ascending order. Points into the registry's tree. */
class DirAccessPack : public DirAccess {
	PackedData::PackedDir *current = nullptr;
	List<String> pending_dirs;
	List<String> pending_files;
	bool current_is_folder = false;

public:
	virtual bool list_dir_begin() override;
	virtual String get_next() override;
	virtual bool current_is_dir() const override { return current_is_folder; }
	virtual bool current_is_hidden() const override { return false; }
	virtual void list_dir_end() override;

	virtual int get_drive_count() override { return 0; }
	virtual String get_drive(int) override { return String(); }

	virtual Error change_dir(String p_dir) override;
	virtual String get_current_dir() override;

	virtual bool file_exists(String p_file) override;
	virtual bool dir_exists(String p_dir) override;

	virtual Error make_dir(String) override { return ERR_UNAVAILABLE; }

	virtual uint64_t get_space_left() override { return 0; }

	virtual Error rename(String, String) override { return ERR_UNAVAILABLE; }
	virtual Error remove(String) override { return ERR_UNAVAILABLE; }

	DirAccessPack();
	virtual ~DirAccessPack() {}
};

#endif // FILE_ACCESS_PACK_H
