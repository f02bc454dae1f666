/* The remote file system: "res://" files read from a file server over TCP.
 * FileAccessNetworkClient is the one connection: it does the password
 * handshake, and its thread sends the queued block reads and reads every
 * reply, routing each to the file it names. FileAccessNetwork is a read-only
 * FileAccess whose bytes arrive in fixed-size pages, several pages ahead.
 * Every number the server sends is checked before it sizes anything; once the
 * connection is lost (an error, a silent server, a reply nobody asked for) the
 * client is dead: every blocked caller is woken and every call fails. Lock
 * order: request_mutex, then a file's pages_mutex, then pending_mutex. */
#ifndef FILE_ACCESS_NETWORK_H
#define FILE_ACCESS_NETWORK_H

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "core/io/stream_peer_tcp.h"
#include "core/list.h"
#include "core/map.h"
#include "core/os/file_access.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"

class FileAccessNetwork;

/* A counting semaphore whose wait gives up after a time: what a caller waits
 * on for the client thread, so that no reply is waited for without bound. */
class FileAccessNetworkSignal {
	std::mutex mutex;
	std::condition_variable cond;
	int count = 0;

public:
	void post();
	/* False when nothing was posted within p_usec. */
	bool wait(uint64_t p_usec);
};

class FileAccessNetworkClient {
	friend class FileAccessNetwork;

public:
	enum {
		DEFAULT_PORT = 6010,
		// Limits on what the server may make the client hold.
		MAX_PAGES = 1 << 20,
		MIN_PAGE_SIZE = 1024,
		MAX_PAGE_SIZE = 16 * 1024 * 1024,
		MAX_READ_AHEAD = 64,
	};
	static const uint64_t CONNECT_TIMEOUT_USEC = 10 * 1000 * 1000;
	static const uint64_t REPLY_TIMEOUT_USEC = 30 * 1000 * 1000;

private:
	struct BlockRequest {
		int32_t file_id = 0;
		uint64_t offset = 0;
		int32_t length = 0;
	};

	List<BlockRequest> pending_reads;
	Semaphore *wake_sem = nullptr;
	Thread *thread = nullptr;
	std::atomic<bool> stop_requested{ false };
	std::atomic<bool> dead{ false };
	Mutex *request_mutex = nullptr;
	Mutex *pending_mutex = nullptr;
	Map<int32_t, FileAccessNetwork *> accesses;
	Ref<StreamPeerTCP> tcp; // the connection; null for a client over a given stream
	Ref<StreamPeer> stream; // what requests are written to and replies read from
	int32_t next_id = 0;
	bool stream_failed = false; // a read or write on the stream failed since the last check
	uint64_t connect_timeout_usec = CONNECT_TIMEOUT_USEC;
	uint64_t reply_timeout_usec = REPLY_TIMEOUT_USEC;

	static FileAccessNetworkClient *singleton;

	static void _thread_func(void *p_user);
	void _thread_func();
	/* Marks the client dead and wakes every file's callers and the thread; request_mutex held. */
	void _lose_connection(bool p_disconnect = true);
	/* Writes the queued block reads; request_mutex held. */
	void _send_pending();
	/* The same, from a reader, unless the lock is taken (the thread then sends them). */
	void _send_pending_if_free();
	/* A caller's wait for the thread ran out: the connection counts as lost. */
	void _time_out();
	/* Reads and drops p_length bytes of a block nobody can take. */
	void _skip_block(uint32_t p_length);

	Vector<uint8_t> outgoing; // the request being written; request_mutex

	void put_32(int32_t p_value);
	void put_64(int64_t p_value);
	void put_path(const String &p_path);
	void flush();
	bool get_bytes(uint8_t *r_bytes, int p_count);
	int32_t get_32();
	int64_t get_64();

public:
	static FileAccessNetworkClient *get_singleton() { return singleton; }

	/* A literal address is used as it is, anything else resolved. The
	 * password is sent once and not kept. */
	Error connect(const String &p_host, int p_port, const String &p_password = String());
	bool is_dead() const { return dead; }

	void lock_mutex();
	void unlock_mutex();

	/* One turn of the client thread: sends the queued reads and handles one
	 * reply. False once the connection is lost; request_mutex is taken. */
	bool _handle_reply();

	/* The waits for the connection (10 s) and for a reply (30 s); shorter in tests. */
	void set_connect_timeout_usec(uint64_t p_usec) { connect_timeout_usec = p_usec; }
	void set_reply_timeout_usec(uint64_t p_usec) { reply_timeout_usec = p_usec; }

	FileAccessNetworkClient();
	/* Over a stream already connected to a server (tests and fuzzing); no thread. */
	explicit FileAccessNetworkClient(const Ref<StreamPeer> &p_stream);
	~FileAccessNetworkClient();
};

class FileAccessNetwork : public FileAccess {
	friend class FileAccessNetworkClient;

public:
	enum Command {
		REMOTE_FS_OPEN = 0,
		REMOTE_FS_READ_BLOCK = 1,
		REMOTE_FS_CLOSE = 2,
		REMOTE_FS_FILE_EXISTS = 3,
		REMOTE_FS_GET_MODIFIED_TIME = 4,
	};

	enum Reply {
		REMOTE_FS_REPLY_OPEN = 0,
		REMOTE_FS_REPLY_DATA = 1,
		REMOTE_FS_REPLY_FILE_EXISTS = 2,
		REMOTE_FS_REPLY_MODIFIED_TIME = 3,
		REPLY_NONE = -1, // no reply awaited
	};

private:
	struct Page {
		bool requested = false;
		Vector<uint8_t> data;
	};

	int32_t id = 0;
	mutable FileAccessNetworkSignal reply_sem;
	mutable FileAccessNetworkSignal page_ready_sem;
	Mutex *pages_mutex = nullptr;
	bool opened = false;
	uint64_t total_size = 0;
	mutable uint64_t position = 0;
	mutable bool past_end = false;
	mutable int32_t cached_page = -1;
	mutable const uint8_t *cached_page_data = nullptr;
	uint32_t page_size = 65536;
	int32_t read_ahead_pages = 4;
	int32_t max_pages = 20;
	mutable int32_t awaited_page = -1;
	mutable Vector<Page> pages;
	// The pages whose data is held, least recently used first; never more
	// than max_pages once trimmed, besides the page being read and the one
	// awaited. pages_mutex.
	mutable Vector<int32_t> held_pages;
	Error open_result = OK;
	uint64_t query_result = 0;
	// Guarded by the client's request_mutex: the kind of reply a caller waits
	// for, and whether it came (a lost connection wakes the caller without).
	int awaited_reply = REPLY_NONE;
	bool reply_arrived = false;

	/* Writes a request that expects a reply of p_reply and waits for it;
	 * false when the client is or becomes dead. */
	bool _request(Command p_command, const String &p_path, Reply p_reply);
	void _drop_pages();
	/* Moves p_page to the recently used end of held_pages; pages_mutex held. */
	void _touch_page(int32_t p_page) const;
	/* Drops the least recently used pages over max_pages, never the page
	 * being read nor the one awaited; pages_mutex held. */
	void _trim_pages() const;

protected:
	virtual Error _open(const String &p_path, int p_mode_flags) override;
	virtual uint64_t _get_modified_time(const String &p_file) override;

public:
	/* The steps of the client thread on this file (also driven directly by
	 * tests and fuzzing). _respond: the effect of an open reply. _queue_page:
	 * asks for a page unless it is there or asked for. _expected_block: the
	 * length a block at p_offset must have, -1 when no page there is asked
	 * for. _set_block: stores a block of that length. */
	void _respond(uint64_t p_length, Error p_status);
	void _queue_page(int32_t p_page) const;
	int64_t _expected_block(uint64_t p_offset) const;
	void _set_block(uint64_t p_offset, Vector<uint8_t> &p_block);

	/* How many pages of the open file hold their data now. */
	int get_held_page_count() const;

	virtual void close() override;
	virtual bool is_open() const override;

	virtual void seek(uint64_t p_position) override;
	virtual void seek_end(int64_t p_position = 0) override;
	virtual uint64_t get_pos() const override;
	virtual uint64_t get_len() const override;

	virtual bool eof_reached() const override;

	virtual uint8_t get_8() const override;
	virtual int get_buffer(uint8_t *p_dst, int p_length) const override;

	virtual Error get_error() const override;

	virtual void store_8(uint8_t p_dest) override;

	virtual bool file_exists(const String &p_path) override;

	FileAccessNetwork();
	virtual ~FileAccessNetwork();
};

#endif // FILE_ACCESS_NETWORK_H
