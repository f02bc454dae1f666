/* The loaders' file reader over FileAccess. Every read and query guards the
 * closed state itself, so a loader's mistake reads zeros instead of touching
 * a null file. */
#include "modules/zarle/event_stream_zarle.h"

#include "core/error_macros.h"
#include "core/os/file_access.h"
#include "core/ustring.h"

ZTFileAccessWrapper::Error ZTFileAccessWrapperImpl::open(const char *p_filename, int p_mode_flags) {
	ERR_FAIL_COND_TEXT_V(p_mode_flags & WRITE, "p_mode_flags&WRITE", ERROR_WRITING_FILE);
	close();
	f = FileAccess::open(String::utf8(p_filename), p_mode_flags);
	return f == nullptr ? ERROR_FILE_CANT_OPEN : ERROR_NONE;
}

void ZTFileAccessWrapperImpl::close() {
	if (f != nullptr)
		memdelete(f);
	f = nullptr;
}

void ZTFileAccessWrapperImpl::seek(uint32_t p_position) {
	if (f != nullptr)
		f->seek(p_position);
}

void ZTFileAccessWrapperImpl::seek_end() {
	if (f != nullptr)
		f->seek_end(0);
}

uint32_t ZTFileAccessWrapperImpl::get_pos() {
	return f != nullptr ? (uint32_t)f->get_pos() : 0;
}

bool ZTFileAccessWrapperImpl::eof_reached() {
	return f != nullptr ? f->eof_reached() : true;
}

uint8_t ZTFileAccessWrapperImpl::get_byte() {
	return f != nullptr ? f->get_8() : 0;
}

void ZTFileAccessWrapperImpl::get_byte_array(uint8_t *p_dest, int p_elements) {
	if (f != nullptr && p_elements > 0)
		f->get_buffer(p_dest, p_elements);
}

void ZTFileAccessWrapperImpl::get_word_array(uint16_t *p_dest, int p_elements) {
	for (int i = 0; i < p_elements; i++)
		p_dest[i] = get_word();
}

uint16_t ZTFileAccessWrapperImpl::get_word() {
	return f != nullptr ? f->get_16() : 0;
}

uint32_t ZTFileAccessWrapperImpl::get_dword() {
	return f != nullptr ? f->get_32() : 0;
}

void ZTFileAccessWrapperImpl::set_endian_conversion(bool p_swap) {
	if (f != nullptr)
		f->set_endian_swap(p_swap);
}

bool ZTFileAccessWrapperImpl::is_open() {
	return f != nullptr;
}

ZTFileAccessWrapper::Error ZTFileAccessWrapperImpl::get_error() {
	if (f == nullptr)
		return ERROR_FILE_READ_FAILED;
	return f->get_error() != OK ? ERROR_FILE_READ_FAILED : ERROR_NONE;
}

ZTFileAccessWrapperImpl::~ZTFileAccessWrapperImpl() {
	close();
}
