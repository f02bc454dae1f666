/* ZIP packs over minizip. Entries are checked when the archive is listed: a
 * name that is not a canonical path, a deflated entry that claims more than
 * Deflate can produce from its bytes, or a stored entry whose two sizes differ
 * is left out; encrypted entries and other methods are refused when opened. */
#include "core/io/file_access_zip.h"

#include <climits>
#include <cstring>

#include "core/error_macros.h"

// The constructor sets this, so a ZipArchive made elsewhere also becomes the one that
// get_singleton returns.
ZipArchive *ZipArchive::instance = nullptr;

/* ---------------------------------------------- minizip over FileAccess */

static voidpf tarvo_open(voidpf opaque, const void *, int mode) {
	if (mode & ZLIB_FILEFUNC_MODE_WRITE)
		return nullptr;
	// Nothing is opened by name: the FileAccess in opaque is already open and doubles as the
	// stream. The other callbacks ignore their stream argument and use opaque.
	FileAccess *f = (FileAccess *)opaque;
	return f && f->is_open() ? f : nullptr;
}

static uLong tarvo_read(voidpf opaque, voidpf, void *buf, uLong size) {
	FileAccess *f = (FileAccess *)opaque;
	// get_buffer counts in int, so a larger request is cut and comes back short. A negative result
	// becomes 0, since as an unsigned uLong it would read as a huge count.
	int n = f->get_buffer((uint8_t *)buf, size > (uLong)INT_MAX ? INT_MAX : (int)size);
	return n < 0 ? 0 : (uLong)n;
}

static uLong tarvo_write(voidpf, voidpf, const void *, uLong) {
	return 0;
}

static ZPOS64_T tarvo_tell(voidpf opaque, voidpf) {
	FileAccess *f = (FileAccess *)opaque;
	return f->get_pos();
}

static long tarvo_seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
	FileAccess *f = (FileAccess *)opaque;
	// The sums are unsigned and wrap, so an offset holding a negative number still moves back:
	// from 100, an offset of 2^64 - 10 gives 90.
	uint64_t pos = offset;
	switch (origin) {
		case ZLIB_FILEFUNC_SEEK_CUR:
			pos = f->get_pos() + offset;
			break;
		case ZLIB_FILEFUNC_SEEK_END:
			pos = f->get_len() + offset;
			break;
		default:
			break;
	}
	f->seek(pos);
	return 0;
}

static int tarvo_close(voidpf opaque, voidpf) {
	FileAccess *f = (FileAccess *)opaque;
	// Closes the FileAccess but does not free it: whoever holds the handle deletes it after
	// unzClose, which calls this.
	f->close();
	return 0;
}

static int tarvo_testerror(voidpf opaque, voidpf) {
	FileAccess *f = (FileAccess *)opaque;
	return f->get_error() != OK ? 1 : 0;
}

static void _fill_io(zlib_filefunc64_def &r_io, FileAccess *p_fa) {
	memset(&r_io, 0, sizeof(r_io));
	r_io.zopen64_file = tarvo_open;
	r_io.zread_file = tarvo_read;
	r_io.zwrite_file = tarvo_write;
	r_io.ztell64_file = tarvo_tell;
	r_io.zseek64_file = tarvo_seek;
	r_io.zclose_file = tarvo_close;
	r_io.zerror_file = tarvo_testerror;
	// minizip hands this pointer to each callback, so every archive handle needs a FileAccess of
	// its own; two on one would move each other's position.
	r_io.opaque = p_fa;
}

/* Entry names are UTF-8 when flagged so or when they decode as such; other
 * names take one character per byte. */
static String _entry_name(const char *p_bytes, int p_len, bool p_utf8_flag) {
	String name;
	bool ascii = true;
	for (int i = 0; i < p_len; i++) {
		if ((uint8_t)p_bytes[i] >= 0x80) {
			ascii = false;
			break;
		}
	}
	// Plain ASCII without the flag skips the decoder, as both ways give the same text.
	if (!ascii || p_utf8_flag) {
		// parse_utf8 returns true when the bytes are not valid UTF-8.
		if (!name.parse_utf8(p_bytes, p_len))
			return name;
	}
	// Drops whatever the failed decode left. The cast through uint8_t below keeps high bytes
	// positive: 0xE9 becomes character 0xE9, not a sign-extended value.
	name = String();
	for (int i = 0; i < p_len; i++)
		name += (CharType)(uint8_t)p_bytes[i];
	return name;
}

/* ------------------------------------------------------------ ZipArchive */

ZipArchive *ZipArchive::get_singleton() {
	if (!instance)
		instance = memnew(ZipArchive);
	return instance;
}

bool ZipArchive::file_exists(const String &p_name) const {
	return files.has(p_name);
}

// Opens the archive anew for each reader, so that readers do not share a position with each other
// or with the handle kept in packages. The caller gives both results back through close_handle; on
// failure everything opened here is freed and r_fa stays null.
unzFile ZipArchive::get_file_handle(const String &p_file, FileAccess *&r_fa) const {
	r_fa = nullptr;
	ERR_FAIL_COND_V(!file_exists(p_file), NULL);
	const File &file = files[p_file];

	FileAccess *f = FileAccess::open(packages[file.package].filename, FileAccess::READ);
	ERR_FAIL_COND_V(!f, NULL);

	zlib_filefunc64_def io;
	_fill_io(io, f);
	unzFile pkg = unzOpen2_64(packages[file.package].filename.utf8().get_data(), &io);
	if (!pkg) {
		memdelete(f);
		ERR_FAIL_COND_V(!pkg, NULL);
	}

	// The position saved at listing leads straight to the entry, without a search by name.
	unz64_file_pos pos = file.file_pos;
	int unz_err = unzGoToFilePos64(pkg, &pos);
	unz_file_info64 info;
	if (unz_err == UNZ_OK)
		unz_err = unzGetCurrentFileInfo64(pkg, &info, nullptr, 0, nullptr, 0, nullptr, 0);
	if (unz_err != UNZ_OK) {
		// unzClose still calls tarvo_close on f, so f may only be deleted after it.
		unzClose(pkg);
		memdelete(f);
		ERR_FAIL_COND_V(unz_err != UNZ_OK, NULL);
	}
	// Bit 0 of the flags marks an encrypted entry; 0 is stored, 8 deflated.
	if ((info.flag & 1) || (info.compression_method != 0 && info.compression_method != Z_DEFLATED)) {
		unzClose(pkg);
		memdelete(f);
		ERR_PRINT("\"" + p_file + "\" is encrypted or compressed with a method other than Deflate: it is not read.");
		return nullptr;
	}
	if (unzOpenCurrentFile(pkg) != UNZ_OK) {
		unzClose(pkg);
		memdelete(f);
		ERR_FAIL_V(NULL);
	}
	r_fa = f;
	return pkg;
}

void ZipArchive::close_handle(unzFile p_file, FileAccess *p_fa) const {
	ERR_FAIL_COND(!p_file);
	unzCloseCurrentFile(p_file);
	unzClose(p_file);
	if (p_fa)
		memdelete(p_fa);
}

// Checks the entry p_zfile stands on and enters it in files and in the registry. An early return
// leaves out this entry alone; the listing goes on. r_name is a scratch buffer the caller reuses
// between entries.
void ZipArchive::_register_entry(const String &p_path, unzFile p_zfile, int p_package, Vector<char> &r_name) {
	unz_file_info64 info;
	// The first call only fetches the sizes; the name is read by the second, once the buffer fits
	// it.
	int err = unzGetCurrentFileInfo64(p_zfile, &info, nullptr, 0, nullptr, 0, nullptr, 0);
	ERR_FAIL_COND(err != UNZ_OK);
	// The name is read with room for all its bytes and a terminator.
	ERR_FAIL_COND(r_name.resize(info.size_filename + 1) != OK);
	err = unzGetCurrentFileInfo64(p_zfile, &info, r_name.ptr(), info.size_filename + 1, nullptr, 0, nullptr, 0);
	ERR_FAIL_COND(err != UNZ_OK);
	// ZIP stores a name's length in 16 bits, so it fits an int.
	int len = (int)info.size_filename;
	if (memchr(r_name.ptr(), 0, len)) {
		WARN_PRINT("A ZIP entry whose name holds a zero byte is left out of \"" + p_path + "\".");
		return;
	}
	// Bit 11 of the flags is ZIP's mark for a UTF-8 name.
	String name = _entry_name(r_name.ptr(), len, info.flag & (1 << 11));

	if (name.ends_with("/")) {
		// A folder entry makes the folder, and no file.
		PackedData::get_singleton()->add_dir("res://" + name.substr(0, name.length() - 1));
		return;
	}

	String fname = "res://" + name;
	if (!PackedData::is_canonical_path(fname)) {
		WARN_PRINT("ZIP entry skipped: \"" + fname + "\" is not a canonical \"res://\" path.");
		return;
	}
	// Deflate yields at most 1032 bytes per byte of input; a stored entry's two sizes agree.
	uint64_t beyond = info.uncompressed_size > 64 ? info.uncompressed_size - 64 : 0;
	// Dividing the claimed size, rather than multiplying the compressed one, cannot overflow. The
	// first 64 bytes are free: with 10 compressed bytes, 10384 passes (10320 / 1032 = 10), while
	// 10385 leaves a remainder, rounds up to 11 and is skipped.
	if (info.compression_method == Z_DEFLATED && beyond / 1032 + (beyond % 1032 != 0) > info.compressed_size) {
		WARN_PRINT("ZIP entry skipped: \"" + fname + "\" claims more bytes than its data can hold.");
		return;
	}
	// (An encrypted entry carries its encryption header: it is refused when opened.)
	if (info.compression_method == 0 && !(info.flag & 1) && info.uncompressed_size != info.compressed_size) {
		WARN_PRINT("ZIP entry skipped: the sizes of the stored entry \"" + fname + "\" differ.");
		return;
	}

	File f;
	f.package = p_package;
	unzGetFilePos64(p_zfile, &f.file_pos);
	// A later entry with the same path, from this archive or another, replaces the earlier one
	// here.
	files[fname] = f;

	uint8_t md5[16] = {};
	// The offset of 1 only marks the entry as readable, since 0 would send the reader to the disk.
	// The real place is in files, and the size is read from the archive on opening.
	PackedData::get_singleton()->add_path(p_path, fname, 1, 0, md5, this);
}

bool ZipArchive::try_open_pack(const String &p_path) {
	// The extension alone decides, in any case: "A.ZIP" is taken, while an archive under another
	// extension is turned down before it is opened.
	String ext = p_path.extension();
	if (ext.nocasecmp_to("zip") != 0 && ext.nocasecmp_to("pcz") != 0)
		return false;
	ERR_FAIL_NULL_V(PackedData::get_singleton(), false);

	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f)
		return false;

	zlib_filefunc64_def io;
	_fill_io(io, f);
	unzFile zfile = unzOpen2_64(p_path.utf8().get_data(), &io);
	if (!zfile) {
		memdelete(f);
		ERR_FAIL_COND_V(!zfile, false);
	}

	unz_global_info64 gi;
	int err = unzGetGlobalInfo64(zfile, &gi);
	if (err != UNZ_OK) {
		unzClose(zfile);
		memdelete(f);
		ERR_FAIL_COND_V(err!=UNZ_OK, false);
	}

	// The package is stored before its entries are listed, because they refer to it by index.
	// Packages are only appended until the destructor, so the indexes stay valid. From here on the
	// package owns both handles.
	Package pkg;
	pkg.filename = p_path;
	pkg.zfile = zfile;
	pkg.fa = f;
	packages.push_back(pkg);
	int pkg_num = packages.size() - 1;

	Vector<char> name;
	// minizip stands on the first entry after opening, so each entry is registered before moving
	// on, and no move follows the last.
	for (uint64_t i = 0; i < gi.number_entry; i++) {
		_register_entry(p_path, zfile, pkg_num, name);
		if (i + 1 < gi.number_entry && unzGoToNextFile(zfile) != UNZ_OK)
			break; // the central directory ends before its count does
	}
	return true;
}

// The constructor opens the entry by p_path, which must be a key of files; is_open is how its
// failure shows.
FileAccess *ZipArchive::get_file(const String &p_path, PackedData::PackedFile *p_file) {
	FileAccessZip *fz = memnew(FileAccessZip(p_path, *p_file));
	if (!fz->is_open()) {
		// No view of an entry that cannot be read: the disk answers instead.
		memdelete(fz);
		return nullptr;
	}
	return fz;
}

ZipArchive::ZipArchive() {
	instance = this;
}

ZipArchive::~ZipArchive() {
	for (int i = 0; i < packages.size(); i++) {
		unzClose(packages[i].zfile);
		memdelete(packages[i].fa);
	}
	packages.clear();
	files.clear();
	if (instance == this)
		instance = nullptr;
}

/* --------------------------------------------------------- FileAccessZip */

Error FileAccessZip::_open(const String &p_path, int p_mode_flags) {
	// Reopening first releases the handle of the entry read before.
	close();
	ERR_FAIL_COND_V(p_mode_flags & FileAccess::WRITE, FAILED);

	ZipArchive *arch = ZipArchive::get_singleton();
	ERR_FAIL_COND_V(!arch, FAILED);
	zfile = arch->get_file_handle(p_path, zfa);
	ERR_FAIL_COND_V(!zfile, FAILED);

	int err = unzGetCurrentFileInfo64(zfile, &file_info, nullptr, 0, nullptr, 0, nullptr, 0);
	if (err != UNZ_OK) {
		close();
		ERR_FAIL_COND_V(err != (0), FAILED);
	}
	stored = file_info.compression_method == 0;
	// The data's position is known only once the entry is open, which get_file_handle has seen to.
	// It lies past the entry's local header.
	data_start = stored ? unzGetCurrentFileZStreamPos64(zfile) : 0;
	stored_pos = 0;
	// minizip has moved zfa while reading headers, so its position counts as unknown and the first
	// stored read must seek.
	zfa_pos = UINT64_MAX;
	at_eof = false;
	return OK;
}

void FileAccessZip::close() {
	if (!zfile)
		return;
	ZipArchive *arch = ZipArchive::get_singleton();
	arch->close_handle(zfile, zfa);
	zfile = nullptr;
	zfa = nullptr;
}

bool FileAccessZip::is_open() const {
	return zfile != nullptr;
}

void FileAccessZip::_skip_to(uint64_t p_position) {
	// Moves forward only, by inflating and discarding: from 0 to 10000 it reads 4096, 4096 and
	// 1808 bytes. A target past the end stops at the end.
	uint8_t scratch[4096];
	while (unztell64(zfile) < p_position) {
		uint64_t left = p_position - unztell64(zfile);
		int step = left < sizeof(scratch) ? (int)left : (int)sizeof(scratch);
		int got = unzReadCurrentFile(zfile, scratch, step);
		if (got <= 0)
			break; // the end of the entry, or an error the next read reports
	}
}

void FileAccessZip::seek(uint64_t p_position) {
	ERR_FAIL_COND(!zfile);
	if (stored) {
		// Inside the entry only: nothing outside it is ever read.
		stored_pos = MIN(p_position, (uint64_t)file_info.uncompressed_size);
		return;
	}
	if (p_position < unztell64(zfile)) {
		// Back to the entry's start, then inflate forward.
		unzCloseCurrentFile(zfile);
		if (unzOpenCurrentFile(zfile) != UNZ_OK) {
			close();
			ERR_FAIL();
		}
	}
	_skip_to(p_position);
}

void FileAccessZip::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!zfile);
	// A negative offset counts back from the end: -10 in an entry of 100 bytes gives 90.
	seek(get_len() + p_position);
}

uint64_t FileAccessZip::get_pos() const {
	ERR_FAIL_COND_V(!zfile, 0);
	// Stored reads bypass minizip, whose own position therefore does not follow them.
	return stored ? stored_pos : unztell64(zfile);
}

uint64_t FileAccessZip::get_len() const {
	ERR_FAIL_COND_V(!zfile, 0);
	return file_info.uncompressed_size;
}

bool FileAccessZip::eof_reached() const {
	ERR_FAIL_COND_V(!zfile, true);
	// Set by a read that comes up short, not by reaching the end: after a read of exactly the last
	// bytes it is still false.
	return at_eof;
}

uint8_t FileAccessZip::get_8() const {
	// Stays 0 at the end, just like a real zero byte; eof_reached tells them apart.
	uint8_t ret = 0;
	get_buffer(&ret, 1);
	return ret;
}

int FileAccessZip::get_buffer(uint8_t *p_dst, int p_length) const {
	ERR_FAIL_COND_V(!zfile, -1);
	if (p_length <= 0)
		return 0;
	if (stored) {
		uint64_t len = file_info.uncompressed_size;
		// Worked out afresh on each read, so reading after a seek back clears the flag.
		at_eof = stored_pos >= len;
		if (at_eof)
			return 0;
		uint64_t left = len - stored_pos;
		// Keeps the read inside the entry, as other archive data follows it. With 10 bytes left
		// and 64 asked for, 10 are read and the end is flagged.
		int want = left < (uint64_t)p_length ? (int)left : p_length;
		// Consecutive reads find zfa already in place and skip the seek.
		if (zfa_pos != data_start + stored_pos) {
			zfa->seek(data_start + stored_pos);
			zfa_pos = data_start + stored_pos;
		}
		int read = zfa->get_buffer(p_dst, want);
		if (read < 0)
			read = 0;
		zfa_pos += read;
		stored_pos += read;
		if (read < p_length)
			at_eof = true;
		return read;
	}

	at_eof = unzeof(zfile);
	if (at_eof)
		return 0;
	int read = unzReadCurrentFile(zfile, p_dst, p_length);
	// A minizip error goes to the caller as its negative code, and the end flag stays false.
	ERR_FAIL_COND_V(read < 0, read);
	if (read < p_length)
		at_eof = true;
	return read;
}

Error FileAccessZip::get_error() const {
	if (!zfile)
		return ERR_UNCONFIGURED;
	// The end of the entry counts as an error here, so after a short read this gives ERR_FILE_EOF,
	// not OK.
	if (eof_reached())
		return ERR_FILE_EOF;
	return OK;
}

void FileAccessZip::store_8(uint8_t) {
	ERR_FAIL();
}

FileAccessZip::FileAccessZip(const String &p_path, const PackedData::PackedFile &) {
	// A constructor returns no error: after a failed open zfile is null and is_open is false.
	_open(p_path, FileAccess::READ);
}

FileAccessZip::~FileAccessZip() {
	close();
}
