/* PeerReportLimiter: the budget of reports a network peer's packets may cause.
 * Each peer may cause the first REPORTS_PER_SECOND reports of every second;
 * the rest are counted, and once the second is over one warning says how many
 * were suppressed for that peer. Only reports the peer's own input causes go
 * through it: the engine's own faults are always reported. */
#ifndef PEER_REPORT_LIMITER_H
#define PEER_REPORT_LIMITER_H

#include "core/map.h"

class PeerReportLimiter {
public:
	enum {
		REPORTS_PER_SECOND = 10,
		WINDOW_USEC = 1000000
	};

private:
	struct Window {
		uint64_t start = 0;
		int printed = 0;
		int suppressed = 0;
	};

	Map<int, Window> windows;
	int pending = 0; // windows holding a suppressed count not yet reported

	void _report_suppressed(int p_peer, Window &r_window);

public:
	/* True when a report caused by p_peer may be printed at p_now_usec;
	 * false counts it as suppressed. */
	bool allow(int p_peer, uint64_t p_now_usec);
	/* Reports the suppressed counts of the windows over by p_now_usec. */
	void flush(uint64_t p_now_usec);
	/* Reports what is still counted for p_peer and forgets it. */
	void forget(int p_peer);
	/* Reports every count still held and forgets every peer. */
	void clear();

	/* Shorthands reading the OS clock. */
	bool allow(int p_peer);
	void flush();
};

#endif // PEER_REPORT_LIMITER_H
