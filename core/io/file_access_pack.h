/* The pack registry: a process-wide index from the MD5 of a path to the pack
 * entry that holds the file. Reading asks it before the disk, so a packed file
 * wins over a file of the same path on disk. Pack kinds plug in as sources,
 * tried in the order they were added; the registry owns them. */
#ifndef FILE_ACCESS_PACK_H
#define FILE_ACCESS_PACK_H

#include "core/map.h"
#include "core/os/file_access.h"
#include "core/ustring.h"
#include "core/vector.h"

class PackSource;

class PackedData {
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

private:
	static PackedData *singleton;

	Map<PathMD5, PackedFile> file_index;
	Vector<PackSource *> sources;
	bool disabled = false;

public:
	static PackedData *get_singleton() { return singleton; }

	void add_pack_source(PackSource *p_source);
	Error add_pack(const String &p_path);
	void add_path(const String &p_pack_path, const String &p_path, uint64_t p_offset, uint64_t p_size,
	        const uint8_t *p_md5, PackSource *p_source);

	void set_disabled(bool p_disabled) { disabled = p_disabled; }
	bool is_disabled() const { return disabled; }

	/* Null when the index has no readable entry: the disk is asked instead. */
	FileAccess *open_packed_file(const String &p_path);
	/* Any entry counts, even one not read from its pack. */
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

#endif // FILE_ACCESS_PACK_H
