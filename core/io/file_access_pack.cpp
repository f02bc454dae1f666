/* The pack registry's index and folder tree, the "KXPC" reader, its views and
 * the folder lister. An index is read whole and checked against the length of
 * its file before any entry is registered, so a refused pack leaves nothing. */
#include "core/io/file_access_pack.h"

#include <climits>
#include <cstring>

#include <openssl/evp.h>

#include "core/error_macros.h"

PackedData *PackedData::singleton = nullptr;

static const uint32_t PACK_MAGIC = 0x4350584B; // "KXPC"

/* ------------------------------------------------------------- the index */

PackedData::PathMD5::PathMD5(const String &p_path) {
	uint8_t bytes[256];
	int64_t len = p_path.utf8_byte_length();
	CharString heap;
	const uint8_t *data = bytes;
	if (len <= (int64_t)sizeof(bytes)) {
		p_path.write_utf8(bytes);
	} else {
		heap = p_path.utf8();
		data = (const uint8_t *)heap.get_data();
	}
	// Fetched once: looking the digest up on every call costs more than the digest.
	static EVP_MD *md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
	unsigned char digest[EVP_MAX_MD_SIZE];
	unsigned int digest_len = 0;
	if (!EVP_Digest(data, (size_t)len, digest, &digest_len, md5 ? md5 : EVP_md5(), nullptr) || digest_len != 16)
		return;
	for (int i = 7; i >= 0; i--) {
		first_half = (first_half << 8) | digest[i];
		second_half = (second_half << 8) | digest[i + 8];
	}
}

bool PackedData::is_canonical_path(const String &p_path) {
	if (!p_path.begins_with("res://"))
		return false;
	const CharType *c = p_path.c_str() + 6;
	int len = p_path.length() - 6;
	if (len == 0)
		return false;
	int piece_start = 0;
	for (int i = 0; i <= len; i++) {
		if (i < len && c[i] == '\\')
			return false;
		if (i < len && c[i] != '/')
			continue;
		int piece_len = i - piece_start;
		if (piece_len == 0)
			return false;
		if (c[piece_start] == '.' && (piece_len == 1 || (piece_len == 2 && c[piece_start + 1] == '.')))
			return false;
		piece_start = i + 1;
	}
	return true;
}

void PackedData::add_pack_source(PackSource *p_source) {
	if (p_source)
		sources.push_back(p_source);
}

Error PackedData::add_pack(const String &p_path) {
	for (int i = 0; i < sources.size(); i++) {
		if (sources[i]->try_open_pack(p_path))
			return OK;
	}
	return ERR_FILE_UNRECOGNIZED;
}

PackedData::PackedDir *PackedData::_make_dirs(const String &p_dir) {
	PackedDir *cd = root;
	if (p_dir == "")
		return cd;
	Vector<String> pieces = p_dir.split("/");
	for (int i = 0; i < pieces.size(); i++) {
		Map<String, PackedDir *>::Element *E = cd->subdirs.find(pieces[i]);
		if (E) {
			cd = E->get();
			continue;
		}
		PackedDir *pd = memnew(PackedDir);
		pd->name = pieces[i];
		pd->parent = cd;
		cd->subdirs[pd->name] = pd;
		cd = pd;
	}
	return cd;
}

void PackedData::add_path(const String &p_pack_path, const String &p_path, uint64_t p_offset, uint64_t p_size,
        const uint8_t *p_md5, PackSource *p_source) {
	if (!is_canonical_path(p_path)) {
		WARN_PRINT("Pack entry skipped: \"" + p_path + "\" is not a canonical \"res://\" path.");
		return;
	}

	PathMD5 key(p_path);
	bool exists = file_index.has(key);

	PackedFile pf;
	pf.pack_path = p_pack_path;
	pf.offset = p_offset;
	pf.size = p_size;
	if (p_md5)
		memcpy(pf.md5, p_md5, 16);
	pf.source = p_source;
	// The pack loaded last wins.
	file_index[key] = pf;

	if (!exists) {
		String rel = p_path.substr(6, p_path.length());
		String dir = rel.find("/") != -1 ? rel.get_base_dir() : String();
		_make_dirs(dir)->files.insert(rel.get_file());
	}
}

void PackedData::add_dir(const String &p_path) {
	if (!is_canonical_path(p_path)) {
		WARN_PRINT("Pack folder skipped: \"" + p_path + "\" is not a canonical \"res://\" path.");
		return;
	}
	_make_dirs(p_path.substr(6, p_path.length()));
}

FileAccess *PackedData::open_packed_file(const String &p_path) {
	if (!p_path.begins_with("res://"))
		return nullptr;
	PackedFile *E = file_index.getptr(PathMD5(p_path));
	if (!E || E->offset == 0 || !E->source)
		return nullptr;

	// A view opens its pack file through the registry again, so a pack kept
	// inside a pack works; a pack that names itself must not loop forever.
	static thread_local int depth = 0;
	if (depth >= MAX_NESTING_DEPTH)
		return nullptr;
	depth++;
	FileAccess *f = E->source->get_file(p_path, E);
	depth--;
	return f;
}

bool PackedData::has_packed_file(const String &p_path) const {
	if (!p_path.begins_with("res://"))
		return false;
	return file_index.has(PathMD5(p_path));
}

void PackedData::_free_dir(PackedDir *p_dir) {
	for (Map<String, PackedDir *>::Element *E = p_dir->subdirs.front(); E; E = E->next())
		_free_dir(E->get());
	memdelete(p_dir);
}

PackedData::PackedData() {
	singleton = this;
	root = memnew(PackedDir);
	add_pack_source(memnew(PackedSourcePCK));
}

PackedData::~PackedData() {
	for (int i = 0; i < sources.size(); i++)
		memdelete(sources[i]);
	_free_dir(root);
	if (singleton == this)
		singleton = nullptr;
}

/* -------------------------------------------------------- "KXPC" packs */

namespace {

/* Closes and deletes the pack file on every way out of the reader. */
struct PackFileCloser {
	FileAccess *f;
	~PackFileCloser() {
		f->close();
		memdelete(f);
	}
};

struct IndexEntry {
	String path;
	uint64_t offset;
	uint64_t size;
	uint8_t md5[16];
};

} // namespace

bool PackedSourcePCK::try_open_pack(const String &p_path) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return false;
	PackFileCloser closer = { f };

	uint64_t length = f->get_len();
	if (length < 4)
		return false;
	uint32_t magic = f->get_32();
	if (magic != PACK_MAGIC) {
		// Maybe a pack appended to another file: the trailer is S, then the magic.
		if (length < 12)
			return false;
		f->seek(length - 4);
		magic = f->get_32();
		if (magic != PACK_MAGIC)
			return false;
		f->seek(length - 12);
		uint64_t ds = f->get_64();
		if (ds > length - 12)
			return false;
		f->seek(length - 12 - ds);
		magic = f->get_32();
		if (magic != PACK_MAGIC)
			return false;
	}

	uint32_t version = f->get_32();
	uint32_t ver_major = f->get_32();
	uint32_t ver_minor = f->get_32();
	f->get_32(); // revision

	ERR_FAIL_COND_V(version > 0, false);
	ERR_FAIL_COND_V(ver_major > 2 || (ver_major == 2 && ver_minor > 2), false);

	for (int i = 0; i < 16; i++)
		f->get_32(); // reserved

	int32_t file_count = (int32_t)f->get_32();
	if (f->eof_reached())
		return false;

	// Each entry takes at least its length, offset, size and MD5 fields.
	const uint64_t entry_fixed = 4 + 8 + 8 + 16;
	uint64_t at = f->get_pos();
	if (at > length || (file_count > 0 && (uint64_t)file_count > (length - at) / entry_fixed)) {
		ERR_PRINT("Pack \"" + p_path + "\" refused: its index runs past the end of the file.");
		return false;
	}

	Vector<IndexEntry> entries;
	if (file_count > 0 && entries.resize(file_count) != OK)
		return false;
	Vector<char> name;
	for (int i = 0; i < file_count; i++) {
		IndexEntry &e = entries[i];
		uint32_t sl = f->get_32();
		at = f->get_pos();
		if (at > length || sl > length - at || length - at - sl < entry_fixed - 4) {
			ERR_PRINT("Pack \"" + p_path + "\" refused: an index entry runs past the end of the file.");
			return false;
		}
		if (name.resize(sl + 1) != OK)
			return false;
		if (f->get_buffer((uint8_t *)name.ptr(), sl) != (int)sl)
			return false;
		name[sl] = 0;
		e.path = String();
		e.path.parse_utf8(name.ptr(), sl);
		e.offset = f->get_64();
		e.size = f->get_64();
		if (f->get_buffer(e.md5, 16) != 16)
			return false;
		// Offset 0 marks a file the disk answers for; every other must lie inside the file.
		if (e.offset != 0 && (e.offset > length || e.size > length - e.offset)) {
			ERR_PRINT("Pack \"" + p_path + "\" refused: the data of \"" + e.path + "\" runs past the end of the file.");
			return false;
		}
	}

	PackedData *pd = PackedData::get_singleton();
	ERR_FAIL_NULL_V(pd, false);
	for (int i = 0; i < entries.size(); i++) {
		const IndexEntry &e = entries[i];
		pd->add_path(p_path, e.path, e.offset, e.size, e.md5, this);
	}
	return true;
}

FileAccess *PackedSourcePCK::get_file(const String &p_path, PackedData::PackedFile *p_file) {
	FileAccessPack *view = memnew(FileAccessPack(p_path, *p_file));
	if (!view->is_open()) {
		// No view over a pack that cannot be reopened: the disk answers instead.
		memdelete(view);
		return nullptr;
	}
	return view;
}

/* --------------------------------------------------------------- views */

FileAccessPack::FileAccessPack(const String &, const PackedData::PackedFile &p_file)
    : entry(p_file) {
	FileAccess *f = FileAccess::open(entry.pack_path, FileAccess::READ);
	ERR_FAIL_COND(!f);
	pack_file = f;
	pack_file->seek(entry.offset);
	inner_pos = 0;
	pos = 0;
	at_end = false;
}

Error FileAccessPack::_open(const String &, int) {
	ERR_FAIL_V(ERR_UNAVAILABLE);
}

void FileAccessPack::close() {
	if (pack_file)
		pack_file->close();
}

bool FileAccessPack::is_open() const {
	return pack_file && pack_file->is_open();
}

void FileAccessPack::seek(uint64_t p_position) {
	at_end = p_position > entry.size;
	pos = p_position;
}

void FileAccessPack::seek_end(int64_t p_position) {
	seek(entry.size + p_position);
}

int FileAccessPack::_read_at(uint64_t p_pos, uint8_t *p_dst, int p_length) const {
	if (!pack_file)
		return 0;
	if (inner_pos != p_pos) {
		pack_file->seek(entry.offset + p_pos);
		inner_pos = p_pos;
	}
	int got = pack_file->get_buffer(p_dst, p_length);
	if (got < 0)
		got = 0;
	inner_pos += got;
	return got;
}

uint8_t FileAccessPack::_get_8_slow() const {
	if (pos >= entry.size) {
		at_end = true;
		return 0;
	}
	uint64_t left = entry.size - pos;
	int want = left < READ_AHEAD ? (int)left : (int)READ_AHEAD;
	int got = _read_at(pos, buffer, want);
	buffer_start = pos;
	buffer_len = (uint32_t)got;
	if (got == 0) {
		at_end = true; // the pack file ends before the entry does
		return 0;
	}
	return buffer[pos++ - buffer_start];
}

int FileAccessPack::get_buffer(uint8_t *p_dst, int p_length) const {
	if (at_end)
		return 0;
	int64_t to_read = p_length;
	if (pos + (uint64_t)p_length > entry.size || p_length < 0) {
		if (p_length >= 0)
			at_end = true;
		to_read = pos < entry.size ? (int64_t)(entry.size - pos) : 0;
		if (to_read > p_length)
			to_read = p_length;
	}
	if (to_read <= 0)
		return 0;

	int done = 0;
	uint64_t at = pos - buffer_start;
	if (at < buffer_len) {
		uint64_t avail = buffer_len - at;
		int n = avail < (uint64_t)to_read ? (int)avail : (int)to_read;
		memcpy(p_dst, buffer + at, n);
		done = n;
	}
	if (done < to_read)
		done += _read_at(pos + done, p_dst + done, (int)(to_read - done));
	if (done < to_read)
		at_end = true;
	pos += done;
	return done;
}

void FileAccessPack::set_endian_swap(bool p_swap) {
	FileAccess::set_endian_swap(p_swap);
	if (pack_file)
		pack_file->set_endian_swap(p_swap);
}

Error FileAccessPack::get_error() const {
	return at_end ? ERR_FILE_EOF : OK;
}

void FileAccessPack::store_8(uint8_t) {
	ERR_FAIL();
}

void FileAccessPack::store_buffer(const uint8_t *p_src, int p_length) {
	for (int i = 0; i < p_length; i++)
		store_8(p_src[i]);
}

FileAccessPack::~FileAccessPack() {
	if (pack_file)
		memdelete(pack_file);
}

/* ---------------------------------------------------------- the lister */

DirAccessPack::DirAccessPack() {
	PackedData *pd = PackedData::get_singleton();
	current = pd ? pd->root : nullptr;
}

bool DirAccessPack::list_dir_begin() {
	pending_dirs.clear();
	pending_files.clear();
	if (!current)
		return true;
	for (Map<String, PackedData::PackedDir *>::Element *E = current->subdirs.front(); E; E = E->next())
		pending_dirs.push_back(E->key());
	for (Set<String>::Element *E = current->files.front(); E; E = E->next())
		pending_files.push_back(E->get());
	return true;
}

String DirAccessPack::get_next() {
	if (pending_dirs.size()) {
		current_is_folder = true;
		String name = pending_dirs.front()->get();
		pending_dirs.erase(pending_dirs.front());
		return name;
	}
	if (pending_files.size()) {
		current_is_folder = false;
		String name = pending_files.front()->get();
		pending_files.erase(pending_files.front());
		return name;
	}
	return String();
}

void DirAccessPack::list_dir_end() {
	pending_dirs.clear();
	pending_files.clear();
}

Error DirAccessPack::change_dir(String p_dir) {
	String nd = p_dir.replace("\\", "/");
	bool absolute = false;
	if (nd.begins_with("res://")) {
		nd = nd.replace_first("res://", "");
		absolute = true;
	}
	if (nd.begins_with("/")) {
		nd = nd.replace_first("/", "");
		absolute = true;
	}

	// The pieces folded as simplify_path folds them, except that a leading
	// ".." is kept: it climbs from the current folder (the root stays the root).
	Vector<String> pieces = nd.split("/", false);
	Vector<String> paths;
	for (int i = 0; i < pieces.size(); i++) {
		if (pieces[i] == ".")
			continue;
		if (pieces[i] == ".." && paths.size() && paths[paths.size() - 1] != "..")
			paths.remove(paths.size() - 1);
		else
			paths.push_back(pieces[i]);
	}
	PackedData *pd = PackedData::get_singleton();
	PackedData::PackedDir *pdir = absolute && pd ? pd->root : current;
	if (!pdir)
		return ERR_INVALID_PARAMETER;
	for (int i = 0; i < paths.size(); i++) {
		const String &p = paths[i];
		if (p == "..") {
			if (pdir->parent)
				pdir = pdir->parent;
			continue;
		}
		Map<String, PackedData::PackedDir *>::Element *E = pdir->subdirs.find(p);
		if (!E)
			return ERR_INVALID_PARAMETER;
		pdir = E->get();
	}
	current = pdir;
	return OK;
}

String DirAccessPack::get_current_dir() {
	String p;
	PackedData::PackedDir *pd = current;
	while (pd && pd->parent) {
		p = p == "" ? pd->name : pd->name + "/" + p;
		pd = pd->parent;
	}
	return "res://" + p;
}

bool DirAccessPack::file_exists(String p_file) {
	return current && current->files.has(p_file);
}

bool DirAccessPack::dir_exists(String p_dir) {
	return current && current->subdirs.has(p_dir);
}
