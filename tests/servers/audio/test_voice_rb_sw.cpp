// The voice command ring: order, wrap-around, the full-ring drop and one
// producer against one consumer.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

#include "servers/audio/voice_rb_sw.h"
#include "tests/support/report_capture.h"

namespace {

VoiceRBSW::Command volume_command(float p_volume) {
	VoiceRBSW::Command command;
	command.type = VoiceRBSW::Command::COMMAND_SET_VOLUME;
	command.volume.volume = p_volume;
	return command;
}

} // namespace

TEST(VoiceRBSW, EmptyRingPopsADefaultCommandWithAReport) {
	VoiceRBSW *ring = new VoiceRBSW;
	EXPECT_FALSE(ring->has_commands());
	ReportCapture reports;
	VoiceRBSW::Command command = ring->pop_command();
	EXPECT_EQ(command.type, VoiceRBSW::Command::COMMAND_NONE);
	EXPECT_FALSE(command.voice.is_valid());
	EXPECT_FALSE(command.sample.is_valid());
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ "Condition ' read_pos==write_pos ' is true. returned: Command()" });
	delete ring;
}

TEST(VoiceRBSW, HoldsOneLessThanItsSlotsAndDropsSilently) {
	VoiceRBSW *ring = new VoiceRBSW;
	ReportCapture reports;
	for (int i = 0; i < VoiceRBSW::RING_SIZE; i++)
		ring->push_command(volume_command((float)i));
	EXPECT_TRUE(reports.empty());
	// 1023 stored; the 1024th was dropped. One pop makes room for one more.
	EXPECT_EQ(ring->pop_command().volume.volume, 0.0f);
	ring->push_command(volume_command(5000.0f));
	ring->push_command(volume_command(6000.0f)); // full again: dropped
	for (int i = 1; i < VoiceRBSW::RING_SIZE - 1; i++)
		ASSERT_EQ(ring->pop_command().volume.volume, (float)i);
	EXPECT_EQ(ring->pop_command().volume.volume, 5000.0f);
	EXPECT_FALSE(ring->has_commands());
	EXPECT_TRUE(reports.empty());
	delete ring;
}

TEST(VoiceRBSW, OrderSurvivesTheWrapAndCommandsKeepTheirFields) {
	VoiceRBSW *ring = new VoiceRBSW;
	// Walk the positions past slot 1023 three times over, a few at a time.
	int pushed = 0, popped = 0;
	while (popped < 3 * VoiceRBSW::RING_SIZE + 7) {
		for (int i = 0; i < 5; i++)
			ring->push_command(volume_command((float)pushed++));
		for (int i = 0; i < 5; i++)
			ASSERT_EQ(ring->pop_command().volume.volume, (float)popped++);
	}

	VoiceRBSW::Command reverb;
	reverb.type = VoiceRBSW::Command::COMMAND_SET_REVERB;
	reverb.reverb.room = AudioServer::REVERB_LARGE;
	reverb.reverb.send = 0.5f;
	VoiceRBSW::Command filter;
	filter.type = VoiceRBSW::Command::COMMAND_SET_FILTER;
	filter.filter = { AudioServer::FILTER_NOTCH, 1200.0f, 2.0f, 0.25f };
	ring->push_command(reverb);
	ring->push_command(filter);

	VoiceRBSW::Command out = ring->pop_command();
	EXPECT_EQ(out.type, VoiceRBSW::Command::COMMAND_SET_REVERB);
	// The send is the first parameter, the room the second.
	float first;
	int32_t second;
	memcpy(&first, &out.volume, sizeof(first));
	memcpy(&second, (const char *)&out.volume + 4, sizeof(second));
	EXPECT_EQ(first, 0.5f);
	EXPECT_EQ(second, (int32_t)AudioServer::REVERB_LARGE);

	out = ring->pop_command();
	EXPECT_EQ(out.filter.filter_type, AudioServer::FILTER_NOTCH);
	EXPECT_EQ(out.filter.cutoff, 1200.0f);
	EXPECT_EQ(out.filter.resonance, 2.0f);
	EXPECT_EQ(out.filter.gain, 0.25f);
	delete ring;
}

/* One producer, one consumer: every command that arrives is whole (its
 * three fields agree) and in the order pushed; a full ring drops, never
 * reorders. Bounded in count; TSan checks the publishing order. */
TEST(VoiceRBSW, ProducerAndConsumerThreads) {
	VoiceRBSW *ring = new VoiceRBSW;
	const int total = 100000;
	std::atomic<bool> producing{ true };
	std::vector<float> received;
	received.reserve(total);
	bool whole = true;

	std::thread consumer([&]() {
		for (;;) {
			bool last_round = !producing.load();
			while (ring->has_commands()) {
				VoiceRBSW::Command command = ring->pop_command();
				whole = whole && command.type == VoiceRBSW::Command::COMMAND_SET_PAN && command.pan.depth == command.pan.pan * 2.0f && command.pan.height == -command.pan.pan;
				received.push_back(command.pan.pan);
			}
			if (last_round)
				break;
			std::this_thread::yield();
		}
	});

	for (int i = 0; i < total; i++) {
		VoiceRBSW::Command command;
		command.type = VoiceRBSW::Command::COMMAND_SET_PAN;
		command.pan.pan = (float)i;
		command.pan.depth = (float)i * 2.0f;
		command.pan.height = -(float)i;
		ring->push_command(command);
		if ((i & 255) == 0)
			std::this_thread::yield();
	}
	producing.store(false);
	consumer.join();

	EXPECT_TRUE(whole);
	ASSERT_FALSE(received.empty());
	EXPECT_LE(received.size(), (size_t)total);
	for (size_t i = 1; i < received.size(); i++)
		ASSERT_LT(received[i - 1], received[i]);
	EXPECT_FALSE(ring->has_commands());
	delete ring;
}
