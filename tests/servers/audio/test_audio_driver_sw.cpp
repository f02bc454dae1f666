// The mix clock of the audio driver and the bridge into the audio server.
#include <gtest/gtest.h>

#include "servers/audio/audio_driver_sw.h"
#include "servers/audio/audio_server_sw.h"
#include "tests/support/audio_step_driver.h"
#include "tests/support/report_capture.h"
#include "tests/support/test_os.h"

OS_Test *test_os();

namespace {

/* The test clock stands still while set; every test gives it back. */
struct StoppedClock {
	explicit StoppedClock(uint64_t p_usec) { test_os()->set_ticks_usec(p_usec); }
	~StoppedClock() { test_os()->reset_ticks_usec(); }
	void set(uint64_t p_usec) { test_os()->set_ticks_usec(p_usec); }
};

} // namespace

TEST(AudioDriverSW, MixClockCountsFramesThenWallTime) {
	StoppedClock clock(5000000);
	StepDriver driver;
	EXPECT_EQ(driver.get_latency(), 0.0f);

	// At the moment of a request the clock is the frames mixed, those of the
	// request included; then it grows with the wall clock.
	driver.update_mix_time(44100);
	EXPECT_DOUBLE_EQ(driver.get_mix_time(), 1.0);
	clock.set(5250000);
	EXPECT_DOUBLE_EQ(driver.get_mix_time(), 1.25);
	driver.update_mix_time(22050);
	EXPECT_DOUBLE_EQ(driver.get_mix_time(), 1.5);
	// A negative count is sign-extended: the frames go back.
	driver.update_mix_time(-22050);
	EXPECT_DOUBLE_EQ(driver.get_mix_time(), 1.0);
}

TEST(AudioDriverSW, ServerProcessFillsTheBufferAndAdvancesTheClock) {
	StoppedClock clock(1000);
	StepDriver driver;
	SampleManagerMallocSW samples;
	AudioServerSW *server = memnew(AudioServerSW(&samples));

	int32_t buffer[64 * 2];
	for (int32_t &v : buffer)
		v = 0x5a5a5a5a;
	driver.request(64, buffer, true);
	for (int32_t v : buffer)
		EXPECT_EQ(v, 0);
	EXPECT_DOUBLE_EQ(driver.get_mix_time(), 64.0 / 44100.0);
	driver.request(64, buffer, false);
	EXPECT_DOUBLE_EQ(driver.get_mix_time(), 64.0 / 44100.0);
	memdelete(server);

	// With no software server to ask, the request is refused with a report.
	ReportCapture reports;
	driver.request(64, buffer, false);
	ASSERT_EQ(reports.count(), 1u);
	EXPECT_EQ(reports.last().error, "Parameter ' server_sw ' is null.");
}

TEST(AudioDriverSW, CurrentDriverAndRegistry) {
	StepDriver driver;
	AudioDriverSW *before = AudioDriverSW::get_singleton();
	int count = AudioDriverManagerSW::get_driver_count();
	AudioDriverManagerSW::add_driver(&driver);
	ASSERT_EQ(AudioDriverManagerSW::get_driver(count), &driver);
	AudioDriverManagerSW::get_driver(count)->set_singleton();
	EXPECT_EQ(AudioDriverSW::get_singleton(), &driver);
	{
		ReportCapture reports;
		EXPECT_EQ(AudioDriverManagerSW::get_driver(-1), nullptr);
		EXPECT_EQ(AudioDriverManagerSW::get_driver(count + 1), nullptr);
		EXPECT_EQ(reports.texts(), std::vector<std::string>(2, "Index p_driver out of size (driver_count)."));
	}
	AudioDriverManagerSW::remove_driver(&driver);
	EXPECT_EQ(AudioDriverManagerSW::get_driver_count(), count);
	if (before)
		before->set_singleton();
	else {
		// A current driver that goes leaves none current.
		StepDriver *passing = new StepDriver;
		passing->set_singleton();
		delete passing;
	}
	EXPECT_EQ(AudioDriverSW::get_singleton(), before);
}
