/* The recording main loop's record. */
#include "tests/main/startup_fixture.h"

#include "core/globals.h"
#include "core/input_map.h"
#include "core/io/file_access_pack.h"
#include "core/message_queue.h"
#include "core/os/input.h"
#include "core/path_remap.h"
#include "core/translation.h"
#include "servers/audio_server.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/spatial_sound_2d_server.h"
#include "servers/spatial_sound_server.h"
#include "servers/visual_server.h"

// Keeps the records that start-up tests read after the OS and the main loop are gone, and takes
// stock of the engine's singletons. The OS's teardown overrides add lines to `teardown`, each
// built with startup_singletons_alive(), while the loop's own destructor writes to
// `alive_at_delete`. All of these are static members, so they outlive the objects that fill them
// and keep growing within one process until a test clears them.
std::vector<std::string> OS_ServerTest::teardown;

// The states are read as the table is built, so the text is a snapshot. "servers" stands for seven
// singletons at once and is left out as soon as one of them is gone. With only Globals and
// PackedData alive the result is "Globals, PackedData"; with nothing alive it is "none", never an
// empty text.
std::string startup_singletons_alive() {
	const struct {
		const char *name;
		bool alive;
	} singletons[] = {
		{ "main loop", OS::get_singleton() && OS::get_singleton()->get_main_loop() },
		{ "servers", VisualServer::get_singleton() && AudioServer::get_singleton() && SpatialSoundServer::get_singleton() && SpatialSound2DServer::get_singleton() && PhysicsServer::get_singleton() && Physics2DServer::get_singleton() && Input::get_singleton() },
		{ "Globals", Globals::get_singleton() != nullptr },
		{ "InputMap", InputMap::get_singleton() != nullptr },
		{ "PathRemap", PathRemap::get_singleton() != nullptr },
		{ "TranslationServer", TranslationServer::get_singleton() != nullptr },
		{ "MessageQueue", MessageQueue::get_singleton() != nullptr },
		{ "PackedData", PackedData::get_singleton() != nullptr },
	};
	std::string out;
	for (const auto &s : singletons) {
		if (!s.alive)
			continue;
		if (!out.empty())
			out += ", ";
		out += s.name;
	}
	return out.empty() ? "none" : out;
}

std::vector<LoopCall> RecordingLoop::calls;
std::vector<std::string> RecordingLoop::alive_at_delete;
int RecordingLoop::quit_after = 0;
bool RecordingLoop::idle_answer = false;
int RecordingLoop::iteration_count = 0;

// Unlike the joined "servers" entry above, each server is asked on its own here, so a test can
// tell which one went before the loop.
RecordingLoop::~RecordingLoop() {
	calls.push_back({ "deleted", 0 });
	const struct {
		const char *name;
		bool alive;
	} singletons[] = {
		{ "VisualServer", VisualServer::get_singleton() != nullptr },
		{ "AudioServer", AudioServer::get_singleton() != nullptr },
		{ "SpatialSoundServer", SpatialSoundServer::get_singleton() != nullptr },
		{ "SpatialSound2DServer", SpatialSound2DServer::get_singleton() != nullptr },
		{ "PhysicsServer", PhysicsServer::get_singleton() != nullptr },
		{ "Physics2DServer", Physics2DServer::get_singleton() != nullptr },
		{ "Input", Input::get_singleton() != nullptr },
		{ "Globals", Globals::get_singleton() != nullptr },
		{ "InputMap", InputMap::get_singleton() != nullptr },
		{ "MessageQueue", MessageQueue::get_singleton() != nullptr },
	};
	for (const auto &s : singletons) {
		if (s.alive)
			alive_at_delete.push_back(s.name);
	}
}
