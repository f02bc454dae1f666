/* The sample store in ordinary memory. A data block is zeroed when made, so
 * the mixer never reads bytes nobody wrote; each sample_set_data repeats the
 * last frame in the padding for the mixer's interpolation. */
#include "servers/audio/sample_manager_sw.h"

#include <string.h>

#include "core/os/memory.h"

namespace {

/* The table changes under the audio server's lock, when there is a server. */
void _lock_server() {
	// With no server there is no mix to keep out, so the helpers do nothing. This is the case when
	// the store is destroyed after the server and still frees leaked samples.
	if (AudioServer::get_singleton())
		AudioServer::get_singleton()->lock();
}

void _unlock_server() {
	if (AudioServer::get_singleton())
		AudioServer::get_singleton()->unlock();
}

} // namespace

// Built on the virtual getters, so any store gets it by inheritance. A sample given a forward loop
// but no loop points has begin 0 and end 0, and reads as not looping; begin 100 and end 101 is the
// shortest loop that plays from frame 100. The stored format is left alone, so the loop plays once
// its points are set.
AudioServer::SampleLoopFormat SampleManagerSW::sample_get_playable_loop_format(RID p_sample) const {
	AudioServer::SampleLoopFormat format = sample_get_loop_format(p_sample);
	if (format != AudioServer::SAMPLE_LOOP_NONE && sample_get_loop_end(p_sample) <= sample_get_loop_begin(p_sample))
		return AudioServer::SAMPLE_LOOP_NONE;
	return format;
}

// The -1 of an unknown format or a negative length passes through the bound unchanged. The largest
// size accepted is 2147483631 bytes; 536870912 stereo PCM16 frames need 2147483648 and give -1.
int64_t SampleManagerMallocSW::get_length_bytes(AudioServer::SampleFormat p_format, bool p_stereo, int64_t p_length) {
	int64_t bytes = AudioServer::get_sample_length_bytes(p_format, p_stereo, p_length);
	// The padding must fit too: the block size is an int on every road.
	if (bytes > INT32_MAX - PADDING_BYTES)
		return -1;
	return bytes;
}

// The arguments are checked before anything is allocated, so those refusals have nothing to undo.
// A length of 0 is accepted: for PCM the block is then just the padding.
RID SampleManagerMallocSW::sample_create(AudioServer::SampleFormat p_format, bool p_stereo, int p_length) {
	ERR_FAIL_COND_V(p_length < 0, RID());
	ERR_FAIL_COND_V(p_format < AudioServer::SAMPLE_FORMAT_PCM8 || p_format > AudioServer::SAMPLE_FORMAT_IMA_ADPCM, RID());
	int64_t length_bytes = get_length_bytes(p_format, p_stereo, p_length);
	ERR_FAIL_COND_V(length_bytes < 0, RID());

	Sample *s = memnew(Sample);
	// The record does not free this block itself: each path that deletes a Sample has to release
	// data as well.
	s->data = Memory::alloc_static((size_t)length_bytes + PADDING_BYTES, "Sample");
	if (!s->data) {
		memdelete(s);
		ERR_FAIL_V(RID());
	}
	zeromem(s->data, (size_t)length_bytes + PADDING_BYTES);
	s->length = p_length;
	// The narrowing loses nothing, because get_length_bytes has already kept the size below the
	// int limit.
	s->length_bytes = (int)length_bytes;
	s->format = p_format;
	s->stereo = p_stereo;

	_lock_server();
	// The record enters the table last, with its data and fields filled in, so a lookup never
	// finds a half-built sample. Only this step needs the lock.
	RID rid = sample_owner.make_rid(s);
	_unlock_server();
	// Without a valid handle nobody could free the record later, so it goes now and the invalid
	// RID is returned.
	if (!rid.is_valid()) {
		Memory::free_static(s->data);
		memdelete(s);
	}
	return rid;
}

void SampleManagerMallocSW::sample_set_description(RID p_sample, const String &p_description) {
	Sample *s = sample_owner.get(p_sample);
	ERR_FAIL_COND(!s);
	s->description = p_description;
}

String SampleManagerMallocSW::sample_get_description(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	ERR_FAIL_COND_V(!s, String());
	return s->description;
}

// An unknown RID answers PCM8, which a real 8-bit sample answers too; is_sample tells them apart.
AudioServer::SampleFormat SampleManagerMallocSW::sample_get_format(RID p_sample) const {
	typedef AudioServer AS;
	const Sample *s = sample_owner.get(p_sample);
	ERR_FAIL_COND_V(!s, AS::SAMPLE_FORMAT_PCM8);
	return s->format;
}

bool SampleManagerMallocSW::sample_is_stereo(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	ERR_FAIL_COND_V(!s, false);
	return s->stereo;
}

int SampleManagerMallocSW::sample_get_length(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	ERR_FAIL_COND_V(!s, -1);
	return s->length;
}

// Replaces the whole content at once. The size must match length_bytes, fixed at creation, so
// there are no partial writes and no resizing; a refused buffer leaves the old data in place.
void SampleManagerMallocSW::sample_set_data(RID p_sample, const DVector<uint8_t> &p_buffer) {
	Sample *s = sample_owner.get(p_sample);
	ERR_FAIL_COND(!s);
	int buff_size = p_buffer.size();
	ERR_FAIL_COND_SQUEEZED(buff_size == 0);
	ERR_FAIL_COND_SQUEEZED(s->length_bytes != buff_size);

	DVector<uint8_t>::Read r = p_buffer.read();
	uint8_t *data = (uint8_t *)s->data;
	// Copied into the existing block, so pointers given out by sample_get_data_ptr stay valid and
	// see the new data.
	memcpy(data, r.ptr(), buff_size);

	// The last frame again behind the data, for the interpolation past the end.
	int frame_bytes = 0;
	switch (s->format) {
		case AudioServer::SAMPLE_FORMAT_PCM8:
			frame_bytes = s->stereo ? 2 : 1;
			break;
		case AudioServer::SAMPLE_FORMAT_PCM16:
			frame_bytes = s->stereo ? 4 : 2;
			break;
		default:
			break; // IMA-ADPCM keeps zeros
	}
	// Ten stereo PCM16 frames fill bytes 0 to 39; bytes 36 to 39 are repeated at 40 to 43. A frame
	// has at most 4 bytes, well within PADDING_BYTES.
	if (frame_bytes && buff_size >= frame_bytes)
		memcpy(data + buff_size, data + buff_size - frame_bytes, frame_bytes);
}

// Returns a copy without the padding, so its size is what sample_set_data accepts for a sample of
// the same format, channels and length.
DVector<uint8_t> SampleManagerMallocSW::sample_get_data(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	ERR_FAIL_COND_V(!s, DVector<uint8_t>());
	DVector<uint8_t> buffer;
	buffer.resize(s->length_bytes);
	if (s->length_bytes > 0) {
		DVector<uint8_t>::Write w = buffer.write();
		memcpy(w.ptr(), s->data, s->length_bytes);
	}
	return buffer;
}

const void *SampleManagerMallocSW::sample_get_data_ptr(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	ERR_FAIL_COND_V(!s, NULL);
	return s->data;
}

// The stored rate starts at 44100 and is written only here, so it never falls below 1.
void SampleManagerMallocSW::sample_set_mix_rate(RID p_sample, int p_rate) {
	ERR_FAIL_COND_SQUEEZED(p_rate < 1);
	Sample *s = sample_owner.get(p_sample);
	ERR_FAIL_COND(!s);
	s->mix_rate = p_rate;
}

int SampleManagerMallocSW::sample_get_mix_rate(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	ERR_FAIL_COND_V(!s, -1);
	return s->mix_rate;
}

void SampleManagerMallocSW::sample_set_loop_format(RID p_sample, AudioServer::SampleLoopFormat p_format) {
	Sample *s = sample_owner.get(p_sample);
	ERR_FAIL_COND(!s);
	s->loop_format = p_format;
}

AudioServer::SampleLoopFormat SampleManagerMallocSW::sample_get_loop_format(RID p_sample) const {
	typedef AudioServer AS;
	const Sample *s = sample_owner.get(p_sample);
	ERR_FAIL_COND_V(!s, AS::SAMPLE_LOOP_NONE);
	return s->loop_format;
}

void SampleManagerMallocSW::sample_set_loop_begin(RID p_sample, int p_pos) {
	Sample *s = sample_owner.get(p_sample);
	ERR_FAIL_COND(!s);
	// The begin must name an existing frame, 0 to length - 1, and a bad one is refused with the
	// old value kept. An empty sample therefore accepts no begin.
	ERR_FAIL_INDEX(p_pos, s->length);
	s->loop_begin = p_pos;
}

int SampleManagerMallocSW::sample_get_loop_begin(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	ERR_FAIL_COND_V(!s, -1);
	return s->loop_begin;
}

/* Clamped to 0..length: a negative end would drive the mixer's loop wrap
 * before the start of the data. */
void SampleManagerMallocSW::sample_set_loop_end(RID p_sample, int p_pos) {
	Sample *s = sample_owner.get(p_sample);
	ERR_FAIL_COND(!s);
	// The end may equal the length: with 1000 frames, 5000 becomes 1000 and -3 becomes 0. It is
	// not compared with the begin here; sample_get_playable_loop_format does that.
	s->loop_end = CLAMP(p_pos, 0, s->length);
}

int SampleManagerMallocSW::sample_get_loop_end(RID p_sample) const {
	const Sample *s = sample_owner.get(p_sample);
	ERR_FAIL_COND_V(!s, -1);
	return s->loop_end;
}

bool SampleManagerMallocSW::is_sample(RID p_sample) const {
	return sample_owner.owns(p_sample);
}

/* Out of the table under the lock, so no mix reaches the record any more;
 * the memory goes after the lock is released. */
void SampleManagerMallocSW::_free_sample(RID p_sample, Sample *p_record) {
	_lock_server();
	sample_owner.free(p_sample);
	_unlock_server();
	Memory::free_static(p_record->data);
	memdelete(p_record);
}

// The record is looked up first, because once the RID has left the table its pointer could no
// longer be found.
void SampleManagerMallocSW::free(RID p_sample) {
	Sample *s = sample_owner.get(p_sample);
	ERR_FAIL_COND(!s);
	_free_sample(p_sample, s);
}

SampleManagerMallocSW::~SampleManagerMallocSW() {
	// The RIDs are gathered into a separate list, since _free_sample removes entries from the
	// owner during the walk.
	List<RID> owned;
	sample_owner.get_owned_list(&owned);
	for (List<RID>::Element *E = owned.front(); E; E = E->next()) {
		Sample *s = sample_owner.get(E->get());
		// The report reads the record, so it has to come before _free_sample deletes it.
		_err_print_error("~SampleManagerMallocSW", __FILE__, __LINE__,
		        "Leaked sample of size: " + itos(s->length_bytes) + " description: " + s->description);
		_free_sample(E->get(), s);
	}
}
