/* The peer report limiter's warning, the clock of the limiters and the
 * scope that puts a thread's reports through a peer's budget. */
#include "core/io/peer_report_limiter.h"

#include "core/error_macros.h"
#include "core/os/mutex.h"
#include "core/os/os.h"
#include "core/ustring.h"

namespace {

/* The second of the bound of all peers' reports, under the global lock:
 * every limiter and thread of the process shares it. */
struct ReportsInAll {
	bool started = false;
	uint64_t start = 0;
	int printed = 0;
	int held = 0;
};

ReportsInAll reports_in_all;

void _say_held_in_all(int p_count) {
	if (p_count > 0)
		WARN_PRINT("Reports caused by peers: " + itos(p_count) + " more suppressed in the last second.");
}

} // namespace

uint64_t _report_limiter_now_usec() {
	return OS::get_singleton()->get_ticks_usec();
}

void PeerReportLimiter::_report_suppressed(void *p_self, const int &p_peer, int p_count) {
	// The count is a line of its own within the bound of all; held back,
	// what it counted joins the count of all.
	const uint64_t given = static_cast<PeerReportLimiter *>(p_self)->given_now_usec;
	if (_pass_in_all(given ? given : _report_limiter_now_usec(), p_count))
		WARN_PRINT("Reports caused by peer " + itos(p_peer) + ": " + itos(p_count) + " more suppressed in the last second.");
}

bool PeerReportLimiter::_pass_in_all(uint64_t p_now_usec, int p_held) {
	int over = 0;
	bool passes;
	{
		MutexLock guard(_global_mutex);
		ReportsInAll &all = reports_in_all;
		// A clock that went back (another test's) starts a second too.
		if (!all.started || p_now_usec - all.start >= (uint64_t)WINDOW_USEC) {
			over = all.held;
			all = ReportsInAll();
			all.started = true;
			all.start = p_now_usec;
		}
		passes = all.printed < REPORTS_IN_ALL_PER_SECOND;
		if (passes)
			all.printed++;
		else
			all.held += p_held;
	}
	_say_held_in_all(over);
	return passes;
}

void PeerReportLimiter::flush_in_all(uint64_t p_now_usec) {
	int over = 0;
	{
		MutexLock guard(_global_mutex);
		ReportsInAll &all = reports_in_all;
		if (all.held && p_now_usec - all.start >= (uint64_t)WINDOW_USEC) {
			over = all.held;
			all.held = 0;
		}
	}
	_say_held_in_all(over);
}

void PeerReportLimiter::reset_in_all() {
	MutexLock guard(_global_mutex);
	reports_in_all = ReportsInAll();
}

bool PeerReportScope::_allow(void *p_self) {
	PeerReportScope *self = static_cast<PeerReportScope *>(p_self);
	self->reports++;
	return self->limiter->allow(self->peer);
}

PeerReportScope::PeerReportScope(PeerReportLimiter *p_limiter, int p_peer)
    : limiter(p_limiter), peer(p_peer), scope(p_limiter ? _allow : nullptr, this) {
}
