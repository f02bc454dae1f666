/* Sample: one piece of sampled sound. The bytes live in the audio server's
 * sample behind sample_rid, never here; the resource keeps the values that
 * describe it (format, channels, length, rate, loop), forwards each change to
 * the server and stores what it was given, whatever the server kept. Its
 * stored form carries the bytes in the "data" dictionary, which must come
 * ahead of the rate and the loop: loading it recreates the server sample. */
#ifndef SAMPLE_H
#define SAMPLE_H

#include "core/resource.h"
#include "servers/audio_server.h"

class Sample : public Resource {
	OBJ_TYPE(Sample, Resource);

public:
	enum Format : int {
		FORMAT_PCM8 = AudioServer::SAMPLE_FORMAT_PCM8,
		FORMAT_PCM16 = AudioServer::SAMPLE_FORMAT_PCM16,
		FORMAT_IMA_ADPCM = AudioServer::SAMPLE_FORMAT_IMA_ADPCM
	};

	enum LoopFormat : int {
		LOOP_NONE = AudioServer::SAMPLE_LOOP_NONE,
		LOOP_FORWARD = AudioServer::SAMPLE_LOOP_FORWARD,
		LOOP_PING_PONG = AudioServer::SAMPLE_LOOP_PING_PONG
	};

private:
	Format format = FORMAT_PCM8;
	int length = 0;
	bool stereo = false;
	LoopFormat loop_format = LOOP_NONE;
	int loop_begin = 0;
	int loop_end = 0;
	int mix_rate = 44100;
	RID sample_rid;

	void _free_server_sample();
	void _set_data(const Dictionary &p_data);
	Dictionary _get_data() const;

protected:
	static void _bind_methods();

public:
	/* Binary files of samples end in ".smp". */
	static void register_custom_data_to_otdb();

	virtual RID get_rid() const override { return sample_rid; }
	virtual String get_base_extension() const override { return "smp"; }

	/* A length below 1 changes nothing. Otherwise a new server sample, at
	 * 44100 Hz without a loop, replaces the old one. */
	void create(Format p_format, bool p_stereo, int p_length);

	Format get_format() const { return format; }
	bool is_stereo() const { return stereo; }
	int get_length() const { return length; }

	/* Handed to the server sample unchecked; ignored without one. */
	void set_data(const DVector<uint8_t> &p_buffer);
	DVector<uint8_t> get_data() const;

	void set_mix_rate(int p_rate);
	int get_mix_rate() const { return mix_rate; }
	void set_loop_format(LoopFormat p_format);
	LoopFormat get_loop_format() const { return loop_format; }
	void set_loop_begin(int p_pos);
	int get_loop_begin() const { return loop_begin; }
	void set_loop_end(int p_pos);
	int get_loop_end() const { return loop_end; }

	Sample() {}
	~Sample();
};

#endif // SAMPLE_H
