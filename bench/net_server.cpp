// A game server under load on loopback: the example server's scene (its
// script's ping(x) answering pong(x + 1) to the caller alone, its per-ping
// print off as the example ships) run by the tarvo executable, beside a plain
// C server on libenet doing the same work (it reads each ping and sends the
// answer to its sender on the same channel with the same flags and bytes).
// Both are child processes driven by the same load client, written in C over
// Debian's libenet: N clients on four threads, joining at 100 a second, each
// then calling ping on the server alone 20 times a second for the run's
// length and confirming the path the server teaches. The pings start once
// the engine has announced every client to every other (its add-peer
// messages). Each run reports pings answered / sent, the round trip's p50
// and p99, the server's CPU time per answered ping, its peak RSS, the time
// the clients took to join and be announced, and the datagrams the kernel
// dropped for full receive buffers during the pings, on the server's socket
// and on the others (the load client's, and any other process's). The churn run replaces a tenth of the clients every ten seconds (each
// stops pinging, is disconnected a second later and a new client connects)
// and reports the server's resident memory after the first minute and at
// the end.
// NET_SERVER_SECONDS sets a run's length (30 unless set),
// NET_SERVER_CHURN_SECONDS the churn run's (600 unless set),
// NET_SERVER_TARVO another tarvo executable to run (another build's); with
// NET_SERVER_VERBOSE set, the start of each ping phase is told on stderr
// with the server's process id (for a profiler to attach).
// NET_SERVER_AT_ONCE=N[,N...] adds the rows BM_EngineServerAtOnce/N and
// BM_PlainServerAtOnce/N, whose N clients all connect at once instead of at
// the joining rate, as a crowd arriving together (the rest as above).
// BM_EngineServerJunk/N: two good clients call ping every 100 ms while N junk
// peers (tests/support/enet_junk_peer.py, Debian's python3, 250 peers a
// process) connect and send reliable commands of random bytes, 190 a second
// each, on after the server drops them; the rows report the good calls'
// round trips (p50, p99, the longest), those unanswered, the server's CPU,
// its resident memory before the junk and at its most, the lines it printed
// and the junk peers it disconnected. NET_SERVER_JUNK_SECONDS sets the
// junk's length (12 unless set).
#include <benchmark/benchmark.h>

#include <enet/enet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

const int RATE_HZ = 20;
const int THREADS = 4;
const uint32_t FIRST_ID = 1000;
const int CHURN_EVERY_S = 10; // a tenth of the clients replaced this often
const int RETIRE_GRACE_MS = 1000; // a retiring client's last answers arrive meanwhile
const int MEMORY_BASE_S = 60; // the churn run's memory is compared with this point's
const int JOINS_PER_S = 100; // clients connect at this rate in all, as players arrive

int env_seconds(const char *p_name, int p_default) {
	const char *s = getenv(p_name);
	return s && atoi(s) > 0 ? atoi(s) : p_default;
}

/* Server peer slots: the clients, the ones a churn round brings in while the
 * ones it replaces are still leaving, and a few spare. */
int server_slots(int p_clients) {
	return p_clients + p_clients / 5 + 8;
}

void put_u32(std::string &r_out, uint32_t p_value) {
	for (int i = 0; i < 4; i++)
		r_out.push_back((char)((p_value >> (8 * i)) & 0xff));
}

uint32_t get_u32(const uint8_t *p_data) {
	return (uint32_t)p_data[0] | ((uint32_t)p_data[1] << 8) | ((uint32_t)p_data[2] << 16) | ((uint32_t)p_data[3] << 24);
}

/* A call of p_method(p_arg) as the scene tree writes it, after the 12-byte
 * game header; with a path, the path is spelled out after the call. */
std::string call_bytes(uint32_t p_from, int32_t p_to, const char *p_method, uint32_t p_arg, const char *p_path, uint32_t p_path_id) {
	std::string s;
	put_u32(s, p_from);
	put_u32(s, (uint32_t)p_to);
	put_u32(s, ENET_PACKET_FLAG_RELIABLE);
	size_t call_at = s.size();
	s.push_back(0); // call
	put_u32(s, 0);
	s.append(p_method, strlen(p_method) + 1);
	s.push_back(1);
	put_u32(s, 2); // INT
	put_u32(s, p_arg);
	uint32_t target = p_path_id;
	if (p_path) {
		target = (uint32_t)(s.size() - call_at) | 0x80000000u;
		s.append(p_path, strlen(p_path) + 1);
	}
	memcpy(&s[call_at + 1], &target, 4); // little-endian hosts only, as this bench runs
	return s;
}

/* ---------------------------------------------------------------- servers */

/* The plain C server: each ping answered at once to its sender, the host
 * serviced with a 1 ms wait as a libenet server's loop is written. */
[[noreturn]] void plain_server(int p_port, int p_clients) {
	ENetAddress address;
	address.host = 0x0100007f;
	address.port = (uint16_t)p_port;
	ENetHost *host = enet_host_create(&address, (size_t)server_slots(p_clients), 3, 0, 0);
	if (!host)
		_exit(2);
	ENetEvent event;
	while (true) {
		if (enet_host_service(host, &event, 1) <= 0)
			continue;
		if (event.type != ENET_EVENT_TYPE_RECEIVE)
			continue;
		ENetPacket *in = event.packet;
		// A ping: header, call, path id or inline path, "ping", one INT.
		if (event.channelID == 1 && in->dataLength >= 12 + 19 && in->data[12] == 0 && memcmp(&in->data[17], "ping", 5) == 0) {
			uint32_t sender = get_u32(&in->data[0]);
			uint32_t x = get_u32(&in->data[12 + 11 + 4]);
			std::string out = call_bytes(1, (int32_t)sender, "pong", x + 1, nullptr, 1);
			ENetPacket *answer = enet_packet_create(out.data(), out.size(), ENET_PACKET_FLAG_RELIABLE);
			if (enet_peer_send(event.peer, 1, answer) != 0)
				enet_packet_destroy(answer);
		}
		enet_packet_destroy(in);
	}
}

/* A /proc/PID/status field in MiB. */
double status_mib(pid_t p_pid, const char *p_field) {
	std::ifstream status("/proc/" + std::to_string(p_pid) + "/status");
	std::string line;
	size_t n = strlen(p_field);
	while (std::getline(status, line))
		if (line.compare(0, n, p_field) == 0)
			return atof(line.c_str() + n) / 1024.0;
	return 0;
}

struct Server {
	pid_t pid = -1;
	std::string scratch;

	/* The example project copied, on p_port, with room for the clients and
	 * the per-ping print off (as the example ships it); its output goes to
	 * p_log (none: /dev/null). */
	bool start_engine(int p_port, int p_clients, const std::string &p_log = std::string()) {
		scratch = std::filesystem::temp_directory_path() / ("tarvo_net_server_" + std::to_string(getpid()));
		std::filesystem::remove_all(scratch);
		std::filesystem::copy(TARVO_SOURCE "/example", scratch, std::filesystem::copy_options::recursive);
		std::ofstream(scratch + "/override.cfg") << "[example]\n\nport=" << p_port << "\nmax_clients=" << server_slots(p_clients) << "\nlog_pings=false\n";
		pid = fork();
		if (pid == 0) {
			prctl(PR_SET_PDEATHSIG, SIGKILL);
			int null = p_log.empty() ? open("/dev/null", O_WRONLY) : open(p_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			dup2(null, 1);
			dup2(null, 2);
			const char *tarvo = getenv("NET_SERVER_TARVO") ? getenv("NET_SERVER_TARVO") : TARVO_BINARY;
			execl(tarvo, tarvo, "-path", scratch.c_str(), (char *)nullptr);
			_exit(127);
		}
		return pid > 0;
	}
	bool start_plain(int p_port, int p_clients) {
		pid = fork();
		if (pid == 0) {
			prctl(PR_SET_PDEATHSIG, SIGKILL);
			plain_server(p_port, p_clients);
		}
		return pid > 0;
	}

	/* User and system CPU seconds so far. */
	double cpu_seconds() const {
		std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
		std::string line;
		std::getline(stat, line);
		std::istringstream fields(line.substr(line.rfind(')') + 2));
		std::string f;
		double ticks = 0;
		for (int i = 3; i <= 15 && fields >> f; i++)
			if (i >= 14)
				ticks += atof(f.c_str());
		return ticks / sysconf(_SC_CLK_TCK);
	}
	double peak_rss_mib() const { return status_mib(pid, "VmHWM:"); }
	double rss_mib() const { return status_mib(pid, "VmRSS:"); }
	void stop() {
		if (pid > 0) {
			kill(pid, SIGKILL);
			waitpid(pid, nullptr, 0);
		}
		pid = -1;
		if (!scratch.empty())
			std::filesystem::remove_all(scratch);
	}
	~Server() { stop(); }
};

/* Datagrams the kernel dropped so far for full receive buffers: on the
 * server's socket (bound to p_port) and on every other UDP socket of the
 * machine (the load client's among them). */
void udp_drops(int p_port, long &r_server, long &r_others) {
	r_server = r_others = 0;
	std::ifstream table("/proc/net/udp");
	std::string line;
	std::getline(table, line); // the column names
	while (std::getline(table, line)) {
		std::istringstream fields(line);
		std::string slot, local, field;
		fields >> slot >> local;
		long drops = 0;
		while (fields >> field)
			drops = atol(field.c_str()); // the last column
		int port = (int)strtol(local.substr(local.find(':') + 1).c_str(), nullptr, 16);
		(port == p_port ? r_server : r_others) += drops;
	}
}

int free_udp_port() {
	ENetAddress address;
	address.host = 0x0100007f;
	address.port = 0;
	ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
	enet_socket_bind(s, &address);
	enet_socket_get_address(s, &address);
	enet_socket_destroy(s);
	return address.port;
}

/* ------------------------------------------------------------ load client */

struct LoadClient {
	ENetHost *host = nullptr;
	ENetPeer *peer = nullptr;
	uint32_t id = 0;
	bool connected = false;
	int announced = 0; // add-peer messages received
	Clock::time_point next_ping; // set when the run starts or the client connects
	Clock::time_point retire_at = Clock::time_point::max(); // no pings from then on
	std::vector<Clock::time_point> sent_at;
	std::vector<bool> answered;
};

struct Totals {
	std::mutex lock;
	long sent = 0;
	long answered = 0;
	std::vector<double> rtt_ms;
};

void send_reliable(LoadClient &c, const std::string &p_bytes) {
	ENetPacket *packet = enet_packet_create(p_bytes.data(), p_bytes.size(), ENET_PACKET_FLAG_RELIABLE);
	if (enet_peer_send(c.peer, 1, packet) != 0)
		enet_packet_destroy(packet);
}

void service(LoadClient &c, std::vector<double> &r_rtt) {
	ENetEvent event;
	while (enet_host_service(c.host, &event, 0) > 0) {
		if (event.type == ENET_EVENT_TYPE_CONNECT)
			c.connected = true;
		if (event.type != ENET_EVENT_TYPE_RECEIVE)
			continue;
		ENetPacket *p = event.packet;
		if (event.channelID == 0 && p->dataLength == 8 && get_u32(p->data) == 0) {
			c.announced++;
		} else if (event.channelID == 1 && p->dataLength > 17) {
			const uint8_t *call = &p->data[12];
			if (call[0] == 2) { // the server teaches a path id: confirm it
				std::string confirm;
				put_u32(confirm, c.id);
				put_u32(confirm, 1);
				put_u32(confirm, ENET_PACKET_FLAG_RELIABLE);
				confirm.push_back(3);
				confirm.append((const char *)&call[5], p->dataLength - 17);
				send_reliable(c, confirm);
			} else if (call[0] == 0 && p->dataLength >= 12 + 19 && memcmp(&call[5], "pong", 5) == 0) {
				uint32_t x = get_u32(&call[15]) - 1;
				uint32_t owner = x >> 16, seq = x & 0xffff;
				if (owner == (c.id & 0x7fff) && seq < c.sent_at.size() && !c.answered[seq]) {
					c.answered[seq] = true;
					r_rtt.push_back(std::chrono::duration<double, std::milli>(Clock::now() - c.sent_at[seq]).count());
				}
			}
		}
		enet_packet_destroy(p);
	}
}

/* The run's schedule, shared by the threads: connect (for at most ten
 * seconds), wait for the start, ping at the rate until the stop, then keep
 * servicing for a second's grace. */
struct Schedule {
	std::atomic<int> connected{ 0 }; // threads done connecting
	std::atomic<int> clients_connected{ 0 };
	std::atomic<long> announced{ 0 };
	std::atomic<bool> go{ false };
	bool churn = false;
	bool at_once = false; // every client connects at once
	Clock::time_point start, stop; // written before go
	std::atomic<uint32_t> next_id{ 0 };
};

void open_client(LoadClient &c, const ENetAddress &p_address) {
	c.host = enet_host_create(nullptr, 1, 3, 0, 0);
	c.peer = c.host ? enet_host_connect(c.host, &p_address, 3, c.id) : nullptr;
}

/* Adds what c sent and had answered to the counts, and closes it. */
void close_client(LoadClient &c, long &r_sent, long &r_answered) {
	r_sent += (long)c.sent_at.size();
	r_answered += (long)std::count(c.answered.begin(), c.answered.end(), true);
	if (c.peer) {
		enet_peer_disconnect_now(c.peer, 0);
		enet_host_flush(c.host);
	}
	if (c.host)
		enet_host_destroy(c.host);
	c = LoadClient();
}

void drive(std::vector<LoadClient> *p_clients, int p_port, Schedule *p_schedule, Totals *r_totals) {
	std::vector<LoadClient> &clients = *p_clients;
	ENetAddress address;
	address.host = 0x0100007f;
	address.port = (uint16_t)p_port;
	std::vector<double> rtt;
	const Clock::time_point first = Clock::now();
	Clock::time_point give_up = first + std::chrono::seconds(30);
	size_t opened = 0;
	bool all = false;
	while (!all && Clock::now() < give_up) {
		// This thread's share of the joining rate.
		double since = std::chrono::duration<double>(Clock::now() - first).count();
		size_t due = p_schedule->at_once ? clients.size() : std::min(clients.size(), (size_t)(since * JOINS_PER_S / THREADS) + 1);
		for (; opened < due; opened++)
			open_client(clients[opened], address);
		all = opened == clients.size();
		for (size_t i = 0; i < opened; i++) {
			LoadClient &c = clients[i];
			if (c.peer)
				service(c, rtt);
			all = all && c.connected;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	p_schedule->clients_connected.fetch_add((int)std::count_if(clients.begin(), clients.end(), [](const LoadClient &c) { return c.connected; }));
	p_schedule->connected.fetch_add(1);
	long announced = 0;
	while (!p_schedule->go.load()) {
		long now_announced = 0;
		for (LoadClient &c : clients) {
			if (c.peer)
				service(c, rtt);
			now_announced += c.announced;
		}
		p_schedule->announced.fetch_add(now_announced - announced);
		announced = now_announced;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	const Clock::time_point start = p_schedule->start, stop = p_schedule->stop;
	const auto period = std::chrono::microseconds(1000000 / RATE_HZ);
	const int n = (int)clients.size();
	// Staggered: client i pings at start + i/N of a period, then every period.
	for (int i = 0; i < n; i++)
		clients[i].next_ping = start + period * i / n;

	long sent = 0, answered = 0;
	std::vector<LoadClient> retiring;
	Clock::time_point next_churn = start + std::chrono::seconds(CHURN_EVERY_S);
	size_t churn_at = 0;
	while (Clock::now() < stop + std::chrono::seconds(1)) {
		Clock::time_point now = Clock::now();
		if (p_schedule->churn && now >= next_churn && now < stop) {
			// A tenth of the clients (in turn) stop pinging and leave after
			// the grace; new clients take their places at once.
			next_churn += std::chrono::seconds(CHURN_EVERY_S);
			for (int k = 0; k < std::max(1, n / 10); k++, churn_at++) {
				LoadClient &c = clients[churn_at % n];
				c.retire_at = now;
				retiring.push_back(c);
				c = LoadClient();
				c.id = p_schedule->next_id.fetch_add(1);
				open_client(c, address);
			}
		}
		for (size_t r = 0; r < retiring.size();) {
			service(retiring[r], rtt);
			if (now >= retiring[r].retire_at + std::chrono::milliseconds(RETIRE_GRACE_MS)) {
				close_client(retiring[r], sent, answered);
				retiring.erase(retiring.begin() + (long)r);
			} else {
				enet_host_flush(retiring[r].host);
				r++;
			}
		}
		for (int i = 0; i < n; i++) {
			LoadClient &c = clients[i];
			if (!c.peer)
				continue;
			bool was_connected = c.connected;
			service(c, rtt);
			now = Clock::now();
			if (c.connected && !was_connected && now > start)
				c.next_ping = now + period * i / n; // a newcomer of the churn
			if (c.connected && now < stop && now >= c.next_ping && c.sent_at.size() < 0xffff) {
				uint32_t seq = (uint32_t)c.sent_at.size();
				c.next_ping += period;
				c.sent_at.push_back(now);
				c.answered.push_back(false);
				send_reliable(c, call_bytes(c.id, 1, "ping", ((c.id & 0x7fff) << 16) | seq, "/root/Game", 0));
			}
			enet_host_flush(c.host);
		}
		std::this_thread::sleep_for(std::chrono::microseconds(500));
	}
	for (LoadClient &c : retiring)
		close_client(c, sent, answered);
	for (LoadClient &c : clients)
		close_client(c, sent, answered);
	std::lock_guard<std::mutex> guard(r_totals->lock);
	r_totals->sent += sent;
	r_totals->answered += answered;
	r_totals->rtt_ms.insert(r_totals->rtt_ms.end(), rtt.begin(), rtt.end());
}

double percentile(std::vector<double> &r_values, double p_fraction) {
	if (r_values.empty())
		return 0;
	size_t at = std::min(r_values.size() - 1, (size_t)(p_fraction * (double)r_values.size()));
	std::nth_element(r_values.begin(), r_values.begin() + (long)at, r_values.end());
	return r_values[at];
}

void run_load(benchmark::State &state, bool p_engine, bool p_churn, bool p_at_once = false) {
	static bool enet_up = enet_initialize() == 0;
	if (!enet_up) {
		state.SkipWithError("libenet did not initialise");
		return;
	}
	const int clients = (int)state.range(0);
	const int seconds = p_churn ? env_seconds("NET_SERVER_CHURN_SECONDS", 600) : env_seconds("NET_SERVER_SECONDS", 30);
	for (auto _ : state) {
		int port = free_udp_port();
		Server server;
		if (!(p_engine ? server.start_engine(port, clients) : server.start_plain(port, clients))) {
			state.SkipWithError("the server did not start");
			return;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(p_engine ? 1500 : 200)); // until it listens

		// Connections first (for at most ten seconds), then the run.
		std::vector<std::vector<LoadClient>> groups(THREADS);
		for (int i = 0; i < clients; i++) {
			LoadClient c;
			c.id = FIRST_ID + (uint32_t)i;
			groups[i % THREADS].push_back(c);
		}
		Totals totals;
		Schedule schedule;
		schedule.churn = p_churn;
		schedule.at_once = p_at_once;
		schedule.next_id = FIRST_ID + (uint32_t)clients;
		std::vector<std::thread> threads;
		for (int t = 0; t < THREADS; t++)
			threads.emplace_back(drive, &groups[t], port, &schedule, &totals);
		const Clock::time_point joining = Clock::now();
		while (schedule.connected.load() < THREADS)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		// The engine announces every client to every other: the run starts
		// once those messages are in (for at most thirty seconds), so that
		// it measures the pings alone.
		const long expected = p_engine ? (long)clients * (clients - 1) : 0;
		Clock::time_point settle = Clock::now() + std::chrono::seconds(30);
		while (schedule.announced.load() < expected && Clock::now() < settle)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		const double joined_s = std::chrono::duration<double>(Clock::now() - joining).count();
		std::this_thread::sleep_for(std::chrono::milliseconds(500));
		if (getenv("NET_SERVER_VERBOSE"))
			fprintf(stderr, "server %d: %d clients connected in %.1f s, %ld of %ld announcements in, the pings start\n", (int)server.pid, schedule.clients_connected.load(), joined_s, schedule.announced.load(), expected);
		schedule.start = Clock::now();
		schedule.stop = schedule.start + std::chrono::seconds(seconds);
		double cpu_before = server.cpu_seconds();
		long server_drops_before, other_drops_before;
		udp_drops(port, server_drops_before, other_drops_before);
		schedule.go.store(true);
		double rss_base = 0, rss_most = 0;
		while (Clock::now() < schedule.stop) {
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
			if (Clock::now() >= schedule.start + std::chrono::seconds(MEMORY_BASE_S)) {
				double rss = server.rss_mib();
				if (rss_base == 0)
					rss_base = rss;
				rss_most = std::max(rss_most, rss);
			}
		}
		double cpu = server.cpu_seconds() - cpu_before;
		long server_drops, other_drops;
		udp_drops(port, server_drops, other_drops);
		server_drops -= server_drops_before;
		other_drops -= other_drops_before;
		double rss_end = server.rss_mib();
		for (std::thread &t : threads)
			t.join();
		double rss = server.peak_rss_mib();
		server.stop();

		state.counters["sent"] = (double)totals.sent;
		state.counters["answered_pct"] = totals.sent ? 100.0 * (double)totals.answered / (double)totals.sent : 0;
		state.counters["p50_ms"] = percentile(totals.rtt_ms, 0.50);
		state.counters["p99_ms"] = percentile(totals.rtt_ms, 0.99);
		state.counters["cpu_us_per_answer"] = totals.answered ? 1e6 * cpu / (double)totals.answered : 0;
		state.counters["cpu_pct"] = 100.0 * cpu / seconds;
		state.counters["peak_rss_mib"] = rss;
		state.counters["join_s"] = joined_s;
		state.counters["server_drops"] = (double)server_drops;
		state.counters["other_drops"] = (double)other_drops;
		if (p_churn && rss_base > 0) {
			state.counters["rss_1min_mib"] = rss_base;
			state.counters["rss_end_mib"] = rss_end;
			state.counters["rss_max_mib"] = rss_most;
			state.counters["rss_growth_pct"] = 100.0 * (rss_most - rss_base) / rss_base; // the most it grew
		}
	}
}

/* ------------------------------------------------------------ junk peers */

const int JUNK_RATE_HZ = 190; // each junk peer's datagrams a second
const int JUNK_PER_PROCESS = 250;
const int GOOD_PERIOD_MS = 100;

/* The junk peers' processes: p_count peers from id 200000 on, joining over
 * p_joining seconds, sending for p_seconds; their output into p_out. */
std::vector<pid_t> start_junk(int p_port, int p_count, int p_seconds, double p_joining, const std::string &p_out) {
	std::vector<pid_t> pids;
	for (int first = 0; first < p_count; first += JUNK_PER_PROCESS) {
		const int n = std::min(JUNK_PER_PROCESS, p_count - first);
		const std::string out = p_out + std::to_string(first);
		pid_t pid = fork();
		if (pid == 0) {
			prctl(PR_SET_PDEATHSIG, SIGKILL);
			int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			dup2(fd, 1);
			const std::string args[] = { std::to_string(p_port), std::to_string(n), std::to_string(JUNK_RATE_HZ), std::to_string(p_seconds), std::to_string(200000 + first), std::to_string(p_joining * n / p_count) };
			execl("/usr/bin/python3", "python3", TARVO_SOURCE "/tests/support/enet_junk_peer.py", args[0].c_str(), args[1].c_str(), args[2].c_str(), args[3].c_str(), args[4].c_str(), args[5].c_str(), (char *)nullptr);
			_exit(127);
		}
		pids.push_back(pid);
	}
	return pids;
}

/* The number after p_word on a line of the file, 0 when none. */
long word_count(const std::string &p_file, const std::string &p_word) {
	std::ifstream in(p_file);
	std::string word;
	long value;
	while (in >> word >> value)
		if (word == p_word)
			return value;
	return 0;
}

long line_count(const std::string &p_file) {
	std::ifstream in(p_file);
	long lines = 0;
	std::string line;
	while (std::getline(in, line))
		lines++;
	return lines;
}

void BM_EngineServerJunk(benchmark::State &state) {
	static bool enet_up = enet_initialize() == 0;
	if (!enet_up) {
		state.SkipWithError("libenet did not initialise");
		return;
	}
	const int junk = (int)state.range(0);
	const int seconds = env_seconds("NET_SERVER_JUNK_SECONDS", 12);
	// A thousand joining at once is the crowd the player limit names
	// (bench/README.md): the thousand join over two seconds.
	const double joining = junk > 500 ? 2.0 : 0.0;
	const std::string scratch = std::filesystem::temp_directory_path() / ("tarvo_junk_" + std::to_string(getpid()));
	for (auto _ : state) {
		int port = free_udp_port();
		Server server;
		if (!server.start_engine(port, junk + 2, scratch + ".log")) {
			state.SkipWithError("the server did not start");
			return;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1500));
		ENetAddress address;
		address.host = 0x0100007f;
		address.port = (uint16_t)port;
		std::vector<LoadClient> good(2);
		std::vector<double> rtt;
		for (int i = 0; i < 2; i++) {
			good[i].id = FIRST_ID + (uint32_t)i;
			open_client(good[i], address);
		}
		for (Clock::time_point give_up = Clock::now() + std::chrono::seconds(10); Clock::now() < give_up && !(good[0].connected && good[1].connected);) {
			for (LoadClient &c : good)
				service(c, rtt);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		const double rss_before = server.rss_mib();
		const double cpu_before = server.cpu_seconds();
		std::vector<pid_t> junk_pids = start_junk(port, junk, seconds, joining, scratch + ".junk");
		const Clock::time_point start = Clock::now();
		const Clock::time_point stop = start + std::chrono::milliseconds((int)(1000 * (seconds + joining)));
		Clock::time_point next = start;
		double rss_most = rss_before;
		Clock::time_point next_rss = start;
		// The calls, then three seconds for the last answers.
		while (Clock::now() < stop + std::chrono::seconds(3)) {
			Clock::time_point now = Clock::now();
			if (now < stop && now >= next) {
				next += std::chrono::milliseconds(GOOD_PERIOD_MS);
				for (LoadClient &c : good) {
					uint32_t seq = (uint32_t)c.sent_at.size();
					c.sent_at.push_back(now);
					c.answered.push_back(false);
					send_reliable(c, call_bytes(c.id, 1, "ping", ((c.id & 0x7fff) << 16) | seq, "/root/Game", 0));
				}
			}
			if (now >= next_rss) {
				next_rss += std::chrono::milliseconds(100);
				rss_most = std::max(rss_most, server.rss_mib());
			}
			for (LoadClient &c : good) {
				service(c, rtt);
				enet_host_flush(c.host);
			}
			std::this_thread::sleep_for(std::chrono::microseconds(500));
		}
		const double cpu = server.cpu_seconds() - cpu_before;
		const double rss_end = server.rss_mib();
		long connected = 0, disconnected = 0, junk_sent = 0;
		for (size_t k = 0; k < junk_pids.size(); k++) {
			waitpid(junk_pids[k], nullptr, 0);
			const std::string out = scratch + ".junk" + std::to_string(k * JUNK_PER_PROCESS);
			connected += word_count(out, "connected");
			disconnected += word_count(out, "disconnected");
			junk_sent += word_count(out, "sent");
			std::filesystem::remove(out);
		}
		long sent = 0, answered = 0;
		for (LoadClient &c : good)
			close_client(c, sent, answered);
		server.stop();
		const long lines = line_count(scratch + ".log");
		std::filesystem::remove(scratch + ".log");

		std::sort(rtt.begin(), rtt.end());
		state.counters["good_calls"] = (double)sent;
		state.counters["unanswered"] = (double)(sent - answered);
		state.counters["p50_ms"] = percentile(rtt, 0.50);
		state.counters["p99_ms"] = percentile(rtt, 0.99);
		state.counters["max_ms"] = rtt.empty() ? 0 : rtt.back();
		state.counters["cpu_pct"] = 100.0 * cpu / (seconds + joining + 3);
		state.counters["rss_before_mib"] = rss_before;
		state.counters["rss_most_mib"] = rss_most;
		state.counters["rss_end_mib"] = rss_end;
		state.counters["lines"] = (double)lines;
		state.counters["junk_connected"] = (double)connected;
		state.counters["junk_dropped"] = (double)disconnected;
		state.counters["junk_per_s"] = (double)junk_sent / (seconds + joining);
	}
}

void BM_EngineServer(benchmark::State &state) {
	run_load(state, true, false);
}

void BM_PlainServer(benchmark::State &state) {
	run_load(state, false, false);
}

void BM_EngineServerChurn(benchmark::State &state) {
	run_load(state, true, true);
}

BENCHMARK(BM_EngineServer)->Arg(200)->Arg(500)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PlainServer)->Arg(200)->Arg(500)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_EngineServerChurn)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_EngineServerJunk)->Arg(0)->Arg(30)->Arg(300)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The rows of NET_SERVER_AT_ONCE (its counts above 0), registered before main
// reads the filter.
[[maybe_unused]] const bool at_once_registered = [] {
	std::vector<int> counts;
	for (const char *p = getenv("NET_SERVER_AT_ONCE"); p && *p;) {
		if (atoi(p) > 0)
			counts.push_back(atoi(p));
		while (*p && *p != ',')
			p++;
		if (*p == ',')
			p++;
	}
	if (counts.empty())
		return false;
	benchmark::internal::Benchmark *engine = benchmark::RegisterBenchmark("BM_EngineServerAtOnce", [](benchmark::State &state) { run_load(state, true, false, true); });
	benchmark::internal::Benchmark *plain = benchmark::RegisterBenchmark("BM_PlainServerAtOnce", [](benchmark::State &state) { run_load(state, false, false, true); });
	for (benchmark::internal::Benchmark *b : { engine, plain }) {
		for (int clients : counts)
			b->Arg(clients);
		b->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
	}
	return true;
}();

} // namespace

BENCHMARK_MAIN();
