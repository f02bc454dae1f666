/* Arbitrary sequences of the limiter's calls, as a peer's packets and the
 * clock drive them: each three bytes are a call, a peer id and a step of the
 * clock. Nothing may crash; between two forgets a peer is never let through
 * more than twice the budget of a second within any one second (two windows
 * can meet in it). */
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>

#include "core/error_macros.h"
#include "core/io/peer_report_limiter.h"
#include "core/print_string.h"
#include "fuzz/support/fuzz_core.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	static bool ready = [] {
		fuzz_core_up();
		_print_line_enabled = false;
		_print_error_enabled = false;
		return true;
	}();
	(void)ready;

	PeerReportLimiter limiter;
	std::map<int, std::deque<uint64_t>> allowed;
	uint64_t now = 0;
	for (size_t i = 0; i + 3 <= p_size; i += 3) {
		int peer = (int)(p_data[i + 1] % 8) - 1; // a few ids, one of them negative
		now += (uint64_t)p_data[i + 2] * 4000; // up to about a quarter second a step
		switch (p_data[i] % 4) {
			case 0:
			case 1: {
				if (!limiter.allow(peer, now))
					break;
				std::deque<uint64_t> &times = allowed[peer];
				times.push_back(now);
				while (now - times.front() >= PeerReportLimiter::WINDOW_USEC)
					times.pop_front();
				if (times.size() > 2 * PeerReportLimiter::REPORTS_PER_SECOND)
					abort();
			} break;
			case 2:
				limiter.flush(now);
				break;
			case 3:
				limiter.forget(peer); // a forgotten peer starts a fresh budget
				allowed.erase(peer);
				break;
		}
	}
	limiter.clear();
	return 0;
}
