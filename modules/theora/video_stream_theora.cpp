/* The Theora playback: the file is read 4096 bytes at a time into libogg's
 * synchroniser only when the decoders run out of packets; the first Theora
 * stream and the Vorbis stream numbered audio_track are taken. The picture
 * clock runs behind `time` by the audio output delay and the delay
 * compensation. The stream information and the end message go straight to
 * the process's standard streams. Every update ends: when the file runs out
 * and no picture can become ready, the stream has ended. */
#include "modules/theora/video_stream_theora.h"

#include <cstdio>
#include <cstring>

#include "core/globals.h"
#include "core/image.h"
#include "core/io/image_loader.h"
#include "core/os/memory.h"
#include "modules/theora/pcm_to_s16.h"
#include "modules/theora/yuv_to_rgba.h"
#include "servers/audio_server.h"

int VideoStreamPlaybackTheora::buffer_data() {
	char *buffer = ogg_sync_buffer(&sync_state, READ_CHUNK);
	if (!buffer)
		return 0;
	const int bytes = file->get_buffer((uint8_t *)buffer, READ_CHUNK);
	const int got = bytes > 0 ? bytes : 0;
	ogg_sync_wrote(&sync_state, got);
	return got;
}

void VideoStreamPlaybackTheora::queue_page(ogg_page *p_page) {
	if (theora_headers) {
		ogg_stream_pagein(&theora_stream, p_page);
		if (theora_stream.e_o_s)
			theora_eos = true;
	}
	if (vorbis_headers) {
		ogg_stream_pagein(&vorbis_stream, p_page);
		if (vorbis_stream.e_o_s)
			vorbis_eos = true;
	}
}

void VideoStreamPlaybackTheora::clear() {
	if (!file)
		return;
	if (vorbis_headers) {
		ogg_stream_clear(&vorbis_stream);
		if (audio_synthesis) {
			vorbis_block_clear(&audio_block);
			vorbis_dsp_clear(&audio_dsp);
		}
	}
	audio_synthesis = false;
	// Both codecs' info and comment are set up whenever a file is open;
	// clearing them again after a stream was dropped frees nothing twice.
	vorbis_comment_clear(&audio_comment);
	vorbis_info_clear(&audio_info);
	if (theora_headers)
		ogg_stream_clear(&theora_stream);
	if (decoder) {
		th_decode_free(decoder);
		decoder = nullptr;
	}
	th_comment_clear(&video_comment);
	th_info_clear(&video_info);
	ogg_sync_clear(&sync_state);

	theora_headers = 0;
	vorbis_headers = 0;
	frame_time = 0;
	theora_eos = false;
	vorbis_eos = false;
	memdelete(file);
	file = nullptr;
	playing = false;
}

/* Beginning-of-stream pages: each opens a test stream whose first packet
 * decides whether it is the Theora stream, the chosen Vorbis stream or
 * neither. Ends at the first other page (queued) or at the end of the file. */
void VideoStreamPlaybackTheora::read_stream_starts(th_setup_info **r_setup) {
	int skip = audio_track;
	while (true) {
		const int ready = ogg_sync_pageout(&sync_state, &page);
		if (ready < 0)
			continue; // bytes skipped to the next page
		if (ready == 0) {
			if (buffer_data() == 0)
				return;
			continue;
		}
		if (!ogg_page_bos(&page)) {
			queue_page(&page);
			return;
		}
		ogg_stream_state test;
		ogg_stream_init(&test, ogg_page_serialno(&page));
		ogg_stream_pagein(&test, &page);
		ogg_packet packet;
		const bool has_packet = ogg_stream_packetout(&test, &packet) == 1;
		if (has_packet && !theora_headers && th_decode_headerin(&video_info, &video_comment, r_setup, &packet) >= 0) {
			memcpy(&theora_stream, &test, sizeof(test));
			theora_headers = 1;
		} else if (has_packet && !vorbis_headers && vorbis_synthesis_headerin(&audio_info, &audio_comment, &packet) == 0) {
			if (skip == 0) {
				memcpy(&vorbis_stream, &test, sizeof(test));
				vorbis_headers = 1;
			} else {
				skip--;
				vorbis_comment_clear(&audio_comment);
				vorbis_info_clear(&audio_info);
				vorbis_info_init(&audio_info);
				vorbis_comment_init(&audio_comment);
				ogg_stream_clear(&test);
			}
		} else {
			ogg_stream_clear(&test);
		}
	}
}

/* The second and third header packets of the streams taken; false (after
 * clear()) on a rejected header or the end of the file. */
bool VideoStreamPlaybackTheora::read_remaining_headers(th_setup_info **r_setup) {
	ogg_packet packet;
	while ((theora_headers && theora_headers < 3) || (vorbis_headers && vorbis_headers < 3)) {
		while (theora_headers && theora_headers < 3) {
			const int got = ogg_stream_packetout(&theora_stream, &packet);
			if (got == 0)
				break;
			if (got < 0 || th_decode_headerin(&video_info, &video_comment, r_setup, &packet) <= 0) {
				fprintf(stderr, "Error parsing Theora stream headers; corrupt stream?\n");
				clear();
				return false;
			}
			theora_headers++;
		}
		while (vorbis_headers && vorbis_headers < 3) {
			const int got = ogg_stream_packetout(&vorbis_stream, &packet);
			if (got == 0)
				break;
			if (got < 0 || vorbis_synthesis_headerin(&audio_info, &audio_comment, &packet) != 0) {
				fprintf(stderr, "Error parsing Vorbis stream headers; corrupt stream?\n");
				clear();
				return false;
			}
			vorbis_headers++;
		}
		const int ready = ogg_sync_pageout(&sync_state, &page);
		if (ready > 0) {
			queue_page(&page);
		} else if (ready == 0 && buffer_data() == 0) {
			fprintf(stderr, "End of file while searching for codec headers.\n");
			clear();
			return false;
		}
	}
	return true;
}

/* The decoder and the texture. A picture larger than an Image may be, whose
 * size would otherwise reach 20 and 24 bits and overflow the byte count, a
 * frame over the picture budget of the file's source (libtheora sizes its
 * planes by the frame the header states), or a decoder that cannot be made,
 * leaves the file without a Theora stream. */
void VideoStreamPlaybackTheora::start_theora(th_setup_info *p_setup) {
	const int64_t x = video_info.pic_x, y = video_info.pic_y;
	int64_t width = ((x + video_info.frame_width + 1) & ~int64_t(1)) - (x & ~int64_t(1));
	int64_t height = ((y + video_info.frame_height + 1) & ~int64_t(1)) - (y & ~int64_t(1));
	if (width > Image::MAX_WIDTH || height > Image::MAX_HEIGHT) {
		ERR_PRINT("The Theora picture of " + itos(width) + "x" + itos(height) + " is larger than an image may be; the file plays without its video.");
	} else if (ImageLoader::fits_pixel_budget_for(file_name, video_info.frame_width, video_info.frame_height)) {
		decoder = th_decode_alloc(&video_info, p_setup);
		if (!decoder)
			ERR_PRINT("The Theora decoder could not be set up; the file plays without its video.");
	}
	if (!decoder) {
		ogg_stream_clear(&theora_stream);
		theora_headers = 0;
		th_comment_clear(&video_comment);
		th_info_clear(&video_info);
		return;
	}

	printf("Ogg logical stream %lx is Theora %dx%d %.02f fps", (unsigned long)(uint32_t)theora_stream.serialno, (int)video_info.pic_width, (int)video_info.pic_height, (double)video_info.fps_numerator / video_info.fps_denominator);
	switch (video_info.pixel_fmt) {
		case TH_PF_420:
			printf(" 4:2:0 video\n");
			break;
		case TH_PF_422:
			printf(" 4:2:2 video\n");
			break;
		case TH_PF_444:
			printf(" 4:4:4 video\n");
			break;
		default:
			printf(" video\n  (UNKNOWN Chroma sampling!)\n");
			break;
	}
	pixel_format = video_info.pixel_fmt;
	if (video_info.pic_width != video_info.frame_width || video_info.pic_height != video_info.frame_height)
		printf("  Frame content is %dx%d with offset (%d,%d).\n", (int)video_info.frame_width, (int)video_info.frame_height, (int)video_info.pic_x, (int)video_info.pic_y);
	int level = 0;
	th_decode_ctl(decoder, TH_DECCTL_SET_PPLEVEL, &level, sizeof(level));

	// An odd offset makes the size up to 2 pixels wider or taller than the
	// decoded planes; the conversion must not read past them.
	if (width > video_info.frame_width)
		width = video_info.frame_width;
	if (height > video_info.frame_height)
		height = video_info.frame_height;
	size.x = (int)width;
	size.y = (int)height;
	texture->create(size.x, size.y, Image::FORMAT_RGBA, ImageTexture::FLAG_FILTER | ImageTexture::FLAG_VIDEO_SURFACE);
}

void VideoStreamPlaybackTheora::start_vorbis() {
	if (vorbis_synthesis_init(&audio_dsp, &audio_info) != 0) {
		ERR_PRINT("The Vorbis decoder could not be set up; the file plays without its sound.");
		ogg_stream_clear(&vorbis_stream);
		vorbis_headers = 0;
		return;
	}
	vorbis_block_init(&audio_dsp, &audio_block);
	audio_synthesis = true;
	fprintf(stderr, "Ogg logical stream %lx is Vorbis %d channel %ld Hz audio.\n", (unsigned long)(uint32_t)vorbis_stream.serialno, audio_info.channels, audio_info.rate);
}

void VideoStreamPlaybackTheora::set_file(const String &p_file) {
	ERR_FAIL_COND(playing);
	file_name = p_file;
	clear(); // a file already open goes with everything it set up
	file = FileAccess::open(p_file, FileAccess::READ);
	ERR_FAIL_COND(!file);

	ogg_sync_init(&sync_state);
	vorbis_info_init(&audio_info);
	vorbis_comment_init(&audio_comment);
	th_comment_init(&video_comment);
	th_info_init(&video_info);
	theora_eos = false;
	vorbis_eos = false;

	th_setup_info *setup = nullptr;
	read_stream_starts(&setup);
	if (!read_remaining_headers(&setup)) {
		th_setup_free(setup);
		return;
	}
	if (theora_headers) {
		start_theora(setup);
	} else {
		th_comment_clear(&video_comment);
		th_info_clear(&video_info);
	}
	th_setup_free(setup);
	if (vorbis_headers) {
		start_vorbis();
	} else {
		vorbis_comment_clear(&audio_comment);
		vorbis_info_clear(&audio_info);
	}
	playing = false;
	time = 0;
	audio_frames_written = 0;
}

float VideoStreamPlaybackTheora::get_time() const {
	const AudioServer *as = AudioServer::get_singleton();
	const double delay = as ? as->get_output_delay() : 0.0;
	return (float)(time - delay - delay_compensation);
}

void VideoStreamPlaybackTheora::video_write() {
	th_ycbcr_buffer planes;
	if (th_decode_ycbcr_out(decoder, planes) != 0)
		return;
	// The size never exceeds the frame, whose planes libtheora hands out.
	if (planes[0].width < size.x || planes[0].height < size.y)
		return;
	// 4:2:0 halves the chroma both ways, 4:2:2 across only, 4:4:4 neither;
	// any other format converts nothing and the texture keeps its picture.
	YUVToRGBA convert = nullptr;
	switch (pixel_format) {
		case TH_PF_420: convert = yuv_to_rgba_for(1, 1); break;
		case TH_PF_422: convert = yuv_to_rgba_for(1, 0); break;
		case TH_PF_444: convert = yuv_to_rgba_for(0, 0); break;
		default: return;
	}
	frame_data.show(
	        size.x, size.y, [&](uint8_t *p_pixels) { convert(planes[0].data, planes[1].data, planes[2].data, planes[0].stride, planes[1].stride, size.x, size.y, p_pixels); }, texture.ptr());
}

void VideoStreamPlaybackTheora::play() {
	if (playing)
		stop();
	else
		time = 0;
	// Without a file (it could not be opened or reopened, or its headers
	// were cut or refused, as set_file reported) no update could ever end
	// the play.
	if (!file)
		return;
	playing = true;
	const Globals *globals = Globals::get_singleton();
	delay_compensation = globals ? (double)globals->get("audio/video_delay_compensation_ms") * 0.001 : 0.0;
}

void VideoStreamPlaybackTheora::stop() {
	if (playing) {
		clear();
		set_file(file_name);
	}
	playing = false;
	time = 0;
}

bool VideoStreamPlaybackTheora::hand_on_audio(bool &r_audio_done) {
	const int channels = audio_info.channels;
	const float rate = (float)audio_info.rate;
	bool progress = false;
	while (vorbis_headers) {
		float **pcm;
		const int pending = vorbis_synthesis_pcmout(&audio_dsp, &pcm);
		if (pending > 0) {
			const int chunk = AUDIO_CHUNK / channels;
			int16_t samples[AUDIO_CHUNK];
			int consumed = 0;
			bool short_taken = false;
			while (consumed < pending) {
				const int offered = MIN(pending - consumed, chunk);
				interleave_pcm_to_s16(pcm, channels, consumed, offered, samples);
				int taken = mix_callback ? mix_callback(mix_udata, samples, offered) : offered;
				taken = CLAMP(taken, 0, offered);
				consumed += taken;
				if (taken < offered) {
					short_taken = true;
					break;
				}
			}
			vorbis_synthesis_read(&audio_dsp, consumed);
			audio_frames_written += consumed;
			progress = progress || consumed > 0;
			r_audio_done = (float)audio_frames_written / rate > frame_time;
			if (short_taken)
				return progress;
		} else {
			ogg_packet packet;
			const int got = ogg_stream_packetout(&vorbis_stream, &packet);
			if (got == 0)
				return progress;
			if (got < 0)
				continue; // a gap: the next packet follows it
			if (vorbis_synthesis(&audio_block, &packet) == 0)
				vorbis_synthesis_blockin(&audio_dsp, &audio_block);
			progress = true;
			r_audio_done = (float)audio_frames_written / rate > frame_time;
		}
	}
	return progress;
}

bool VideoStreamPlaybackTheora::decode_video(bool &r_stopped) {
	ogg_packet packet;
	while (theora_headers) {
		const int got = ogg_stream_packetout(&theora_stream, &packet);
		if (got < 0)
			continue;
		if (got == 0) {
			if (file && theora_eos) {
				printf("video done, stopping\n");
				stop();
				r_stopped = true;
			}
			return false;
		}
		if (packet.granulepos >= 0)
			th_decode_ctl(decoder, TH_DECCTL_SET_GRANPOS, &packet.granulepos, sizeof(packet.granulepos));
		ogg_int64_t granule = 0;
		if (th_decode_packetin(decoder, &packet, &granule) == 0) {
			frame_time = th_granule_time(decoder, granule);
			if (frame_time >= get_time())
				return true;
		}
	}
	return false;
}

void VideoStreamPlaybackTheora::update(float p_delta) {
	if (!file || !playing || paused)
		return;
	time += p_delta;
	if (frame_time > get_time())
		return;

	bool frame_ready = false;
	bool audio_done = !vorbis_headers;
	while (true) {
		const bool audio_moved = hand_on_audio(audio_done);
		if (theora_headers && !frame_ready) {
			bool stopped = false;
			frame_ready = decode_video(stopped);
			if (stopped)
				return;
		}
		// The file has ended once a read brings nothing and no page was
		// left in the synchroniser.
		bool file_ended = false;
		if (!frame_ready || !audio_done) {
			file_ended = buffer_data() == 0;
			int ready;
			while ((ready = ogg_sync_pageout(&sync_state, &page)) != 0) {
				if (ready > 0) {
					queue_page(&page);
					file_ended = false;
				}
			}
		}
		if (file_ended && !frame_ready) {
			// Nothing left to read and no picture to come: the stream has
			// ended even without its end-of-stream page (or with no video).
			printf("video done, stopping\n");
			stop();
			return;
		}
		// At the end of the file, sound that no longer moves (a receiver that
		// takes nothing, a stream cut short) is not waited for.
		if (frame_ready && (audio_done || vorbis_eos || (file_ended && !audio_moved))) {
			video_write();
			return;
		}
	}
}

void VideoStreamPlaybackTheora::set_mix_callback(AudioMixCallback p_callback, void *p_userdata) {
	mix_callback = p_callback;
	mix_udata = p_userdata;
}

int VideoStreamPlaybackTheora::get_channels() const {
	return vorbis_headers ? audio_info.channels : 0;
}

int VideoStreamPlaybackTheora::get_mix_rate() const {
	return vorbis_headers ? (int)audio_info.rate : 0;
}

VideoStreamPlaybackTheora::VideoStreamPlaybackTheora() {
	memset(&sync_state, 0, sizeof(sync_state));
	memset(&page, 0, sizeof(page));
	memset(&vorbis_stream, 0, sizeof(vorbis_stream));
	memset(&theora_stream, 0, sizeof(theora_stream));
	memset(&video_info, 0, sizeof(video_info));
	memset(&video_comment, 0, sizeof(video_comment));
	memset(&audio_info, 0, sizeof(audio_info));
	memset(&audio_dsp, 0, sizeof(audio_dsp));
	memset(&audio_block, 0, sizeof(audio_block));
	memset(&audio_comment, 0, sizeof(audio_comment));
	texture = Ref<ImageTexture>(memnew(ImageTexture));
}

VideoStreamPlaybackTheora::~VideoStreamPlaybackTheora() {
	clear();
}

Ref<VideoStreamPlayback> VideoStreamTheora::instance_playback() {
	Ref<VideoStreamPlaybackTheora> pb = memnew(VideoStreamPlaybackTheora);
	pb->set_audio_track(audio_track);
	pb->set_file(file);
	return pb;
}

RES ResourceFormatLoaderVideoStreamTheora::load(const String &p_path, const String &p_original_path, Error *r_error) {
	(void)p_original_path;
	if (r_error)
		*r_error = ERR_FILE_CANT_OPEN;
	VideoStreamTheora *stream = memnew(VideoStreamTheora);
	stream->set_file(p_path);
	if (r_error)
		*r_error = OK;
	return Ref<VideoStreamTheora>(stream);
}

void ResourceFormatLoaderVideoStreamTheora::get_recognized_extensions(List<String> *p_extensions) const {
	p_extensions->push_back("ogm");
	p_extensions->push_back("ogv");
}

bool ResourceFormatLoaderVideoStreamTheora::handles_type(const String &p_type) const {
	return p_type == "VideoStream" || p_type == "VideoStreamTheora";
}

String ResourceFormatLoaderVideoStreamTheora::get_resource_type(const String &p_path) const {
	const String ext = p_path.extension().to_lower();
	if (ext == "ogm" || ext == "ogv")
		return "VideoStreamTheora";
	return "";
}
