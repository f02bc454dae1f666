/* StreamPeer's blocking calls, typed operations and script calls, and
 * StreamPeerBuffer. Every typed write hands its bytes to put_data once; every
 * typed read asks get_data once for its width into a zeroed local buffer, so
 * a short read gives the value of the bytes that came with zeros after them.
 * The typed operations that make more than one call run as one BlockingCall. */
#include "core/io/stream_peer.h"

#include <chrono>

#include "core/globals.h"
#include "core/io/marshalls.h"
#include "core/method_bind.h"
#include "core/os/os.h"

namespace {

// The blocking calls open on this thread, and when the outermost one first waited.
struct BlockingCalls {
	// Counts nested BlockingCall objects, so that an operation made of several calls shares one
	// time limit instead of getting a fresh one for each call.
	int depth = 0;
	bool started = false;
	// Holds a meaningful time only while started is true; the next first wait overwrites it.
	uint64_t start_usec = 0;
};
// One record per thread: a wait on one thread neither uses up another's time nor needs a lock.
thread_local BlockingCalls blocking_calls;

// The steady clock never jumps when the system time is set, so a change of the wall clock can
// neither stretch nor cut a wait.
uint64_t monotonic_usec() {
	return (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// With no OS object there is nobody to ask, which counts as no quit requested.
bool StreamPeer::BlockingCall::quit_requested() {
	const OS *os = OS::get_singleton();
	return os && os->is_quit_requested();
}

StreamPeer::BlockingCall::BlockingCall() {
	blocking_calls.depth++;
}

StreamPeer::BlockingCall::~BlockingCall() {
	// Only the outermost call ends the measurement. An inner one that cleared it would give the
	// rest of the operation the whole limit again.
	if (--blocking_calls.depth == 0)
		blocking_calls.started = false;
}

// Time is measured from the first wait of the outermost call, not from its construction, so work
// done before any waiting is free. With a limit of 5000000, the first call returns 5000000 and one
// made 2000000 microseconds later returns 3000000. A requested quit gives 0 at once, whatever is
// left.
int64_t StreamPeer::BlockingCall::time_left_usec(int64_t p_limit_usec) {
	if (quit_requested())
		return 0;
	BlockingCalls &calls = blocking_calls;
	// Outside a BlockingCall there is no shared start, so each wait gets the full limit.
	if (calls.depth == 0)
		return p_limit_usec;
	uint64_t now = monotonic_usec();
	if (!calls.started) {
		calls.started = true;
		calls.start_usec = now;
		return p_limit_usec;
	}
	uint64_t elapsed = now - calls.start_usec;
	// Compared before subtracting, so an overrun gives 0 rather than a negative time.
	return elapsed >= (uint64_t)p_limit_usec ? 0 : p_limit_usec - (int64_t)elapsed;
}

StreamPeer::StreamPeer() {
	// Read when the stream is made. get_string, get_utf8_string and get_var check a length against
	// this cap before they allocate anything for it.
	int cap = GLOBAL_DEF("network/limits/max_value_bytes", (int)DEFAULT_MAX_VALUE_BYTES);
	// A text's buffer holds one byte more than its length: the cap keeps it in range.
	max_value_bytes = CLAMP(cap, 0, INT32_MAX - 1);
}

void StreamPeer::set_big_endian(bool p_enable) {
	big_endian = p_enable;
}

bool StreamPeer::is_big_endian_enabled() const {
	return big_endian;
}

// Shifts fix the byte order whatever the machine's own is. For 0x1234 in 2 bytes, big endian sends
// 0x12 then 0x34, little endian 0x34 then 0x12. p_width may be at most 8, the size of buf.
void StreamPeer::_put_word(uint64_t p_value, int p_width) {
	uint8_t buf[8];
	for (int i = 0; i < p_width; i++) {
		int shift = big_endian ? (p_width - 1 - i) * 8 : i * 8;
		buf[i] = (uint8_t)(p_value >> shift);
	}
	put_data(buf, p_width);
}

// Mirrors _put_word. If only 0x12 and 0x34 arrive of a 4-byte word, the result is 0x12340000 in
// big endian and 0x3412 in little endian.
uint64_t StreamPeer::_get_word(int p_width) {
	uint8_t buf[8] = {};
	get_data(buf, p_width);
	uint64_t value = 0;
	for (int i = 0; i < p_width; i++) {
		int shift = big_endian ? (p_width - 1 - i) * 8 : i * 8;
		// Widened before the shift: a byte promoted to int could not be shifted by up to 56 bits.
		value |= (uint64_t)buf[i] << shift;
	}
	return value;
}

// A single byte has no order, so it goes to put_data directly.
void StreamPeer::put_8(int8_t p_val) {
	put_data(reinterpret_cast<const uint8_t *>(&p_val), 1);
}

void StreamPeer::put_u8(uint8_t p_val) {
	put_data(&p_val, 1);
}

void StreamPeer::put_16(int16_t p_val) {
	_put_word((uint16_t)p_val, 2);
}

void StreamPeer::put_u16(uint16_t p_val) {
	_put_word(p_val, 2);
}

void StreamPeer::put_32(int32_t p_val) {
	_put_word((uint32_t)p_val, 4);
}

void StreamPeer::put_u32(uint32_t p_val) {
	_put_word(p_val, 4);
}

void StreamPeer::put_64(int64_t p_val) {
	_put_word((uint64_t)p_val, 8);
}

void StreamPeer::put_u64(uint64_t p_val) {
	_put_word(p_val, 8);
}

void StreamPeer::put_float(float p_val) {
	uint32_t bits;
	// The bit pattern is copied, not the number converted, so the float gets the same byte order
	// handling as an integer and comes back bit for bit in get_float.
	memcpy(&bits, &p_val, 4);
	_put_word(bits, 4);
}

void StreamPeer::put_double(double p_val) {
	uint64_t bits;
	memcpy(&bits, &p_val, 8);
	_put_word(bits, 8);
}

void StreamPeer::put_utf8_string(const String &p_string) {
	BlockingCall call;
	CharString cs = p_string.utf8();
	// The prefix counts UTF-8 bytes, not characters, and no terminator is sent. get_utf8_string
	// does not read this prefix: the receiver takes it with get_u32 and passes it on as p_bytes.
	put_u32((uint32_t)cs.length());
	put_data(reinterpret_cast<const uint8_t *>(cs.get_data()), cs.length());
}

void StreamPeer::put_var(const Variant &p_variant) {
	int len = 0;
	Vector<uint8_t> buf;
	// Without a buffer the encoder only reports the length; the second pass writes into a buffer
	// of that size. Nothing is sent until both have succeeded, so a failure never leaves half a
	// value in the stream.
	Error err = encode_variant(p_variant, nullptr, len);
	if (err == OK && (err = buf.resize(len)) == OK)
		err = encode_variant(p_variant, buf.ptr(), len);
	if (err != OK) {
		// Something stands in its place, or the peer would read every value
		// after it one place early.
		ERR_PRINT("The value has no binary form (see the error before): a null is sent in its place.");
		// Measured anew, since len may still hold the size of the value that failed.
		err = encode_variant(Variant(), nullptr, len);
		ERR_FAIL_COND(err != OK || buf.resize(len) != OK);
		encode_variant(Variant(), buf.ptr(), len);
	}
	BlockingCall call;
	// Only this prefix follows big_endian; the payload goes out just as encode_variant laid it
	// out.
	put_32(len);
	put_data(buf.ptr(), len);
}

uint8_t StreamPeer::get_u8() {
	return (uint8_t)_get_word(1);
}

int8_t StreamPeer::get_8() {
	return (int8_t)_get_word(1);
}

uint16_t StreamPeer::get_u16() {
	return (uint16_t)_get_word(2);
}

// The cast gives the sign back: the word 0xFFFE reads as -2.
int16_t StreamPeer::get_16() {
	return (int16_t)_get_word(2);
}

uint32_t StreamPeer::get_u32() {
	return (uint32_t)_get_word(4);
}

int32_t StreamPeer::get_32() {
	return (int32_t)_get_word(4);
}

uint64_t StreamPeer::get_u64() {
	return _get_word(8);
}

int64_t StreamPeer::get_64() {
	return (int64_t)_get_word(8);
}

float StreamPeer::get_float() {
	uint32_t bits = (uint32_t)_get_word(4);
	float f;
	memcpy(&f, &bits, 4);
	return f;
}

double StreamPeer::get_double() {
	uint64_t bits = _get_word(8);
	double d;
	memcpy(&d, &bits, 8);
	return d;
}

String StreamPeer::get_string(int p_bytes) {
	ERR_FAIL_COND_V(p_bytes<0, String());
	ERR_FAIL_COND_V(p_bytes>max_value_bytes, String());
	Vector<char> buf;
	// The extra byte is for the terminator. The sum cannot overflow, as the cap is at most
	// INT32_MAX - 1.
	Error err = buf.resize(p_bytes + 1);
	ERR_FAIL_COND_V(err!=OK, String());
	err = get_data(reinterpret_cast<uint8_t *>(buf.ptr()), p_bytes);
	ERR_FAIL_COND_V(err!=OK, String());
	// String gets only a pointer here, so the text ends at the first zero byte, even one among the
	// bytes received.
	buf.ptr()[p_bytes] = 0;
	return String(buf.ptr());
}

String StreamPeer::get_utf8_string(int p_bytes) {
	ERR_FAIL_COND_V(p_bytes<0, String());
	ERR_FAIL_COND_V(p_bytes>max_value_bytes, String());
	Vector<uint8_t> buf;
	Error err = buf.resize(p_bytes);
	ERR_FAIL_COND_V(err!=OK, String());
	err = get_data(buf.ptr(), p_bytes);
	ERR_FAIL_COND_V(err!=OK, String());
	String ret;
	// The length is passed along, so this buffer needs no terminator.
	ret.parse_utf8(reinterpret_cast<const char *>(buf.ptr()), p_bytes);
	return ret;
}

Variant StreamPeer::get_var() {
	BlockingCall call;
	int len = get_32();
	// The length comes from the peer, so it is checked before it sizes a buffer. After a refusal
	// the payload is still unread, and the stream does not stand at the start of a value.
	ERR_FAIL_COND_V(len<0 || len>max_value_bytes, Variant());
	Vector<uint8_t> buf;
	Error err = buf.resize(len);
	ERR_FAIL_COND_V(err!=OK, Variant());
	err = get_data(buf.ptr(), len);
	ERR_FAIL_COND_V(err!=OK, Variant());
	Variant ret;
	decode_variant(ret, buf.ptr(), len);
	return ret;
}

Error StreamPeer::_put_data(const DVector<uint8_t> &p_data) {
	int len = p_data.size();
	if (len == 0)
		return OK;
	DVector<uint8_t>::Read r = p_data.read();
	return put_data(r.ptr(), len);
}

// Scripts get the error and the value as one two-element array, since they have no output
// parameters.
static Array _error_and(Error p_error, const Variant &p_value) {
	Array ret;
	ret.push_back(p_error);
	ret.push_back(p_value);
	return ret;
}

Array StreamPeer::_put_partial_data(const DVector<uint8_t> &p_data) {
	int len = p_data.size();
	if (len == 0)
		return _error_and(OK, 0);
	DVector<uint8_t>::Read r = p_data.read();
	int sent = 0;
	Error err = put_partial_data(r.ptr(), len, sent);
	// The stream's own count is passed on only on success; with an error the script sees 0.
	return _error_and(err, err == OK ? sent : 0);
}

/* A byte array of p_bytes zeros, or false when it cannot be sized. */
static bool _zeroed_array(DVector<uint8_t> &r_data, int p_bytes) {
	// The size is checked as well as the result, because the callers write p_bytes bytes through
	// the pointer.
	if (r_data.resize(p_bytes) != OK || r_data.size() != p_bytes)
		return false;
	if (p_bytes) {
		DVector<uint8_t>::Write w = r_data.write();
		if (!w.ptr())
			return false;
		// _get_data returns the array even when the read fails, so bytes the stream did not fill
		// must be zeros, not old memory.
		memset(w.ptr(), 0, p_bytes);
	}
	return true;
}

Array StreamPeer::_get_data(int p_bytes) {
	DVector<uint8_t> data;
	if (!_zeroed_array(data, p_bytes))
		return _error_and(ERR_OUT_OF_MEMORY, DVector<uint8_t>());
	Error err;
	{
		// The block ends the write access before the array is handed on.
		DVector<uint8_t>::Write w = data.write();
		err = get_data(w.ptr(), p_bytes);
	}
	return _error_and(err, data);
}

Array StreamPeer::_get_partial_data(int p_bytes) {
	DVector<uint8_t> data;
	if (!_zeroed_array(data, p_bytes))
		return _error_and(ERR_OUT_OF_MEMORY, DVector<uint8_t>());
	int received = 0;
	Error err;
	{
		DVector<uint8_t>::Write w = data.write();
		err = get_partial_data(w.ptr(), p_bytes, received);
	}
	// The array is cut to what came: 30 bytes received of 100 asked for give 30, and an error
	// gives an empty array.
	if (err != OK)
		data.resize(0);
	else if (received != data.size())
		data.resize(received);
	return _error_and(err, data);
}

void StreamPeer::_bind_methods() {
	// The array-based wrappers take the plain names in scripts, as the C++ versions work on raw
	// pointers.
	ObjectTypeDB::bind_method("put_data", &StreamPeer::_put_data);
	ObjectTypeDB::bind_method("put_partial_data", &StreamPeer::_put_partial_data);
	ObjectTypeDB::bind_method("get_data", &StreamPeer::_get_data);
	ObjectTypeDB::bind_method("get_partial_data", &StreamPeer::_get_partial_data);
	ObjectTypeDB::bind_method("get_available_bytes", &StreamPeer::get_available_bytes);
	ObjectTypeDB::bind_method("set_big_endian", &StreamPeer::set_big_endian);
	ObjectTypeDB::bind_method("is_big_endian_enabled", &StreamPeer::is_big_endian_enabled);
	ObjectTypeDB::bind_method("put_8", &StreamPeer::put_8);
	ObjectTypeDB::bind_method("put_u8", &StreamPeer::put_u8);
	ObjectTypeDB::bind_method("put_16", &StreamPeer::put_16);
	ObjectTypeDB::bind_method("put_u16", &StreamPeer::put_u16);
	ObjectTypeDB::bind_method("put_32", &StreamPeer::put_32);
	ObjectTypeDB::bind_method("put_u32", &StreamPeer::put_u32);
	ObjectTypeDB::bind_method("put_64", &StreamPeer::put_64);
	ObjectTypeDB::bind_method("put_u64", &StreamPeer::put_u64);
	ObjectTypeDB::bind_method("put_float", &StreamPeer::put_float);
	ObjectTypeDB::bind_method("put_double", &StreamPeer::put_double);
	ObjectTypeDB::bind_method("put_utf8_string", &StreamPeer::put_utf8_string);
	ObjectTypeDB::bind_method("put_var", &StreamPeer::put_var);
	ObjectTypeDB::bind_method("get_8", &StreamPeer::get_8);
	ObjectTypeDB::bind_method("get_u8", &StreamPeer::get_u8);
	ObjectTypeDB::bind_method("get_16", &StreamPeer::get_16);
	ObjectTypeDB::bind_method("get_u16", &StreamPeer::get_u16);
	ObjectTypeDB::bind_method("get_32", &StreamPeer::get_32);
	ObjectTypeDB::bind_method("get_u32", &StreamPeer::get_u32);
	ObjectTypeDB::bind_method("get_64", &StreamPeer::get_64);
	ObjectTypeDB::bind_method("get_u64", &StreamPeer::get_u64);
	ObjectTypeDB::bind_method("get_float", &StreamPeer::get_float);
	ObjectTypeDB::bind_method("get_double", &StreamPeer::get_double);
	ObjectTypeDB::bind_method("get_string", &StreamPeer::get_string);
	ObjectTypeDB::bind_method("get_utf8_string", &StreamPeer::get_utf8_string);
	ObjectTypeDB::bind_method("get_var:Variant", &StreamPeer::get_var);
}

/* StreamPeerBuffer. */

bool StreamPeerBuffer::_grow(int64_t p_size) {
	// p_size is 64-bit so that a sum past INT32_MAX arrives here whole and is refused. It must not
	// be below the current size, or the length given to memset would wrap; both callers check that
	// first.
	ERR_FAIL_COND_V(p_size>INT32_MAX, false);
	int old_size = data.size();
	ERR_FAIL_COND_V(data.resize((int)p_size) != OK, false);
	DVector<uint8_t>::Write w = data.write();
	ERR_FAIL_COND_V(!w.ptr(), false);
	memset(w.ptr() + old_size, 0, (size_t)(p_size - old_size));
	return true;
}

Error StreamPeerBuffer::put_data(const uint8_t *p_data, int p_bytes) {
	if (p_bytes <= 0)
		return OK;
	// Added in 64 bits: a cursor at 2147483000 plus 1000 bytes would overflow an int.
	int64_t end = (int64_t)pointer + p_bytes;
	// Writing inside the existing bytes overwrites them and keeps the size: 4 bytes at position 2
	// of 10 leave 10. If a shrinking resize left the cursor past the end, _grow fills the gap with
	// zeros.
	if (end > data.size() && !_grow(end))
		return ERR_OUT_OF_MEMORY;
	// Taken after _grow, since resizing may move the bytes.
	DVector<uint8_t>::Write w = data.write();
	ERR_FAIL_COND_V(!w.ptr(), ERR_OUT_OF_MEMORY);
	memcpy(w.ptr() + pointer, p_data, p_bytes);
	pointer += p_bytes;
	return OK;
}

Error StreamPeerBuffer::put_partial_data(const uint8_t *p_data, int p_bytes, int &r_sent) {
	r_sent = p_bytes;
	return put_data(p_data, p_bytes);
}

Error StreamPeerBuffer::get_partial_data(uint8_t *p_buffer, int p_bytes, int &r_received) {
	int received = p_bytes;
	// With 10 bytes and the cursor at 7, a request for 5 gives 3.
	if ((int64_t)pointer + p_bytes > data.size())
		received = data.size() - pointer;
	// Covers a cursor at the end or past it. Having nothing left is no error here: the caller sees
	// it from the count of 0.
	if (received <= 0) {
		r_received = 0;
		return OK;
	}
	r_received = received;
	DVector<uint8_t>::Read r = data.read();
	memcpy(p_buffer, r.ptr() + pointer, received);
	pointer += received;
	return OK;
}

Error StreamPeerBuffer::get_data(uint8_t *p_buffer, int p_bytes) {
	int received = 0;
	get_partial_data(p_buffer, p_bytes, received);
	// get_partial_data returns OK on every path here, so the count alone shows a short read. The
	// bytes that did come stay in p_buffer, and the cursor has moved past them.
	if (received != p_bytes) {
		// A negative p_bytes also gets here, with received at 0; memset would take it as a huge
		// size.
		if (p_bytes > 0)
			memset(p_buffer + received, 0, p_bytes - received);
		return ERR_INVALID_PARAMETER;
	}
	return OK;
}

int StreamPeerBuffer::get_available_bytes() const {
	return data.size() - pointer;
}

void StreamPeerBuffer::seek(int p_pos) {
	ERR_FAIL_COND(p_pos < 0);
	// The position just after the last byte is allowed: a write there appends.
	ERR_FAIL_COND(p_pos > data.size());
	pointer = p_pos;
}

int StreamPeerBuffer::get_size() const {
	return data.size();
}

int StreamPeerBuffer::get_pos() const {
	return pointer;
}

// Growth goes through _grow so that the new bytes are zeros. The cursor stays where it was, even
// when the data becomes shorter than its position.
void StreamPeerBuffer::resize(int p_size) {
	if (p_size > data.size())
		_grow(p_size);
	else
		data.resize(p_size);
}

void StreamPeerBuffer::set_data_array(const DVector<uint8_t> &p_data) {
	data = p_data;
	pointer = 0;
}

DVector<uint8_t> StreamPeerBuffer::get_data_array() const {
	return data;
}

void StreamPeerBuffer::clear() {
	data.resize(0);
	pointer = 0;
}

Ref<StreamPeerBuffer> StreamPeerBuffer::duplicate() const {
	Ref<StreamPeerBuffer> spb;
	spb.instance();
	// Only the bytes are carried over; this buffer's cursor and byte order are not.
	spb->data = data;
	return spb;
}

void StreamPeerBuffer::_bind_methods() {
	ObjectTypeDB::bind_method("seek", &StreamPeerBuffer::seek);
	ObjectTypeDB::bind_method("get_size", &StreamPeerBuffer::get_size);
	ObjectTypeDB::bind_method("get_pos", &StreamPeerBuffer::get_pos);
	ObjectTypeDB::bind_method("resize", &StreamPeerBuffer::resize);
	ObjectTypeDB::bind_method("set_data_array", &StreamPeerBuffer::set_data_array);
	ObjectTypeDB::bind_method("get_data_array", &StreamPeerBuffer::get_data_array);
	ObjectTypeDB::bind_method("clear", &StreamPeerBuffer::clear);
	ObjectTypeDB::bind_method("duplicate:StreamPeerBuffer", &StreamPeerBuffer::duplicate);
}
