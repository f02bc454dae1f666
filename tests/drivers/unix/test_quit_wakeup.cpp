// The quit request against the TCP stream's blocking calls, set as the
// server's SIGINT and SIGTERM handler sets it, from another thread, from a
// signal handled on another thread and from one handled on the blocked thread
// itself: a call waiting for a silent loopback peer gives up at once, with
// the error, report and disconnect of its limit, whatever the limit (0: none);
// later calls do not wait but still take what needs no waiting; and once the
// request is taken back, calls wait again. Then the driver's other waits a
// script can start (a UDP wait, a script's semaphore and delay, a blocking
// run of a program, a name look-up), which the request ends and which do not
// wait after it, beside the engine's own semaphores and pauses, which it
// must not end.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/io/ip.h"
#include "core/io/packet_peer_udp.h"
#include "core/io/stream_peer_tcp.h"
#include "core/io/tcp_server.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/os/semaphore.h"
#include "drivers/unix/os_unix.h"
#include "tests/drivers/unix/net_fixture.h"
#include "tests/support/quit_request.h"
#include "tests/support/report_capture.h"
#include "tests/support/temp_folder.h"

namespace {

const char *const LIMIT = "network/limits/stream_timeout_seconds";
const char *const GAVE_UP = "Method/Function Failed, returning: FAILED";

Ref<StreamPeerTCP> connected_to(int p_port) {
	Ref<StreamPeerTCP> tcp = StreamPeerTCP::create_ref();
	if (tcp->connect(IP_Address("127.0.0.1"), p_port) == OK)
		wait_until([&] { return tcp->get_status() != StreamPeerTCP::STATUS_CONNECTING; });
	return tcp;
}

double seconds_since(std::chrono::steady_clock::time_point p_start) {
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - p_start).count();
}

} // namespace

TEST(QuitWakeup, AQuitRequestEndsABlockingCallAtOnce) {
	const double after = 0.15;
	const std::vector<uint8_t> block(16 << 20, 0x42); // more than the system buffers take
	uint8_t buf[8];
	struct Row {
		const char *name;
		double limit;
		QuitRequestScope::How how;
		bool write;
		std::function<int(StreamPeerTCP *)> call;
		int result;
		std::vector<std::string> reports;
	};
	const Row rows[] = {
		{ "get_data, no limit, from a thread", 0, QuitRequestScope::FROM_A_THREAD, false, [&](StreamPeerTCP *p) { return (int)p->get_data(buf, 8); }, FAILED, { GAVE_UP } },
		{ "get_data, no limit, a signal on another thread", 0, QuitRequestScope::SIGNAL_ON_A_THREAD, false, [&](StreamPeerTCP *p) { return (int)p->get_data(buf, 8); }, FAILED, { GAVE_UP } },
		{ "get_data, no limit, a signal on the waiting thread", 0, QuitRequestScope::SIGNAL_ON_THE_WAITER, false, [&](StreamPeerTCP *p) { return (int)p->get_data(buf, 8); }, FAILED, { GAVE_UP } },
		{ "get_data, 30 s", 30, QuitRequestScope::FROM_A_THREAD, false, [&](StreamPeerTCP *p) { return (int)p->get_data(buf, 8); }, FAILED, { GAVE_UP } },
		{ "get_var, no limit", 0, QuitRequestScope::SIGNAL_ON_THE_WAITER, false, [&](StreamPeerTCP *p) { return (int)p->get_var().get_type(); }, Variant::NIL, { GAVE_UP, "Condition ' err!=OK ' is true. returned: Variant()" } },
		{ "put_data, no limit, a peer that never reads", 0, QuitRequestScope::FROM_A_THREAD, true, [&](StreamPeerTCP *p) { return (int)p->put_data(block.data(), (int)block.size()); }, FAILED, { GAVE_UP } },
		{ "put_data, 30 s, a signal on the waiting thread", 30, QuitRequestScope::SIGNAL_ON_THE_WAITER, true, [&](StreamPeerTCP *p) { return (int)p->put_data(block.data(), (int)block.size()); }, FAILED, { GAVE_UP } },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Globals settings;
		settings.set(LIMIT, row.limit);
		// A peer that never reads does not see this end go (its close waits
		// behind the bytes unsent): it stops by its own time.
		PythonPeer peer(row.write ? "tcp_silent 4 1" : "tcp_silent 4 5");
		ASSERT_GT(peer.port, 0);
		Ref<StreamPeerTCP> tcp = connected_to(peer.port);
		ASSERT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_CONNECTED);

		ReportCapture capture;
		auto start = std::chrono::steady_clock::now();
		QuitRequestScope quit(after, row.how);
		EXPECT_EQ(row.call(tcp.ptr()), row.result);
		double waited = seconds_since(start);
		EXPECT_GE(waited, after - 0.02);
		EXPECT_LT(waited, after + 0.5);
		EXPECT_EQ(capture.texts(), row.reports);
		EXPECT_EQ(tcp->get_status(), StreamPeerTCP::STATUS_NONE);
	}
}

/* After the request a blocking call does what goes without waiting: bytes
 * that are there are read (also on a connection whose first poll is still to
 * come), a write that fits is sent, and one that would wait fails at once.
 * Taken back, the limit holds again. */
TEST(QuitWakeup, LaterCallsDoNotWaitUntilTheRequestIsTakenBack) {
	Globals settings;
	settings.set(LIMIT, 0);
	PythonPeer talker("tcp_trickle 4 0 0102030405");
	PythonPeer silent("tcp_silent 4 5");
	ASSERT_GT(talker.port, 0);
	ASSERT_GT(silent.port, 0);
	Ref<StreamPeerTCP> with_bytes = connected_to(talker.port);
	Ref<StreamPeerTCP> without = connected_to(silent.port);
	ASSERT_EQ(with_bytes->get_status(), StreamPeerTCP::STATUS_CONNECTED);
	ASSERT_EQ(without->get_status(), StreamPeerTCP::STATUS_CONNECTED);
	ASSERT_TRUE(wait_until([&] { return with_bytes->get_available_bytes() == 5; }));
	// A connection taken from a server counts as connecting until its first
	// poll, which finds it connected without waiting.
	Ref<TCP_Server> server = TCP_Server::create_ref();
	int port = 0;
	for (int i = 0; i < 20 && port == 0; i++) {
		int p = free_port(SOCK_STREAM);
		if (p > 0 && server->listen(p, IP_Address::TYPE_IPV4) == OK)
			port = p;
	}
	ASSERT_GT(port, 0);
	Ref<StreamPeerTCP> client = connected_to(port);
	ASSERT_TRUE(wait_until([&] { return server->is_connection_available(); }));
	Ref<StreamPeerTCP> taken = server->take_connection();
	ASSERT_TRUE(taken.is_valid());
	const uint8_t abc[3] = { 'a', 'b', 'c' };
	ASSERT_EQ(client->put_data(abc, 3), OK);
	ASSERT_TRUE(wait_until([&] { return taken->get_available_bytes() == 3; }));

	{
		QuitRequestScope quit;
		ReportCapture capture;
		auto start = std::chrono::steady_clock::now();
		uint8_t buf[8] = {};
		EXPECT_EQ(with_bytes->get_data(buf, 3), OK);
		EXPECT_EQ(std::vector<uint8_t>(buf, buf + 3), std::vector<uint8_t>({ 1, 2, 3 }));
		EXPECT_EQ(with_bytes->put_data(buf, 3), OK);
		EXPECT_EQ(taken->get_data(buf, 3), OK);
		EXPECT_EQ(std::string((const char *)buf, 3), "abc");
		EXPECT_EQ(with_bytes->get_data(buf, 3), FAILED); // 2 are there, the third would be waited for
		EXPECT_EQ(without->get_data(buf, 1), FAILED);
		EXPECT_LT(seconds_since(start), 0.3);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ GAVE_UP, GAVE_UP }));
	}

	settings.set(LIMIT, 0.3);
	PythonPeer third("tcp_silent 4 5");
	Ref<StreamPeerTCP> again = connected_to(third.port);
	ASSERT_EQ(again->get_status(), StreamPeerTCP::STATUS_CONNECTED);
	ReportCapture capture;
	auto start = std::chrono::steady_clock::now();
	uint8_t byte;
	EXPECT_EQ(again->get_data(&byte, 1), FAILED);
	EXPECT_GE(seconds_since(start), 0.28);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ GAVE_UP }));
}

namespace {

List<String> words(std::initializer_list<const char *> p_items) {
	List<String> l;
	for (const char *w : p_items)
		l.push_back(String::utf8(w));
	return l;
}

int exit_code_of(int p_status) {
	return WIFSIGNALED(p_status) ? 128 + WTERMSIG(p_status) : WEXITSTATUS(p_status);
}

/* Ends the waits that the request failed to end, every few seconds, so that
 * a test of waits without a limit stays bounded. */
class Backstop {
	std::mutex mutex;
	std::condition_variable done;
	bool ended = false;
	std::thread thread;

public:
	explicit Backstop(std::function<void()> p_unblock) {
		thread = std::thread([this, p_unblock] {
			std::unique_lock<std::mutex> lock(mutex);
			while (!done.wait_for(lock, std::chrono::seconds(5), [this] { return ended; }))
				p_unblock();
		});
	}
	~Backstop() {
		{
			std::lock_guard<std::mutex> lock(mutex);
			ended = true;
		}
		done.notify_all();
		thread.join();
	}
};

} // namespace

/* Each wait, whichever way the request comes, ends within a moment of it with
 * its error (a program that ignores SIGTERM after the grace, SIGKILL), and the
 * same wait asked for again while the request stands returns at once. */
TEST(QuitWakeup, ARequestEndsEveryWaitAScriptCanStart) {
	const double after = 0.15;
	const double grace = OS_Unix::EXECUTE_QUIT_GRACE_USEC / 1e6;
	OS *os = OS::get_singleton();
	Ref<PacketPeerUDP> udp = PacketPeerUDP::create_ref();
	int port = 0;
	for (int i = 0; i < 5 && port == 0; i++) {
		int p = free_port(SOCK_DGRAM);
		if (p > 0 && udp->listen(p, IP_Address::TYPE_IPV4) == OK)
			port = p;
	}
	ASSERT_GT(port, 0);
	Semaphore *semaphore = Semaphore::create(true);
	ASSERT_NE(semaphore, nullptr);
	String out;
	int status = -1;
	auto run = [&](const char *p_path, const char *p_script, bool p_capture) {
		return (int)os->execute(p_path, words({ "-c", p_script }), true, nullptr, p_capture ? &out : nullptr, &status);
	};
	struct Row {
		const char *name;
		QuitRequestScope::How how;
		std::function<int()> call;
		int result;
		double late; // past the request: the grace of a program that ignores SIGTERM
	};
	const Row rows[] = {
		{ "PacketPeerUDP.wait, from a thread", QuitRequestScope::FROM_A_THREAD, [&] { return (int)udp->wait(); }, ERR_UNAVAILABLE, 0 },
		{ "PacketPeerUDP.wait, a signal on the waiting thread", QuitRequestScope::SIGNAL_ON_THE_WAITER, [&] { return (int)udp->wait(); }, ERR_UNAVAILABLE, 0 },
		{ "a script's semaphore, from a thread", QuitRequestScope::FROM_A_THREAD, [&] { return (int)semaphore->wait(); }, ERR_UNAVAILABLE, 0 },
		{ "a script's semaphore, a signal on another thread", QuitRequestScope::SIGNAL_ON_A_THREAD, [&] { return (int)semaphore->wait(); }, ERR_UNAVAILABLE, 0 },
		{ "a script's delay, from a thread", QuitRequestScope::FROM_A_THREAD, [&] { return (int)os->delay_usec_until_quit(20000000); }, false, 0 },
		{ "a script's delay, a signal on the waiting thread", QuitRequestScope::SIGNAL_ON_THE_WAITER, [&] { return (int)os->delay_usec_until_quit(20000000); }, false, 0 },
		{ "a blocking run, its output read", QuitRequestScope::FROM_A_THREAD, [&] { return run("sh", "echo before; exec sleep 20", true); }, ERR_UNAVAILABLE, 0 },
		{ "a blocking run, a signal on the waiting thread", QuitRequestScope::SIGNAL_ON_THE_WAITER, [&] { return run("/bin/sh", "exec sleep 20", false); }, ERR_UNAVAILABLE, 0 },
		{ "a blocking run whose program ignores SIGTERM", QuitRequestScope::FROM_A_THREAD, [&] { return run("sh", "trap '' TERM; exec sleep 20", true); }, ERR_UNAVAILABLE, grace },
	};
	// The waits without a limit of their own, should the request not end them.
	Ref<PacketPeerUDP> sender = PacketPeerUDP::create_ref();
	sender->set_send_address(IP_Address("127.0.0.1"), port);
	const uint8_t byte = 1;
	Backstop backstop([&] {
		sender->put_packet(&byte, 1);
		semaphore->post();
	});
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		auto start = std::chrono::steady_clock::now();
		QuitRequestScope quit(after, row.how);
		EXPECT_EQ(row.call(), row.result);
		double waited = seconds_since(start);
		EXPECT_GE(waited, after + row.late - 0.02);
		EXPECT_LT(waited, after + row.late + 2.0); // a loaded machine's margin: the waits are 20 s
		start = std::chrono::steady_clock::now();
		EXPECT_EQ(row.call(), row.result);
		EXPECT_LT(seconds_since(start), 1.0);
	}
	memdelete(semaphore);
}

/* A blocking run that the request ends keeps the output read until then and
 * gives the program's status: SIGTERM, or SIGKILL for one that ignores it; the
 * program is gone. After the request no program is started. */
TEST(QuitWakeup, ARequestEndsTheProgramOfABlockingRun) {
	TempFolder tmp;
	const std::string pid_file = tmp.at("pid");
	struct Row {
		const char *name;
		const char *path;
		std::string script;
		bool capture;
		const char *output;
		int exit_code;
	};
	const Row rows[] = {
		{ "output read, looked up in PATH", "sh", "echo $$ >" + pid_file + "; echo before; exec sleep 20", true, "before\n", 128 + SIGTERM },
		{ "no output read", "/bin/sh", "echo $$ >" + pid_file + "; exec sleep 20", false, "", 128 + SIGTERM },
		{ "a program that ignores SIGTERM", "sh", "echo $$ >" + pid_file + "; trap '' TERM; echo stubborn; exec sleep 20", true, "stubborn\n", 128 + SIGKILL },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		unlink(pid_file.c_str());
		String out;
		int status = -1;
		{
			QuitRequestScope quit(0.3);
			EXPECT_EQ(OS::get_singleton()->execute(row.path, words({ "-c", row.script.c_str() }), true, nullptr, row.capture ? &out : nullptr, &status), ERR_UNAVAILABLE);
			EXPECT_EQ(out.utf8().get_data(), std::string(row.output));
			EXPECT_EQ(row.capture ? exit_code_of(status) : status, row.exit_code);
			int pid = 0;
			std::ifstream(pid_file) >> pid;
			ASSERT_GT(pid, 0);
			EXPECT_NE(::kill(pid, 0), 0); // ended and collected

			unlink(pid_file.c_str());
			out = String();
			status = -1;
			EXPECT_EQ(OS::get_singleton()->execute(row.path, words({ "-c", row.script.c_str() }), true, nullptr, row.capture ? &out : nullptr, &status), ERR_UNAVAILABLE);
			EXPECT_EQ(out, String());
			EXPECT_EQ(status, -1);
			EXPECT_NE(access(pid_file.c_str(), F_OK), 0); // never started
		}
	}
	// A run that is not blocking waits for nothing: it still starts.
	QuitRequestScope quit;
	ProcessID pid = 0;
	ASSERT_EQ(OS::get_singleton()->execute("/bin/sleep", words({ "20" }), false, &pid, nullptr, nullptr), OK);
	EXPECT_EQ(OS::get_singleton()->kill(pid), OK);
}

/* After the request a name gives the empty address at once, unreported, and
 * a queued query of it fails; an address literal is still answered. Taken
 * back, the name resolves again: the empty answer was not kept. */
TEST(QuitWakeup, AfterARequestNamesResolveToNothing) {
	IP *ip = IP::get_singleton();
	ip->clear_cache();
	{
		QuitRequestScope quit;
		ReportCapture capture;
		EXPECT_EQ(String(ip->resolve_hostname("localhost", IP_Address::TYPE_IPV4)), "0.0.0.0");
		EXPECT_EQ(String(ip->resolve_hostname("127.0.0.1", IP_Address::TYPE_ANY)), "127.0.0.1");
		IP::ResolverID id = ip->resolve_hostname_queue_item("localhost", IP_Address::TYPE_IPV4);
		ASSERT_NE(id, IP::RESOLVER_INVALID_ID);
		EXPECT_EQ(ip->get_resolve_item_status(id), IP::RESOLVER_STATUS_ERROR);
		ip->erase_resolve_item(id);
		EXPECT_EQ(capture.count(), 0u);
	}
	EXPECT_EQ(String(ip->resolve_hostname("localhost", IP_Address::TYPE_IPV4)), "127.0.0.1");
	ip->clear_cache();
}

namespace {
void on_usr1(int) {}
} // namespace

/* The engine's own waits outlast the request: a semaphore's wait ends only on
 * its post, and a pause sleeps its whole time, which a signal on its thread
 * does not cut short either. */
TEST(QuitWakeup, TheEnginesOwnWaitsOutlastARequest) {
	Semaphore *semaphore = Semaphore::create();
	ASSERT_NE(semaphore, nullptr);
	{
		QuitRequestScope quit;
		std::thread poster([&] {
			std::this_thread::sleep_for(std::chrono::milliseconds(150));
			semaphore->post();
		});
		auto start = std::chrono::steady_clock::now();
		EXPECT_EQ(semaphore->wait(), OK);
		EXPECT_GE(seconds_since(start), 0.13);
		poster.join();

		start = std::chrono::steady_clock::now();
		OS::get_singleton()->delay_usec(150000);
		EXPECT_GE(seconds_since(start), 0.15);
	}
	memdelete(semaphore);

	struct sigaction action = {};
	struct sigaction previous = {};
	action.sa_handler = on_usr1;
	sigemptyset(&action.sa_mask);
	ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0); // no restart: a sleep sees EINTR
	const pthread_t waiter = pthread_self();
	std::thread signaller([waiter] {
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		pthread_kill(waiter, SIGUSR1);
	});
	auto start = std::chrono::steady_clock::now();
	OS::get_singleton()->delay_usec(200000);
	EXPECT_GE(seconds_since(start), 0.2);
	signaller.join();
	// A script's delay is no different there: only the request ends it.
	std::thread again([waiter] {
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
		pthread_kill(waiter, SIGUSR1);
	});
	start = std::chrono::steady_clock::now();
	EXPECT_TRUE(OS::get_singleton()->delay_usec_until_quit(200000));
	EXPECT_GE(seconds_since(start), 0.2);
	again.join();
	sigaction(SIGUSR1, &previous, nullptr);
}
