/* MkvReader: the WebM parser's reader over one FileAccess, so that WebM files
 * inside packs play like local files. It is libwebm's callback-parser reader
 * (webm::Reader: sequential Read, Skip, Position) and keeps the positional
 * Read and the Length of the older parser's reader interface. It owns and
 * closes its file; without one every call fails. */
#ifndef MKV_READER_H
#define MKV_READER_H

#include <webm/reader.h>

#include "core/os/file_access.h"

class MkvReader : public webm::Reader {
	FileAccess *file = nullptr;

public:
	/* 0 when exactly p_length bytes at p_position were read into p_buffer,
	 * -1 otherwise (no file, a short read). */
	int Read(long long p_position, long p_length, unsigned char *p_buffer);
	/* The file's length into each out-parameter given (all of it is
	 * available); -1 without a file. */
	int Length(long long *r_total, long long *r_available);

	webm::Status Read(std::size_t p_count, std::uint8_t *p_buffer, std::uint64_t *r_read) override;
	webm::Status Skip(std::uint64_t p_count, std::uint64_t *r_skipped) override;
	std::uint64_t Position() const override;

	/* Bytes between the position and the end; 0 without a file. */
	uint64_t remaining() const;

	explicit MkvReader(const String &p_file);
	~MkvReader() override;
	MkvReader(const MkvReader &) = delete;
	MkvReader &operator=(const MkvReader &) = delete;
};

#endif // MKV_READER_H
