/* PeerReportLimiter: one window per peer that caused a report, opened by its
 * first report and closed a second later; flush looks at the windows only
 * while one of them holds a count to report. */
#include "core/io/peer_report_limiter.h"

#include "core/error_macros.h"
#include "core/os/os.h"
#include "core/ustring.h"

void PeerReportLimiter::_report_suppressed(int p_peer, Window &r_window) {
	if (r_window.suppressed == 0)
		return;
	WARN_PRINT("Reports caused by peer " + itos(p_peer) + ": " + itos(r_window.suppressed) + " more suppressed in the last second.");
	r_window.suppressed = 0;
	pending--;
}

bool PeerReportLimiter::allow(int p_peer, uint64_t p_now_usec) {
	Map<int, Window>::Element *E = windows.find(p_peer);
	if (!E) {
		E = windows.insert(p_peer, Window());
		E->get().start = p_now_usec;
	}
	Window &w = E->get();
	if (p_now_usec - w.start >= WINDOW_USEC) {
		_report_suppressed(p_peer, w);
		w.start = p_now_usec;
		w.printed = 0;
	}
	if (w.printed < REPORTS_PER_SECOND) {
		w.printed++;
		return true;
	}
	if (w.suppressed == 0)
		pending++;
	w.suppressed++;
	return false;
}

void PeerReportLimiter::flush(uint64_t p_now_usec) {
	if (pending == 0)
		return;
	for (Map<int, Window>::Element *E = windows.front(); E; E = E->next()) {
		if (p_now_usec - E->get().start >= WINDOW_USEC)
			_report_suppressed(E->key(), E->get());
	}
}

void PeerReportLimiter::forget(int p_peer) {
	Map<int, Window>::Element *E = windows.find(p_peer);
	if (!E)
		return;
	_report_suppressed(p_peer, E->get());
	windows.erase(E);
}

void PeerReportLimiter::clear() {
	for (Map<int, Window>::Element *E = windows.front(); E; E = E->next())
		_report_suppressed(E->key(), E->get());
	windows.clear();
	pending = 0;
}

bool PeerReportLimiter::allow(int p_peer) {
	return allow(p_peer, OS::get_singleton()->get_ticks_usec());
}

void PeerReportLimiter::flush() {
	if (pending)
		flush(OS::get_singleton()->get_ticks_usec());
}
