// print_line: the bytes that reach standard output, the handler order, the
// enable flag, and the report for removing a handler that was never added.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/os/mutex.h"
#include "core/print_string.h"
#include "tests/support/report_capture.h"

namespace {

// Hooks handlers into print_line and checks which of them hear each line, and what reaches
// standard output. The static callback gets its Recorder back through userdata and appends
// "name:text" to a log that several recorders can share, which makes their order visible. Since an
// entry holds its Recorder's address, each test removes it before the Recorder goes out of scope.
struct Recorder {
	std::vector<std::string> *log;
	std::string name;
	PrintHandlerList entry;

	static void _record(void *p_self, const String &p_string) {
		Recorder *self = static_cast<Recorder *>(p_self);
		self->log->push_back(self->name + ":" + p_string.utf8().get_data());
	}

	Recorder(std::vector<std::string> *p_log, const char *p_name)
	    : log(p_log), name(p_name) {
		entry.printfunc = _record;
		entry.userdata = this;
	}
};

} // namespace

TEST(PrintString, LineReachesStdoutAsUtf8) {
	testing::internal::CaptureStdout();
	print_line(String::utf8("caf\xC3\xA9"));
	fflush(stdout);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "caf\xC3\xA9\n");
}

TEST(PrintString, HandlersRunNewestFirst) {
	std::vector<std::string> log;
	Recorder a(&log, "A");
	Recorder b(&log, "B");
	add_print_handler(&a.entry);
	add_print_handler(&b.entry);
	// Keeps the printed lines out of the test run's own output; the captured text is thrown away
	// below.
	testing::internal::CaptureStdout();
	print_line("x");
	remove_print_handler(&b.entry);
	print_line("y");
	remove_print_handler(&a.entry);
	print_line("z");
	testing::internal::GetCapturedStdout();
	// B is removed before y and A before z, so y reaches only A and z reaches no handler.
	EXPECT_EQ(log, (std::vector<std::string>{ "B:x", "A:x", "A:y" }));
}

TEST(PrintString, DisabledReachesNobody) {
	std::vector<std::string> log;
	Recorder a(&log, "A");
	add_print_handler(&a.entry);
	_print_line_enabled = false;
	testing::internal::CaptureStdout();
	print_line("hidden");
	std::string out = testing::internal::GetCapturedStdout();
	// The flag is global, so it is set back before the expectations and before later tests print.
	_print_line_enabled = true;
	remove_print_handler(&a.entry);
	EXPECT_EQ(out, "");
	EXPECT_TRUE(log.empty());
}

TEST(PrintString, RemovingAnUnknownHandlerReportsAndFreesTheLock) {
	ReportCapture capture;
	PrintHandlerList never;
	remove_print_handler(&never);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "Condition ' l==__null ' is true.");
	EXPECT_EQ(capture.last().function, "remove_print_handler");
	EXPECT_EQ(capture.last().file, "core/print_string.cpp");
	// Another thread can take the global lock: it was released.
	ASSERT_NE(_global_mutex, nullptr);
	bool taken = false;
	std::thread t([&] {
		taken = _global_mutex->try_lock() == OK;
		if (taken)
			_global_mutex->unlock();
	});
	// After the join the write to taken is visible here, so a plain bool is enough.
	t.join();
	EXPECT_TRUE(taken);
}

TEST(PrintString, ErrorsWithStringTextsArriveAsUtf8) {
	ReportCapture capture;
	ERR_PRINTS(String::utf8("bad \xC3\xA9"));
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().error, "bad \xC3\xA9");
}
