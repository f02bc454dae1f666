/* ReportLimiter: the budget of reports one source may cause. Each key (a
 * network peer, a place in a script) may cause the first few reports of every
 * second; the rest are counted, and once the second is over the count is
 * handed to a report function once. Only reports a source may repeat without
 * end go through it: the engine's own faults are always reported.
 *
 * PeerReportLimiter: the one of network peers, ten reports a second each,
 * the count said by one warning; and beside every peer's own budget one
 * bound for the reports of all peers together, in the whole process: fifty
 * a second, the count of those it held back said by one warning a second.
 *
 * PeerReportScope: while it lives, every report its thread makes goes
 * through one peer's budget, whoever makes it. */
#ifndef PEER_REPORT_LIMITER_H
#define PEER_REPORT_LIMITER_H

#include "core/error_macros.h"
#include "core/map.h"

/* The OS clock, in microseconds, for the shorthands below. */
uint64_t _report_limiter_now_usec();

template <class K>
class ReportLimiter {
public:
	enum {
		REPORTS_PER_SECOND = 10,
		WINDOW_USEC = 1000000
	};
	/* Says that p_count reports of p_key were held back in its last window. */
	typedef void (*SuppressedFunc)(void *p_userdata, const K &p_key, int p_count);

private:
	struct Window {
		uint64_t start = 0;
		int printed = 0;
		int suppressed = 0;
	};

	Map<K, Window> windows;
	int pending = 0; // windows holding a suppressed count not yet reported
	int budget;
	SuppressedFunc report;
	void *userdata;

	void _report_suppressed(const K &p_key, Window &r_window) {
		if (r_window.suppressed == 0)
			return;
		const int count = r_window.suppressed;
		r_window.suppressed = 0;
		pending--;
		report(userdata, p_key, count);
	}

public:
	/* p_budget reports of each key pass in each second. */
	ReportLimiter(int p_budget, SuppressedFunc p_report, void *p_userdata)
	    : budget(p_budget), report(p_report), userdata(p_userdata) {}

	/* True when a report of p_key may be printed at p_now_usec; false
	 * counts it as suppressed. */
	bool allow(const K &p_key, uint64_t p_now_usec) {
		typename Map<K, Window>::Element *E = windows.find(p_key);
		if (!E) {
			E = windows.insert(p_key, Window());
			E->get().start = p_now_usec;
		}
		Window &w = E->get();
		if (p_now_usec - w.start >= WINDOW_USEC) {
			_report_suppressed(p_key, w);
			w.start = p_now_usec;
			w.printed = 0;
		}
		if (w.printed < budget) {
			w.printed++;
			return true;
		}
		if (w.suppressed == 0)
			pending++;
		w.suppressed++;
		return false;
	}

	/* Reports the suppressed counts of the windows over by p_now_usec. */
	void flush(uint64_t p_now_usec) {
		if (pending == 0)
			return;
		for (typename Map<K, Window>::Element *E = windows.front(); E; E = E->next()) {
			if (p_now_usec - E->get().start >= WINDOW_USEC)
				_report_suppressed(E->key(), E->get());
		}
	}

	/* Reports the counts of the windows over by p_now_usec and forgets
	 * their keys, so that keys seen once do not pile up. */
	void prune(uint64_t p_now_usec) {
		typename Map<K, Window>::Element *E = windows.front();
		while (E) {
			typename Map<K, Window>::Element *next = E->next();
			if (p_now_usec - E->get().start >= WINDOW_USEC) {
				_report_suppressed(E->key(), E->get());
				windows.erase(E);
			}
			E = next;
		}
	}

	/* Reports what is still counted for p_key and forgets it. */
	void forget(const K &p_key) {
		typename Map<K, Window>::Element *E = windows.find(p_key);
		if (!E)
			return;
		_report_suppressed(p_key, E->get());
		windows.erase(E);
	}

	/* Reports every count still held and forgets every key. */
	void clear() {
		for (typename Map<K, Window>::Element *E = windows.front(); E; E = E->next())
			_report_suppressed(E->key(), E->get());
		windows.clear();
		pending = 0;
	}

	/* How many keys have a window. */
	int size() const { return windows.size(); }

	/* Shorthands reading the OS clock. */
	bool allow(const K &p_key) { return allow(p_key, _report_limiter_now_usec()); }
	void flush() {
		if (pending)
			flush(_report_limiter_now_usec());
	}
};

class PeerReportLimiter : public ReportLimiter<int> {
	// The time the call under way was given, for the counts it reports; 0
	// outside one (a forget or clear reads the clock).
	uint64_t given_now_usec = 0;

	static void _report_suppressed(void *p_self, const int &p_peer, int p_count);
	/* Whether one more line caused by peers passes the bound of all at
	 * p_now_usec; one that does not adds p_held to the count held back. */
	static bool _pass_in_all(uint64_t p_now_usec, int p_held);

public:
	enum {
		REPORTS_IN_ALL_PER_SECOND = 50
	};

	PeerReportLimiter()
	    : ReportLimiter<int>(REPORTS_PER_SECOND, _report_suppressed, this) {}
	PeerReportLimiter(const PeerReportLimiter &) = delete;
	PeerReportLimiter &operator=(const PeerReportLimiter &) = delete;

	/* As ReportLimiter's, and within the bound of all peers. */
	bool allow(int p_peer, uint64_t p_now_usec) {
		given_now_usec = p_now_usec;
		const bool passes = ReportLimiter<int>::allow(p_peer, p_now_usec) && _pass_in_all(p_now_usec, 1);
		given_now_usec = 0;
		return passes;
	}
	bool allow(int p_peer) { return allow(p_peer, _report_limiter_now_usec()); }
	/* As ReportLimiter's, and the count the bound of all held back in a
	 * second that is over. */
	void flush(uint64_t p_now_usec) {
		given_now_usec = p_now_usec;
		ReportLimiter<int>::flush(p_now_usec);
		given_now_usec = 0;
		flush_in_all(p_now_usec);
	}
	void flush() { flush(_report_limiter_now_usec()); }

	static void flush_in_all(uint64_t p_now_usec);
	/* The bound of all starts afresh, forgetting what it held back: for a
	 * process that starts over, as a test run does between its tests. */
	static void reset_in_all();
};

/* While it lives, every report made on its thread (a check's, a warning, a
 * printed line such as the text decoder's complaint) counts against p_peer
 * in p_limiter and is printed only within that budget: what reading a
 * sender's bytes causes is the sender's, wherever in the engine it is
 * reported. Scopes nest, the innermost one counting; one made with no
 * limiter lets every report through, for what runs inside a sender's scope
 * and speaks for itself (the node a remote call runs). */
class PeerReportScope {
	PeerReportLimiter *limiter;
	int peer;
	int reports = 0;
	ReportGateScope scope; // after what its gate reads

	static bool _allow(void *p_self);

public:
	PeerReportScope(PeerReportLimiter *p_limiter, int p_peer);
	/* The reports made in it so far, printed or held back. */
	int reports_made() const { return reports; }
	PeerReportScope(const PeerReportScope &) = delete;
	PeerReportScope &operator=(const PeerReportScope &) = delete;
};

#endif // PEER_REPORT_LIMITER_H
