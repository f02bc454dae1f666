/* VideoPlayer: the playback's process steps, its frame drawn over the
 * control, and its sound carried to the mixer through the resampler ring.
 * The main thread writes the ring (from the playback's update), the mixing
 * thread reads it; making, emptying and releasing the ring happen under the
 * audio server's lock, which the mixer holds for each chunk. */
#include "scene/gui/video_player.h"

#include "core/object_type_db.h"
#include "core/os/os.h"
#include "scene/audio/stream_volume.h"
#include "scene/main/scene_main_loop.h"

/* The server mixes 1, 2 or 4 channels and hands mix a buffer sized for 4:
 * other layouts (the resampler also carries 6) are not asked to mix, and are
 * silent, rather than written past that buffer. */
static bool mixable_channels(int p_channels) {
	return p_channels == 1 || p_channels == 2 || p_channels == 4;
}

// The count is read without the lock, so it comes from the atomic and not from the ring, which may
// be in the middle of being remade. A 6-channel stream reports 0 here, a stereo one 2.
int VideoPlayer::InternalStream::get_channel_count() const {
	const int channels = player->stream_channels.load(std::memory_order_relaxed);
	return mixable_channels(channels) ? channels : 0;
}

// Only stores the rate. A ring that already exists keeps the rate it was set up with; the new one
// is used the next time _set_ring makes a ring.
void VideoPlayer::InternalStream::set_mix_rate(int p_rate) {
	player->output_mix_rate = p_rate;
}

bool VideoPlayer::InternalStream::mix(int32_t *p_buffer, int p_frames) {
	// This asks the ring itself and not stream_channels, because a refused set-up leaves the count
	// stored but no ring to read.
	if (!player->resampler.has_buffers() || !mixable_channels(player->resampler.get_channel_count()))
		return false;
	return player->resampler.mix(p_buffer, p_frames);
}

// Called by the playback with interleaved 16-bit frames, p_udata being the player given in
// set_stream. The return value is the number of frames accepted, which may be fewer than offered;
// the remainder stays with the caller.
int VideoPlayer::_audio_mix_callback(void *p_udata, const int16_t *p_data, int p_frames) {
	VideoPlayer *vp = (VideoPlayer *)p_udata;
	AudioRBResampler &rb = vp->resampler;
	if (!rb.has_buffers()) {
		// The decoder keeps its frames; say so once per stream set.
		if (!vp->reported_no_ring) {
			vp->reported_no_ring = true;
			ERR_PRINT("The video's audio has no ring to go to (its channel count or rate was refused); the sound is dropped.");
		}
		return 0;
	}
	if (p_frames <= 0 || !p_data)
		return 0;
	// With 300 frames free and 1024 offered, 300 are taken and 724 are left for a later call. A
	// full ring takes 0, so unread sound is not overwritten.
	const int taken = MIN(rb.get_free_frames(), p_frames);
	if (taken <= 0)
		return 0;
	// Sizes are in frames until here: 300 stereo frames are 300 * 2 * 2 = 1200 bytes. The copy has
	// to precede write, which passes on what the staging buffer holds.
	memcpy(rb.get_staging_buffer(), p_data, (size_t)taken * (size_t)rb.get_channel_count() * sizeof(int16_t));
	rb.write(taken);
	return taken;
}

/* Under the audio server's lock: with p_channels > 0 the ring for that
 * audio, else none. A refused set-up leaves no ring rather than one laid out
 * for other audio. */
void VideoPlayer::_set_ring(int p_channels, int p_source_rate) {
	// A local copy is clamped, so get_buffering_msec still returns the value that was set: 20000
	// gives a ring of 10000 ms and stays stored as 20000.
	int msec = buffering_msec;
	if (p_channels > 0 && (msec < MIN_BUFFERING_MSEC || msec > MAX_BUFFERING_MSEC)) {
		WARN_PRINT("The video's audio buffering of " + itos(msec) + " ms is out of " + itos(MIN_BUFFERING_MSEC) + ".." + itos(MAX_BUFFERING_MSEC) + "; the ring uses the nearest length.");
		msec = CLAMP(msec, (int)MIN_BUFFERING_MSEC, (int)MAX_BUFFERING_MSEC);
	}
	AudioServer *as = AudioServer::get_singleton();
	if (as)
		as->lock();
	if (p_channels > 0) {
		if (resampler.setup(p_channels, p_source_rate, output_mix_rate, msec, 0) != OK)
			resampler.clear();
	} else {
		resampler.clear();
	}
	// Stored before the unlock, so the count and the ring change together as far as a chunk being
	// mixed is concerned.
	stream_channels.store(p_channels, std::memory_order_relaxed);
	if (as)
		as->unlock();
}

void VideoPlayer::set_stream(const Ref<VideoStream> &p_stream) {
	stop();
	// A playback kept alive elsewhere no longer feeds this player's ring.
	if (playback.is_valid())
		playback->set_mix_callback(nullptr, nullptr);
	stream = p_stream;
	if (stream.is_valid()) {
		// The track is passed on before the playback is made from the stream. set_audio_track only
		// stores its number, so a later change waits for the next set_stream.
		stream->set_audio_track(audio_track);
		playback = stream->instance_playback();
	} else {
		playback = Ref<VideoStreamPlayback>();
	}
	reported_no_ring = false;

	if (playback.is_valid()) {
		playback->set_loop(false);
		playback->set_paused(paused);
		frame_texture = Ref<ImageTexture>(playback->get_texture());
		const int channels = playback->get_channels();
		// The ring is made before the callback is attached, so the first decoded frames already
		// have somewhere to go. A video without sound reports 0 channels and gets neither.
		_set_ring(channels, playback->get_mix_rate());
		if (channels > 0)
			playback->set_mix_callback(_audio_mix_callback, this);
	} else {
		frame_texture = Ref<ImageTexture>();
		_set_ring(0, 0);
	}
	update();
}

void VideoPlayer::play() {
	ERR_FAIL_COND(!is_inside_tree());
	if (playback.is_null())
		return;
	playback->stop();
	playback->play();
	set_process(true);
	AudioServer *as = AudioServer::get_singleton();
	if (as) {
		as->stream_set_active(audio_stream_rid, true);
		as->stream_set_volume_scale(audio_stream_rid, volume);
	}
	// Zero means that no step has been timed yet; the next process step then only records the
	// time.
	last_process_time = 0;
}

void VideoPlayer::stop() {
	if (!is_inside_tree() || playback.is_null())
		return;
	playback->stop();
	AudioServer *as = AudioServer::get_singleton();
	if (as) {
		as->stream_set_active(audio_stream_rid, false);
		// The mixer may be inside a chunk that began before the stream went
		// inactive: empty the ring only once it is out.
		as->lock();
	}
	// Empties the ring but keeps it, so a following play can use it without another _set_ring.
	resampler.reset_positions();
	if (as)
		as->unlock();
	set_process(false);
	last_process_time = 0;
}

bool VideoPlayer::is_playing() const {
	return playback.is_valid() && playback->is_playing();
}

// The flag is kept even without a playback, and set_stream hands it to the next one.
void VideoPlayer::set_paused(bool p_paused) {
	paused = p_paused;
	if (playback.is_valid()) {
		playback->set_paused(p_paused);
		set_process(!p_paused);
	}
	// Restarts the timing, so that a pause of 5 seconds does not reach the playback as one
	// 5-second step on resuming.
	last_process_time = 0;
}

void VideoPlayer::set_volume_db(float p_db) {
	volume = stream_volume_from_db(p_db);
}

float VideoPlayer::get_volume_db() const {
	return stream_volume_to_db(volume);
}

void VideoPlayer::set_expand(bool p_expand) {
	expand = p_expand;
	update();
	minimum_size_changed();
}

String VideoPlayer::get_stream_name() const {
	if (stream.is_null())
		return "<No Stream>";
	return stream->get_name();
}

float VideoPlayer::get_stream_pos() const {
	return playback.is_valid() ? playback->get_pos() : 0.0f;
}

Ref<Texture> VideoPlayer::get_video_texture() {
	return playback.is_valid() ? playback->get_texture() : Ref<Texture>();
}

// With expand on, the control may shrink to nothing; with it off, a 640x360 video asks for at
// least 640x360.
Size2 VideoPlayer::get_minimum_size() const {
	if (!expand && frame_texture.is_valid())
		return frame_texture->get_size();
	return Size2();
}

void VideoPlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			// Autoplay is considered only on entering the tree; a stream set later has to be
			// started with play.
			if (stream.is_valid() && autoplay && !get_tree()->is_editor_hint())
				play();
			break;
		case NOTIFICATION_PROCESS: {
			// Processing stays on after a video ends by itself, so each step checks again. The
			// stale time left behind is harmless because play resets it.
			if (stream.is_null() || playback.is_null() || paused || !playback->is_playing())
				return;
			const double now = OS::get_singleton()->get_ticks_usec() * 1e-6;
			// If the first two steps come at 10.000 s and 10.016 s, the first only stores its time
			// and the second advances the playback by 0.016 s.
			if (last_process_time == 0) {
				last_process_time = now;
				return;
			}
			const double delta = now - last_process_time;
			last_process_time = now;
			if (delta != 0)
				playback->update((float)delta);
		} break;
		case NOTIFICATION_DRAW: {
			if (frame_texture.is_null() || frame_texture->get_width() == 0)
				return;
			// Expanding stretches the frame to the control without keeping its proportions:
			// 640x360 in a 400x400 control is drawn at 400x400.
			const Size2 s = expand ? get_size() : frame_texture->get_size();
			draw_texture_rect(frame_texture, Rect2(Point2(), s), false, Color(1, 1, 1), false);
		} break;
	}
}

void VideoPlayer::_bind_methods() {
	typedef ObjectTypeDB DB;
	DB::bind_method("set_stream", &VideoPlayer::set_stream);
	DB::bind_method("get_stream:VideoStream", &VideoPlayer::get_stream);
	DB::bind_method("play", &VideoPlayer::play);
	DB::bind_method("stop", &VideoPlayer::stop);
	DB::bind_method("is_playing", &VideoPlayer::is_playing);
	DB::bind_method("set_paused", &VideoPlayer::set_paused);
	DB::bind_method("is_paused", &VideoPlayer::is_paused);
	DB::bind_method("set_volume", &VideoPlayer::set_volume);
	DB::bind_method("get_volume", &VideoPlayer::get_volume);
	DB::bind_method("set_volume_db", &VideoPlayer::set_volume_db);
	DB::bind_method("get_volume_db", &VideoPlayer::get_volume_db);
	DB::bind_method("set_audio_track", &VideoPlayer::set_audio_track);
	DB::bind_method("get_audio_track", &VideoPlayer::get_audio_track);
	DB::bind_method("get_stream_name", &VideoPlayer::get_stream_name);
	DB::bind_method("get_stream_pos", &VideoPlayer::get_stream_pos);
	DB::bind_method("set_autoplay", &VideoPlayer::set_autoplay);
	DB::bind_method("has_autoplay", &VideoPlayer::has_autoplay);
	DB::bind_method("set_expand", &VideoPlayer::set_expand);
	DB::bind_method("has_expand", &VideoPlayer::has_expand);
	// Has no property below, and is read only when a ring is made, so it must be set before the
	// stream to affect it.
	DB::bind_method("set_buffering_msec", &VideoPlayer::set_buffering_msec);
	DB::bind_method("get_buffering_msec", &VideoPlayer::get_buffering_msec);
	DB::bind_method("get_video_texture:Texture", &VideoPlayer::get_video_texture);

	const char *type = "VideoPlayer";
	// Listed ahead of the stream because set_stream reads the track; setters run in this order
	// find it in place.
	DB::add_property(type, PropertyInfo(Variant::INT, "stream/audio_track", PROPERTY_HINT_RANGE, "0,128,1"), "set_audio_track", "get_audio_track");
	DB::add_property(type, PropertyInfo(Variant::OBJECT, "stream/stream", PROPERTY_HINT_RESOURCE_TYPE, "VideoStream"), "set_stream", "get_stream");
	DB::add_property(type, PropertyInfo(Variant::REAL, "stream/volume_db", PROPERTY_HINT_RANGE, "-80,24,0.01"), "set_volume_db", "get_volume_db");
	DB::add_property(type, PropertyInfo(Variant::BOOL, "stream/autoplay"), "set_autoplay", "has_autoplay");
	DB::add_property(type, PropertyInfo(Variant::BOOL, "stream/paused"), "set_paused", "is_paused");
	DB::add_property(type, PropertyInfo(Variant::BOOL, "expand"), "set_expand", "has_expand");
}

VideoPlayer::VideoPlayer() {
	// The server is given a pointer to a member of this object, so the stream must be freed before
	// the object goes. Without a server the RID stays invalid, which the destructor checks.
	if (AudioServer::get_singleton())
		audio_stream_rid = AudioServer::get_singleton()->audio_stream_create(&internal_stream);
}

// The order matters: first the playback is detached, as others may still hold it and it would call
// into a dead player; then the server lets go of internal_stream; only then is the ring released.
VideoPlayer::~VideoPlayer() {
	if (playback.is_valid())
		playback->set_mix_callback(nullptr, nullptr);
	AudioServer *as = AudioServer::get_singleton();
	if (as && audio_stream_rid.is_valid())
		as->free(audio_stream_rid);
	if (as)
		as->lock();
	resampler.clear();
	stream_channels.store(0, std::memory_order_relaxed);
	if (as)
		as->unlock();
}
