/* The software audio server with both audio threads stepped by hand: a
 * driver without a thread whose requests the test makes, and no stream
 * thread, whose passes the test runs; a scene tree to hold the players and
 * a counter of "finished". */
#ifndef STREAM_PLAYER_FIXTURE_H
#define STREAM_PLAYER_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_queue.h"
#include "core/object_type_db.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "servers/audio/audio_driver_dummy.h"
#include "servers/audio/audio_server_sw.h"
#include "servers/audio/sample_manager_sw.h"
#include "tests/support/audio_step_driver.h"
#include "tests/support/test_audio_streams.h"

/* Counts the emissions of "finished". */
class FinishedCounter : public Object {
	OBJ_TYPE(FinishedCounter, Object);

protected:
	static void _bind_methods() { ObjectTypeDB::bind_method("on_finished", &FinishedCounter::on_finished); }

public:
	int count = 0;
	void on_finished() { count++; }
};

/* The names of p_object's "stream/" properties, in their listed order. */
inline std::vector<std::string> stream_property_names(Object *p_object) {
	List<PropertyInfo> props;
	p_object->get_property_list(&props);
	std::vector<std::string> names;
	for (const List<PropertyInfo>::Element *E = props.front(); E; E = E->next())
		if (String(E->get().name).begins_with("stream/"))
			names.push_back(String(E->get().name).utf8().get_data());
	return names;
}

class SteppedAudioTest : public testing::Test {
protected:
	AudioDriverSW *previous_driver = nullptr;
	StepDriver driver;
	SampleManagerMallocSW samples;
	AudioServerSW *server = nullptr;
	MessageQueue *own_queue = nullptr;
	SceneTree *tree = nullptr;
	FinishedCounter finished;

	/* The stream gain, in 1/4096, at volume 1. */
	static int gain() { return (int)(0.3f * 1.0f * 4096.0f); }

	/* p_frames output frames in blocks of p_block, a stream-thread pass
	 * before each, normalized to full scale. */
	std::vector<double> run(int p_frames, int p_block = 256) {
		std::vector<double> out;
		std::vector<int32_t> buffer(p_block * 2);
		for (int done = 0; done < p_frames; done += p_block) {
			server->step_stream_thread();
			driver.request(p_block, buffer.data());
			for (int32_t v : buffer)
				out.push_back(v / 2147483648.0);
		}
		return out;
	}
	static bool silent(const std::vector<double> &p_out) {
		for (double v : p_out)
			if (v != 0)
				return false;
		return true;
	}
	void flush() { MessageQueue::get_singleton()->flush(); }

	void SetUp() override {
		previous_driver = AudioDriverSW::get_singleton();
		driver.set_singleton();
		server = memnew(AudioServerSW(&samples));
		server->set_stream_thread_enabled(false);
		server->init();
		if (!MessageQueue::get_singleton())
			own_queue = memnew(MessageQueue);
		register_scene_types();
		ObjectTypeDB::register_type<FinishedCounter>();
		tree = memnew(SceneTree);
		tree->init();
	}
	void TearDown() override {
		tree->finish();
		memdelete(tree);
		flush();
		if (own_queue)
			memdelete(own_queue);
		server->finish();
		memdelete(server);
		if (previous_driver)
			previous_driver->set_singleton();
	}
};

/* The software audio server with its real threads: the dummy driver's
 * mixing thread and the stream thread, for the runs the sanitizers watch. */
struct LiveAudio {
	AudioDriverSW *previous = AudioDriverSW::get_singleton();
	AudioDriverDummy driver;
	SampleManagerMallocSW samples;
	AudioServerSW *server = nullptr;
	LiveAudio() {
		driver.init();
		driver.set_singleton();
		server = memnew(AudioServerSW(&samples));
		server->init();
	}
	~LiveAudio() {
		server->finish();
		memdelete(server);
		if (previous)
			previous->set_singleton();
	}
	LiveAudio(const LiveAudio &) = delete;
	void operator=(const LiveAudio &) = delete;
};

#endif // STREAM_PLAYER_FIXTURE_H
