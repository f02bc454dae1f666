// The resolver: its cache (the type-bit rule, failures never answered,
// expiry, clearing), the query slots and their reports, the global lock let
// go while the platform resolves, and the script bindings. The platform is a
// test double: no name server is ever asked.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/io/ip.h"
#include "core/object_type_db.h"
#include "core/string_db.h"
#include "tests/support/fake_resolver.h"
#include "tests/support/report_capture.h"

namespace {

// Takes whatever converts to String, so addresses and Variants can be passed as well. The
// std::string copies the bytes before the temporary UTF-8 buffer dies at the end of the statement.
std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

} // namespace

TEST(IP, TheCacheAnswersByNameWhenTheTypesShareABit) {
	FakeResolverScope ip;
	ip->add("both.test", "10.0.0.1", "fd00::1");
	ip->add("v6only.test", nullptr, "fd00::2");

	struct Step {
		const char *name;
		IP_Address::AddrType type;
		const char *answer;
		bool asks_platform;
	};
	// The rows run in order on one resolver, and each depends on the entry left by those before
	// it; don't reorder them. A name has one entry: the IPv6 row finds an IPv4 entry with no bit
	// in common, asks the platform and overwrites it, so the following TYPE_ANY row gets fd00::1
	// and the next TYPE_IPV4 row must ask again.
	const Step steps[] = {
		{ "both.test", IP_Address::TYPE_IPV4, "10.0.0.1", true },
		{ "both.test", IP_Address::TYPE_ANY, "10.0.0.1", false }, // IPv4 answers either family
		{ "both.test", IP_Address::TYPE_IPV4, "10.0.0.1", false },
		{ "both.test", IP_Address::TYPE_IPV6, "fd00:0:0:0:0:0:0:1", true }, // replaces the entry
		{ "both.test", IP_Address::TYPE_ANY, "fd00:0:0:0:0:0:0:1", false },
		{ "both.test", IP_Address::TYPE_IPV4, "10.0.0.1", true },
		{ "both.test", IP_Address::TYPE_NONE, "10.0.0.1", true }, // no family bit: never cached
		{ "missing.test", IP_Address::TYPE_ANY, "0.0.0.0", true },
		{ "missing.test", IP_Address::TYPE_ANY, "0.0.0.0", true }, // a failure is asked again
		{ "v6only.test", IP_Address::TYPE_IPV4, "0.0.0.0", true },
		{ "v6only.test", IP_Address::TYPE_ANY, "fd00:0:0:0:0:0:0:2", true },
		{ "V6ONLY.test", IP_Address::TYPE_ANY, "0.0.0.0", true }, // names compare exactly
	};
	for (const Step &step : steps) {
		SCOPED_TRACE(std::string(step.name) + " " + std::to_string((int)step.type));
		// Taken before the lookup, so that each row checks its own zero or one platform call and
		// not a running total.
		size_t calls = ip->calls.size();
		EXPECT_EQ(text(ip->resolve_hostname(step.name, step.type)), step.answer);
		EXPECT_EQ(ip->calls.size(), calls + (step.asks_platform ? 1 : 0));
	}
	// Leaves no entry behind, since other tests use the same names and count platform calls.
	ip->clear_cache();
}

TEST(IP, CachedAddressesExpireAndClearingRemovesThem) {
	FakeResolverScope ip;
	ip->add("a.test", "10.0.0.1");
	ip->add("b.test", "10.0.0.2");
	ip->resolve_hostname("a.test", IP_Address::TYPE_ANY);
	ip->resolve_hostname("b.test", IP_Address::TYPE_ANY);
	// The counts below are running totals that build on these two calls, so going on with a wrong
	// start would be pointless.
	ASSERT_EQ(ip->calls.size(), 2u);

	// With the entry stored at time t, this is t + 299, the last second at which it still answers.
	ip->clock_sec += IP::CACHE_EXPIRY_SEC - 1;
	ip->resolve_hostname("a.test", IP_Address::TYPE_ANY);
	EXPECT_EQ(ip->calls.size(), 2u); // still fresh
	ip->clock_sec += 1;
	ip->resolve_hostname("a.test", IP_Address::TYPE_ANY);
	EXPECT_EQ(ip->calls.size(), 3u); // 300 s old: asked again, and stored anew
	ip->resolve_hostname("a.test", IP_Address::TYPE_ANY);
	EXPECT_EQ(ip->calls.size(), 3u);
	// The entry was stored at t + 300 and the clock now reads t + 299. An age of -1 counts as
	// expired; otherwise a clock set far back would keep an old address alive for as long.
	ip->clock_sec -= 1; // the clock set back: expired too
	ip->resolve_hostname("a.test", IP_Address::TYPE_ANY);
	EXPECT_EQ(ip->calls.size(), 4u);

	ip->clear_cache("not-cached.test"); // changes nothing
	ip->resolve_hostname("a.test", IP_Address::TYPE_ANY);
	EXPECT_EQ(ip->calls.size(), 4u);
	// Clearing by name drops this entry, so the next lookup is the fifth call although no time has
	// passed.
	ip->clear_cache("a.test");
	ip->resolve_hostname("a.test", IP_Address::TYPE_ANY);
	EXPECT_EQ(ip->calls.size(), 5u);
	ip->clock_sec = 1000; // b.test would still be fresh
	ip->clear_cache();
	ip->resolve_hostname("b.test", IP_Address::TYPE_ANY);
	ip->resolve_hostname("a.test", IP_Address::TYPE_ANY);
	// Five calls so far and one more for each name, as neither has an entry left.
	EXPECT_EQ(ip->calls.size(), 7u);
}

TEST(IP, QueuedQueriesAreFinalWhenReturnedAndTheTableHoldsThirtyTwo) {
	FakeResolverScope ip;
	ip->add("a.test", "10.0.0.1");

	// Ids are slot indices handed out from 0. A failed lookup keeps its slot too, so that its
	// error status can be read until the item is erased.
	int done = ip->resolve_hostname_queue_item("a.test", IP_Address::TYPE_ANY);
	int failed = ip->resolve_hostname_queue_item("missing.test", IP_Address::TYPE_ANY);
	// The entry stored for TYPE_ANY holds an IPv4 address, so it answers this narrower request as
	// well.
	int cached = ip->resolve_hostname_queue_item("a.test", IP_Address::TYPE_IPV4);
	EXPECT_EQ(done, 0);
	EXPECT_EQ(failed, 1);
	EXPECT_EQ(cached, 2);
	EXPECT_EQ(ip->calls.size(), 2u); // the third came from the cache
	EXPECT_EQ(ip->get_resolve_item_status(done), IP::RESOLVER_STATUS_DONE);
	EXPECT_EQ(text(ip->get_resolve_item_address(done)), "10.0.0.1");
	EXPECT_EQ(ip->get_resolve_item_status(failed), IP::RESOLVER_STATUS_ERROR);
	EXPECT_EQ(ip->get_resolve_item_status(cached), IP::RESOLVER_STATUS_DONE);
	{
		// The inner block limits the capture to this one call, so the list must hold exactly its
		// report.
		ReportCapture capture;
		EXPECT_EQ(ip->get_resolve_item_address(failed), IP_Address());
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' resolver->queue[p_id].status!=IP::RESOLVER_STATUS_DONE ' is true. returned: IP_Address()" }));
	}

	// Slots 0 to 2 are taken, so this fills 3 to 31. The cached a.test keeps the platform out of
	// it.
	for (int i = 3; i < IP::RESOLVER_MAX_QUERIES; i++)
		EXPECT_EQ(ip->resolve_hostname_queue_item("a.test", IP_Address::TYPE_ANY), i);
	{
		ReportCapture capture;
		// The name b.test is not cached, so an attempt to resolve it would raise this count. It
		// staying equal shows that a full table refuses the query before resolving.
		size_t calls = ip->calls.size();
		EXPECT_EQ(ip->resolve_hostname_queue_item("b.test", IP_Address::TYPE_ANY), IP::RESOLVER_INVALID_ID);
		ASSERT_EQ(capture.texts(), std::vector<std::string>({ "Out of resolver queries" }));
		EXPECT_EQ(capture.last().type, ERR_HANDLER_WARNING);
		EXPECT_EQ(ip->calls.size(), calls); // nothing resolved
	}

	// Erasing frees the slot for the next query; the lowest free slot is taken.
	ip->erase_resolve_item(failed);
	{
		ReportCapture capture;
		EXPECT_EQ(ip->get_resolve_item_status(failed), IP::RESOLVER_STATUS_NONE);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' resolver->queue[p_id].status==IP::RESOLVER_STATUS_NONE ' is true. returned: IP::RESOLVER_STATUS_NONE" }));
	}
	EXPECT_EQ(ip->resolve_hostname_queue_item("a.test", IP_Address::TYPE_ANY), failed);
	ip->clear_cache();
}

TEST(IP, BadQueryIdsAreReportedAndChangeNothing) {
	FakeResolverScope ip;
	const std::string index = "Index p_id out of size (IP::RESOLVER_MAX_QUERIES).";
	// Valid ids are 0 to 31: -1 is also RESOLVER_INVALID_ID, what a refused query returns, and 32
	// is the first index past the table.
	for (int id : { -1, 32, 1000 }) {
		SCOPED_TRACE(id);
		ReportCapture capture;
		EXPECT_EQ(ip->get_resolve_item_status(id), IP::RESOLVER_STATUS_NONE);
		EXPECT_EQ(ip->get_resolve_item_address(id), IP_Address());
		ip->erase_resolve_item(id);
		EXPECT_EQ(capture.texts(), std::vector<std::string>({ index, index, index }));
	}
}

TEST(IP, TheGlobalLockIsFreeWhileThePlatformResolves) {
	FakeResolverScope ip;
	ip->add("slow.test", "10.0.0.9");
	// From here on platform calls block until the hold is lifted, which stands in for a slow name
	// server.
	ip->set_hold(true);

	std::thread direct([&] { ip->resolve_hostname("slow.test", IP_Address::TYPE_ANY); });
	int queued = IP::RESOLVER_INVALID_ID;
	std::thread queue([&] { queued = ip->resolve_hostname_queue_item("slow.test", IP_Address::TYPE_ANY); });
	// Both ways in, direct and queued, must be inside the platform call before the probe starts,
	// or a free lock would prove nothing. Neither can be served from the cache, as no lookup has
	// finished yet.
	ASSERT_TRUE(ip->wait_for_held(2));

	// Interning a new name takes the global lock: it must not wait for the
	// name server. The slot table answers too.
	std::future<bool> interned = std::async(std::launch::async, [] {
		// The first StringName interns the text and the second finds it again, so the comparison
		// gives true once the lock could be taken.
		StringName name(String("tarvo_resolver_lock_probe"));
		return name == StringName("tarvo_resolver_lock_probe");
	});
	// The wait is bounded and its result only stored. The hold must be lifted and both threads
	// joined before a failed assertion may leave the test, because destroying a joinable
	// std::thread ends the process.
	bool finished = interned.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
	ip->set_hold(false);
	direct.join();
	// The join also makes it valid to read queued, which the other thread writes.
	queue.join();
	ASSERT_TRUE(finished);
	EXPECT_TRUE(interned.get());

	ASSERT_EQ(queued, 0);
	EXPECT_EQ(ip->get_resolve_item_status(queued), IP::RESOLVER_STATUS_DONE);
	EXPECT_EQ(text(ip->get_resolve_item_address(queued)), "10.0.0.9");
	ip->erase_resolve_item(queued);
	ip->clear_cache();
}

TEST(IP, HostTextsAreParsedWhenLiteralAndResolvedOtherwise) {
	FakeResolverScope ip;
	ip->add("a.test", "10.0.0.1");
	struct Row {
		const char *host;
		bool found;
		const char *address;
		size_t calls;
	};
	// The last column is the running total of platform calls: literals add none, and each of the
	// two names adds one, found or not.
	const Row rows[] = {
		{ "192.168.1.2", true, "192.168.1.2", 0 },
		{ "::1", true, "0:0:0:0:0:0:0:1", 0 },
		{ "a.test", true, "10.0.0.1", 1 },
		{ "missing.test", false, "0.0.0.0", 2 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.host);
		IP_Address address;
		// The function is static and reaches the resolver through the singleton, which is why the
		// double's call count sees it. The returned bool marks the failure; the address alone
		// would just read 0.0.0.0.
		EXPECT_EQ(IP::host_address(row.host, IP_Address::TYPE_ANY, address), row.found);
		EXPECT_EQ(text(address), row.address);
		EXPECT_EQ(ip->calls.size(), row.calls);
	}
	ip->clear_cache();
}

TEST(IP, ScriptsReachTheResolverByName) {
	FakeResolverScope ip;
	ip->add("a.test", "10.0.0.1", "fd00::1");

	// With the type left out either family will do, and the IPv4 address is given when the name
	// has both.
	Variant answer = ip->call("resolve_hostname", "a.test");
	EXPECT_EQ(answer.get_type(), Variant::STRING);
	EXPECT_EQ(text(answer), "10.0.0.1");
	EXPECT_EQ(text(ip->call("resolve_hostname", "a.test", (int)IP_Address::TYPE_IPV6)), "fd00:0:0:0:0:0:0:1");
	// The IPv6 lookup just above replaced the cached entry, so this query without a type gets
	// fd00::1 and not 10.0.0.1.
	Variant id = ip->call("resolve_hostname_queue_item", "a.test");
	EXPECT_EQ((int)ip->call("get_resolve_item_status", id), (int)IP::RESOLVER_STATUS_DONE);
	EXPECT_EQ(text(ip->call("get_resolve_item_address", id)), "fd00:0:0:0:0:0:0:1");
	ip->call("erase_resolve_item", id);
	ip->call("clear_cache");
	size_t calls = ip->calls.size();
	ip->call("resolve_hostname", "a.test");
	EXPECT_EQ(ip->calls.size(), calls + 1);

	Array local = ip->call("get_local_addresses");
	ASSERT_EQ(local.size(), 2);
	EXPECT_EQ(text(local[0]), "127.0.0.1");
	EXPECT_EQ(text(local[1]), "0:0:0:0:0:0:0:1");

	// The values are written as plain numbers, not taken from the enum, so that renumbering it
	// fails here before it breaks scripts that stored them.
	const struct {
		const char *name;
		int value;
	} constants[] = {
		{ "RESOLVER_STATUS_NONE", 0 },
		{ "RESOLVER_STATUS_WAITING", 1 },
		{ "RESOLVER_STATUS_DONE", 2 },
		{ "RESOLVER_STATUS_ERROR", 3 },
		{ "RESOLVER_MAX_QUERIES", 32 },
		{ "RESOLVER_INVALID_ID", -1 },
	};
	for (const auto &c : constants) {
		// Needed beside the value, since 0 is itself a valid constant here.
		bool found = false;
		EXPECT_EQ(ObjectTypeDB::get_integer_constant("IP", c.name, &found), c.value) << c.name;
		EXPECT_TRUE(found) << c.name;
	}
	EXPECT_FALSE(ObjectTypeDB::can_instance("IP"));
	ip->clear_cache();
}

TEST(IP, CreateRefusesASecondSingleton) {
	ASSERT_NE(IP::get_singleton(), nullptr); // made by the core registration
	ReportCapture capture;
	EXPECT_EQ(IP::create(), nullptr);
	// The report quotes the macro's expanded argument, and __null is what NULL expands to under
	// GCC and Clang, so this text depends on the compiler.
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' singleton ' is true. returned: __null" }));
}
