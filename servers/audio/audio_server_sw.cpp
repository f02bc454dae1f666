/* The software audio server: handles only, nothing mixed. */
#include "servers/audio/audio_server_sw.h"

#include "core/os/memory.h"
#include "servers/audio/audio_driver_sw.h"

char AudioServerSW::rid_tag = 0;

AudioServerSW::AudioServerSW(SampleManagerSW *p_sample_manager)
    : sample_manager(p_sample_manager) {
}

AudioServerSW::~AudioServerSW() {
}

auto AudioServerSW::get_mixer() -> AudioMixer * {
	return nullptr;
}
void AudioServerSW::audio_mixer_chunk_callback(int) {}
auto AudioServerSW::sample_create(SampleFormat, bool, int) -> RID {
	return _make_rid();
}
void AudioServerSW::sample_set_description(RID, const String &) {}
auto AudioServerSW::sample_get_description(RID) const -> String {
	return String();
}
auto AudioServerSW::sample_get_format(RID) const -> SampleFormat {
	return SampleFormat();
}
auto AudioServerSW::sample_is_stereo(RID) const -> bool {
	return bool();
}
auto AudioServerSW::sample_get_length(RID) const -> int {
	return int();
}
auto AudioServerSW::sample_get_data_ptr(RID) const -> const void * {
	return nullptr;
}
void AudioServerSW::sample_set_data(RID, const DVector<uint8_t> &) {}
auto AudioServerSW::sample_get_data(RID) const -> DVector<uint8_t> {
	return DVector<uint8_t>();
}
void AudioServerSW::sample_set_mix_rate(RID, int) {}
auto AudioServerSW::sample_get_mix_rate(RID) const -> int {
	return int();
}
void AudioServerSW::sample_set_loop_format(RID, SampleLoopFormat) {}
auto AudioServerSW::sample_get_loop_format(RID) const -> SampleLoopFormat {
	return SampleLoopFormat();
}
void AudioServerSW::sample_set_loop_begin(RID, int) {}
auto AudioServerSW::sample_get_loop_begin(RID) const -> int {
	return int();
}
void AudioServerSW::sample_set_loop_end(RID, int) {}
auto AudioServerSW::sample_get_loop_end(RID) const -> int {
	return int();
}
auto AudioServerSW::voice_create() -> RID {
	return _make_rid();
}
void AudioServerSW::voice_play(RID, RID) {}
void AudioServerSW::voice_set_volume(RID, float) {}
void AudioServerSW::voice_set_pan(RID, float, float, float) {}
void AudioServerSW::voice_set_filter(RID, FilterType, float, float, float) {}
void AudioServerSW::voice_set_chorus(RID, float) {}
void AudioServerSW::voice_set_reverb(RID, ReverbRoomType, float) {}
void AudioServerSW::voice_set_mix_rate(RID, int) {}
void AudioServerSW::voice_set_positional(RID, bool) {}
auto AudioServerSW::voice_get_volume(RID) const -> float {
	return float();
}
auto AudioServerSW::voice_get_pan(RID) const -> float {
	return float();
}
auto AudioServerSW::voice_get_pan_depth(RID) const -> float {
	return float();
}
auto AudioServerSW::voice_get_pan_height(RID) const -> float {
	return float();
}
auto AudioServerSW::voice_get_filter_type(RID) const -> FilterType {
	return FilterType();
}
auto AudioServerSW::voice_get_filter_cutoff(RID) const -> float {
	return float();
}
auto AudioServerSW::voice_get_filter_resonance(RID) const -> float {
	return float();
}
auto AudioServerSW::voice_get_chorus(RID) const -> float {
	return float();
}
auto AudioServerSW::voice_get_reverb_type(RID) const -> ReverbRoomType {
	return ReverbRoomType();
}
auto AudioServerSW::voice_get_reverb(RID) const -> float {
	return float();
}
auto AudioServerSW::voice_get_mix_rate(RID) const -> int {
	return int();
}
auto AudioServerSW::voice_is_positional(RID) const -> bool {
	return bool();
}
void AudioServerSW::voice_stop(RID) {}
auto AudioServerSW::voice_is_active(RID) const -> bool {
	return bool();
}
auto AudioServerSW::audio_stream_create(AudioStream *) -> RID {
	return _make_rid();
}
auto AudioServerSW::event_stream_create(EventStream *) -> RID {
	return _make_rid();
}
void AudioServerSW::stream_set_active(RID, bool) {}
auto AudioServerSW::stream_is_active(RID) const -> bool {
	return bool();
}
void AudioServerSW::stream_set_volume_scale(RID, float) {}
auto AudioServerSW::stream_set_volume_scale(RID) const -> float {
	return float();
}
void AudioServerSW::free(RID p_id) {
	_free_rid(p_id);
}
void AudioServerSW::init() {}
void AudioServerSW::finish() {}
void AudioServerSW::update() {}
/* The server's lock is the current driver's lock, which its mixing thread
 * holds for every mix. */
void AudioServerSW::lock() {
	if (AudioDriverSW::get_singleton())
		AudioDriverSW::get_singleton()->lock();
}
void AudioServerSW::unlock() {
	if (AudioDriverSW::get_singleton())
		AudioDriverSW::get_singleton()->unlock();
}
/* Nothing is mixed yet: the driver gets stereo silence. */
void AudioServerSW::driver_process(int p_frames, int32_t *p_buffer) {
	if (p_frames > 0)
		zeromem(p_buffer, (size_t)p_frames * 2 * sizeof(int32_t));
}
auto AudioServerSW::get_default_channel_count() const -> int {
	return int();
}
auto AudioServerSW::get_default_mix_rate() const -> int {
	return int();
}
void AudioServerSW::set_stream_global_volume_scale(float) {}
void AudioServerSW::set_fx_global_volume_scale(float) {}
void AudioServerSW::set_event_voice_global_volume_scale(float) {}
auto AudioServerSW::get_stream_global_volume_scale() const -> float {
	return float();
}
auto AudioServerSW::get_fx_global_volume_scale() const -> float {
	return float();
}
auto AudioServerSW::get_event_voice_global_volume_scale() const -> float {
	return float();
}
auto AudioServerSW::read_output_peak() const -> int {
	return int();
}
auto AudioServerSW::get_mix_time() const -> double {
	return double();
}
auto AudioServerSW::get_output_delay() const -> double {
	return double();
}
