/* FileAccess on stdio streams with 64-bit positions. Only regular files are
 * opened. A short write, a stream error, a failed flush, sync or close all
 * count as a failed write; an atomic save keeps the target's permission bits. */
#include "drivers/unix/file_access_unix.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "core/print_string.h"

void FileAccessUnix::check_errors() const {
	if (feof(f))
		last_error = ERR_FILE_EOF;
}

Error FileAccessUnix::_open(const String &p_path, int p_mode_flags) {
	if (f)
		close(); // a pending save is ended first
	write_failed = false;

	path = fix_path(p_path);

	const char *mode_string;
	if (p_mode_flags == READ)
		mode_string = "rb";
	else if (p_mode_flags == WRITE)
		mode_string = "wb";
	else if (p_mode_flags == READ_WRITE)
		mode_string = "rb+";
	else if (p_mode_flags == WRITE_READ)
		mode_string = "wb+";
	else
		return ERR_INVALID_PARAMETER;

	CharString path_utf8 = path.utf8();

	// Folders, devices and pipes are not files to read or write.
	struct stat st;
	if (stat(path_utf8.get_data(), &st) == 0 && !S_ISREG(st.st_mode))
		return ERR_FILE_CANT_OPEN;

	f = fopen(path_utf8.get_data(), mode_string);
	if (!f) {
		last_error = ERR_FILE_CANT_OPEN;
		return ERR_FILE_CANT_OPEN;
	}
	last_error = OK;
	flags = p_mode_flags;
	return OK;
}

void FileAccessUnix::close() {
	if (!f)
		return;

	bool saving = save_target != "";
	if (saving) {
		if (ferror(f) || fflush(f) != 0)
			write_failed = true;
		struct stat st;
		if (!write_failed && stat(fix_path(save_target).utf8().get_data(), &st) == 0)
			fchmod(fileno(f), st.st_mode & 07777);
		if (!write_failed && fsync(fileno(f)) != 0)
			write_failed = true;
	} else if ((flags & WRITE) && ferror(f)) {
		write_failed = true;
	}
	if (fclose(f) != 0 && (flags & WRITE))
		write_failed = true;
	f = nullptr;

	if (saving)
		_end_save(!write_failed);
}

bool FileAccessUnix::is_open() const {
	return f != nullptr;
}

void FileAccessUnix::seek(uint64_t p_position) {
	ERR_FAIL_COND(!f);

	last_error = OK;
	if (fseeko(f, (off_t)p_position, SEEK_SET))
		check_errors();
}

void FileAccessUnix::seek_end(int64_t p_position) {
	ERR_FAIL_COND(!f);

	if (fseeko(f, (off_t)p_position, SEEK_END))
		check_errors();
}

uint64_t FileAccessUnix::get_pos() const {
	ERR_FAIL_COND_V(!f, 0);

	off_t pos = ftello(f);
	return pos < 0 ? 0 : (uint64_t)pos;
}

uint64_t FileAccessUnix::get_len() const {
	ERR_FAIL_COND_V(!f, 0);

	// Written bytes still in the stream's buffer count; read buffers stay untouched.
	if (flags & WRITE)
		fflush(f);
	struct stat st;
	if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode))
		return (uint64_t)st.st_size;

	off_t pos = ftello(f);
	fseeko(f, 0, SEEK_END);
	off_t size = ftello(f);
	fseeko(f, pos, SEEK_SET);
	return size < 0 ? 0 : (uint64_t)size;
}

bool FileAccessUnix::eof_reached() const {
	return last_error == ERR_FILE_EOF;
}

uint8_t FileAccessUnix::get_8() const {
	ERR_FAIL_COND_V(!f, 0);

	int b = getc_unlocked(f);
	if (b == EOF) {
		check_errors();
		return 0;
	}
	return (uint8_t)b;
}

int FileAccessUnix::get_buffer(uint8_t *p_dst, int p_length) const {
	ERR_FAIL_COND_V(!f, -1);
	ERR_FAIL_COND_V(p_length<0, -1);

	int read = (int)fread_unlocked(p_dst, 1, p_length, f);
	check_errors();
	return read;
}

String FileAccessUnix::get_line() const {
	ERR_FAIL_COND_V(!f, String());

	// The base's rules at the stream's own speed: the line is taken whole, then
	// cut at a NUL (the bytes after it are given back) and rid of carriage returns.
	ssize_t len = getdelim(&line_buf, &line_cap, '\n', f);
	if (len <= 0) {
		check_errors();
		return String();
	}
	size_t n = (size_t)len;
	const char *nul = (const char *)memchr(line_buf, 0, n);
	if (nul) {
		size_t keep = (size_t)(nul - line_buf);
		fseeko(f, -(off_t)(n - keep - 1), SEEK_CUR);
		n = keep;
	} else if (line_buf[n - 1] == '\n') {
		n--;
	} else {
		check_errors(); // the last line, without a line feed
	}
	return _line_text(line_buf, (int)n);
}

Error FileAccessUnix::get_error() const {
	return write_failed ? ERR_FILE_CANT_WRITE : last_error;
}

void FileAccessUnix::store_8(uint8_t p_dest) {
	ERR_FAIL_COND(!f);
	if (putc_unlocked(p_dest, f) == EOF)
		write_failed = true;
}

void FileAccessUnix::store_buffer(const uint8_t *p_src, int p_length) {
	ERR_FAIL_COND(!f);
	ERR_FAIL_COND(p_length<0);
	if (fwrite_unlocked(p_src, 1, p_length, f) != (size_t)p_length)
		write_failed = true;
}

bool FileAccessUnix::file_exists(const String &p_path) {
	String filename = fix_path(p_path);
	FILE *g = fopen(filename.utf8().get_data(), "rb");
	if (!g)
		return false;
	fclose(g);
	return true;
}

uint64_t FileAccessUnix::_get_modified_time(const String &p_file) {
	String file = fix_path(p_file);
	struct stat st;
	if (stat(file.utf8().get_data(), &st) == 0)
		return (uint64_t)st.st_mtime;

	print_line("ERROR IN: " + p_file);
	ERR_FAIL_V(0);
}

FileAccessUnix::~FileAccessUnix() {
	close();
	free(line_buf);
}
