// A game server under load on loopback: the example server's scene (its
// script's ping(x) answering rpc("pong", x + 1) to every peer, its status
// print of each ping taken out) run by the tarvo executable, beside a plain C
// server on libenet doing the same work (it reads each ping and broadcasts
// the answer on the same channel with the same flags and bytes). Both are
// child processes driven by the same load client, written in C over
// Debian's libenet: N clients on four threads, each calling ping 20 times a
// second for the run's length and confirming the path the server teaches.
// Each run reports pings answered / sent, the round trip's p50 and p99, the
// server's CPU time per answered ping and its peak RSS.
// NET_SERVER_SECONDS sets a run's length (30 unless set).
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

int run_seconds() {
	const char *s = getenv("NET_SERVER_SECONDS");
	return s && atoi(s) > 0 ? atoi(s) : 30;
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

/* The plain C server: each ping's answer broadcast at once, the host
 * serviced with a 1 ms wait as a libenet server's loop is written. */
[[noreturn]] void plain_server(int p_port, int p_clients) {
	ENetAddress address;
	address.host = 0x0100007f;
	address.port = (uint16_t)p_port;
	ENetHost *host = enet_host_create(&address, (size_t)p_clients + 8, 3, 0, 0);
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
			uint32_t x = get_u32(&in->data[12 + 11 + 4]);
			std::string out = call_bytes(1, 0, "pong", x + 1, nullptr, 1);
			enet_host_broadcast(host, 1, enet_packet_create(out.data(), out.size(), ENET_PACKET_FLAG_RELIABLE));
		}
		enet_packet_destroy(in);
	}
}

struct Server {
	pid_t pid = -1;
	std::string scratch;

	/* The example project copied, its ping without its print, on p_port. */
	bool start_engine(int p_port, int p_clients) {
		scratch = std::filesystem::temp_directory_path() / ("tarvo_net_server_" + std::to_string(getpid()));
		std::filesystem::remove_all(scratch);
		std::filesystem::copy(TARVO_SOURCE "/example", scratch, std::filesystem::copy_options::recursive);
		std::ifstream in(scratch + "/server.kx");
		std::stringstream text;
		text << in.rdbuf();
		std::string script = text.str();
		size_t at = script.find("\tprint(\"server: ping(\"");
		if (at == std::string::npos)
			return false;
		script.erase(at, script.find('\n', at) + 1 - at);
		std::ofstream(scratch + "/server.kx") << script;
		std::ofstream(scratch + "/override.cfg") << "[example]\n\nport=" << p_port << "\nmax_clients=" << p_clients + 8 << "\n";
		pid = fork();
		if (pid == 0) {
			prctl(PR_SET_PDEATHSIG, SIGKILL);
			int null = open("/dev/null", O_WRONLY);
			dup2(null, 1);
			dup2(null, 2);
			execl(TARVO_BINARY, TARVO_BINARY, "-path", scratch.c_str(), (char *)nullptr);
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
	/* Peak resident set in MiB. */
	double peak_rss_mib() const {
		std::ifstream status("/proc/" + std::to_string(pid) + "/status");
		std::string line;
		while (std::getline(status, line))
			if (line.compare(0, 6, "VmHWM:") == 0)
				return atof(line.c_str() + 6) / 1024.0;
		return 0;
	}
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
	uint32_t next_seq = 0;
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
		if (event.channelID == 1 && p->dataLength > 17) {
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
				uint32_t owner = x >> 20, seq = x & 0xfffff;
				if (owner == c.id && seq < c.sent_at.size() && !c.answered[seq]) {
					c.answered[seq] = true;
					r_rtt.push_back(std::chrono::duration<double, std::milli>(Clock::now() - c.sent_at[seq]).count());
				}
			}
		}
		enet_packet_destroy(p);
	}
}

/* One thread's clients: connect (for at most ten seconds), wait for the
 * start, ping at the rate until the stop, then keep servicing for a
 * second's grace. */
struct Schedule {
	std::atomic<int> connected{ 0 };
	std::atomic<bool> go{ false };
	Clock::time_point start, stop; // written before go
};

void drive(std::vector<LoadClient> *p_clients, int p_port, Schedule *p_schedule, Totals *r_totals) {
	std::vector<LoadClient> &clients = *p_clients;
	ENetAddress address;
	address.host = 0x0100007f;
	address.port = (uint16_t)p_port;
	for (LoadClient &c : clients) {
		c.host = enet_host_create(nullptr, 1, 3, 0, 0);
		c.peer = c.host ? enet_host_connect(c.host, &address, 3, c.id) : nullptr;
	}
	std::vector<double> rtt;
	Clock::time_point give_up = Clock::now() + std::chrono::seconds(10);
	bool all = false;
	while (!all && Clock::now() < give_up) {
		all = true;
		for (LoadClient &c : clients) {
			if (c.peer)
				service(c, rtt);
			all = all && c.connected;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	p_schedule->connected.fetch_add(1);
	while (!p_schedule->go.load()) {
		for (LoadClient &c : clients)
			if (c.peer)
				service(c, rtt);
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	const Clock::time_point start = p_schedule->start, stop = p_schedule->stop;
	const auto period = std::chrono::microseconds(1000000 / RATE_HZ);
	while (Clock::now() < stop + std::chrono::seconds(1)) {
		for (size_t i = 0; i < clients.size(); i++) {
			LoadClient &c = clients[i];
			if (!c.peer)
				continue;
			service(c, rtt);
			// Staggered: client i pings at start + i/N of a period, then every period.
			Clock::time_point now = Clock::now();
			Clock::time_point due = start + period * c.next_seq + period * (int)i / (int)clients.size();
			if (c.connected && now < stop && now >= due) {
				uint32_t seq = c.next_seq++;
				c.sent_at.push_back(now);
				c.answered.push_back(false);
				send_reliable(c, call_bytes(c.id, 1, "ping", (c.id << 20) | seq, "/root/Game", 0));
			}
			enet_host_flush(c.host);
		}
		std::this_thread::sleep_for(std::chrono::microseconds(500));
	}
	long sent = 0, answered = 0;
	for (LoadClient &c : clients) {
		sent += (long)c.sent_at.size();
		answered += (long)std::count(c.answered.begin(), c.answered.end(), true);
		if (c.host)
			enet_host_destroy(c.host);
	}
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

void run_load(benchmark::State &state, bool p_engine) {
	static bool enet_up = enet_initialize() == 0;
	if (!enet_up) {
		state.SkipWithError("libenet did not initialise");
		return;
	}
	const int clients = (int)state.range(0);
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
		std::vector<std::thread> threads;
		for (int t = 0; t < THREADS; t++)
			threads.emplace_back(drive, &groups[t], port, &schedule, &totals);
		while (schedule.connected.load() < THREADS)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the peers announced
		schedule.start = Clock::now();
		schedule.stop = schedule.start + std::chrono::seconds(run_seconds());
		double cpu_before = server.cpu_seconds();
		schedule.go.store(true);
		while (Clock::now() < schedule.stop)
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		double cpu = server.cpu_seconds() - cpu_before;
		for (std::thread &t : threads)
			t.join();
		double rss = server.peak_rss_mib();
		server.stop();

		state.counters["sent"] = (double)totals.sent;
		state.counters["answered_pct"] = totals.sent ? 100.0 * (double)totals.answered / (double)totals.sent : 0;
		state.counters["p50_ms"] = percentile(totals.rtt_ms, 0.50);
		state.counters["p99_ms"] = percentile(totals.rtt_ms, 0.99);
		state.counters["cpu_us_per_answer"] = totals.answered ? 1e6 * cpu / (double)totals.answered : 0;
		state.counters["peak_rss_mib"] = rss;
	}
}

void BM_EngineServer(benchmark::State &state) {
	run_load(state, true);
}

void BM_PlainServer(benchmark::State &state) {
	run_load(state, false);
}

BENCHMARK(BM_EngineServer)->Arg(50)->Arg(200)->Arg(500)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_PlainServer)->Arg(50)->Arg(200)->Arg(500)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
