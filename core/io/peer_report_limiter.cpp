/* The peer report limiter's warning, the clock of the limiters and the
 * scope that puts a thread's reports through a peer's budget. */
#include "core/io/peer_report_limiter.h"

#include "core/error_macros.h"
#include "core/os/os.h"
#include "core/ustring.h"

uint64_t _report_limiter_now_usec() {
	return OS::get_singleton()->get_ticks_usec();
}

void PeerReportLimiter::_report_suppressed(void *, const int &p_peer, int p_count) {
	WARN_PRINT("Reports caused by peer " + itos(p_peer) + ": " + itos(p_count) + " more suppressed in the last second.");
}

bool PeerReportScope::_allow(void *p_self) {
	PeerReportScope *self = static_cast<PeerReportScope *>(p_self);
	return self->limiter->allow(self->peer);
}

PeerReportScope::PeerReportScope(PeerReportLimiter *p_limiter, int p_peer)
    : limiter(p_limiter), peer(p_peer), scope(p_limiter ? _allow : nullptr, this) {
}
