/* VoiceRBSW: the ring that carries voice commands from the thread that calls
 * the audio server's voice operations to the mixing thread, which drains it
 * between mix chunks. One producer, one consumer, no lock and no system call:
 * commands are copied by value through a fixed array, and each side publishes
 * its position (release) only after its copy is complete, the other side
 * reading it (acquire). One slot always stays free, so 1023 commands fit; a
 * command pushed into a full ring is dropped silently. */
#ifndef VOICE_RB_SW_H
#define VOICE_RB_SW_H

#include <atomic>

#include "core/error_macros.h"
#include "core/rid.h"
#include "servers/audio_server.h"

class VoiceRBSW {
public:
	enum {
		RING_SIZE = 1024
	};

	struct Command {
		enum Type : int {
			COMMAND_NONE,
			COMMAND_PLAY,
			COMMAND_STOP,
			COMMAND_SET_VOLUME,
			COMMAND_SET_PAN,
			COMMAND_SET_FILTER,
			COMMAND_SET_CHORUS,
			COMMAND_SET_REVERB,
			COMMAND_SET_MIX_RATE,
			COMMAND_SET_POSITIONAL,
			COMMAND_REFRESH_FX_VOLUMES
		};

		int type = COMMAND_NONE;
		RID voice;
		RID sample; // only for COMMAND_PLAY

		union {
			struct {
				float volume;
			} volume;

			struct {
				float pan, depth, height;
			} pan;

			struct {
				AudioServer::FilterType filter_type;
				float cutoff;
				float resonance;
				float gain;
			} filter;

			struct {
				float send;
			} chorus;

			struct {
				float send;
				AudioServer::ReverbRoomType room;
			} reverb;

			struct {
				int mix_rate;
			} mix_rate;

			struct {
				bool positional;
			} positional;

			struct {
				float scale;
			} fx_volume;
		};

		Command() { filter = { AudioServer::FILTER_NONE, 0.0f, 0.0f, 0.0f }; }
	};

private:
	Command commands[RING_SIZE];
	std::atomic<int> read_pos{ 0 };
	std::atomic<int> write_pos{ 0 };

public:
	/* Producer side. */
	_FORCE_INLINE_ void push_command(const Command &p_command) {
		int write = write_pos.load(std::memory_order_relaxed);
		int next = (write + 1) & (RING_SIZE - 1);
		if (next == read_pos.load(std::memory_order_acquire))
			return; // full: the command is lost
		commands[write] = p_command;
		write_pos.store(next, std::memory_order_release);
	}

	/* Consumer side. */
	_FORCE_INLINE_ bool has_commands() const {
		return read_pos.load(std::memory_order_relaxed) != write_pos.load(std::memory_order_acquire);
	}

	_FORCE_INLINE_ Command pop_command() {
		int read = read_pos.load(std::memory_order_relaxed);
		ERR_FAIL_COND_TEXT_V(read == write_pos.load(std::memory_order_acquire), "read_pos==write_pos", Command());
		Command command = commands[read];
		read_pos.store((read + 1) & (RING_SIZE - 1), std::memory_order_release);
		return command;
	}
};

#endif // VOICE_RB_SW_H
