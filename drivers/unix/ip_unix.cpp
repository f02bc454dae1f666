/* IP_Unix. Only the first answer of getaddrinfo is used, so for a request of
 * either family the system resolver's order decides which one wins. An
 * address literal is answered on the caller's thread (it never waits); a
 * name is looked up on a thread of its own that nothing waits for at exit,
 * while the caller waits beside the quit request: a name server that never
 * answers holds a lookup for the resolver's whole time-out, and a quitting
 * process must not wait that long. */
#include "drivers/unix/ip_unix.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ifaddrs.h>
#include <netdb.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

#include "drivers/unix/quit_wakeup.h"
#include "drivers/unix/socket_helpers.h"

IP *IP_Unix::_create_unix() {
	return memnew(IP_Unix);
}

void IP_Unix::make_default() {
	IP::_create = IP_Unix::_create_unix;
}

namespace {

/* A lookup shared by its caller and its thread; whichever lets go last frees
 * it. It takes nothing from the engine's allocators, since a thread that a
 * quit request left behind may finish after they are gone. */
struct Lookup {
	std::atomic<int> holders{ 2 };
	std::string host;
	struct addrinfo hints;
	struct addrinfo *result = nullptr;
	int status = EAI_SYSTEM;
	std::atomic<bool> done{ false }; // status and result are there
	int done_fd = -1; // readable once done is set

	void release() {
		if (--holders > 0)
			return;
		if (result)
			freeaddrinfo(result);
		close(done_fd);
		delete this;
	}
};

void *_run_lookup(void *p_lookup) {
	Lookup *lookup = (Lookup *)p_lookup;
	lookup->status = getaddrinfo(lookup->host.c_str(), nullptr, &lookup->hints, &lookup->result);
	lookup->done.store(true, std::memory_order_release);
	const uint64_t one = 1;
	ssize_t written = write(lookup->done_fd, &one, sizeof(one));
	(void)written; // an eventfd takes it
	lookup->release();
	return nullptr;
}

/* getaddrinfo of a name, waited for until the quit request: then r_quit is
 * set and the result null (the thread finishes alone). Without a thread it
 * is looked up here. */
int _lookup_unless_quit(const char *p_host, const struct addrinfo &p_hints, struct addrinfo **r_result, bool &r_quit) {
	r_quit = false;
	Lookup *lookup = new Lookup;
	lookup->host = p_host;
	lookup->hints = p_hints;
	lookup->done_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
	pthread_t thread;
	const bool started = lookup->done_fd != -1 && pthread_create(&thread, &attr, _run_lookup, lookup) == 0;
	pthread_attr_destroy(&attr);
	if (!started) {
		if (lookup->done_fd != -1)
			close(lookup->done_fd);
		delete lookup;
		return getaddrinfo(p_host, nullptr, &p_hints, r_result);
	}

	while (!lookup->done.load(std::memory_order_acquire)) {
		if (QuitWakeup::wait(lookup->done_fd, POLLIN, -1) == QuitWakeup::QUIT) {
			r_quit = true;
			*r_result = nullptr;
			lookup->release();
			return EAI_SYSTEM;
		}
	}
	const int status = lookup->status;
	*r_result = lookup->result;
	lookup->result = nullptr; // the caller's now
	lookup->release();
	return status;
}

} // namespace

IP_Address IP_Unix::_resolve_hostname(const String &p_hostname, IP_Address::AddrType p_type) {
	struct addrinfo hints;
	memset(&hints, 0, sizeof(hints));
	if (p_type == IP_Address::TYPE_IPV4) {
		hints.ai_family = AF_INET;
	} else if (p_type == IP_Address::TYPE_IPV6) {
		hints.ai_family = AF_INET6;
	} else {
		hints.ai_family = AF_UNSPEC;
		hints.ai_flags = AI_ADDRCONFIG | AI_V4MAPPED;
	}

	const CharString host = p_hostname.utf8();
	struct addrinfo *result = nullptr;
	struct addrinfo numeric = hints;
	numeric.ai_flags |= AI_NUMERICHOST;
	int s = getaddrinfo(host.get_data(), nullptr, &numeric, &result);
	if (s == EAI_NONAME) {
		// A name, not an address. After a quit request it gives the empty
		// address at once, unreported, as a lookup the request ends does.
		bool quit = QuitWakeup::is_requested();
		if (!quit)
			s = _lookup_unless_quit(host.get_data(), hints, &result, quit);
		if (quit)
			return IP_Address();
	}
	if (s != 0) {
		ERR_PRINT("getaddrinfo failed!");
		return IP_Address();
	}
	if (result == nullptr || result->ai_addr == nullptr) {
		ERR_PRINT("Invalid response from getaddrinfo");
		if (result)
			freeaddrinfo(result);
		return IP_Address();
	}

	IP_Address ip;
	int port;
	_set_ip_addr_port(ip, port, result->ai_addr);
	freeaddrinfo(result);
	return ip;
}

void IP_Unix::get_local_addresses(List<IP_Address> *r_addresses) const {
	struct ifaddrs *ifaddr;
	if (getifaddrs(&ifaddr) == -1)
		return;
	for (struct ifaddrs *ifa = ifaddr; ifa; ifa = ifa->ifa_next) {
		if (!ifa->ifa_addr)
			continue;
		IP_Address ip;
		int port;
		_set_ip_addr_port(ip, port, ifa->ifa_addr);
		r_addresses->push_back(ip);
	}
	freeifaddrs(ifaddr);
}
