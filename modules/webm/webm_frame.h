/* WebMFrame: one demuxed block's data (a video frame or an audio packet),
 * owned by the frame, with its presentation time in seconds. The buffer keeps
 * its storage when the frame is emptied, so a frame reused from the queue
 * reads the next block without allocating. */
#ifndef WEBM_FRAME_H
#define WEBM_FRAME_H

#include <cstdint>

class WebMFrame {
public:
	uint8_t *buffer = nullptr;
	int64_t bufferSize = 0;
	int64_t bufferCapacity = 0;
	double time = 0.0;
	bool key = false;

	bool isValid() const { return bufferSize > 0; }
	void clear() { bufferSize = 0; }
	/* Room for p_size bytes (the old contents are not kept); false when it
	 * cannot be had. */
	bool reserve(int64_t p_size);

	WebMFrame() {}
	~WebMFrame();
	WebMFrame(const WebMFrame &) = delete;
	WebMFrame &operator=(const WebMFrame &) = delete;
};

#endif // WEBM_FRAME_H
