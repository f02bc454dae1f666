/* The dummy driver's mixing thread: one request of buffer_frames frames per
 * period, under the driver lock, the result discarded. */
#include "servers/audio/audio_driver_dummy.h"

#include "core/globals.h"
#include "core/os/memory.h"
#include "core/os/os.h"

Error AudioDriverDummy::init() {
	active = false;
	stop_requested = false;
	output_buffer = nullptr;
	mix_rate = 44100;
	output_format = FORMAT_STEREO;
	channels = 2;

	int latency = GLOBAL_DEF("audio/output_latency", 25);
	/* Read into unsigned arithmetic, a negative or huge setting would wrap
	 * or size a giant buffer: the latency stays within a second. */
	if (latency < 1 || latency > MAX_OUTPUT_LATENCY_MS) {
		WARN_PRINT("\"audio/output_latency\" outside 1..1000 ms; clamped.");
		latency = latency < 1 ? 1 : MAX_OUTPUT_LATENCY_MS;
	}
	uint32_t frames = (uint32_t)latency * mix_rate / 1000;
	frames--;
	frames |= frames >> 1;
	frames |= frames >> 2;
	frames |= frames >> 4;
	frames |= frames >> 8;
	frames |= frames >> 16;
	frames++;
	buffer_frames = frames;
	if (buffer_frames * channels != 0)
		output_buffer = memnew_arr(int32_t, (size_t)buffer_frames * channels);

	mutex = Mutex::create(true);
	thread = Thread::create(thread_func, this);
	return OK;
}

void AudioDriverDummy::thread_func(void *p_self) {
	AudioDriverDummy *self = (AudioDriverDummy *)p_self;
	const uint32_t period_usec = (uint32_t)((float)self->buffer_frames / (float)self->mix_rate * 1000000.0f);
	while (!self->stop_requested) {
		if (self->active) {
			self->lock();
			self->audio_server_process((int)self->buffer_frames, self->output_buffer, true);
			self->unlock();
		}
		OS::get_singleton()->delay_usec(period_usec);
	}
}

void AudioDriverDummy::start() {
	active = true;
}

void AudioDriverDummy::lock() {
	if (thread && mutex)
		mutex->lock();
}

void AudioDriverDummy::unlock() {
	if (thread && mutex)
		mutex->unlock();
}

void AudioDriverDummy::finish() {
	if (!thread)
		return;
	stop_requested = true;
	Thread::wait_to_finish(thread);
	if (output_buffer)
		memdelete_arr(output_buffer);
	output_buffer = nullptr;
	memdelete(thread);
	if (mutex)
		memdelete(mutex);
	mutex = nullptr;
	thread = nullptr;
	active = false;
}

AudioDriverDummy::~AudioDriverDummy() {
	finish();
}
