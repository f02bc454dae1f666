/* The remote file-system client and its files: the wire (little-endian
 * 32- and 64-bit values), the handshake, the client thread's reply routing,
 * and paged reads. A file waits for exactly the reply kind it asked for; any
 * other is dropped, so a server cannot wake a caller with a stale answer. */
#include "core/io/file_access_network.h"

#include "core/globals.h"
#include "core/io/ip.h"
#include "core/os/os.h"

// Lets many files share one connection to a remote file server. Callers write their requests
// themselves under request_mutex, while one client thread reads the replies and hands each to its
// file by id, waking the caller through the file's semaphores. Contents come in pages: get_buffer
// queues the page it needs and some after it, and _set_block stores them as they arrive. Locks are
// taken in the order request_mutex, pages_mutex, pending_mutex. Each request that expects a reply
// posts wake_sem once, because the thread reads one reply per wake. A lost connection sets `dead`
// and releases everyone who waits.
FileAccessNetworkClient *FileAccessNetworkClient::singleton = nullptr;

// The count remembers a post that comes before the wait, so a reply faster than its caller is not
// missed.
void FileAccessNetworkSignal::post() {
	std::lock_guard<std::mutex> guard(mutex);
	count++;
	cond.notify_one();
}

bool FileAccessNetworkSignal::wait(uint64_t p_usec) {
	std::unique_lock<std::mutex> guard(mutex);
	// The predicate covers spurious wakeups as well as a post made earlier; false means the time
	// ran out with nothing posted.
	if (!cond.wait_for(guard, std::chrono::microseconds(p_usec), [this] { return count > 0; }))
		return false;
	count--;
	return true;
}

/* ------------------------------------------------------------------ wire */

// Requests are gathered in `outgoing` (under request_mutex) and leave in one
// write by flush: with no-delay on, each write would be a packet of its own.

void FileAccessNetworkClient::put_32(int32_t p_value) {
	// Low byte first: 65536 goes out as 0, 0, 1, 0. The cast to unsigned keeps the shift of a
	// negative value well defined.
	for (int i = 0; i < 4; i++)
		outgoing.push_back((uint8_t)((uint32_t)p_value >> (8 * i)));
}

void FileAccessNetworkClient::put_64(int64_t p_value) {
	for (int i = 0; i < 8; i++)
		outgoing.push_back((uint8_t)((uint64_t)p_value >> (8 * i)));
}

void FileAccessNetworkClient::put_path(const String &p_path) {
	CharString utf8 = p_path.utf8();
	// The length counts UTF-8 bytes, not characters: "é" counts as 2.
	put_32(utf8.length());
	for (int i = 0; i < utf8.length(); i++)
		outgoing.push_back((uint8_t)utf8[i]);
}

// Cleared after a failure too, so that no half-sent request leads the next one. The caller learns
// of the failure from stream_failed.
void FileAccessNetworkClient::flush() {
	if (outgoing.size() && stream->put_data(outgoing.ptr(), outgoing.size()) != OK)
		stream_failed = true;
	outgoing.clear();
}

static _FORCE_INLINE_ uint32_t _decode_32(const uint8_t *p_bytes) {
	// Each byte is widened to unsigned first; as a plain int, a top byte of 128 or more would be
	// shifted into the sign bit.
	return (uint32_t)p_bytes[0] | ((uint32_t)p_bytes[1] << 8) | ((uint32_t)p_bytes[2] << 16) | ((uint32_t)p_bytes[3] << 24);
}

bool FileAccessNetworkClient::get_bytes(uint8_t *r_bytes, int p_count) {
	if (stream->get_data(r_bytes, p_count) == OK)
		return true;
	// After a failure the decoded value is 0, which may also be a real answer, so callers have to
	// look at stream_failed before they use it.
	memset(r_bytes, 0, p_count);
	stream_failed = true;
	return false;
}

int32_t FileAccessNetworkClient::get_32() {
	uint8_t buf[4];
	get_bytes(buf, 4);
	return (int32_t)_decode_32(buf);
}

int64_t FileAccessNetworkClient::get_64() {
	uint8_t buf[8];
	get_bytes(buf, 8);
	// The low half comes first, matching put_64.
	return (int64_t)((uint64_t)_decode_32(buf) | ((uint64_t)_decode_32(buf + 4) << 32));
}

void FileAccessNetworkClient::lock_mutex() {
	request_mutex->lock();
}

void FileAccessNetworkClient::unlock_mutex() {
	request_mutex->unlock();
}

/* ---------------------------------------------------------------- client */

Error FileAccessNetworkClient::connect(const String &p_host, int p_port, const String &p_password) {
	// Null when the client was given a stream at construction.
	ERR_FAIL_COND_V(tcp.is_null(), ERR_UNCONFIGURED);

	IP_Address ip;
	if (p_host.is_valid_ip_address())
		ip = IP_Address(p_host);
	else if (IP::get_singleton())
		ip = IP::get_singleton()->resolve_hostname(p_host, IP_Address::TYPE_ANY);

	Error err = tcp->connect(ip, (uint16_t)p_port);
	ERR_FAIL_COND_V(err, err);

	// A server that neither accepts nor refuses is given up on.
	uint64_t start = OS::get_singleton()->get_ticks_usec();
	while (tcp->get_status() == StreamPeerTCP::STATUS_CONNECTING) {
		if (OS::get_singleton()->get_ticks_usec() - start >= connect_timeout_usec) {
			tcp->disconnect();
			return ERR_CANT_CONNECT;
		}
		OS::get_singleton()->delay_usec(1000);
	}
	if (tcp->get_status() != StreamPeerTCP::STATUS_CONNECTED)
		return ERR_CANT_CONNECT;

	// The password goes out once; our copy of its bytes is wiped after.
	CharString pass = p_password.utf8();
	stream_failed = false;
	put_32(pass.length());
	for (int i = 0; i < pass.length(); i++)
		outgoing.push_back((uint8_t)pass[i]);
	if (stream->put_data(outgoing.ptr(), outgoing.size()) != OK)
		stream_failed = true;
	memset(outgoing.ptr(), 0, outgoing.size());
	outgoing.clear();
	if (pass.size())
		memset(pass.ptr(), 0, pass.size());
	int32_t answer = get_32();
	// Has to come before the test of the answer: a failed read leaves 0 there, which would pass
	// for an accepted password.
	if (stream_failed) {
		tcp->disconnect();
		return ERR_CANT_CONNECT; // lost or silent during the handshake
	}
	if (answer != 0) {
		tcp->disconnect();
		return ERR_INVALID_PARAMETER;
	}

	thread = Thread::create(_thread_func, this);
	ERR_FAIL_NULL_V(thread, ERR_CANT_CREATE);
	return OK;
}

// The caller holds request_mutex. Both semaphores of each file are posted, since a file may be
// waiting for a reply or for a page; the waiter then finds reply_arrived false or its page empty
// and gives up.
void FileAccessNetworkClient::_lose_connection(bool p_disconnect) {
	dead = true;
	if (p_disconnect && tcp.is_valid())
		tcp->disconnect();
	for (Map<int32_t, FileAccessNetwork *>::Element *E = accesses.front(); E; E = E->next()) {
		FileAccessNetwork *f = E->get();
		f->awaited_reply = FileAccessNetwork::REPLY_NONE;
		f->reply_sem.post();
		f->page_ready_sem.post();
	}
	wake_sem->post(); // a thread waiting for work finds the client dead and ends
}

void FileAccessNetworkClient::_time_out() {
	MutexLock<Mutex> guard(request_mutex);
	// The thread may have dropped the connection already while this caller was waiting for the
	// lock.
	if (!dead) {
		ERR_PRINT("The remote file server did not answer in time: connection dropped.");
		_lose_connection(false); // the thread may be reading: the stream is left to it
	}
}

// Reads and discards in pieces: 10000 bytes go as 4096, 4096 and 1808. The length was checked
// against MAX_PAGE_SIZE before.
void FileAccessNetworkClient::_skip_block(uint32_t p_length) {
	uint8_t scratch[4096];
	while (p_length > 0 && !stream_failed) {
		uint32_t n = MIN(p_length, (uint32_t)sizeof(scratch));
		if (stream->get_data(scratch, (int)n) != OK)
			stream_failed = true;
		p_length -= n;
	}
}

// The caller holds request_mutex, which guards `outgoing`. pending_mutex is let go before the
// flush, so that a slow network write does not hold up readers queuing pages.
void FileAccessNetworkClient::_send_pending() {
	{
		MutexLock<Mutex> pending_guard(pending_mutex);
		while (pending_reads.size()) {
			// Refers into the list, so the element is erased only after its last field is used.
			// Each request takes 20 bytes: id, command, a 64-bit offset and the length.
			const BlockRequest &req = pending_reads.front()->get();
			put_32(req.file_id);
			put_32(FileAccessNetwork::REMOTE_FS_READ_BLOCK);
			put_64(req.offset);
			put_32(req.length);
			pending_reads.erase(pending_reads.front());
		}
	}
	flush();
}

// Lets a reader send its page requests at once while the client thread is blocked in a read. It
// never waits for the lock.
void FileAccessNetworkClient::_send_pending_if_free() {
	if (request_mutex->try_lock() != OK)
		return; // the thread sends them on its next turn
	if (!dead)
		_send_pending();
	request_mutex->unlock();
}

// One turn of the client thread: send what is queued, read one reply, pass it on. False ends the
// thread.
bool FileAccessNetworkClient::_handle_reply() {
	{
		MutexLock<Mutex> guard(request_mutex);
		if (dead)
			return false;
		stream_failed = false;
		_send_pending();
		if (stream_failed) {
			_lose_connection();
			return false;
		}
	}

	// The wait for the next reply holds no lock, so that callers and readers
	// can put their requests on the wire meanwhile; only this thread reads.
	uint8_t header[8];
	bool header_read = stream->get_data(header, 8) == OK;

	MutexLock<Mutex> guard(request_mutex);
	// The connection may have been given up by a caller's timeout while this thread was reading.
	if (dead)
		return false;
	// Set afresh, because callers that wrote requests during the read have used the same flag.
	stream_failed = !header_read;
	int32_t id = (int32_t)_decode_32(header);
	int32_t kind = (int32_t)_decode_32(header + 4);
	if (stream_failed) {
		_lose_connection();
		return false;
	}

	Map<int32_t, FileAccessNetwork *>::Element *E = accesses.find(id);
	FileAccessNetwork *fa = E ? E->get() : nullptr;
	// Only a data reply may name an unknown file, since blocks may still be under way when their
	// file is destroyed; its payload is read and skipped below.
	if (kind != FileAccessNetwork::REMOTE_FS_REPLY_DATA && !fa) {
		ERR_PRINT_COND_TEXT("!accesses.has(id)", "");
		_lose_connection();
		return false;
	}

	switch (kind) {
		case FileAccessNetwork::REMOTE_FS_REPLY_OPEN: {
			int32_t status = get_32();
			// The length follows only a status of OK; reading it after an error would take bytes
			// of the next reply.
			uint64_t length = status == OK ? (uint64_t)get_64() : 0;
			if (stream_failed)
				break;
			if (fa->awaited_reply != FileAccessNetwork::REMOTE_FS_REPLY_OPEN) {
				ERR_PRINT("Open reply for a file that asked for none: dropped.");
				break;
			}
			Error result = (Error)status;
			// Counts pages rounded up: with pages of 65536, a length of 65537 gives 1 + 1 = 2. The
			// limit also keeps the later cast to int in _respond within range.
			if (status == OK && length / fa->page_size + (length % fa->page_size != 0) > MAX_PAGES) {
				ERR_PRINT("The remote file has more pages than the client holds: not opened.");
				result = ERR_OUT_OF_MEMORY;
				put_32(id);
				put_32(FileAccessNetwork::REMOTE_FS_CLOSE); // the server may forget it
				flush();
			} else if (status < 0 || status > ERR_WTF) {
				result = ERR_FILE_CANT_OPEN; // not an error code of ours
			}
			fa->_respond(length, result);
			fa->awaited_reply = FileAccessNetwork::REPLY_NONE;
			fa->reply_arrived = true;
			fa->reply_sem.post();
		} break;
		case FileAccessNetwork::REMOTE_FS_REPLY_DATA: {
			uint8_t fields[12];
			get_bytes(fields, 12);
			uint64_t offset = (uint64_t)_decode_32(fields) | ((uint64_t)_decode_32(fields + 4) << 32);
			uint32_t length = _decode_32(fields + 8);
			if (stream_failed)
				break;
			int64_t expected = fa ? fa->_expected_block(offset) : -1;
			// The length is checked before memory is taken for it. A block of another size than
			// expected ends the connection.
			if (length > (uint32_t)MAX_PAGE_SIZE || (expected != -1 && (int64_t)length != expected)) {
				ERR_PRINT_COND_TEXT("p_block.size()!=page_size", "");
				stream_failed = true; // the stream can no longer be trusted to be in step
				break;
			}
			if (expected == -1) {
				_skip_block(length); // a block nobody waits for: keep the stream in step
				break;
			}
			Vector<uint8_t> block;
			block.resize(length);
			if (length && stream->get_data(block.ptr(), (int)length) != OK) {
				stream_failed = true;
				break;
			}
			// The page found by _expected_block is still there, because close drops pages only
			// under request_mutex, which is held here.
			fa->_set_block(offset, block);
		} break;
		case FileAccessNetwork::REMOTE_FS_REPLY_FILE_EXISTS:
		case FileAccessNetwork::REMOTE_FS_REPLY_MODIFIED_TIME: {
			uint64_t answer;
			if (kind == FileAccessNetwork::REMOTE_FS_REPLY_FILE_EXISTS)
				answer = get_32() != 0 ? 1 : 0;
			else
				answer = (uint64_t)get_64();
			if (stream_failed)
				break;
			if (fa->awaited_reply != kind) {
				ERR_PRINT("Query reply for a file that asked for none: dropped.");
				break;
			}
			// The result is stored before the post, and both happen under request_mutex, which
			// _request takes again before it looks.
			fa->query_result = answer;
			fa->awaited_reply = FileAccessNetwork::REPLY_NONE;
			fa->reply_arrived = true;
			fa->reply_sem.post();
		} break;
		default:
			break; // an unknown kind carries nothing we can read
	}

	if (stream_failed) {
		_lose_connection();
		return false;
	}
	return true;
}

void FileAccessNetworkClient::_thread_func() {
	if (tcp.is_valid()) {
		MutexLock<Mutex> guard(request_mutex);
		tcp->set_nodelay(true);
	}
	while (!stop_requested) {
		wake_sem->wait();
		// Looked at again after the wait, because the destructor posts wake_sem just to get the
		// thread out of it.
		if (stop_requested)
			break;
		if (!_handle_reply())
			break;
	}
}

void FileAccessNetworkClient::_thread_func(void *p_user) {
	static_cast<FileAccessNetworkClient *>(p_user)->_thread_func();
}

FileAccessNetworkClient::FileAccessNetworkClient()
    : FileAccessNetworkClient(Ref<StreamPeer>()) {}

FileAccessNetworkClient::FileAccessNetworkClient(const Ref<StreamPeer> &p_stream) {
	singleton = this;
	wake_sem = Semaphore::create();
	request_mutex = Mutex::create(true);
	pending_mutex = Mutex::create(true);
	if (p_stream.is_valid()) {
		stream = p_stream;
	} else {
		tcp = StreamPeerTCP::create_ref();
		stream = tcp;
	}
}

FileAccessNetworkClient::~FileAccessNetworkClient() {
	if (thread) {
		// The flag is set before the post, so the woken thread sees it. The mutexes and the
		// semaphore go only after the thread has ended, since it uses them until then.
		stop_requested = true;
		wake_sem->post();
		Thread::wait_to_finish(thread);
		memdelete(thread);
	}
	memdelete(wake_sem);
	memdelete(pending_mutex);
	memdelete(request_mutex);
	if (singleton == this)
		singleton = nullptr;
}

/* ------------------------------------------------------------------ file */

void FileAccessNetwork::_respond(uint64_t p_length, Error p_status) {
	// On success the page table is sized here, with no contents: 150000 bytes in pages of 65536
	// make 3 pages.
	open_result = p_status;
	if (p_status != OK)
		return;
	MutexLock<Mutex> guard(pages_mutex);
	opened = true;
	total_size = p_length;
	pages.clear();
	held_pages.clear();
	// An exact multiple of the page size gets no empty page at the end. So each page has at least
	// one byte, and an empty `data` can stand for a page not held.
	pages.resize((int)(p_length / page_size + (p_length % page_size != 0)));
}

// Tells how many bytes a block at this offset must have, or -1 when no page waits for it.
int64_t FileAccessNetwork::_expected_block(uint64_t p_offset) const {
	MutexLock<Mutex> guard(pages_mutex);
	uint64_t page = p_offset / page_size;
	if (!opened || p_offset % page_size != 0 || page >= (uint64_t)pages.size()) {
		ERR_PRINT("Index page out of size (pages.size()).");
		return -1;
	}
	if (!pages[(int)page].requested)
		return -1; // late (the file was closed since) or never asked for
	uint64_t left = total_size - p_offset;
	// With 150000 bytes and pages of 65536, offset 131072 is page 2 and has 18928 bytes left; the
	// pages before it are full.
	return (int64_t)MIN(left, (uint64_t)page_size);
}

// Called only for an offset that _expected_block has accepted, so the page number is in range.
// Clearing `requested` lets the page be asked for again once it has been pushed out.
void FileAccessNetwork::_set_block(uint64_t p_offset, Vector<uint8_t> &p_block) {
	int32_t page = (int32_t)(p_offset / page_size);
	{
		MutexLock<Mutex> guard(pages_mutex);
		pages[page].data = p_block;
		pages[page].requested = false;
		_touch_page(page);
		_trim_pages();
		// The reader clears awaited_page once it has taken the page, so that
		// no later block pushes it out before then.
		if (awaited_page != page)
			return;
	}
	page_ready_sem.post();
}

// Keeps held_pages in order of use, the longest unused first: with 3, 4, 5 held, touching 3 gives
// 4, 5, 3. A page not yet listed is just added.
void FileAccessNetwork::_touch_page(int32_t p_page) const {
	for (int i = held_pages.size() - 1; i >= 0; i--) {
		if (held_pages[i] == p_page) {
			held_pages.remove(i);
			break;
		}
	}
	held_pages.push_back(p_page);
}

// Empties the longest unused pages until max_pages are left. The page being read stays, as
// cached_page_data points into it, and so does the awaited one; the two may keep the count above a
// limit of 1.
void FileAccessNetwork::_trim_pages() const {
	int i = 0;
	while (held_pages.size() > max_pages && i < held_pages.size()) {
		int32_t page = held_pages[i];
		if (page == cached_page || page == awaited_page) {
			i++;
			continue;
		}
		const_cast<Page &>(pages[page]).data.clear();
		held_pages.remove(i);
	}
}

int FileAccessNetwork::get_held_page_count() const {
	MutexLock<Mutex> guard(pages_mutex);
	return held_pages.size();
}

// The caller holds pages_mutex. Numbers past the last page are ignored, so that read-ahead can run
// over the end, and a page held or already asked for is not queued twice.
void FileAccessNetwork::_queue_page(int32_t p_page) const {
	if (p_page >= pages.size())
		return;
	Page &p = const_cast<Page &>(pages[p_page]);
	if (p.data.size() || p.requested)
		return;
	FileAccessNetworkClient *nc = FileAccessNetworkClient::singleton;
	{
		MutexLock<Mutex> guard(nc->pending_mutex);
		FileAccessNetworkClient::BlockRequest req;
		req.file_id = id;
		req.offset = (uint64_t)p_page * page_size;
		// A whole page is asked for even at the end of the file, where the reply is expected to be
		// shorter.
		req.length = (int32_t)page_size;
		nc->pending_reads.push_back(req);
		p.requested = true;
	}
	// One post for each queued block, to match the one reply the thread reads for it.
	nc->wake_sem->post();
}

void FileAccessNetwork::_drop_pages() {
	MutexLock<Mutex> guard(pages_mutex);
	pages.clear();
	held_pages.clear();
	// The pointer leads into a page just cleared, so it is forgotten together with the page
	// number.
	cached_page = -1;
	cached_page_data = nullptr;
	awaited_page = -1;
}

// Sends a command with a path and blocks until its reply, a lost connection or the timeout. True
// only when the reply came; its content is then in open_result or query_result.
bool FileAccessNetwork::_request(Command p_command, const String &p_path, Reply p_reply) {
	FileAccessNetworkClient *nc = FileAccessNetworkClient::singleton;
	{
		MutexLock<Mutex> guard(nc->request_mutex);
		if (nc->dead)
			return false;
		nc->stream_failed = false;
		reply_arrived = false;
		nc->put_32(id);
		nc->put_32(p_command);
		nc->put_path(p_path);
		nc->flush();
		// Set after the flush, yet in time: the reply is handled under request_mutex, which is
		// still held here.
		awaited_reply = p_reply;
		// A lost connection shows on the client thread's read; the wake below
		// lets it find out and release us.
	}
	nc->wake_sem->post();
	if (!reply_sem.wait(nc->reply_timeout_usec))
		nc->_time_out();
	MutexLock<Mutex> guard(nc->request_mutex);
	// A post alone proves nothing, since _lose_connection posts too; the flag tells a real answer
	// from a release.
	return reply_arrived;
}

Error FileAccessNetwork::_open(const String &p_path, int p_mode_flags) {
	ERR_FAIL_COND_V(p_mode_flags!=READ, ERR_UNAVAILABLE);
	if (opened)
		close();

	FileAccessNetworkClient *nc = FileAccessNetworkClient::singleton;
	ERR_FAIL_NULL_V(nc, ERR_UNCONFIGURED);
	position = 0;
	past_end = false;
	cached_page = -1;
	cached_page_data = nullptr;
	// Stands until _respond replaces it with the server's status.
	open_result = ERR_CONNECTION_ERROR;
	if (!_request(REMOTE_FS_OPEN, p_path, REMOTE_FS_REPLY_OPEN)) {
		_drop_pages();
		opened = false;
		return ERR_CONNECTION_ERROR;
	}
	return open_result;
}

void FileAccessNetwork::close() {
	if (!opened)
		return;
	FileAccessNetworkClient *nc = FileAccessNetworkClient::singleton;
	MutexLock<Mutex> guard(nc->request_mutex);
	if (!nc->dead) {
		// No reply is expected to a close, so wake_sem is not posted; the thread would otherwise
		// block on a read for it.
		nc->put_32(id);
		nc->put_32(REMOTE_FS_CLOSE);
		nc->flush();
	}
	_drop_pages();
	opened = false;
}

bool FileAccessNetwork::is_open() const {
	return opened;
}

void FileAccessNetwork::seek(uint64_t p_position) {
	ERR_FAIL_COND(!opened);
	// A position past the end is cut back to the end but remembered, so that eof_reached tells of
	// it.
	past_end = p_position > total_size;
	position = MIN(p_position, total_size);
}

void FileAccessNetwork::seek_end(int64_t p_position) {
	seek(total_size + p_position);
}

uint64_t FileAccessNetwork::get_pos() const {
	ERR_FAIL_COND_V(!opened, 0);
	return position;
}

uint64_t FileAccessNetwork::get_len() const {
	ERR_FAIL_COND_V(!opened, 0);
	return total_size;
}

bool FileAccessNetwork::eof_reached() const {
	ERR_FAIL_COND_V(!opened, false);
	return past_end;
}

Error FileAccessNetwork::get_error() const {
	// Standing at the end is enough here, while eof_reached needs a read or seek beyond it.
	return position == total_size ? ERR_FILE_EOF : OK;
}

uint8_t FileAccessNetwork::get_8() const {
	uint8_t v = 0;
	get_buffer(&v, 1);
	return v;
}

// Copies page by page and blocks for each page not yet held. Returns fewer bytes at the end of the
// file or when the connection is lost.
int FileAccessNetwork::get_buffer(uint8_t *p_dst, int p_length) const {
	ERR_FAIL_COND_V(p_length < 0, 0);
	if (!opened)
		return 0;
	// Decided before the length is cut: reading exactly up to the end does not count as past it.
	if (position + p_length > total_size)
		past_end = true;
	if (position + p_length >= total_size)
		p_length = (int)(total_size - position);

	FileAccessNetworkClient *nc = FileAccessNetworkClient::singleton;
	int copied = 0;
	while (copied < p_length) {
		int32_t page = (int32_t)(position / page_size);
		// Further reads in the same page need no lock: the client thread never changes
		// cached_page, and _trim_pages spares that page.
		if (page != cached_page) {
			MutexLock<Mutex> guard(pages_mutex);
			if (!pages[page].data.size()) {
				if (nc->dead)
					return copied;
				// Set under the lock before anything is queued, so the block cannot arrive
				// unnoticed. If read-ahead has already asked for this page, _queue_page skips it
				// and the wait is for that earlier request.
				awaited_page = page;
				for (int i = 0; i < read_ahead_pages; i++)
					_queue_page(page + i);
				pages_mutex->unlock(); // the block's arrival needs the lock
				nc->_send_pending_if_free();
				bool woken = page_ready_sem.wait(nc->reply_timeout_usec);
				if (!woken)
					nc->_time_out(); // takes request_mutex: pages_mutex must not be held
				pages_mutex->lock();
				awaited_page = -1;
				if (!pages[page].data.size())
					return copied; // the connection was lost meanwhile
			}
			// The page becomes the one being read before the lock is let go,
			// so that no arriving block pushes it out.
			cached_page = page;
			cached_page_data = pages[page].data.ptr();
			_touch_page(page);
			_trim_pages();
			// Asks ahead again from the new page on, so that a reader going forward finds later
			// pages on their way.
			for (int i = 1; i < read_ahead_pages; i++)
				_queue_page(page + i);
			pages_mutex->unlock();
			nc->_send_pending_if_free();
			// Taken again because the guard unlocks it at the end of this scope.
			pages_mutex->lock();
		}
		// Copy what the cached page holds of the rest in one step.
		uint64_t page_start = (uint64_t)page * page_size;
		uint64_t in_page = position - page_start;
		// With pages of 65536, a read of 20 bytes at 65530 takes 6 bytes from page 0 and, on the
		// next turn, 14 from page 1.
		int n = (int)MIN((uint64_t)(p_length - copied), (uint64_t)page_size - in_page);
		memcpy(p_dst + copied, cached_page_data + in_page, n);
		copied += n;
		position += n;
	}
	return copied;
}

void FileAccessNetwork::store_8(uint8_t p_dest) {
	(void)p_dest;
	// Remote files are read-only; _open refuses modes other than READ as well.
	ERR_FAIL();
}

// Works without opening the file. A lost connection gives the same answer as a missing file.
bool FileAccessNetwork::file_exists(const String &p_path) {
	query_result = 0;
	if (!_request(REMOTE_FS_FILE_EXISTS, p_path, REMOTE_FS_REPLY_FILE_EXISTS))
		return false;
	return query_result != 0;
}

uint64_t FileAccessNetwork::_get_modified_time(const String &p_file) {
	query_result = 0;
	if (!_request(REMOTE_FS_GET_MODIFIED_TIME, p_file, REMOTE_FS_REPLY_MODIFIED_TIME))
		return 0;
	return query_result;
}

FileAccessNetwork::FileAccessNetwork() {
	pages_mutex = Mutex::create(true);
	FileAccessNetworkClient *nc = FileAccessNetworkClient::singleton;
	if (nc) {
		MutexLock<Mutex> guard(nc->request_mutex);
		// The id is how replies find this file, so it is registered before any request can be
		// sent.
		id = nc->next_id++;
		nc->accesses[id] = this;
	}
	int ps = GLOBAL_DEF("remote_fs/page_size", 65536);
	// The settings are clamped because a page size of 0 would divide by zero and a read-ahead of 0
	// would queue not even the page waited for.
	page_size = (uint32_t)CLAMP(ps, (int)FileAccessNetworkClient::MIN_PAGE_SIZE, (int)FileAccessNetworkClient::MAX_PAGE_SIZE);
	int ra = GLOBAL_DEF("remote_fs/page_read_ahead", 4);
	read_ahead_pages = CLAMP(ra, 1, (int)FileAccessNetworkClient::MAX_READ_AHEAD);
	int mp = GLOBAL_DEF("remote_fs/max_pages", 20);
	max_pages = CLAMP(mp, 1, (int)FileAccessNetworkClient::MAX_PAGES);
}

FileAccessNetwork::~FileAccessNetwork() {
	close();
	FileAccessNetworkClient *nc = FileAccessNetworkClient::singleton;
	if (nc) {
		// Replies are handled under this lock and find the file through `accesses`. Once it is
		// erased, the client thread can no longer reach it, and pages_mutex may go.
		MutexLock<Mutex> guard(nc->request_mutex);
		nc->accesses.erase(id);
	}
	memdelete(pages_mutex);
}
