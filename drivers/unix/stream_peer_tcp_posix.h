/* StreamPeerTCPPosix: the TCP stream over a POSIX socket. The connection
 * state advances by polling; a failed attempt (refused, unreachable, reset)
 * shows as STATUS_ERROR. A blocking call (put_data, get_data, and every call
 * made of them, up to the outermost StreamPeer::BlockingCall on the thread)
 * is bounded as a whole by the setting
 * "network/limits/stream_timeout_seconds" (30 by default, 0 or less waits
 * without end): however its bytes trickle, once that long has passed since
 * the call began it fails and the stream is disconnected. Once the engine is
 * asked to quit, a blocking call that waits fails so at once, whatever its
 * limit, and a later one fails where it would wait. */
#ifndef STREAM_PEER_TCP_POSIX_H
#define STREAM_PEER_TCP_POSIX_H

#include "core/io/stream_peer_tcp.h"

class StreamPeerTCPPosix : public StreamPeerTCP {
	// Changed by polls that are const to their callers.
	mutable Status status = STATUS_NONE;
	mutable int sockfd = -1;
	mutable IP_Address peer_host;
	mutable int peer_port = 0;
	// The time limit of a blocking call in microseconds; 0 without end.
	int64_t timeout_usec = 0;

	static StreamPeerTCP *_create_posix();

	/* Polls the socket for p_events: without p_block at once, with it for as
	 * long as the blocking call has left (without end when there is no
	 * limit), or until the engine is asked to quit. poll's result: above 0
	 * with r_revents when the socket is ready, 0 when it did not become ready
	 * in time (or the quit request came), below 0 on a failure (errno). */
	int _wait(short p_events, bool p_block, short &r_revents) const;
	/* Advances a pending connection, waiting for it with p_block as long as
	 * the blocking call has left. */
	Error _poll_connection(bool p_block) const;
	/* Closes a socket whose connection failed: STATUS_ERROR, no descriptor. */
	void _fail_connection() const;
	/* Before a read or write: r_ready when the connection is up; a blocking
	 * caller waits for it and fails when it does not come. */
	Error _await_connection(bool p_block, bool &r_ready);

	Error write(const uint8_t *p_data, int p_bytes, int &r_sent, bool p_block);
	Error read(uint8_t *p_buffer, int p_bytes, int &r_received, bool p_block);

public:
	static void make_default();

	Error connect(const IP_Address &p_host, uint16_t p_port) override;
	bool is_connected() const override;
	Status get_status() const override;
	void disconnect() override;
	IP_Address get_connected_host() const override;
	uint16_t get_connected_port() const override;
	void set_nodelay(bool p_enabled) override;

	Error put_data(const uint8_t *p_data, int p_bytes) override;
	Error put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) override;
	Error get_data(uint8_t *p_buffer, int p_bytes) override;
	Error get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) override;
	int get_available_bytes() const override;

	/* Adopts a connected socket (from the TCP server); its first poll finds
	 * it connected. */
	void set_socket(int p_sockfd, const IP_Address &p_host, int p_port);

	StreamPeerTCPPosix();
	~StreamPeerTCPPosix();
};

#endif // STREAM_PEER_TCP_POSIX_H
