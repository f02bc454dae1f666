/* TCPServerPosix: the listening socket behind TCP_Server, non-blocking and
 * bound to the wildcard address (dual-stack unless IPv4 or IPv6 alone was
 * asked for). Polling accepts the waiting clients one at a time, closes those
 * the accepted-hosts list does not admit, and holds the first admitted one
 * until take_connection hands it out. A client that cannot be accepted for
 * want of descriptors or memory stays waiting at the socket. */
#ifndef TCP_SERVER_POSIX_H
#define TCP_SERVER_POSIX_H

#include "core/io/tcp_server.h"
#include "core/vector.h"

class TCPServerPosix : public TCP_Server {
	int listen_sockfd = -1;
	// Empty admits every client; otherwise only these (IPv4 unmapped).
	Vector<IP_Address> accepted_hosts;
	bool restricted = false;

	// The admitted client accepted by a poll and not yet taken.
	mutable int pending_sockfd = -1;
	mutable IP_Address pending_host;
	mutable int pending_port = 0;

	// While accepting fails for want of a descriptor or of memory, the
	// client stays queued at the socket: it is waiting, and cannot be taken
	// yet. The failure is reported once; its repeats are counted, and the
	// count said once a client is accepted again or the server stops.
	mutable int accept_errno = 0; // the failure under way, 0 for none
	mutable int accept_repeats = 0;

	static TCP_Server *_create_posix();

	bool _is_admitted(const IP_Address &p_host) const;
	void _close_pending();
	void _accept_failing(int p_errno) const;
	void _accept_done() const;

public:
	static void make_default();

	Error listen(uint16_t p_port, IP_Address::AddrType p_type = IP_Address::TYPE_ANY, const List<String> *p_accepted_hosts = nullptr) override;
	bool is_connection_available() const override;
	Ref<StreamPeerTCP> take_connection() override;
	void stop() override;

	TCPServerPosix() {}
	~TCPServerPosix();
};

#endif // TCP_SERVER_POSIX_H
