// The audio foundations beside plain peers: the ring-buffer resampler beside
// libsamplerate's linear converter (44100 output frames, 1, 2, 4 and 6
// channels, 22050→44100 and 48000→44100), the filter processor beside a plain
// C biquad loop on 1 s of audio, and every reverb preset on 1 s of stereo
// beside a plain C loop of the same lines with a modulo per cell; the mixer
// with 64 voices over 4096-frame chunks for its kernel variants beside a
// plain linear-interpolating C loop, and one server request of 1024 frames
// with 64 voices and 8 streams beside the sum of its parts; the 3D positional
// sound update (256 voices, 4 listeners, 16 rooms) beside a plain loop of the
// same distances, gains and pans, and its stream mix of 8 sources beside a
// plain filter-and-sum loop.
#include <benchmark/benchmark.h>

#include <math.h>
#include <samplerate.h>
#include <string.h>

#include <vector>

#include "servers/audio/audio_driver_sw.h"
#include "servers/audio/audio_filter_sw.h"
#include "servers/audio/audio_mixer_sw.h"
#include "servers/audio/audio_rb_resampler.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/audio/reverb_sw.h"
#include "servers/spatial_sound/spatial_sound_server_sw.h"
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"
#include "tests/support/audio_step_driver.h"

namespace {

const int OUT_FRAMES = 44100;

std::vector<int16_t> sine_frames(int p_frames, int p_channels, int p_rate) {
	std::vector<int16_t> v((size_t)p_frames * p_channels);
	for (int i = 0; i < p_frames; i++)
		for (int c = 0; c < p_channels; c++)
			v[(size_t)i * p_channels + c] = (int16_t)lrint(16000.0 * sin(2 * 3.14159265358979 * 1000.0 * i / p_rate + c));
	return v;
}

int input_frames_for(int p_source) {
	return (int)((int64_t)OUT_FRAMES * p_source / 44100) + 8;
}

void Resampler_Engine(benchmark::State &state) {
	const int channels = (int)state.range(0), source = (int)state.range(1);
	const int in_frames = input_frames_for(source);
	std::vector<int16_t> input = sine_frames(in_frames, channels, source);
	AudioRBResampler rb;
	rb.setup(channels, source, 44100, 1500, 0);
	std::vector<int32_t> out((size_t)OUT_FRAMES * channels);
	for (auto _ : state) {
		rb.reset_positions();
		memcpy(rb.get_staging_buffer(), input.data(), input.size() * sizeof(int16_t));
		rb.write(in_frames);
		for (int done = 0; done < OUT_FRAMES;) {
			int n = OUT_FRAMES - done < 4096 ? OUT_FRAMES - done : 4096;
			rb.mix(out.data() + (size_t)done * channels, n);
			done += n;
		}
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * OUT_FRAMES);
}

void Resampler_Libsamplerate(benchmark::State &state) {
	const int channels = (int)state.range(0), source = (int)state.range(1);
	const int in_frames = input_frames_for(source);
	std::vector<int16_t> input16 = sine_frames(in_frames, channels, source);
	std::vector<float> input(input16.size()), out((size_t)OUT_FRAMES * channels);
	src_short_to_float_array(input16.data(), input.data(), (int)input16.size());
	int error = 0;
	SRC_STATE *src = src_new(SRC_LINEAR, channels, &error);
	for (auto _ : state) {
		src_reset(src);
		SRC_DATA data = {};
		data.data_in = input.data();
		data.input_frames = in_frames;
		data.data_out = out.data();
		data.output_frames = OUT_FRAMES;
		data.src_ratio = 44100.0 / source;
		src_process(src, &data);
		benchmark::DoNotOptimize(out.data());
	}
	src_delete(src);
	state.SetItemsProcessed(state.iterations() * OUT_FRAMES);
}

std::vector<float> noise_seconds(int p_samples) {
	std::vector<float> v(p_samples);
	uint32_t x = 84;
	for (float &f : v) {
		x = x * 1664525u + 1013904223u;
		f = (float)((int32_t)x) / 2147483648.0f;
	}
	return v;
}

void Filter_Engine(benchmark::State &state) {
	AudioFilterSW filter;
	filter.set_mode(AudioFilterSW::MODE_LOWPASS);
	filter.set_cutoff(3000);
	AudioFilterSW::Processor processor;
	processor.set_filter(&filter);
	processor.update_coeffs();
	std::vector<float> signal = noise_seconds(44100);
	for (auto _ : state) {
		processor.process(signal.data(), (int)signal.size());
		benchmark::DoNotOptimize(signal.data());
	}
	state.SetItemsProcessed(state.iterations() * signal.size());
}

/* The textbook direct form I loop a C programmer writes. */
struct PlainBiquad {
	float b0, b1, b2, a1, a2;
	float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
	void run(float *p_samples, int p_count) {
		for (int i = 0; i < p_count; i++) {
			float x = p_samples[i];
			float y = b0 * x + b1 * x1 + b2 * x2 + a1 * y1 + a2 * y2;
			x2 = x1;
			x1 = x;
			y2 = y1;
			y1 = y;
			p_samples[i] = y;
		}
	}
};

void Filter_PlainC(benchmark::State &state) {
	AudioFilterSW filter;
	filter.set_mode(AudioFilterSW::MODE_LOWPASS);
	filter.set_cutoff(3000);
	AudioFilterSW::Coeffs c;
	filter.prepare_coefficients(&c);
	PlainBiquad biquad;
	biquad.b0 = c.b0;
	biquad.b1 = c.b1;
	biquad.b2 = c.b2;
	biquad.a1 = c.a1;
	biquad.a2 = c.a2;
	std::vector<float> signal = noise_seconds(44100);
	for (auto _ : state) {
		biquad.run(signal.data(), (int)signal.size());
		benchmark::DoNotOptimize(signal.data());
	}
	state.SetItemsProcessed(state.iterations() * signal.size());
}

std::vector<int32_t> stereo_send() {
	std::vector<int32_t> v(44100 * 2);
	uint32_t x = 7;
	for (int32_t &s : v) {
		x = x * 1664525u + 1013904223u;
		s = (int32_t)x >> 9; // 23-bit noise
	}
	return v;
}

void Reverb_Engine(benchmark::State &state) {
	ReverbSW reverb;
	reverb.set_mix_rate(44100);
	reverb.set_mode((ReverbSW::ReverbMode)state.range(0));
	std::vector<int32_t> src = stereo_send(), dst(src.size(), 0);
	for (auto _ : state) {
		memset(dst.data(), 0, dst.size() * sizeof(int32_t));
		reverb.process(src.data(), dst.data(), 44100, 1);
		benchmark::DoNotOptimize(dst.data());
	}
	state.SetItemsProcessed(state.iterations() * 44100);
}

/* The same lines as a plain C loop: one delay memory, every cell found by a
 * modulo, gains in Q15. */
struct PlainReverb {
	std::vector<int32_t> mem;
	int32_t taps[ReverbSW::TAP_MAX];
	const ReverbSW::ReverbParamSet *p;
	uint32_t pos = 0;
	int32_t sl = 0, sr = 0, cl = 0, cr = 0;

	explicit PlainReverb(int p_mode) {
		p = ReverbSW::reverb_param_modes[p_mode];
		int32_t largest = 0;
		for (int t = 0; t < ReverbSW::TAP_MAX; t++) {
			taps[t] = p->taps[t] * 8;
			largest = taps[t] > largest ? taps[t] : largest;
		}
		mem.assign(largest + 1, 0);
	}
	static int32_t m(int32_t a, int32_t b) { return (int32_t)(((int64_t)a * b) >> 15); }
	int32_t &T(int t) { return mem[(pos + taps[t]) % mem.size()]; }
	void run(const int32_t *src, int32_t *dst, int frames) {
		for (int i = 0; i < frames; i++) {
			int32_t inl = m(src[i * 2] >> 8, p->input_left_gain), inr = m(src[i * 2 + 1] >> 8, p->input_right_gain);
			sl += m(m(T(ReverbSW::TAP_SAME_LEFT_IN), p->wall_gain) + inl - sl, p->iir_gain);
			sr += m(m(T(ReverbSW::TAP_SAME_RIGHT_IN), p->wall_gain) + inr - sr, p->iir_gain);
			T(ReverbSW::TAP_SAME_LEFT_OUT) = sl;
			T(ReverbSW::TAP_SAME_RIGHT_OUT) = sr;
			cl += m(m(T(ReverbSW::TAP_CROSS_LEFT_IN), p->wall_gain) + inl - cl, p->iir_gain);
			cr += m(m(T(ReverbSW::TAP_CROSS_RIGHT_IN), p->wall_gain) + inr - cr, p->iir_gain);
			T(ReverbSW::TAP_CROSS_LEFT_OUT) = cl;
			T(ReverbSW::TAP_CROSS_RIGHT_OUT) = cr;
			int32_t combl = m(T(ReverbSW::TAP_COMB1_LEFT), p->comb1_gain) + m(T(ReverbSW::TAP_COMB2_LEFT), p->comb2_gain) + m(T(ReverbSW::TAP_COMB3_LEFT), p->comb3_gain) + m(T(ReverbSW::TAP_COMB4_LEFT), p->comb4_gain);
			int32_t combr = m(T(ReverbSW::TAP_COMB1_RIGHT), p->comb1_gain) + m(T(ReverbSW::TAP_COMB2_RIGHT), p->comb2_gain) + m(T(ReverbSW::TAP_COMB3_RIGHT), p->comb3_gain) + m(T(ReverbSW::TAP_COMB4_RIGHT), p->comb4_gain);
			int32_t pl = T(ReverbSW::TAP_APF1_LEFT_IN), pr = T(ReverbSW::TAP_APF1_RIGHT_IN);
			int32_t xl = combl - m(pl, p->apf1_gain), xr = combr - m(pr, p->apf1_gain);
			T(ReverbSW::TAP_APF1_LEFT_OUT) = xl;
			T(ReverbSW::TAP_APF1_RIGHT_OUT) = xr;
			int32_t yl = pl + m(xl, p->apf1_gain), yr = pr + m(xr, p->apf1_gain);
			int32_t ql = T(ReverbSW::TAP_APF2_LEFT_IN), qr = T(ReverbSW::TAP_APF2_RIGHT_IN);
			int32_t zl = yl - m(ql, p->apf2_gain), zr = yr - m(qr, p->apf2_gain);
			T(ReverbSW::TAP_APF2_LEFT_OUT) = zl;
			T(ReverbSW::TAP_APF2_RIGHT_OUT) = zr;
			dst[i * 2] += (ql + m(zl, p->apf2_gain)) * 256;
			dst[i * 2 + 1] += (qr + m(zr, p->apf2_gain)) * 256;
			pos = (pos + 1) % mem.size();
		}
	}
};

void Reverb_PlainC(benchmark::State &state) {
	PlainReverb reverb((int)state.range(0));
	std::vector<int32_t> src = stereo_send(), dst(src.size(), 0);
	for (auto _ : state) {
		memset(dst.data(), 0, dst.size() * sizeof(int32_t));
		reverb.run(src.data(), dst.data(), 44100);
		benchmark::DoNotOptimize(dst.data());
	}
	state.SetItemsProcessed(state.iterations() * 44100);
}

void resampler_args(benchmark::internal::Benchmark *b) {
	for (int source : { 22050, 48000 })
		for (int channels : { 1, 2, 4, 6 })
			b->Args({ channels, source });
}

/* The store and a server beside it (never started), so the mixer's chunk
 * call reaches a server. */
struct MixSetup {
	SampleManagerMallocSW samples;
	AudioServerSW *server;
	std::vector<RID> sample_rids;
	MixSetup() { server = memnew(AudioServerSW(&samples)); }
	~MixSetup() {
		for (RID s : sample_rids)
			samples.free(s);
		memdelete(server);
	}
	RID sine_sample(AudioServer::SampleFormat p_format, bool p_stereo) {
		const int frames = 44100;
		RID s = samples.sample_create(p_format, p_stereo, frames);
		DVector<uint8_t> d;
		d.resize((int)SampleManagerMallocSW::get_length_bytes(p_format, p_stereo, frames));
		{
			DVector<uint8_t>::Write w = d.write();
			std::vector<int16_t> v = sine_frames(frames, p_stereo ? 2 : 1, 44100);
			for (int i = 0; i < d.size(); i++)
				w[i] = p_format == AudioServer::SAMPLE_FORMAT_PCM16 ? ((const uint8_t *)v.data())[i] : (uint8_t)(v[i % v.size()] >> 8);
		}
		samples.sample_set_data(s, d);
		samples.sample_set_mix_rate(s, 30011);
		samples.sample_set_loop_format(s, AudioServer::SAMPLE_LOOP_FORWARD);
		samples.sample_set_loop_begin(s, 0);
		samples.sample_set_loop_end(s, frames - 4);
		sample_rids.push_back(s);
		return s;
	}
};

struct MixVariant {
	const char *name;
	AudioServer::SampleFormat format;
	bool stereo;
	AudioMixerSW::InterpolationType interp;
	bool filter;
	bool reverb;
};

const MixVariant mix_variants[] = {
	{ "pcm16 mono linear", AudioServer::SAMPLE_FORMAT_PCM16, false, AudioMixerSW::INTERPOLATION_LINEAR, false, false },
	{ "pcm16 mono raw", AudioServer::SAMPLE_FORMAT_PCM16, false, AudioMixerSW::INTERPOLATION_RAW, false, false },
	{ "pcm16 mono cubic", AudioServer::SAMPLE_FORMAT_PCM16, false, AudioMixerSW::INTERPOLATION_CUBIC, false, false },
	{ "pcm16 stereo linear", AudioServer::SAMPLE_FORMAT_PCM16, true, AudioMixerSW::INTERPOLATION_LINEAR, false, false },
	{ "pcm8 mono linear", AudioServer::SAMPLE_FORMAT_PCM8, false, AudioMixerSW::INTERPOLATION_LINEAR, false, false },
	{ "adpcm mono", AudioServer::SAMPLE_FORMAT_IMA_ADPCM, false, AudioMixerSW::INTERPOLATION_LINEAR, false, false },
	{ "adpcm stereo", AudioServer::SAMPLE_FORMAT_IMA_ADPCM, true, AudioMixerSW::INTERPOLATION_LINEAR, false, false },
	{ "pcm16 mono linear filter", AudioServer::SAMPLE_FORMAT_PCM16, false, AudioMixerSW::INTERPOLATION_LINEAR, true, false },
	{ "pcm16 stereo linear filter", AudioServer::SAMPLE_FORMAT_PCM16, true, AudioMixerSW::INTERPOLATION_LINEAR, true, false },
	{ "pcm16 mono linear, 4 rooms", AudioServer::SAMPLE_FORMAT_PCM16, false, AudioMixerSW::INTERPOLATION_LINEAR, false, true },
};

const int MIX_CHUNK = 4096;

void Mixer_Engine(benchmark::State &state) {
	const MixVariant &v = mix_variants[state.range(0)];
	state.SetLabel(v.name);
	MixSetup setup;
	RID sample = setup.sine_sample(v.format, v.stereo);
	// 50 ms at 44100 Hz: 4096-frame chunks.
	AudioMixerSW mixer(&setup.samples, 50, 44100, AudioMixerSW::MIX_CHANNELS_2, true, v.interp);
	for (int i = 0; i < 64; i++) {
		AudioMixer::ChannelID id = mixer.channel_alloc(sample);
		mixer.channel_set_pan(id, (i % 9) / 4.0f - 1.0f, 0, 0);
		mixer.channel_set_volume(id, 0.2f);
		if (v.filter)
			mixer.channel_set_filter(id, AudioMixer::FILTER_LOWPASS, 2000.0f + i * 50, 1.0f, 0.0f);
		if (v.reverb)
			mixer.channel_set_reverb(id, (AudioMixer::ReverbRoomType)(i % 4), 0.3f);
	}
	std::vector<int32_t> out(MIX_CHUNK * 2);
	for (auto _ : state) {
		mixer.mix(out.data(), MIX_CHUNK);
		benchmark::DoNotOptimize(out.data());
	}
	state.counters["x_realtime"] = benchmark::Counter((double)state.iterations() * MIX_CHUNK / 44100.0, benchmark::Counter::kIsRate);
}

/* The plain peer: 64 mono 16-bit voices, linear interpolation in 13-bit
 * fixed point, fixed gains, a loop test per frame, into 32-bit sums. */
void Mixer_PlainC(benchmark::State &state) {
	const int frames = 44100;
	std::vector<int16_t> data = sine_frames(frames + 2, 1, 44100);
	const int64_t end = (int64_t)(frames - 4) << 13;
	const int32_t inc = (int32_t)(30011LL * 8192 / 44100);
	int64_t pos[64];
	int gain_l[64], gain_r[64];
	for (int i = 0; i < 64; i++) {
		pos[i] = 0;
		gain_l[i] = 800 - i;
		gain_r[i] = 100 + i;
	}
	std::vector<int32_t> out(MIX_CHUNK * 2);
	for (auto _ : state) {
		memset(out.data(), 0, out.size() * sizeof(int32_t));
		for (int c = 0; c < 64; c++) {
			int64_t p = pos[c];
			const int gl = gain_l[c], gr = gain_r[c];
			for (int k = 0; k < MIX_CHUNK; k++) {
				const int w = (int)(p >> 13), frac = (int)(p & 0x1FFF);
				const int s = data[w] + (((data[w + 1] - data[w]) * frac) >> 13);
				out[k * 2] += (s * gl) >> 4;
				out[k * 2 + 1] += (s * gr) >> 4;
				p += inc;
				if (p >= end)
					p -= end;
			}
			pos[c] = p;
		}
		benchmark::DoNotOptimize(out.data());
	}
	state.counters["x_realtime"] = benchmark::Counter((double)state.iterations() * MIX_CHUNK / 44100.0, benchmark::Counter::kIsRate);
}

class SineStream : public AudioServer::AudioStream {
	std::vector<int32_t> frame;

public:
	SineStream()
	    : frame(4096 * 2) {
		for (int i = 0; i < 4096 * 2; i++)
			frame[i] = (int32_t)(sin(i * 0.01) * (1 << 28));
	}
	int get_channel_count() const override { return 2; }
	void set_mix_rate(int) override {}
	bool mix(int32_t *p_buffer, int p_frames) override {
		memcpy(p_buffer, frame.data(), (size_t)p_frames * 2 * sizeof(int32_t));
		return true;
	}
	void update() override {}
};

/* One request: 64 voices and 8 streams through audio_server_process, or
 * (range 1) the same parts called one after the other: the mixer, the
 * streams' mix and their sum at the stream gain, the clamp. */
void Server_Process(benchmark::State &state) {
	const bool parts = state.range(0) == 1;
	state.SetLabel(parts ? "sum of parts" : "audio_server_process");
	StepDriver driver;
	driver.set_singleton();
	MixSetup setup;
	setup.server->init();
	RID sample = setup.sine_sample(AudioServer::SAMPLE_FORMAT_PCM16, false);
	std::vector<RID> voices;
	for (int i = 0; i < 64; i++) {
		voices.push_back(setup.server->voice_create());
		setup.server->voice_play(voices.back(), sample);
	}
	std::vector<SineStream> streams(8);
	std::vector<RID> stream_rids;
	for (SineStream &s : streams) {
		stream_rids.push_back(setup.server->audio_stream_create(&s));
		setup.server->stream_set_active(stream_rids.back(), true);
	}
	std::vector<int32_t> out(1024 * 2), chunk(1024 * 2), scratch(1024 * 2);
	driver.request(1024, out.data(), false); // applies the plays
	AudioMixerSW *mixer = (AudioMixerSW *)setup.server->get_mixer();
	for (auto _ : state) {
		if (!parts) {
			driver.request(1024, out.data(), false);
		} else {
			memset(chunk.data(), 0, chunk.size() * sizeof(int32_t));
			mixer->mix(chunk.data(), 1024);
			for (SineStream &s : streams) {
				s.mix(scratch.data(), 1024);
				for (int i = 0; i < 2048; i++)
					chunk[i] += (1228 * (scratch[i] >> 12)) >> 8;
			}
			for (int i = 0; i < 2048; i++) {
				const int32_t v = chunk[i];
				out[i] = (int32_t)((uint32_t)(v < -8388608 ? -8388608 : (v > 8388607 ? 8388607 : v)) << 8);
			}
		}
		benchmark::DoNotOptimize(out.data());
	}
	for (RID v : voices)
		setup.server->free(v);
	for (RID r : stream_rids)
		setup.server->free(r);
	setup.server->finish();
}

/* A 3D sound scene over a started audio server: 16 bounded rooms in a 4 x 4
 * grid, 4 listeners and 256 sources at fixed pseudo-random places, each
 * playing a looping sample on one voice. */
struct SoundScene {
	StepDriver driver;
	MixSetup setup;
	SpatialSoundServerSW *sound;
	RID space;
	std::vector<RID> listeners, rooms, sources;
	std::vector<Transform> listener_xforms;
	std::vector<Vector3> source_places;

	SoundScene() {
		driver.set_singleton();
		setup.server->init();
		sound = memnew(SpatialSoundServerSW);
		sound->init();
		space = sound->space_create();
		for (int i = 0; i < 16; i++) {
			RID room = sound->room_create();
			BSP_Tree bounds;
			bounds.from_aabb(AABB(Vector3(-4, -4, -4), Vector3(8, 8, 8)));
			sound->room_set_bounds(room, bounds);
			sound->room_set_transform(room, Transform(Matrix3(), Vector3((i % 4) * 10 - 15, 0, (i / 4) * 10 - 15)));
			sound->room_set_level(room, i % 3);
			sound->room_set_param(room, SpatialSoundServer::ROOM_PARAM_REVERB_SEND, 0.3f);
			sound->room_set_space(room, space);
			rooms.push_back(room);
		}
		for (int i = 0; i < 4; i++) {
			RID l = sound->listener_create();
			Transform t(Matrix3(Vector3(0, 1, 0), i * 1.5f), Vector3(i * 7 - 10, 1, 3 - i * 5));
			sound->listener_set_transform(l, t);
			sound->listener_set_space(l, space);
			listeners.push_back(l);
			listener_xforms.push_back(sound->listener_get_transform(l));
		}
		RID sample = setup.sine_sample(AudioServer::SAMPLE_FORMAT_PCM16, false);
		uint32_t seed = 12345;
		auto next = [&seed]() {
			seed = seed * 1664525u + 1013904223u;
			return (float)(seed >> 8) / (float)(1 << 24);
		};
		for (int i = 0; i < 256; i++) {
			RID s = sound->source_create(space);
			Vector3 at(next() * 44 - 22, next() * 4 - 2, next() * 44 - 22);
			sound->source_set_transform(s, Transform(Matrix3(Vector3(0, 1, 0), next() * 6), at));
			sound->source_play_sample(s, sample, 44100, 0);
			sources.push_back(s);
			source_places.push_back(at);
		}
		/* No request is made: the mixer's 64 channels would retire all but 64
		 * voices, and the audio server keeps a voice active until it mixes. */
		sound->update(0.016f);
	}
	int active_count() const {
		int n = 0;
		for (RID s : sources)
			n += sound->source_is_voice_active(s, 0);
		return n;
	}
	~SoundScene() {
		sound->free(space);
		for (RID l : listeners)
			sound->free(l);
		for (RID r : rooms)
			sound->free(r);
		sound->finish();
		memdelete(sound);
		setup.server->finish();
	}
};

/* One frame of the update for 256 voices with nothing moved: every
 * listener weighed for every voice, the room found, nothing resent. */
void SpatialSound_Update(benchmark::State &state) {
	SoundScene scene;
	for (auto _ : state)
		scene.sound->update(0.016f);
	if (scene.active_count() != 256)
		state.SkipWithError("not every voice stayed active");
	state.SetItemsProcessed(state.iterations() * 256);
}

float plain_cone(float p_cosine, float p_degrees, float p_db) {
	const float a = (float)(acos(p_cosine) * 57.29577951308232 - p_degrees);
	if (a > 0 && p_degrees < 180)
		return (float)exp(sin((a / (180 - p_degrees)) * 1.5707963267948966) * p_db * 0.11512925464970228);
	return 1.0f;
}

/* The same distances, attenuations, cone and shelf gains and pans as a plain
 * loop over arrays, every source in the default room. The parameters are
 * read at run time, as the server reads them, so no power or exponential
 * folds away; range 1 skips x^1 and e^0 as the server does. */
void SpatialSound_UpdatePlainLoop(benchmark::State &state) {
	const bool shortcuts = state.range(0) == 1;
	state.SetLabel(shortcuts ? "skipping x^1 and e^0" : "every pow and exp");
	auto pw = [shortcuts](double p_base, double p_exp) { return shortcuts && p_exp == 1.0 ? p_base : pow(p_base, p_exp); };
	auto ex = [shortcuts](double p_x) { return shortcuts && p_x == 0.0 ? 1.0 : exp(p_x); };
	SoundScene scene;
	const int n = 256, ln = 4;
	std::vector<Vector3> places = scene.source_places;
	std::vector<Matrix3> bases(n);
	for (int i = 0; i < n; i++)
		bases[i] = scene.sound->source_get_transform(scene.sources[i]).basis;
	// min, max, exp, emission cone and dB, reception cone and dB, floor dB,
	// ratio exp, cutoff, listener dB
	std::vector<float> k = { 1, 100, 1, 180, -6, 60, -6, -24, 1, 5000, 0 };
	benchmark::DoNotOptimize(k.data());
	std::vector<float> volumes(n), gains(n), cutoffs(n);
	std::vector<Vector3> pans(n);
	for (auto _ : state) {
		for (int i = 0; i < n; i++) {
			const Vector3 o = places[i];
			float total = 0;
			for (int l = 0; l < ln; l++) {
				const float d = (float)sqrt(o.distance_squared_to(scene.listener_xforms[l].origin));
				total += d == 0 ? 0.1f : d;
			}
			const float inv = 1.0f / total;
			float sv = 0, sg = 0, sc = 0;
			Vector3 pan;
			for (int l = 0; l < ln; l++) {
				const Transform &lt = scene.listener_xforms[l];
				const Vector3 rel = lt.basis.xform_inv(o - lt.origin);
				const float d = rel.length();
				const float w = inv * d;
				const Vector3 srel = bases[i].xform_inv(lt.origin - o);
				const float sl = srel.length();
				const float cos_e = sl == 0 ? -0.0f : -(srel.z / sl);
				const float x = d >= k[0] ? MIN(d, k[1]) - k[0] : 0;
				const float att = (float)pw(x / (k[0] - k[1]) + 1.0, k[2]);
				const float hf = (float)ex((k[7] - (float)pw(att, k[8]) * k[7]) * 0.11512925464970228);
				const float ce = plain_cone(cos_e, k[3], k[4]);
				const Vector3 dir = d == 0 ? Vector3() : rel / d;
				const float cl = plain_cone(-dir.z, k[5], k[6]);
				sg += cl * ce * (hf * w);
				sv += (float)(ex(k[10] * 0.11512925464970228) * att) * w;
				sc += k[9] * w;
				pan += dir * w;
			}
			volumes[i] = sv;
			gains[i] = sg;
			cutoffs[i] = sc;
			pans[i] = pan;
		}
		benchmark::DoNotOptimize(volumes.data());
		benchmark::DoNotOptimize(gains.data());
		benchmark::DoNotOptimize(cutoffs.data());
		benchmark::DoNotOptimize(pans.data());
	}
	state.SetItemsProcessed(state.iterations() * n);
}

/* The stream mix of both servers: p_place(i) is where source i stands. */
template <class Server, class Place>
void positional_stream_mix(benchmark::State &state, const Place &p_place) {
	const bool plain = state.range(0) == 1;
	state.SetLabel(plain ? "plain filter-and-sum loop" : "internal_buffer_mix");
	StepDriver driver;
	driver.set_singleton();
	MixSetup setup;
	setup.server->init();
	Server *sound = memnew(Server);
	sound->init();
	RID space = sound->space_create();
	RID listener = sound->listener_create();
	sound->listener_set_space(listener, space);
	std::vector<SineStream> streams(8);
	std::vector<RID> sources;
	for (int i = 0; i < 8; i++) {
		RID s = sound->source_create(space);
		sound->source_set_transform(s, p_place(i));
		sound->source_set_audio_stream(s, &streams[i]);
		sources.push_back(s);
	}
	sound->update(0.016f);

	AudioFilterSW filter;
	filter.set_sampling_rate(44100);
	filter.set_cutoff(5000);
	filter.set_gain(0.9f);
	filter.set_resonance(1);
	filter.set_mode(AudioFilterSW::MODE_HIGHSHELF);
	filter.set_stages(1);
	AudioFilterSW::Coeffs c;
	filter.prepare_coefficients(&c);
	float hist[8][2][4] = {};
	std::vector<int32_t> out(1024 * 2), scratch(4096 * 4);
	for (auto _ : state) {
		if (!plain) {
			sound->internal_buffer_mix(out.data(), 1024);
		} else {
			memset(out.data(), 0, out.size() * sizeof(int32_t));
			for (int s = 0; s < 8; s++) {
				streams[s].mix(scratch.data(), 1024);
				const int32_t g[2] = { 30000 + s, 35000 - s };
				for (int i = 0; i < 1024; i++) {
					for (int k = 0; k < 2; k++) {
						float *h = hist[s][k];
						const float x = (float)scratch[i * 2 + k];
						const float y = c.b0 * x + c.b1 * h[2] + c.b2 * h[3] + c.a1 * h[0] + c.a2 * h[1];
						h[1] = h[0];
						h[3] = h[2];
						h[2] = x;
						h[0] = y;
						out[i * 2 + k] += g[k] * ((int32_t)lrintf(y) >> 16);
					}
				}
			}
		}
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * 8 * 1024);
	sound->free(space);
	sound->free(listener);
	sound->finish();
	memdelete(sound);
	setup.server->finish();
}

/* 8 streaming sources of 1024 frames mixed into the internal stream, or
 * (range 1) a plain loop pulling each stream and adding it through the same
 * high shelf at the same gains. */
void SpatialSound_StreamMix(benchmark::State &state) {
	positional_stream_mix<SpatialSoundServerSW>(state, [](int i) { return Transform(Matrix3(), Vector3(i - 4, 0, -2 - i * 3)); });
}

} // namespace

BENCHMARK(Resampler_Engine)->Apply(resampler_args)->Unit(benchmark::kMicrosecond);
BENCHMARK(Resampler_Libsamplerate)->Apply(resampler_args)->Unit(benchmark::kMicrosecond);
BENCHMARK(Filter_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(Filter_PlainC)->Unit(benchmark::kMicrosecond);
BENCHMARK(Reverb_Engine)->DenseRange(0, ReverbSW::REVERB_MODE_MAX - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Reverb_PlainC)->DenseRange(0, ReverbSW::REVERB_MODE_MAX - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Mixer_Engine)->DenseRange(0, sizeof(mix_variants) / sizeof(mix_variants[0]) - 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Mixer_PlainC)->Unit(benchmark::kMicrosecond);
BENCHMARK(Server_Process)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpatialSound_Update)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpatialSound_UpdatePlainLoop)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpatialSound_StreamMix)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// The 2D positional sound update (256 voices, 4 listeners) beside a plain
// loop of the same weights, attenuations, shelf gains, pans and pitch
// factors, and its stream mix of 8 sources beside a plain filter-and-sum
// loop.

namespace {

/* A 2D sound scene over a started audio server: 4 listeners and 256
 * sources at fixed pseudo-random places, each playing a looping sample on
 * one voice. */
struct SoundScene2D {
	StepDriver driver;
	MixSetup setup;
	SpatialSound2DServerSW *sound;
	RID space;
	std::vector<RID> listeners, sources;
	std::vector<Matrix32> listener_xforms;
	std::vector<Vector2> source_places;

	SoundScene2D() {
		driver.set_singleton();
		setup.server->init();
		sound = memnew(SpatialSound2DServerSW);
		sound->init();
		space = sound->space_create();
		for (int i = 0; i < 4; i++) {
			RID l = sound->listener_create();
			sound->listener_set_transform(l, Matrix32(i * 1.5f, Vector2(i * 70 - 100, 30 - i * 50)));
			sound->listener_set_space(l, space);
			listeners.push_back(l);
			listener_xforms.push_back(sound->listener_get_transform(l));
		}
		RID sample = setup.sine_sample(AudioServer::SAMPLE_FORMAT_PCM16, false);
		uint32_t seed = 12345;
		auto next = [&seed]() {
			seed = seed * 1664525u + 1013904223u;
			return (float)(seed >> 8) / (float)(1 << 24);
		};
		for (int i = 0; i < 256; i++) {
			RID s = sound->source_create(space);
			Vector2 at(next() * 440 - 220, next() * 440 - 220);
			sound->source_set_transform(s, Matrix32(next() * 6, at));
			sound->source_play_sample(s, sample, 44100, 0);
			sources.push_back(s);
			source_places.push_back(at);
		}
		/* No request is made: the mixer's 64 channels would retire all but 64
		 * voices, and the audio server keeps a voice active until it mixes. */
		sound->update(0.016f);
	}
	int active_count() const {
		int n = 0;
		for (RID s : sources)
			n += sound->source_is_voice_active(s, 0);
		return n;
	}
	~SoundScene2D() {
		sound->free(space);
		for (RID l : listeners)
			sound->free(l);
		sound->finish();
		memdelete(sound);
		setup.server->finish();
	}
};

/* One frame of the update for 256 voices with nothing moved: every
 * listener weighed for every voice, nothing resent. */
void SpatialSound2D_Update(benchmark::State &state) {
	SoundScene2D scene;
	for (auto _ : state)
		scene.sound->update(0.016f);
	if (scene.active_count() != 256)
		state.SkipWithError("not every voice stayed active");
	state.SetItemsProcessed(state.iterations() * 256);
}

/* The same weights, attenuations, shelf gains, pans and pitch factors as a
 * plain loop over arrays. The parameters are read at run time, as the
 * server reads them, so no power or exponential folds away; range 1 skips
 * x^1 and e^0 as the server does. */
void SpatialSound2D_UpdatePlainLoop(benchmark::State &state) {
	const bool shortcuts = state.range(0) == 1;
	state.SetLabel(shortcuts ? "skipping x^1 and e^0" : "every pow and exp");
	auto pw = [shortcuts](double p_base, double p_exp) { return shortcuts && p_exp == 1.0 ? p_base : pow(p_base, p_exp); };
	auto ex = [shortcuts](double p_x) { return shortcuts && p_x == 0.0 ? 1.0 : exp(p_x); };
	SoundScene2D scene;
	const int n = 256, ln = 4;
	const std::vector<Vector2> places = scene.source_places;
	// min, max, exp, floor dB, ratio exp, cutoff, listener dB, pan range, pitch
	std::vector<float> k = { 1, 100, 1, -24, 1, 5000, 0, 128, 1 };
	benchmark::DoNotOptimize(k.data());
	std::vector<float> volumes(n), gains(n), cutoffs(n), pitches(n);
	std::vector<Vector2> pans(n);
	for (auto _ : state) {
		for (int i = 0; i < n; i++) {
			const Vector2 o = places[i];
			float total = 0;
			for (int l = 0; l < ln; l++) {
				const float d = o.distance_to(scene.listener_xforms[l].elements[2]);
				total += d == 0 ? 0.1f : d;
			}
			const float inv = 1.0f / total;
			float sv = 0, sg = 0, sc = 0, sp = 0;
			Vector2 pan;
			for (int l = 0; l < ln; l++) {
				const Matrix32 &lt = scene.listener_xforms[l];
				const Vector2 rel = -lt.basis_xform_inv(o - lt.elements[2]);
				const float d = rel.length();
				const float w = inv * d;
				const float held = d < k[0] ? k[0] : MIN(d, k[1]);
				const float att = (float)pw((held - k[0]) / (k[0] - k[1]) + 1.0, k[2]);
				const float hf = (float)ex((k[3] - (float)pw(att, k[4]) * k[3]) * 0.11512925464970228);
				Vector2 dir = d == 0 ? Vector2() : rel / d;
				if (k[7] > held)
					dir *= held / k[7];
				sv += (float)(ex(k[6] * 0.11512925464970228) * att) * w;
				sg += hf * w;
				sc += w * k[5];
				pan += dir * w;
				sp += k[8] * w;
			}
			volumes[i] = sv;
			gains[i] = sg;
			cutoffs[i] = sc;
			pans[i] = pan;
			pitches[i] = sp;
		}
		benchmark::DoNotOptimize(volumes.data());
		benchmark::DoNotOptimize(gains.data());
		benchmark::DoNotOptimize(cutoffs.data());
		benchmark::DoNotOptimize(pans.data());
		benchmark::DoNotOptimize(pitches.data());
	}
	state.SetItemsProcessed(state.iterations() * n);
}

/* 8 streaming sources of 1024 frames mixed into the internal stream, or
 * (range 1) a plain loop pulling each stream and adding it through the same
 * high shelf at the same gains. */
void SpatialSound2D_StreamMix(benchmark::State &state) {
	positional_stream_mix<SpatialSound2DServerSW>(state, [](int i) { return Matrix32(0, Vector2(i * 8 - 32, -20 - i * 3)); });
}

} // namespace

BENCHMARK(SpatialSound2D_Update)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpatialSound2D_UpdatePlainLoop)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(SpatialSound2D_StreamMix)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
