// The remote file-system client against a Python socketserver written from
// the wire tables (tests/core/io/remote_fs_server.py), serving a temporary
// folder on 127.0.0.1: whole files read in pages and compared, the queries,
// and the scripted faults (a silent server, a cut reply, a length of
// 2^32 - 1, a wrong id, an unknown kind, a wrong password, a listener that
// never accepts), each failing the call within its bound. The reply routing
// is also driven directly over a scripted in-memory stream: the checks on
// lengths, ids and late blocks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/io/file_access_network.h"
#include "core/os/os.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/core/io/remote_fs_server.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"

namespace {

using remote_fs::ServerProcess;

// The same size and seed give the same bytes every time, since the output of mt19937 is fixed by
// the C++ standard. Tests therefore build the expected content again instead of keeping a copy.
std::string pattern(size_t p_size, unsigned p_seed) {
	std::mt19937 rng(p_seed);
	std::string s(p_size, '\0');
	for (char &c : s)
		c = (char)(rng() & 0xff);
	return s;
}

// A read shorter than the step means the end. When the size is a multiple of the step, one more
// call is needed that returns 0: 4096 bytes in steps of 1024 take five calls.
std::string read_all(FileAccess *p_f, int p_step) {
	std::string out;
	std::vector<uint8_t> buf(p_step);
	while (true) {
		int got = p_f->get_buffer(buf.data(), p_step);
		out.append((const char *)buf.data(), got);
		if (got < p_step)
			break;
	}
	return out;
}

/* Settings for one test: small pages, and short waits so that faults show fast. */
struct RemoteFixture {
	TempFolder tmp;
	// The settings are in place before a test creates its client. Tests rely on that order, as
	// ServerNumbersAreBounded does when it makes a new client for each pair of values.
	Globals globals;
	RemoteFixture(int p_page_size = 1024, int p_read_ahead = 4) {
		globals.set("remote_fs/page_size", p_page_size);
		globals.set("remote_fs/page_read_ahead", p_read_ahead);
		globals.set("network/limits/stream_timeout_seconds", 1);
	}
};

// The caller deletes the client, after the files that use it. The reply limit is 1.5 seconds, a
// little over the one second the fixture sets for the stream.
FileAccessNetworkClient *make_client() {
	FileAccessNetworkClient *client = memnew(FileAccessNetworkClient);
	client->set_reply_timeout_usec(1500 * 1000);
	return client;
}

} // namespace

TEST(FileAccessNetwork, ReadsWholeFilesInPages) {
	RemoteFixture fx;
	// The sizes are chosen against 1024-byte pages: no page, part of one, exactly one, exactly
	// four, four and 904 bytes, and 68 and 368 bytes. The steps of 100 and 7 don't divide a page,
	// so single reads run across page borders.
	const struct {
		const char *name;
		size_t size;
		int step; // bytes per get_buffer call
	} files[] = {
		{ "empty.bin", 0, 16 },
		{ "short.bin", 10, 16 },
		{ "one_page.bin", 1024, 100 },
		{ "exact.bin", 4096, 1024 },
		{ "odd.bin", 5000, 7 },
		{ "long.bin", 70000, 4096 },
	};
	for (size_t i = 0; i < sizeof(files) / sizeof(files[0]); i++)
		fx.tmp.write(files[i].name, pattern(files[i].size, (unsigned)i));
	fx.tmp.make_dir("sub");
	fx.tmp.write("sub/caf\xc3\xa9.txt", "named in UTF-8");

	ServerProcess server(fx.tmp.path, "secret", "none");
	ASSERT_GT(server.port, 0);
	FileAccessNetworkClient *client = make_client();
	ASSERT_EQ(client->connect("127.0.0.1", server.port, "secret"), OK);
	{
		for (size_t i = 0; i < sizeof(files) / sizeof(files[0]); i++) {
			SCOPED_TRACE(files[i].name);
			FileAccessNetwork *f = memnew(FileAccessNetwork);
			ASSERT_EQ(f->reopen(String("res://") + files[i].name, FileAccess::READ), OK);
			EXPECT_EQ(f->get_len(), files[i].size);
			// An empty file is at its end as soon as it is open, before anything has been read.
			EXPECT_EQ(f->get_error(), files[i].size == 0 ? ERR_FILE_EOF : OK);
			EXPECT_EQ(read_all(f, files[i].step), pattern(files[i].size, (unsigned)i));
			EXPECT_TRUE(f->eof_reached());
			EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
			EXPECT_EQ(f->get_8(), 0);
			if (files[i].size > 10) {
				// Seeks: past the end clamps and marks the end; back inside clears it.
				f->seek(files[i].size + 5);
				// The position is clamped to the length here, unlike in the encrypted reader,
				// which keeps a position past the end.
				EXPECT_EQ(f->get_pos(), files[i].size);
				EXPECT_TRUE(f->eof_reached());
				f->seek(3);
				EXPECT_FALSE(f->eof_reached());
				uint8_t b[4];
				EXPECT_EQ(f->get_buffer(b, 4), 4);
				EXPECT_EQ(std::string((const char *)b, 4), pattern(files[i].size, (unsigned)i).substr(3, 4));
				f->seek_end(-4);
				uint8_t tail[10];
				EXPECT_EQ(f->get_buffer(tail, 10), 4); // 10 asked, 4 left
				EXPECT_TRUE(f->eof_reached());
			}
			memdelete(f);
		}

		FileAccessNetwork *f = memnew(FileAccessNetwork);
		ASSERT_EQ(f->reopen(String::utf8("res://sub/caf\xc3\xa9.txt"), FileAccess::READ), OK);
		EXPECT_EQ(std::string(f->get_line().utf8().get_data()), "named in UTF-8");
		// Reopening closes first; the same object serves the next file.
		ASSERT_EQ(f->reopen("res://short.bin", FileAccess::READ), OK);
		EXPECT_EQ(f->get_len(), 10u);
		// The previous file is closed before the new one is asked for, so a failed reopen leaves
		// the object closed and not on the old file.
		EXPECT_EQ(f->reopen("res://missing.bin", FileAccess::READ), ERR_FILE_CANT_OPEN);
		EXPECT_FALSE(f->is_open());
		{
			ReportCapture capture;
			EXPECT_EQ(f->reopen("res://short.bin", FileAccess::WRITE), ERR_UNAVAILABLE);
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' p_mode_flags!=READ ' is true. returned: ERR_UNAVAILABLE" }));
		}
		EXPECT_TRUE(f->file_exists("res://odd.bin"));
		EXPECT_FALSE(f->file_exists("res://nothing.bin"));
		// Queries need no open file: a fresh object can ask the server whether a path exists.
		EXPECT_EQ(FileAccessNetwork().file_exists(String::utf8("res://sub/caf\xc3\xa9.txt")), true);
		struct stat st;
		ASSERT_EQ(stat(fx.tmp.at("odd.bin").c_str(), &st), 0);
		FileAccess::make_default<FileAccessNetwork>(FileAccess::ACCESS_RESOURCES);
		EXPECT_EQ(FileAccess::get_modified_time("res://odd.bin"), (uint64_t)st.st_mtime);
		FileAccess *g = FileAccess::open("res://long.bin", FileAccess::READ);
		ASSERT_NE(g, nullptr);
		EXPECT_EQ(g->get_len(), 70000u);
		memdelete(g);
		FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
		{
			ReportCapture capture;
			ASSERT_EQ(f->reopen("res://short.bin", FileAccess::READ), OK);
			f->store_8(1);
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Method/Function Failed." }));
		}
		f->close();
		{
			// On a closed file each call gives a neutral value and one report. The expected texts
			// follow the order of the calls, and the one for seek names no return value because
			// seek has none.
			ReportCapture capture;
			EXPECT_EQ(f->get_len(), 0u);
			EXPECT_EQ(f->get_pos(), 0u);
			EXPECT_FALSE(f->eof_reached());
			f->seek(0);
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' !opened ' is true. returned: 0", "Condition ' !opened ' is true. returned: 0", "Condition ' !opened ' is true. returned: false", "Condition ' !opened ' is true." }));
		}
		memdelete(f);
	}
	// Neither the missing file nor the refused write mode counts as a connection fault, so the
	// client must still be usable after all of the above.
	EXPECT_FALSE(client->is_dead());
	memdelete(client);
}

// Four files share one client and one connection, so replies for different ids arrive mixed. Sizes
// and seeds differ per file, and a block handed to the wrong file would change its content.
TEST(FileAccessNetwork, SeveralThreadsReadTheirOwnFiles) {
	RemoteFixture fx(1024, 2);
	for (int i = 0; i < 4; i++)
		fx.tmp.write("f" + std::to_string(i), pattern(20000 + i * 777, 100 + i));
	ServerProcess server(fx.tmp.path, "", "none");
	ASSERT_GT(server.port, 0);
	FileAccessNetworkClient *client = make_client();
	ASSERT_EQ(client->connect("127.0.0.1", server.port, ""), OK);
	// The vector has its full size before the threads start and each writes only its own element,
	// so no lock is needed. A failed open leaves an empty string, which the comparison catches.
	std::vector<std::string> got(4);
	std::vector<std::thread> readers;
	for (int i = 0; i < 4; i++) {
		readers.emplace_back([&, i] {
			FileAccessNetwork *f = memnew(FileAccessNetwork);
			if (f->reopen(String("res://f") + itos(i), FileAccess::READ) == OK)
				got[i] = read_all(f, 333);
			memdelete(f);
		});
	}
	// All readers must have finished and deleted their files before the client goes away.
	for (auto &t : readers)
		t.join();
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(got[i], pattern(20000 + i * 777, 100 + i)) << i;
	memdelete(client);
}

// Each fault makes the call fail at a known stage: the connect itself, the open, or the first read
// or query after it. After a fault that follows a successful connect, the client counts as dead
// for good.
TEST(FileAccessNetwork, FaultsFailCallsWithinTheirBounds) {
	const struct {
		const char *fault;
		const char *password; // the client's; the server's is "pw"
		Error connect;
		bool open_fails; // else the read or the query fails
	} cases[] = {
		{ "none", "wrong", ERR_INVALID_PARAMETER, false },
		{ "no_accept", "pw", ERR_CANT_CONNECT, false },
		{ "stall", "pw", OK, true },
		{ "wrong_id", "pw", OK, true },
		{ "close_mid", "pw", OK, false },
		{ "huge_len", "pw", OK, false },
		{ "kind9", "pw", OK, false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.fault);
		RemoteFixture fx;
		fx.tmp.write("data.bin", pattern(10000, 7));
		ServerProcess server(fx.tmp.path, "pw", c.fault);
		ASSERT_GT(server.port, 0);
		FileAccessNetworkClient *client = make_client();
		ReportCapture capture;
		ASSERT_EQ(client->connect("127.0.0.1", server.port, c.password), c.connect);
		if (c.connect == OK) {
			FileAccessNetwork *f = memnew(FileAccessNetwork);
			Error err = f->reopen("res://data.bin", FileAccess::READ);
			if (c.open_fails) {
				EXPECT_EQ(err, ERR_CONNECTION_ERROR);
			} else {
				ASSERT_EQ(err, OK);
				if (std::string(c.fault) == "kind9") {
					// This fault shows in a query, not in a read: the open has succeeded, and the
					// call gives up and returns false.
					EXPECT_FALSE(f->file_exists("res://data.bin")); // its answer never comes
				} else {
					// 3000 bytes span three pages of 1024 out of a file of 10000, so a full read
					// would be possible. A connection lost on the way must return fewer bytes
					// instead of blocking or claiming all of them.
					uint8_t buf[3000];
					EXPECT_LT(f->get_buffer(buf, sizeof(buf)), (int)sizeof(buf));
				}
			}
			EXPECT_TRUE(client->is_dead());
			// Once dead, every call fails without asking the server.
			EXPECT_EQ(f->reopen("res://data.bin", FileAccess::READ), ERR_CONNECTION_ERROR);
			EXPECT_FALSE(f->file_exists("res://data.bin"));
			EXPECT_TRUE(client->is_dead());
			memdelete(f);
		}
		memdelete(client);
		// Reports from every case are searched, including the one with the wrong password and
		// those where the connect succeeded.
		for (const Report &r : capture.reports)
			EXPECT_EQ(r.error.find("pw"), std::string::npos) << r.error; // the password is never shown
	}
}

TEST(FileAccessNetwork, RefusedPortFailsAtOnce) {
	RemoteFixture fx;
	// The port comes from a server that has ended by the time the block closes, so it is a valid
	// number on which nothing listens any more. That makes the system refuse the connection,
	// unlike no_accept, where a listener exists.
	int port;
	{
		ServerProcess server(fx.tmp.path, "", "none");
		port = server.port;
	}
	ASSERT_GT(port, 0);
	FileAccessNetworkClient *client = make_client();
	ReportCapture capture;
	EXPECT_EQ(client->connect("127.0.0.1", port, ""), ERR_CANT_CONNECT);
	memdelete(client);
}

namespace {

/* A stream over scripted bytes: reads take what the test queued (failing
 * when too few are there), writes are kept for the test to look at. */
class ScriptedStream : public StreamPeer {
	OBJ_TYPE(ScriptedStream, StreamPeer);

	std::mutex lock; // the client's callers write from their own threads
	std::string input;
	// Offset of the next unread byte. The input is never trimmed, so the unread part is always
	// what lies between this offset and the end.
	size_t at = 0;
	std::string written;

public:
	void queue(const std::string &p_bytes) {
		std::lock_guard<std::mutex> guard(lock);
		input += p_bytes;
	}
	std::string get_written() {
		std::lock_guard<std::mutex> guard(lock);
		return written;
	}
	virtual Error put_data(const uint8_t *p_data, int p_bytes) override {
		std::lock_guard<std::mutex> guard(lock);
		written.append((const char *)p_data, p_bytes);
		return OK;
	}
	virtual Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override {
		r_sent = p_bytes;
		return put_data(p_data, p_bytes);
	}
	// Gives all the bytes asked for or none: with too few queued it fails at once and consumes
	// nothing. It never waits, so a test must queue a complete reply before it calls
	// _handle_reply.
	virtual Error get_data(uint8_t *p_buffer, int p_bytes) override {
		std::lock_guard<std::mutex> guard(lock);
		if (input.size() - at < (size_t)p_bytes)
			return ERR_FILE_EOF;
		memcpy(p_buffer, input.data() + at, p_bytes);
		at += p_bytes;
		return OK;
	}
	virtual Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override {
		// The count is taken first, with the lock released again before get_data takes it. Holding
		// it across both calls would deadlock, because a std::mutex can't be locked twice by one
		// thread.
		int available = get_available_bytes();
		r_received = MIN(p_bytes, available);
		return get_data(p_buffer, r_received);
	}
	virtual int get_available_bytes() const override {
		// The method is const in the base class, yet locking changes the mutex, hence the cast.
		std::lock_guard<std::mutex> guard(const_cast<std::mutex &>(lock));
		return (int)(input.size() - at);
	}
};

// Writes the lowest byte first whatever the machine's own order: 1024 becomes 00 04 00 00.
std::string le32(uint32_t p_v) {
	std::string s(4, '\0');
	for (int i = 0; i < 4; i++)
		s[i] = (char)(p_v >> (8 * i));
	return s;
}

std::string le64(uint64_t p_v) {
	return le32((uint32_t)p_v) + le32((uint32_t)(p_v >> 32));
}

// Builds a block reply: id, kind 1, 64-bit offset, 32-bit length, then the bytes. A p_length of 0
// or more replaces the true length, so a header can announce more than follows. It is 64 bits wide
// so that 0xFFFFFFFF stays apart from the -1 that means "use the real size".
std::string data_reply(uint32_t p_id, uint64_t p_offset, const std::string &p_bytes, int64_t p_length = -1) {
	return le32(p_id) + le32(1) + le64(p_offset) + le32(p_length < 0 ? (uint32_t)p_bytes.size() : (uint32_t)p_length) + p_bytes;
}

// A client on a scripted stream, without a server. Tests call _handle_reply themselves, one reply
// at a time, so the order of requests and replies is fixed. The destructor deletes the client
// while the stream member still exists.
struct ScriptedClient {
	Globals globals;
	Ref<ScriptedStream> stream = memnew(ScriptedStream);
	FileAccessNetworkClient *client;
	ScriptedClient() {
		globals.set("remote_fs/page_size", 1024);
		globals.set("remote_fs/page_read_ahead", 1);
		client = memnew(FileAccessNetworkClient(stream));
	}
	~ScriptedClient() { memdelete(client); }
};

} // namespace

// Both openings use id 0, so the id alone can't tell the old answer from a new one. What counts is
// whether the page has been asked for since the file was last opened.
TEST(FileAccessNetwork, LateBlocksNeverFillAReopenedFile) {
	ScriptedClient sc;
	FileAccessNetwork *f = memnew(FileAccessNetwork);
	const std::string fresh = pattern(3000, 1);
	f->_respond(3000, OK); // opened, three pages
	f->_queue_page(1); // asked for, then the file is closed and opened again
	f->close();
	f->_respond(3000, OK);
	// After the second open page 1 has not been requested yet, so these bytes have to be read off
	// the stream and thrown away. If they were kept, the read further down would return the X
	// bytes.
	sc.stream->queue(data_reply(0, 1024, std::string(1024, 'X'))); // the old answer, arriving late
	{
		ReportCapture capture;
		EXPECT_TRUE(sc.client->_handle_reply());
	}
	// Now the page is wanted again, and a reply with the same id and offset as the dropped one is
	// accepted.
	f->_queue_page(1);
	sc.stream->queue(data_reply(0, 1024, fresh.substr(1024, 1024)));
	EXPECT_TRUE(sc.client->_handle_reply());
	f->seek(1024);
	uint8_t buf[1024];
	ASSERT_EQ(f->get_buffer(buf, 1024), 1024); // there already: no wait
	EXPECT_EQ(std::string((const char *)buf, 1024), fresh.substr(1024, 1024));
	// The close request went out between the read requests.
	EXPECT_NE(sc.stream->get_written().find(le32(0) + le32(2)), std::string::npos);
	memdelete(f);
}

TEST(FileAccessNetwork, RepliesAreCheckedBeforeUse) {
	// The file has 3000 bytes, so pages of 1024, 1024 and 952, and only page 0 is requested. The
	// 952-byte block is therefore correct in length and refused only as unrequested, while 100
	// bytes for page 0 contradict the expected 1024 and end the connection. Where a reply can be
	// skipped completely, the stream stays usable.
	const struct {
		const char *name;
		std::string replies;
		bool alive; // the connection survives
	} cases[] = {
		{ "a block for an unknown id is read and dropped", data_reply(77, 0, std::string(100, 'a')), true },
		{ "a block nobody asked for is read and dropped", data_reply(0, 2048, std::string(952, 'a')), true },
		{ "a block of the wrong length drops the connection", data_reply(0, 0, std::string(100, 'a')), false },
		{ "a length of 2^32 - 1 drops the connection", data_reply(0, 0, "", 0xFFFFFFFF), false },
		{ "a length over the largest page drops it too", data_reply(77, 0, "", 16 * 1024 * 1024 + 1), false },
		{ "a misaligned block is dropped", data_reply(0, 10, std::string(1024, 'a')), true },
		{ "an unknown kind consumes its header", le32(0) + le32(9), true },
		{ "an open reply nobody waits for is dropped", le32(0) + le32(0) + le32(0) + le64(5), true },
		{ "a query reply nobody waits for is dropped", le32(0) + le32(3) + le64(5), true },
		{ "a reply for an unknown id ends the client", le32(5) + le32(2) + le32(1), false },
		{ "a reply cut short ends the client", le32(0) + le32(1) + le64(0), false },
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		ScriptedClient sc;
		FileAccessNetwork *f = memnew(FileAccessNetwork);
		f->_respond(3000, OK);
		f->_queue_page(0);
		sc.stream->queue(c.replies);
		// A following well-formed block shows whether the stream stayed in step.
		if (c.alive)
			sc.stream->queue(data_reply(0, 0, std::string(1024, 'z')));
		ReportCapture capture;
		bool first = sc.client->_handle_reply();
		EXPECT_EQ(first, c.alive);
		EXPECT_EQ(sc.client->is_dead(), !c.alive);
		if (c.alive) {
			// If the dropped reply had left bytes behind or taken too many, this header would be
			// read from the wrong place. Getting the 'z' shows that exactly one reply was consumed
			// and that page 0 was still awaited.
			EXPECT_TRUE(sc.client->_handle_reply());
			uint8_t b = 0;
			EXPECT_EQ(f->get_buffer(&b, 1), 1);
			EXPECT_EQ(b, 'z');
		} else {
			// A dead client stays dead: further replies are refused and a new open fails without
			// waiting for an answer.
			EXPECT_FALSE(sc.client->_handle_reply());
			EXPECT_EQ(f->reopen("res://x", FileAccess::READ), ERR_CONNECTION_ERROR);
		}
		memdelete(f);
	}
}

TEST(FileAccessNetwork, ServerNumbersAreBounded) {
	{
		// More than 2^20 pages: the open fails and the server is told to close.
		ScriptedClient sc;
		FileAccessNetwork *f = memnew(FileAccessNetwork);
		// reopen blocks until its reply is handled, so it runs in a thread while this one plays
		// the server.
		std::thread opener([&] { EXPECT_EQ(f->reopen("res://big", FileAccess::READ), ERR_OUT_OF_MEMORY); });
		while (sc.stream->get_written().size() < 12 + 9) // the open request
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		// An open reply: id 0, kind 0, status 0 and the length. One byte more than 1024 * 2^20
		// needs 2^20 + 1 pages, the smallest length over the limit.
		sc.stream->queue(le32(0) + le32(0) + le32(0) + le64((uint64_t)1024 * (1 << 20) + 1));
		ReportCapture capture;
		EXPECT_TRUE(sc.client->_handle_reply());
		opener.join();
		EXPECT_FALSE(f->is_open());
		// Id 0 followed by request 2 is the close. The server regards the file as open although
		// the client refused it, so it has to be told.
		EXPECT_NE(sc.stream->get_written().find(le32(0) + le32(2)), std::string::npos);
		memdelete(f);
	}
	{
		// Page size and read-ahead settings are clamped.
		Globals globals;
		const struct {
			int page_size, read_ahead;
		} cases[] = { { 0, 0 }, { -5, 1000 }, { 1 << 30, 2 } };
		for (const auto &c : cases) {
			globals.set("remote_fs/page_size", c.page_size);
			globals.set("remote_fs/page_read_ahead", c.read_ahead);
			Ref<ScriptedStream> stream = memnew(ScriptedStream);
			FileAccessNetworkClient *client = memnew(FileAccessNetworkClient(stream));
			FileAccessNetwork *f = memnew(FileAccessNetwork);
			// 100 MiB is more than the largest page of 16 MiB, so page 0 is a full page in every
			// case and its expected length reveals the page size in use.
			f->_respond(100 << 20, OK);
			int expected_page = c.page_size < 1024 ? 1024 : (c.page_size > (16 << 20) ? (16 << 20) : c.page_size);
			// -1 means that no block is awaited for that page; only after the request does the
			// expected length appear.
			EXPECT_EQ(f->_expected_block(0), -1);
			f->_queue_page(0);
			EXPECT_EQ(f->_expected_block(0), expected_page);
			memdelete(f);
			memdelete(client);
		}
	}
}

TEST(FileAccessNetwork, OpenFilesHoldAtMostMaxPages) {
	// 300 pages of 1 KiB read with a bound of a few pages: the same bytes,
	// read through and then at scattered offsets (pages dropped earlier come
	// again), and never more pages held than the bound.
	const size_t size = 300 * 1024 + 77;
	// The bounds go from generous to tight. With 2 pages the read-ahead of 4 is larger than what
	// may be held, and with 1 page a read of 1500 bytes must drop a page before it has finished.
	const struct {
		int max_pages, read_ahead, step;
	} cases[] = { { 20, 4, 700 }, { 5, 4, 4096 }, { 2, 4, 333 }, { 1, 1, 1500 } };
	for (const auto &c : cases) {
		SCOPED_TRACE(c.max_pages);
		RemoteFixture fx(1024, c.read_ahead);
		fx.globals.set("remote_fs/max_pages", c.max_pages);
		const std::string expected = pattern(size, 7);
		fx.tmp.write("big.bin", expected);
		ServerProcess server(fx.tmp.path, "", "none");
		ASSERT_GT(server.port, 0);
		FileAccessNetworkClient *client = make_client();
		ASSERT_EQ(client->connect("127.0.0.1", server.port, ""), OK);
		FileAccessNetwork *f = memnew(FileAccessNetwork);
		ASSERT_EQ(f->reopen("res://big.bin", FileAccess::READ), OK);
		std::string got;
		std::vector<uint8_t> buf(c.step);
		int most_held = 0;
		while (true) {
			int n = f->get_buffer(buf.data(), c.step);
			got.append((const char *)buf.data(), n);
			most_held = std::max(most_held, f->get_held_page_count());
			if (n < c.step)
				break;
		}
		EXPECT_TRUE(got == expected);
		std::mt19937 rng(c.max_pages);
		for (int i = 0; i < 40; i++) {
			// The largest offset is size - 101, so 100 bytes always fit and a short read is an
			// error.
			uint64_t at = rng() % (size - 100);
			f->seek(at);
			uint8_t part[100];
			ASSERT_EQ(f->get_buffer(part, 100), 100);
			EXPECT_EQ(std::string((const char *)part, 100), expected.substr(at, 100)) << at;
			most_held = std::max(most_held, f->get_held_page_count());
		}
		// Without this lower bound a counter stuck at 0 would satisfy the limit below.
		EXPECT_GT(most_held, 0);
		EXPECT_LE(most_held, c.max_pages);
		f->close();
		EXPECT_EQ(f->get_held_page_count(), 0);
		memdelete(f);
		EXPECT_FALSE(client->is_dead());
		memdelete(client);
	}
}
