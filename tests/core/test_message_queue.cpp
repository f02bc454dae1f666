// The deferred-work queue: what a flush runs and in which order, messages for
// freed targets, the refusal of a full queue with its failure line and
// statistics (a queue of one kilobyte) and the count of the refusals after
// it, reported per flush, the limits of the stored counts, the
// report of failed deferred calls, the second queue, and pushes from several
// threads.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/message_queue.h"
#include "core/print_string.h"
#include "core/reference.h"
#include "tests/core/call_probe.h"
#include "tests/support/report_capture.h"

namespace {

/* A project-settings object holding the queue size, and the queue made from it. */
struct QueueSetup {
	Globals globals;
	std::unique_ptr<MessageQueue> queue;

	explicit QueueSetup(const char *p_size_kb = nullptr) {
		if (p_size_kb)
			globals.set("core/message_queue_size_kb", p_size_kb);
		queue.reset(new MessageQueue);
		call_log.clear();
	}
};

/* Records the lines print_line writes while it lives. */
struct PrintCapture {
	std::vector<std::string> lines;
	PrintHandlerList entry;

	static void _record(void *p_self, const String &p_line) {
		static_cast<PrintCapture *>(p_self)->lines.push_back(p_line.utf8().get_data());
	}
	PrintCapture() {
		entry.printfunc = _record;
		entry.userdata = this;
		add_print_handler(&entry);
	}
	~PrintCapture() { remove_print_handler(&entry); }
};

/* Tells when it is deleted, to see that queued values are released. */
class Watched : public Reference {
	OBJ_TYPE(Watched, Reference);

public:
	bool *deleted = nullptr;
	~Watched() {
		if (deleted)
			*deleted = true;
	}
};

uint32_t bytes_in_use() {
	PrintCapture capture;
	MessageQueue::get_singleton()->statistics();
	const std::string prefix = "TOTAL BYTES: ";
	return std::stoul(capture.lines.at(0).substr(prefix.size()));
}

} // namespace

TEST(MessageQueue, FlushRunsMessagesInQueueOrder) {
	const struct {
		const char *what;
		std::function<void(CallProbe *, CallProbe *)> push;
		std::vector<std::string> log;
	} rows[] = {
		{ "nothing queued", [](CallProbe *, CallProbe *) {}, {} },
		{ "calls, sets and notifications keep their order",
		        [](CallProbe *a, CallProbe *b) {
		            MessageQueue *mq = MessageQueue::get_singleton();
		            mq->push_call(a, "record", 1, "x");
		            mq->push_set(b, "speed", 3.5);
		            mq->push_notification(a, 120);
		            mq->push_call(b->get_instance_ID(), "other");
		        },
		        { "a.record(1, x)", "b.set(speed, 3.5)", "a.notification(120)", "b.other()" } },
		{ "the arguments end at the first NIL one",
		        [](CallProbe *a, CallProbe *) { MessageQueue::get_singleton()->push_call(a, "record", 1, 2, Variant(), 4, 5); },
		        { "a.record(1, 2)" } },
		{ "five arguments",
		        [](CallProbe *a, CallProbe *) { MessageQueue::get_singleton()->push_call(a, "record", 1, 2, 3, 4, 5); },
		        { "a.record(1, 2, 3, 4, 5)" } },
		{ "a message queued while flushing runs after those queued before",
		        [](CallProbe *a, CallProbe *b) {
		            a->action = [b]() { MessageQueue::get_singleton()->push_call(b, "record", "late"); };
		            MessageQueue::get_singleton()->push_call(a, "act");
		            MessageQueue::get_singleton()->push_call(b, "record", "early");
		        },
		        { "a.act()", "b.record(early)", "b.record(late)" } },
		{ "a flush started by a message leaves the rest to the running one",
		        [](CallProbe *a, CallProbe *b) {
		            a->action = [b]() {
			            MessageQueue::get_singleton()->push_call(b, "record", "late");
			            MessageQueue::get_singleton()->flush();
		            };
		            MessageQueue::get_singleton()->push_call(a, "act");
		            MessageQueue::get_singleton()->push_call(b, "record", "early");
		        },
		        { "a.act()", "b.record(early)", "b.record(late)" } },
		{ "the same work for several objects runs on each in turn, in queue order with the rest",
		        [](CallProbe *a, CallProbe *b) {
		            MessageQueue *mq = MessageQueue::get_singleton();
		            const uint32_t aba[] = { a->get_instance_ID(), b->get_instance_ID(), a->get_instance_ID() };
		            const Variant one = 1, x = "x";
		            const Variant *args[] = { &one, &x };
		            mq->push_call(a, "record", 0);
		            mq->push_calls(aba, 3, "record", args, 2);
		            mq->push_sets(aba + 1, 2, "speed", 2);
		            mq->push_notifications(aba, 2, 107);
		            mq->push_call(b, "other");
		        },
		        { "a.record(0)", "a.record(1, x)", "b.record(1, x)", "a.record(1, x)", "b.set(speed, 2)", "a.set(speed, 2)", "a.notification(107)", "b.notification(107)", "b.other()" } },
		{ "a freed object among several is passed over",
		        [](CallProbe *a, CallProbe *b) {
		            const uint32_t ids[] = { b->get_instance_ID(), a->get_instance_ID(), b->get_instance_ID() };
		            MessageQueue::get_singleton()->push_calls(ids, 3, "record", nullptr, 0);
		            MessageQueue::get_singleton()->push_notifications(ids, 3, 105);
		            a->action = nullptr;
		            memdelete(b);
		        },
		        { "a.record()", "a.notification(105)" } },
		{ "messages for a freed target are dropped silently",
		        [](CallProbe *a, CallProbe *b) {
		            MessageQueue *mq = MessageQueue::get_singleton();
		            mq->push_call(a, "record", 1);
		            mq->push_call(b, "record", 2);
		            mq->push_set(b, "speed", 1);
		            mq->push_notification(b, 100);
		            a->action = nullptr;
		            memdelete(b);
		        },
		        { "a.record(1)" } },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		QueueSetup setup;
		CallProbe *a = memnew(CallProbe("a"));
		CallProbe *b = memnew(CallProbe("b"));
		uint32_t b_id = b->get_instance_ID();
		ReportCapture capture;
		row.push(a, b);
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(call_log, row.log);
		EXPECT_TRUE(capture.empty());
		EXPECT_EQ(bytes_in_use(), 0u);
		memdelete(a);
		if (Object *still = ObjectDB::get_instance(b_id))
			memdelete(still);
	}
}

TEST(MessageQueue, ValuesOfDroppedMessagesAreReleased) {
	QueueSetup setup;
	bool deleted = false;
	CallProbe *target = memnew(CallProbe("t"));
	{
		Ref<Watched> watched = memnew(Watched);
		watched->deleted = &deleted;
		MessageQueue::get_singleton()->push_call(target, "record", watched);
		MessageQueue::get_singleton()->push_set(target, "held", watched);
	}
	memdelete(target);
	EXPECT_FALSE(deleted); // the queue holds it
	MessageQueue::get_singleton()->flush();
	EXPECT_TRUE(deleted);
	EXPECT_TRUE(call_log.empty());
}

TEST(MessageQueue, ValuesStillQueuedAreReleasedWithTheQueue) {
	bool deleted = false;
	CallProbe *target = memnew(CallProbe("t"));
	{
		QueueSetup setup;
		Ref<Watched> watched = memnew(Watched);
		watched->deleted = &deleted;
		MessageQueue::get_singleton()->push_call(target, "record", watched);
	}
	EXPECT_TRUE(deleted);
	EXPECT_TRUE(call_log.empty());
	EXPECT_EQ(MessageQueue::get_singleton(), nullptr);
	memdelete(target);
}

TEST(MessageQueue, MessageThatWouldFillTheQueueExactlyIsRefused) {
	QueueSetup setup("1");
	MessageQueue *mq = MessageQueue::get_singleton();
	CallProbe *target = memnew(CallProbe("t"));
	ASSERT_EQ(mq->push_notification(target, 100), OK);
	const uint32_t header = bytes_in_use();
	ASSERT_EQ(1024 % header, 0u);
	while (bytes_in_use() + header < 1024)
		ASSERT_EQ(mq->push_notification(target, 100), OK);
	ASSERT_EQ(bytes_in_use() + header, 1024u);
	{
		PrintCapture printed;
		ReportCapture capture;
		EXPECT_EQ(mq->push_notification(target, 100), ERR_OUT_OF_MEMORY);
		EXPECT_EQ(capture.count(), 1u);
	}
	mq->flush();
	EXPECT_EQ(call_log.size(), size_t(1024 / header - 1));
	memdelete(target);
}

/* A full queue: the first message refused after it was emptied prints its
 * failure line and the statistics and reports; the next ones are only
 * counted, and the flush that empties the queue reports the count once,
 * after running the messages that fit, in their order. Each row fills the
 * queue afresh and refuses three messages of its kind. */
TEST(MessageQueue, FullQueueReportsTheFirstRefusalThenOneCountPerFlush) {
	QueueSetup setup("1");
	MessageQueue *mq = MessageQueue::get_singleton();
	CallProbe *target = memnew(CallProbe("t"));
	const std::string id = std::to_string(target->get_instance_ID());

	const struct {
		const char *what;
		std::function<Error()> push;
		std::string failure;
	} rows[] = {
		{ "call", [&]() { return mq->push_call(target, "record"); }, "failed method: CallProbe:record target ID: " + id },
		{ "set", [&]() { return mq->push_set(target, "speed", 2); }, "failed set: CallProbe:speed target ID: " + id },
		{ "notification", [&]() { return mq->push_notification(target, 101); }, "failed notification: 101 target ID: " + id },
		{ "call to an unknown id", [&]() { return mq->push_call(999999u, "record"); }, "failed method: :record target ID: 999999" },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		call_log.clear();
		CallProbe *gone = memnew(CallProbe("g"));
		ASSERT_EQ(mq->push_notification(target, 100), OK);
		const uint32_t header = bytes_in_use();
		ASSERT_EQ(mq->push_set(target, "speed", 1), OK);
		ASSERT_EQ(mq->push_call(gone, "record"), OK);
		memdelete(gone);
		std::vector<std::string> expected = { "t.notification(100)", "t.set(speed, 1)" };
		int calls = 0;
		for (int n = 0; bytes_in_use() + header + sizeof(Variant) < 1024; n++) {
			ASSERT_EQ(mq->push_call(target, "record", n), OK);
			expected.push_back("t.record(" + std::to_string(n) + ")");
			calls++;
		}
		while (bytes_in_use() + header < 1024) { // the last bytes, not even one value
			ASSERT_EQ(mq->push_call(target, "record"), OK);
			expected.push_back("t.record()");
			calls++;
		}
		const uint32_t used = bytes_in_use();
		{
			PrintCapture printed;
			ReportCapture capture;
			EXPECT_EQ(row.push(), ERR_OUT_OF_MEMORY);
			EXPECT_EQ(printed.lines, std::vector<std::string>({ row.failure, "TOTAL BYTES: " + std::to_string(used), "NULL count: 1", "SET speed: 1", "CALL record: " + std::to_string(calls), "NOTIFY 100: 1" }));
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' (buffer_end+room_needed) >= buffer_size ' is true. returned: ERR_OUT_OF_MEMORY" }));
			EXPECT_EQ(capture.last().file, "core/message_queue.cpp");
		}
		{
			PrintCapture printed;
			ReportCapture capture;
			EXPECT_EQ(row.push(), ERR_OUT_OF_MEMORY);
			EXPECT_EQ(row.push(), ERR_OUT_OF_MEMORY);
			EXPECT_TRUE(printed.lines.empty());
			EXPECT_TRUE(capture.empty());
			EXPECT_EQ(bytes_in_use(), used); // nothing queued
		}
		ReportCapture capture;
		mq->flush();
		EXPECT_EQ(call_log, expected);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "The message queue was full: 3 calls were dropped since its last flush (\"core/message_queue_size_kb\": 1)." }));
		EXPECT_EQ(capture.last().function, "flush");
		mq->flush(); // counted once
		EXPECT_EQ(capture.count(), 1u);
	}
	memdelete(target);
}

/* The count of messages refused after the last flush is reported with the
 * queue when no flush comes: one refused, with the text for one. */
TEST(MessageQueue, DroppedCountIsReportedByTheQueueNeverFlushed) {
	ReportCapture capture;
	{
		QueueSetup setup("0");
		PrintCapture printed;
		EXPECT_EQ(MessageQueue::get_singleton()->push_call(999999u, "record"), ERR_OUT_OF_MEMORY);
		capture.clear();
	}
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "The message queue was full: 1 call was dropped since its last flush (\"core/message_queue_size_kb\": 0)." }));
}

TEST(MessageQueue, StatisticsListSetsThenCallsThenCodesInOrder) {
	QueueSetup setup;
	MessageQueue *mq = MessageQueue::get_singleton();
	CallProbe *target = memnew(CallProbe("t"));
	mq->push_notification(target, 300);
	mq->push_call(target, "record");
	mq->push_notification(target, 200);
	mq->push_set(target, "speed", 1);
	mq->push_call(target, "record");
	mq->push_notification(target, 300);
	// Work for several objects counts once an object; an id of no object counts as null.
	const uint32_t ids[] = { target->get_instance_ID(), 0, target->get_instance_ID() };
	mq->push_calls(ids, 3, "record", nullptr, 0);
	mq->push_notifications(ids, 1, 200);
	PrintCapture printed;
	mq->statistics();
	ASSERT_EQ(printed.lines.size(), 6u);
	EXPECT_EQ(printed.lines[1], "NULL count: 1");
	EXPECT_EQ(printed.lines[2], "SET speed: 1");
	EXPECT_EQ(printed.lines[3], "CALL record: 4");
	EXPECT_EQ(printed.lines[4], "NOTIFY 200: 2");
	EXPECT_EQ(printed.lines[5], "NOTIFY 300: 2");
	mq->flush();
	memdelete(target);
}

/* The work for many objects takes a header and 4 bytes an object, so far
 * more of it fits than one message each would: in messages of 4,096
 * objects at most, run in order; once one is refused for room, so is the
 * rest, each object counted as a dropped call. */
TEST(MessageQueue, WorkForManyObjectsFitsWhereOneMessageEachWouldNot) {
	const struct {
		const char *size_kb;
		int count;
		int run;
		const char *dropped_report;
	} rows[] = {
		{ "1", 200, 200, nullptr }, // one message each: 3,200 bytes
		{ "1", 300, 0, "The message queue was full: 300 calls were dropped since its last flush (\"core/message_queue_size_kb\": 1)." },
		{ "64", 10000, 10000, nullptr }, // three messages
		{ "20", 10000, 4096, "The message queue was full: 5904 calls were dropped since its last flush (\"core/message_queue_size_kb\": 20)." },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(std::string(row.size_kb) + " KB, " + std::to_string(row.count));
		QueueSetup setup(row.size_kb);
		CallProbe *a = memnew(CallProbe("a"));
		const std::vector<uint32_t> ids(row.count, a->get_instance_ID());
		ReportCapture capture;
		PrintCapture printed;
		MessageQueue::get_singleton()->push_calls(ids.data(), row.count, "record", nullptr, 0);
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(call_log.size(), size_t(row.run));
		if (row.dropped_report)
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' (buffer_end+room_needed) >= buffer_size ' is true. returned: ERR_OUT_OF_MEMORY", row.dropped_report }));
		else
			EXPECT_TRUE(capture.empty());
		memdelete(a);
	}
}

TEST(MessageQueue, WithoutRoomEveryPushFails) {
	QueueSetup setup("0");
	CallProbe *target = memnew(CallProbe("t"));
	PrintCapture printed;
	ReportCapture capture;
	EXPECT_EQ(MessageQueue::get_singleton()->push_notification(target, 100), ERR_OUT_OF_MEMORY);
	ASSERT_FALSE(printed.lines.empty());
	EXPECT_EQ(printed.lines[0], "failed notification: 100 target ID: " + std::to_string(target->get_instance_ID()));
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(MessageQueue::get_singleton()->push_notification(target, 100), ERR_OUT_OF_MEMORY);
	EXPECT_EQ(capture.count(), 1u);
	MessageQueue::get_singleton()->flush();
	EXPECT_TRUE(call_log.empty());
	EXPECT_EQ(capture.last().error, "The message queue was full: 2 calls were dropped since its last flush (\"core/message_queue_size_kb\": 0).");
	memdelete(target);
}

TEST(MessageQueue, CountsAndCodesOutsideSixteenBitsAreRefused) {
	QueueSetup setup;
	MessageQueue *mq = MessageQueue::get_singleton();
	CallProbe *target = memnew(CallProbe("t"));
	std::vector<Variant> values(32768, Variant(1));
	std::vector<const Variant *> args;
	for (const Variant &v : values)
		args.push_back(&v);

	const struct {
		const char *what;
		std::function<Error()> push;
		Error result;
		std::vector<std::string> reports;
	} rows[] = {
		{ "negative code", [&]() { return mq->push_notification(target, -1); }, ERR_INVALID_PARAMETER, { "Condition ' p_notification<0 ' is true. returned: ERR_INVALID_PARAMETER" } },
		{ "code 32768", [&]() { return mq->push_notification(target, 32768); }, ERR_INVALID_PARAMETER, { "Condition ' p_notification>MAX_COUNT_OR_CODE ' is true. returned: ERR_INVALID_PARAMETER" } },
		{ "code 32767", [&]() { return mq->push_notification(target, 32767); }, OK, {} },
		{ "a negative count", [&]() { return mq->push_call(target->get_instance_ID(), "record", args.data(), -1); }, ERR_INVALID_PARAMETER, { "Condition ' p_argcount<0 ' is true. returned: ERR_INVALID_PARAMETER" } },
		{ "32768 arguments", [&]() { return mq->push_call(target->get_instance_ID(), "record", args.data(), 32768); }, ERR_INVALID_PARAMETER, { "Condition ' p_argcount>MAX_COUNT_OR_CODE ' is true. returned: ERR_INVALID_PARAMETER" } },
		{ "32767 arguments", [&]() { return mq->push_call(target->get_instance_ID(), "record", args.data(), 32767); }, OK, {} },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		PrintCapture printed;
		ReportCapture capture;
		EXPECT_EQ(row.push(), row.result);
		EXPECT_EQ(capture.texts(), row.reports);
		EXPECT_TRUE(printed.lines.empty()); // neither failure line nor statistics
	}
	mq->flush();
	EXPECT_EQ(call_log.size(), 2u); // the two accepted messages
	memdelete(target);
}

TEST(MessageQueue, FailedDeferredCallsReportOnlyWhenAsked) {
	QueueSetup setup;
	MessageQueue *mq = MessageQueue::get_singleton();
	CallProbe *target = memnew(CallProbe("t"));
	Variant one = 1;
	const Variant *args[] = { &one };

	Variant::CallError missing;
	missing.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
	const std::string text = String(Variant::get_call_error_text(target, "missing", args, 1, missing)).utf8().get_data();

	ReportCapture capture;
	mq->push_call(target->get_instance_ID(), "missing", args, 1, false);
	mq->flush();
	EXPECT_TRUE(capture.empty());

	mq->push_call(target->get_instance_ID(), "missing", args, 1, true);
	mq->flush();
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Error calling deferred method: " + text }));
	EXPECT_EQ(capture.last().function, "_call_function");
	memdelete(target);
}

TEST(MessageQueue, PeakUsageMovesAtTheStartOfAFlush) {
	QueueSetup setup;
	MessageQueue *mq = MessageQueue::get_singleton();
	CallProbe *target = memnew(CallProbe("t"));
	EXPECT_EQ(mq->get_max_buffer_usage(), 0);
	mq->push_call(target, "record", 1);
	const int one = bytes_in_use();
	EXPECT_EQ(mq->get_max_buffer_usage(), 0);
	mq->flush();
	EXPECT_EQ(mq->get_max_buffer_usage(), one);
	mq->flush(); // empty: nothing changes
	EXPECT_EQ(mq->get_max_buffer_usage(), one);
	mq->push_notification(target, 100);
	mq->flush(); // fewer bytes than before
	EXPECT_EQ(mq->get_max_buffer_usage(), one);
	memdelete(target);
}

TEST(MessageQueue, SelfRequeueingMethodEndsWhenTheQueueIsFull) {
	QueueSetup setup("1");
	CallProbe *target = memnew(CallProbe("t"));
	int refused = 0;
	target->action = [target, &refused]() {
		if (MessageQueue::get_singleton()->push_call(target, "act") != OK)
			refused++;
	};
	MessageQueue::get_singleton()->push_call(target, "act");
	{
		PrintCapture printed; // the refusal prints its statistics
		ReportCapture capture;
		MessageQueue::get_singleton()->flush();
		EXPECT_EQ(refused, 1);
		ASSERT_EQ(capture.count(), 2u); // the refusal, then the flush's count
		EXPECT_EQ(capture.reports[1].error, "The message queue was full: 1 call was dropped since its last flush (\"core/message_queue_size_kb\": 1).");
	}
	EXPECT_GT(call_log.size(), 10u);
	EXPECT_EQ(bytes_in_use(), 0u);
	memdelete(target);
}

TEST(MessageQueue, SecondQueueIsRefusedAndLeavesTheFirst) {
	QueueSetup setup;
	MessageQueue *first = MessageQueue::get_singleton();
	ReportCapture capture;
	{
		MessageQueue second;
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' singleton!=__null ' is true." }));
		EXPECT_EQ(MessageQueue::get_singleton(), first);
		EXPECT_EQ(second.get_max_buffer_usage(), 0);
		second.flush();
	}
	EXPECT_EQ(MessageQueue::get_singleton(), first);
}

namespace {

/* p_push(t, i) for i below p_per_thread on each of four threads started
 * together, with a flush of the queue beside them (it takes what it finds
 * and what arrives meanwhile), and one more flush once they are done. */
template <typename Push>
void push_from_four_threads_beside_a_flush(int p_per_thread, Push p_push) {
	std::atomic<int> started{ 0 };
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&, t]() {
			started++;
			while (started < 4)
				std::this_thread::yield();
			for (int i = 0; i < p_per_thread; i++)
				p_push(t, i);
		});
	}
	while (started < 4)
		std::this_thread::yield();
	MessageQueue::get_singleton()->flush();
	for (std::thread &thread : threads)
		thread.join();
	MessageQueue::get_singleton()->flush();
}

} // namespace

TEST(MessageQueue, PushesFromFourThreadsRunOnceEachInTheirOrder) {
	QueueSetup setup;
	MessageQueue *mq = MessageQueue::get_singleton();
	CallProbe *target = memnew(CallProbe("t"));
	const int per_thread = 500;
	push_from_four_threads_beside_a_flush(per_thread, [&](int t, int i) { ASSERT_EQ(mq->push_call(target, "record", t, i), OK); });

	std::map<int, int> next;
	for (const std::string &line : call_log) {
		int t = 0, i = 0;
		ASSERT_EQ(sscanf(line.c_str(), "t.record(%d, %d)", &t, &i), 2) << line;
		EXPECT_EQ(i, next[t]) << "thread " << t;
		next[t] = i + 1;
	}
	EXPECT_EQ(call_log.size(), size_t(4 * per_thread));
	memdelete(target);
}

/* The engine's own updates are not counted against the queue's size: past
 * the block they go on in pages, run in queue order with everything else,
 * and leave the counted messages the room they had. A queue of one kilobyte
 * holds 63 messages without values. */
TEST(MessageQueue, UpdatesPastTheSizeRunInOrderBesideTheCountedMessages) {
	const struct {
		const char *what;
		const char *size_kb;
		int updates; // alternately calls and notifications
		int counted_every; // a counted call of one value after every this many updates
		int refused; // of the counted calls: 25 of one value fit in a kilobyte
	} rows[] = {
		{ "updates alone, four blocks' worth", "1", 256, 0, 0 },
		{ "counted calls among them, within their room", "1", 300, 15, 0 },
		{ "counted calls past their room are refused as before", "1", 300, 3, 74 },
		{ "a queue without room still runs its updates", "0", 100, 30, 3 },
		{ "the default size, past its 65,535 messages", nullptr, 70000, 5000, 0 },
	};
	for (const auto &row : rows) {
		SCOPED_TRACE(row.what);
		QueueSetup setup(row.size_kb);
		MessageQueue *mq = MessageQueue::get_singleton();
		CallProbe *target = memnew(CallProbe("t"));
		ASSERT_EQ(mq->push_update_call(target, "other"), OK);
		const uint32_t header = bytes_in_use();
		std::vector<std::string> expected = { "t.other()" };
		uint32_t bytes = header;
		PrintCapture printed; // a refusal's statistics
		ReportCapture capture;
		for (int i = 1; i < row.updates; i++) {
			if (i % 2) {
				ASSERT_EQ(mq->push_update_notification(target, 100 + i % 1000), OK);
				expected.push_back("t.notification(" + std::to_string(100 + i % 1000) + ")");
			} else {
				ASSERT_EQ(mq->push_update_call(target, "other"), OK);
				expected.push_back("t.other()");
			}
			bytes += header;
			if (row.counted_every && i % row.counted_every == 0 && mq->push_call(target, "record", i) == OK) {
				expected.push_back("t.record(" + std::to_string(i) + ")");
				bytes += header + sizeof(Variant);
			}
		}
		EXPECT_EQ(bytes_in_use(), bytes);
		mq->flush();
		EXPECT_EQ(call_log, expected);
		std::vector<std::string> reports;
		if (row.refused) {
			reports.push_back("Condition ' (buffer_end+room_needed) >= buffer_size ' is true. returned: ERR_OUT_OF_MEMORY");
			reports.push_back("The message queue was full: " + std::to_string(row.refused) + " calls were dropped since its last flush (\"core/message_queue_size_kb\": " + row.size_kb + ").");
		}
		EXPECT_EQ(capture.texts(), reports);
		EXPECT_EQ(mq->get_max_buffer_usage(), int(bytes)); // the pages count
		EXPECT_EQ(bytes_in_use(), 0u);
		memdelete(target);
	}
}

/* Updates queued while the flush runs, past the block, run in the same
 * flush after what was queued before; values of counted calls that went
 * into a page are released by the flush, or by the queue when none came. */
TEST(MessageQueue, UpdatesQueuedWhileFlushingAndValuesInPages) {
	{
		QueueSetup setup("1");
		MessageQueue *mq = MessageQueue::get_singleton();
		CallProbe *a = memnew(CallProbe("a"));
		CallProbe *b = memnew(CallProbe("b"));
		a->action = [&]() {
			for (int i = 0; i < 200; i++)
				mq->push_update_call(b, "other");
			mq->push_call(b, "record", "late");
		};
		mq->push_call(a, "act");
		mq->push_call(b, "record", "early");
		mq->flush();
		std::vector<std::string> expected = { "a.act()", "b.record(early)" };
		expected.insert(expected.end(), 200, "b.other()");
		expected.push_back("b.record(late)");
		EXPECT_EQ(call_log, expected);
		memdelete(a);
		memdelete(b);
	}
	for (bool flushed : { true, false }) {
		SCOPED_TRACE(flushed ? "flushed" : "the queue destroyed");
		bool deleted = false;
		CallProbe *target = memnew(CallProbe("t"));
		{
			QueueSetup setup("1");
			MessageQueue *mq = MessageQueue::get_singleton();
			for (int i = 0; i < 100; i++)
				mq->push_update_call(target, "other");
			Ref<Watched> watched = memnew(Watched);
			watched->deleted = &deleted;
			ASSERT_EQ(mq->push_call(target, "record", watched), OK); // behind the updates, in a page
			watched.unref();
			EXPECT_FALSE(deleted);
			if (flushed) {
				mq->flush();
				EXPECT_TRUE(deleted);
				EXPECT_EQ(call_log.size(), 101u);
			}
		}
		EXPECT_TRUE(deleted);
		memdelete(target);
	}
}

/* An update that queues itself again as it runs, as two layouts that
 * resize each other do: past the bound of the updates a flush runs it is
 * counted, so it ends at the queue's size with the report of a script's. */
TEST(MessageQueue, UpdateThatRequeuesItselfEndsWhenTheQueueIsFull) {
	QueueSetup setup("1");
	MessageQueue *mq = MessageQueue::get_singleton();
	CallProbe *target = memnew(CallProbe("t"));
	int refused = 0;
	target->action = [&]() {
		if (mq->push_update_call(target, "act") != OK)
			refused++;
	};
	mq->push_update_call(target, "act");
	{
		PrintCapture printed; // the refusal prints its statistics
		ReportCapture capture;
		mq->flush();
		EXPECT_EQ(refused, 1);
		ASSERT_EQ(capture.count(), 2u); // the refusal, then the flush's count
		EXPECT_EQ(capture.reports[1].error, "The message queue was full: 1 call was dropped since its last flush (\"core/message_queue_size_kb\": 1).");
		ASSERT_FALSE(printed.lines.empty());
		EXPECT_EQ(printed.lines[0], "failed method: CallProbe:act target ID: " + std::to_string(target->get_instance_ID()));
	}
	EXPECT_GT(call_log.size(), 16384u);
	EXPECT_EQ(bytes_in_use(), 0u);
	// The next flush starts the bound again.
	call_log.clear();
	target->action = nullptr;
	mq->push_update_call(target, "act");
	mq->flush();
	EXPECT_EQ(call_log.size(), 1u);
	memdelete(target);
}

TEST(MessageQueue, UpdatesFromFourThreadsPastTheBlockRunOnceEachInTheirOrder) {
	QueueSetup setup("1");
	MessageQueue *mq = MessageQueue::get_singleton();
	CallProbe *target = memnew(CallProbe("t"));
	const int per_thread = 2000;
	// The pushes past the block take pages while the flush runs.
	push_from_four_threads_beside_a_flush(per_thread, [&](int t, int i) { ASSERT_EQ(mq->push_update_notification(target, 100 + t * per_thread + i), OK); });

	std::map<int, int> next;
	for (const std::string &line : call_log) {
		int code = 0;
		ASSERT_EQ(sscanf(line.c_str(), "t.notification(%d)", &code), 1) << line;
		const int t = (code - 100) / per_thread, i = (code - 100) % per_thread;
		EXPECT_EQ(i, next[t]) << "thread " << t;
		next[t] = i + 1;
	}
	EXPECT_EQ(call_log.size(), size_t(4 * per_thread));
	memdelete(target);
}
