/* IP: the name service, one singleton that the platform implements. It
 * resolves host names directly or through a table of 32 query slots, both
 * backed by one cache keyed by the name alone. Resolution is synchronous: a
 * queued query is final when its id is returned. The global lock guards the
 * cache and the slots only; it is never held while the platform resolves. */
#ifndef IP_H
#define IP_H

#include "core/io/ip_address.h"
#include "core/object.h"

struct _IP_ResolverPrivate;

class IP : public Object {
	OBJ_TYPE(IP, Object);

public:
	enum ResolverStatus : int {
		RESOLVER_STATUS_NONE,
		RESOLVER_STATUS_WAITING,
		RESOLVER_STATUS_DONE,
		RESOLVER_STATUS_ERROR,
	};

	enum {
		RESOLVER_MAX_QUERIES = 32,
		RESOLVER_INVALID_ID = -1,
		// A cached address older than this, in seconds, is resolved again.
		CACHE_EXPIRY_SEC = 300,
	};

	typedef int ResolverID;

private:
	_IP_ResolverPrivate *resolver;

	/* The cached address of the name when it answers the requested type;
	 * the caller holds the global lock. */
	bool _cached(const String &p_hostname, IP_Address::AddrType p_type, IP_Address &r_address) const;

protected:
	static IP *singleton;
	static IP *(*_create)();

	static void _bind_methods();

	/* The platform's resolution of one name; called without any lock. The
	 * empty address also when a quit request (OS::is_quit_requested) ends
	 * or precedes the look-up of a name. */
	virtual IP_Address _resolve_hostname(const String &p_hostname, IP_Address::AddrType p_type = IP_Address::TYPE_ANY) = 0;
	Array _get_local_addresses() const;
	/* The clock the cache ages by, in seconds. The wall clock is cheap to
	 * read; a step back in it counts as expiry, so no entry outlives its
	 * time when the clock is set. */
	virtual uint64_t _get_cache_clock_sec() const;

public:
	IP_Address resolve_hostname(const String &p_hostname, IP_Address::AddrType p_type = IP_Address::TYPE_ANY);
	/* The id of a slot already DONE or ERROR; RESOLVER_INVALID_ID when all are taken. */
	ResolverID resolve_hostname_queue_item(const String &p_hostname, IP_Address::AddrType p_type = IP_Address::TYPE_ANY);
	ResolverStatus get_resolve_item_status(ResolverID p_id) const;
	IP_Address get_resolve_item_address(ResolverID p_id) const;
	void erase_resolve_item(ResolverID p_id);
	/* The empty text empties the whole cache. */
	void clear_cache(const String &p_hostname = "");

	virtual void get_local_addresses(List<IP_Address> *r_addresses) const = 0;

	/* The address a host text names: a literal address is parsed, any other
	 * text resolved through the singleton. False when a name resolves to
	 * nothing (the empty address). */
	static bool host_address(const String &p_host, IP_Address::AddrType p_type, IP_Address &r_address);

	static IP *get_singleton();
	/* Null, reported, when a singleton exists or no platform factory is installed. */
	static IP *create();

	IP();
	~IP();
};

#endif // IP_H
