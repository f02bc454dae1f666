/* A name service for tests: it answers from a table instead of the system
 * (so no name server is ever asked), records every platform resolution, ages
 * its cache by a clock the test moves, and can hold a resolution until the
 * test lets it go. FakeResolverScope makes one the IP singleton for a scope
 * and puts the previous singleton back afterwards. */
#ifndef FAKE_RESOLVER_H
#define FAKE_RESOLVER_H

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/io/ip.h"

class FakeResolver : public IP {
public:
	struct Answer {
		IP_Address ipv4;
		IP_Address ipv6;
	};

	std::map<std::string, Answer> table;
	std::vector<std::pair<std::string, int>> calls;
	uint64_t clock_sec = 1000;

	std::mutex mutex;
	std::condition_variable changed;
	bool hold = false; // resolutions wait until this is false again
	int waiting = 0; // resolutions now held

	void add(const char *p_name, const char *p_ipv4, const char *p_ipv6 = nullptr) {
		Answer &a = table[p_name];
		a.ipv4 = p_ipv4 ? IP_Address(p_ipv4) : IP_Address();
		a.ipv6 = p_ipv6 ? IP_Address(p_ipv6) : IP_Address();
	}

	void set_hold(bool p_hold) {
		std::lock_guard<std::mutex> lock(mutex);
		hold = p_hold;
		changed.notify_all();
	}

	/* Waits until p_count resolutions are held; false after two seconds. */
	bool wait_for_held(int p_count) {
		std::unique_lock<std::mutex> lock(mutex);
		return changed.wait_for(lock, std::chrono::seconds(2), [&] { return waiting >= p_count; });
	}

	static void set_singleton(IP *p_ip) { singleton = p_ip; }

protected:
	IP_Address _resolve_hostname(const String &p_hostname, IP_Address::AddrType p_type) override {
		std::unique_lock<std::mutex> lock(mutex);
		std::string name = p_hostname.utf8().get_data();
		calls.push_back({ name, (int)p_type });
		waiting++;
		changed.notify_all();
		changed.wait(lock, [&] { return !hold; });
		waiting--;
		auto found = table.find(name);
		if (found == table.end())
			return IP_Address();
		const Answer &a = found->second;
		if (p_type == IP_Address::TYPE_IPV4)
			return a.ipv4;
		if (p_type == IP_Address::TYPE_IPV6)
			return a.ipv6;
		return a.ipv4.type != IP_Address::TYPE_NONE ? a.ipv4 : a.ipv6;
	}

	uint64_t _get_cache_clock_sec() const override { return clock_sec; }

public:
	void get_local_addresses(List<IP_Address> *r_addresses) const override {
		r_addresses->push_back(IP_Address("127.0.0.1"));
		r_addresses->push_back(IP_Address("::1"));
	}
};

struct FakeResolverScope {
	IP *previous;
	FakeResolver *fake;

	FakeResolverScope()
	    : previous(IP::get_singleton()), fake(memnew(FakeResolver)) {}
	~FakeResolverScope() {
		memdelete(fake);
		FakeResolver::set_singleton(previous);
	}
	FakeResolver *operator->() { return fake; }
};

#endif // FAKE_RESOLVER_H
