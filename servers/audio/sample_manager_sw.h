/* SampleManagerSW: where the software audio server keeps its samples, and
 * SampleManagerMallocSW, the store that keeps them in ordinary memory: 8-bit,
 * 16-bit or IMA-ADPCM data, mono or stereo, with a rate, a loop and a
 * description, by RID. Every data block carries 16 zeroed bytes past the data
 * so the mixer may read one frame beyond the end; loop points stay within
 * 0..length. The mixing thread reads samples until the audio server is
 * finished, so the store is deleted after the server; the table changes under
 * the server's lock, and the setters' callers hold that lock. */
#ifndef SAMPLE_MANAGER_SW_H
#define SAMPLE_MANAGER_SW_H

#include "core/dvector.h"
#include "core/rid.h"
#include "core/ustring.h"
#include "servers/audio_server.h"

class SampleManagerSW {
public:
	/* An empty RID, with a report, for a negative length, an unknown format
	 * or a size that does not fit in 32 bits. */
	virtual RID sample_create(AudioServer::SampleFormat p_format, bool p_stereo, int p_length) = 0;

	virtual void sample_set_description(RID p_sample, const String &p_description) = 0;
	virtual String sample_get_description(RID p_sample) const = 0;

	virtual AudioServer::SampleFormat sample_get_format(RID p_sample) const = 0;
	virtual bool sample_is_stereo(RID p_sample) const = 0;
	virtual int sample_get_length(RID p_sample) const = 0;

	/* The buffer must hold exactly the sample's bytes. */
	virtual void sample_set_data(RID p_sample, const DVector<uint8_t> &p_buffer) = 0;
	virtual DVector<uint8_t> sample_get_data(RID p_sample) const = 0;
	/* The data block itself, valid until the sample is freed. */
	virtual const void *sample_get_data_ptr(RID p_sample) const = 0;

	virtual void sample_set_mix_rate(RID p_sample, int p_rate) = 0;
	virtual int sample_get_mix_rate(RID p_sample) const = 0;

	virtual void sample_set_loop_format(RID p_sample, AudioServer::SampleLoopFormat p_format) = 0;
	virtual AudioServer::SampleLoopFormat sample_get_loop_format(RID p_sample) const = 0;

	virtual void sample_set_loop_begin(RID p_sample, int p_pos) = 0;
	virtual int sample_get_loop_begin(RID p_sample) const = 0;

	virtual void sample_set_loop_end(RID p_sample, int p_pos) = 0;
	virtual int sample_get_loop_end(RID p_sample) const = 0;

	virtual bool is_sample(RID p_sample) const = 0;
	virtual void free(RID p_sample) = 0;

	/* The loop the mixer plays: the stored loop format, or SAMPLE_LOOP_NONE
	 * when the loop is empty (its end not above its begin), which would
	 * otherwise wrap the play position outside the data. */
	AudioServer::SampleLoopFormat sample_get_playable_loop_format(RID p_sample) const;

	virtual ~SampleManagerSW() {}
};

class SampleManagerMallocSW : public SampleManagerSW {
	struct Sample {
		void *data = nullptr; // length_bytes + PADDING_BYTES bytes
		int length = 0;
		int length_bytes = 0;
		AudioServer::SampleFormat format = AudioServer::SAMPLE_FORMAT_PCM8;
		bool stereo = false;
		AudioServer::SampleLoopFormat loop_format = AudioServer::SAMPLE_LOOP_NONE;
		int loop_begin = 0;
		int loop_end = 0;
		int mix_rate = 44100;
		String description;
	};

	mutable RID_Owner<Sample> sample_owner;

	void _free_sample(RID p_sample, Sample *p_record);

public:
	enum {
		PADDING_BYTES = 16
	};

	/* The bytes of p_length frames by the format's size rule, or -1 when the
	 * format is unknown, the length negative or the size beyond 32 bits. */
	static int64_t get_length_bytes(AudioServer::SampleFormat p_format, bool p_stereo, int64_t p_length);

	RID sample_create(AudioServer::SampleFormat p_format, bool p_stereo, int p_length) override;

	void sample_set_description(RID p_sample, const String &p_description) override;
	String sample_get_description(RID p_sample) const override;

	AudioServer::SampleFormat sample_get_format(RID p_sample) const override;
	bool sample_is_stereo(RID p_sample) const override;
	int sample_get_length(RID p_sample) const override;

	void sample_set_data(RID p_sample, const DVector<uint8_t> &p_buffer) override;
	DVector<uint8_t> sample_get_data(RID p_sample) const override;
	const void *sample_get_data_ptr(RID p_sample) const override;

	void sample_set_mix_rate(RID p_sample, int p_rate) override;
	int sample_get_mix_rate(RID p_sample) const override;

	void sample_set_loop_format(RID p_sample, AudioServer::SampleLoopFormat p_format) override;
	AudioServer::SampleLoopFormat sample_get_loop_format(RID p_sample) const override;

	void sample_set_loop_begin(RID p_sample, int p_pos) override;
	int sample_get_loop_begin(RID p_sample) const override;

	void sample_set_loop_end(RID p_sample, int p_pos) override;
	int sample_get_loop_end(RID p_sample) const override;

	bool is_sample(RID p_sample) const override;
	void free(RID p_sample) override;

	SampleManagerMallocSW() {}
	/* Reports and frees every sample still held. */
	~SampleManagerMallocSW() override;
};

#endif // SAMPLE_MANAGER_SW_H
