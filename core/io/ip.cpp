/* IP: the resolver's cache and query slots. Every read and write of them
 * happens under the global lock, and the lock is let go around the platform's
 * resolution, so a slow name server never holds up the threads that intern
 * names or reach objects. Two threads may then resolve the same name at once;
 * the later answer is the one cached. */
#include "core/io/ip.h"

#include "core/hash_map.h"
#include "core/method_bind.h"
#include "core/os/mutex.h"
#include "core/os/os.h"

// The slots callers address by index, and the finished look-ups by name. A slot goes from NONE to
// WAITING and then to DONE or ERROR, or straight to DONE on a cache hit. Only erase_resolve_item
// makes it NONE again, so ids that are never erased use up the table.
struct _IP_ResolverPrivate {
	struct QueueItem {
		IP::ResolverStatus status = IP::RESOLVER_STATUS_NONE;
		IP_Address response;
		String hostname;
		IP_Address::AddrType type = IP_Address::TYPE_NONE;
		// Counts the slot's uses, so that a resolution finishing after its
		// slot was erased and taken again leaves the new query alone.
		uint32_t generation = 0;
	};

	struct CacheEntry {
		IP_Address address;
		uint64_t stored_sec = 0;
	};

	QueueItem queue[IP::RESOLVER_MAX_QUERIES];
	HashMap<String, CacheEntry> cache;
};

IP *IP::singleton = nullptr;
IP *(*IP::_create)() = nullptr;

// Without an OS singleton the clock stands at 0, so entries stored and read in that state do not
// age.
uint64_t IP::_get_cache_clock_sec() const {
	return OS::get_singleton() ? OS::get_singleton()->get_unix_time() : 0;
}

bool IP::_cached(const String &p_hostname, IP_Address::AddrType p_type, IP_Address &r_address) const {
	const _IP_ResolverPrivate::CacheEntry *entry = resolver->cache.getptr(p_hostname);
	// A bit test: an IPv4 entry (1) answers TYPE_ANY (3) but not TYPE_IPV6 (2). A failed look-up
	// is cached with type 0, which matches no request, so the name is resolved again next time.
	if (!entry || !(entry->address.type & p_type))
		return false;
	uint64_t now = _get_cache_clock_sec();
	// An age of 299 seconds still answers, 300 does not. The first test keeps the unsigned
	// subtraction from wrapping when the clock is behind the stamp.
	if (now < entry->stored_sec || now - entry->stored_sec >= (uint64_t)CACHE_EXPIRY_SEC)
		return false;
	r_address = entry->address;
	return true;
}

IP_Address IP::resolve_hostname(const String &p_hostname, IP_Address::AddrType p_type) {
	{
		MutexLock<Mutex> lock(_global_mutex);
		IP_Address cached;
		if (_cached(p_hostname, p_type, cached))
			return cached;
	}

	IP_Address res = _resolve_hostname(p_hostname, p_type);

	MutexLock<Mutex> lock(_global_mutex);
	// The name alone is the key, so an answer of one family replaces a cached one of the other.
	_IP_ResolverPrivate::CacheEntry &entry = resolver->cache[p_hostname];
	entry.address = res;
	entry.stored_sec = _get_cache_clock_sec();
	return res;
}

IP::ResolverID IP::resolve_hostname_queue_item(const String &p_hostname, IP_Address::AddrType p_type) {
	ResolverID id = RESOLVER_INVALID_ID;
	uint32_t generation;
	{
		MutexLock<Mutex> lock(_global_mutex);
		for (int i = 0; i < RESOLVER_MAX_QUERIES; i++) {
			if (resolver->queue[i].status == RESOLVER_STATUS_NONE) {
				id = i;
				break;
			}
		}
		if (id == RESOLVER_INVALID_ID) {
			WARN_PRINT("Out of resolver queries");
			return id;
		}

		_IP_ResolverPrivate::QueueItem &item = resolver->queue[id];
		item.hostname = p_hostname;
		item.type = p_type;
		generation = ++item.generation;
		if (_cached(p_hostname, p_type, item.response)) {
			item.status = RESOLVER_STATUS_DONE;
			return id;
		}
		// A miss leaves item.response untouched, so the address of the slot's previous query is
		// cleared here.
		item.response = IP_Address();
		item.status = RESOLVER_STATUS_WAITING;
	}

	// resolve_hostname takes the global lock itself and releases it around the platform's call, so
	// the lock must not be held here.
	IP_Address res = resolve_hostname(p_hostname, p_type);

	MutexLock<Mutex> lock(_global_mutex);
	_IP_ResolverPrivate::QueueItem &item = resolver->queue[id];
	// Both tests are needed. If the slot was erased and taken again, its generation has moved on,
	// say from 5 to 6. If it was only erased, the generation is still 5 but the status is NONE.
	if (item.generation == generation && item.status == RESOLVER_STATUS_WAITING) {
		item.response = res;
		item.status = res.type != IP_Address::TYPE_NONE ? RESOLVER_STATUS_DONE : RESOLVER_STATUS_ERROR;
	}
	return id;
}

IP::ResolverStatus IP::get_resolve_item_status(ResolverID p_id) const {
	ERR_FAIL_INDEX_V(p_id, IP::RESOLVER_MAX_QUERIES, IP::RESOLVER_STATUS_NONE);
	MutexLock<Mutex> lock(_global_mutex);
	ERR_FAIL_COND_V(resolver->queue[p_id].status==IP::RESOLVER_STATUS_NONE, IP::RESOLVER_STATUS_NONE);
	return resolver->queue[p_id].status;
}

IP_Address IP::get_resolve_item_address(ResolverID p_id) const {
	ERR_FAIL_INDEX_V(p_id, IP::RESOLVER_MAX_QUERIES, IP_Address());
	MutexLock<Mutex> lock(_global_mutex);
	ERR_FAIL_COND_V(resolver->queue[p_id].status!=IP::RESOLVER_STATUS_DONE, IP_Address());
	return resolver->queue[p_id].response;
}

void IP::erase_resolve_item(ResolverID p_id) {
	ERR_FAIL_INDEX(p_id, IP::RESOLVER_MAX_QUERIES);
	MutexLock<Mutex> lock(_global_mutex);
	// The generation stays as it is; the next query to take the slot raises it.
	resolver->queue[p_id].status = RESOLVER_STATUS_NONE;
}

void IP::clear_cache(const String &p_hostname) {
	MutexLock<Mutex> lock(_global_mutex);
	// A look-up already under way still stores its answer after this.
	if (p_hostname.empty())
		resolver->cache.clear();
	else
		resolver->cache.erase(p_hostname);
}

Array IP::_get_local_addresses() const {
	List<IP_Address> addresses;
	get_local_addresses(&addresses);
	Array ret;
	for (const List<IP_Address>::Element *E = addresses.front(); E; E = E->next())
		ret.push_back(String(E->get()));
	return ret;
}

void IP::_bind_methods() {
	ObjectTypeDB::bind_method("resolve_hostname", &IP::resolve_hostname, (int)IP_Address::TYPE_ANY);
	ObjectTypeDB::bind_method("resolve_hostname_queue_item", &IP::resolve_hostname_queue_item, (int)IP_Address::TYPE_ANY);
	ObjectTypeDB::bind_method("get_resolve_item_status", &IP::get_resolve_item_status);
	ObjectTypeDB::bind_method("get_resolve_item_address", &IP::get_resolve_item_address);
	ObjectTypeDB::bind_method("erase_resolve_item", &IP::erase_resolve_item);
	ObjectTypeDB::bind_method("get_local_addresses", &IP::_get_local_addresses);
	ObjectTypeDB::bind_method("clear_cache", &IP::clear_cache, String());

	BIND_CONSTANT(RESOLVER_STATUS_NONE);
	BIND_CONSTANT(RESOLVER_STATUS_WAITING);
	BIND_CONSTANT(RESOLVER_STATUS_DONE);
	BIND_CONSTANT(RESOLVER_STATUS_ERROR);
	BIND_CONSTANT(RESOLVER_MAX_QUERIES);
	BIND_CONSTANT(RESOLVER_INVALID_ID);
}

bool IP::host_address(const String &p_host, IP_Address::AddrType p_type, IP_Address &r_address) {
	// A literal needs no singleton and is accepted whatever p_type asks for.
	if (p_host.is_valid_ip_address()) {
		r_address = IP_Address(p_host);
		return true;
	}
	ERR_FAIL_NULL_V(singleton, false);
	r_address = singleton->resolve_hostname(p_host, p_type);
	return r_address != IP_Address();
}

IP *IP::get_singleton() {
	return singleton;
}

IP *IP::create() {
	// The constructor sets singleton, so a second create fails until the first instance is
	// destroyed.
	ERR_FAIL_COND_V(singleton, NULL);
	ERR_FAIL_COND_V(!_create, NULL);
	return _create();
}

IP::IP() {
	singleton = this;
	resolver = memnew(_IP_ResolverPrivate);
}

IP::~IP() {
	memdelete(resolver);
	// An instance that is no longer the current one must not clear the pointer to its successor.
	if (singleton == this)
		singleton = nullptr;
}
