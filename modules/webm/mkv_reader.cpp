/* Reads go through FileAccess::get_buffer in pieces its int length can hold;
 * a short read is the end of the file. */
#include "modules/webm/mkv_reader.h"

#include "core/error_macros.h"
#include "core/os/memory.h"

namespace {
// 2^30 fits a 32-bit int, so a read of 2.5 GiB goes as pieces of 1, 1 and 0.5 GiB.
const uint64_t MAX_PIECE = 1 << 30;
}

MkvReader::MkvReader(const String &p_file) {
	file = FileAccess::open(p_file, FileAccess::READ);
	ERR_FAIL_COND(!file);
}

MkvReader::~MkvReader() {
	if (file)
		memdelete(file);
}

int MkvReader::Read(long long p_position, long p_length, unsigned char *p_buffer) {
	if (!file || p_position < 0 || p_length < 0)
		return -1;
	// Reads that follow on from each other need no seek.
	if (file->get_pos() != (uint64_t)p_position)
		file->seek((uint64_t)p_position);
	if (p_length == 0)
		return 0;
	uint64_t read = 0;
	// A partial read is not completed_ok, so it gives -1 even though its bytes are in p_buffer and
	// the file position has moved.
	return Read((std::size_t)p_length, p_buffer, &read).completed_ok() ? 0 : -1;
}

int MkvReader::Length(long long *r_total, long long *r_available) {
	if (!file)
		return -1;
	const long long length = (long long)file->get_len();
	if (r_total)
		*r_total = length;
	if (r_available)
		*r_available = length;
	return 0;
}

webm::Status MkvReader::Read(std::size_t p_count, std::uint8_t *p_buffer, std::uint64_t *r_read) {
	*r_read = 0;
	if (!file)
		return webm::Status(webm::Status::kEndOfFile);
	while (*r_read < p_count) {
		const uint64_t want = MIN((uint64_t)p_count - *r_read, MAX_PIECE);
		const int got = file->get_buffer(p_buffer + *r_read, (int)want);
		if (got > 0)
			*r_read += (uint64_t)got;
		// A negative count is taken as zero bytes: it ends the loop like a short read, and what
		// earlier pieces delivered still counts.
		if ((uint64_t)(got > 0 ? got : 0) < want)
			break;
	}
	if (*r_read == p_count)
		return webm::Status(webm::Status::kOkCompleted);
	return webm::Status(*r_read > 0 ? webm::Status::kOkPartial : webm::Status::kEndOfFile);
}

webm::Status MkvReader::Skip(std::uint64_t p_count, std::uint64_t *r_skipped) {
	*r_skipped = 0;
	const uint64_t left = remaining();
	// remaining() is also 0 without a file, so file can be used below this check. At the end even
	// a skip of 0 bytes reports kEndOfFile.
	if (left == 0)
		return webm::Status(webm::Status::kEndOfFile);
	// With 30 bytes left, a skip of 100 moves 30 and reports kOkPartial.
	const uint64_t step = MIN(p_count, left);
	file->seek(file->get_pos() + step);
	*r_skipped = step;
	return webm::Status(step == p_count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
}

std::uint64_t MkvReader::Position() const {
	return file ? file->get_pos() : 0;
}

uint64_t MkvReader::remaining() const {
	if (!file)
		return 0;
	const uint64_t length = file->get_len();
	const uint64_t pos = file->get_pos();
	// A positional Read may have sought past the end; the unsigned difference would then wrap to a
	// huge count.
	return pos < length ? length - pos : 0;
}
