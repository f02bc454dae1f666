/* The buffer comes from the engine's static allocator. */
#include "modules/webm/webm_frame.h"

#include "core/os/memory.h"

bool WebMFrame::reserve(int64_t p_size) {
	if (p_size < 0)
		return false;
	if (p_size <= bufferCapacity)
		return true;
	// The new block is had before the old one is freed, so a failed allocation leaves buffer and
	// bufferCapacity as they were; capacity never shrinks here.
	uint8_t *grown = (uint8_t *)Memory::alloc_static((size_t)p_size, "WebMFrame");
	if (!grown)
		return false;
	if (buffer)
		Memory::free_static(buffer);
	buffer = grown;
	bufferCapacity = p_size;
	return true;
}

WebMFrame::~WebMFrame() {
	if (buffer)
		Memory::free_static(buffer);
}
