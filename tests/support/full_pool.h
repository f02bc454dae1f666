/* Holds every entry of the dynamic pool's fixed table in one-byte arrays while
 * it lives, so that the next array made finds no room, or only the spare
 * entries it gives back at once; they all go back with it. */
#ifndef FULL_POOL_H
#define FULL_POOL_H

#include <cstdint>
#include <vector>

#include "core/dvector.h"
#include "tests/support/report_capture.h"

struct FullPool {
	std::vector<DVector<uint8_t>> held;

	explicit FullPool(size_t p_spare = 0) {
		ReportCapture refusal; // the allocation that finds the table full
		held.reserve(1 << 16);
		while (held.size() < (1u << 17)) {
			DVector<uint8_t> one;
			if (one.resize(1) != OK)
				break;
			held.push_back(one);
		}
		held.resize(held.size() > p_spare ? held.size() - p_spare : 0);
	}
};

#endif // FULL_POOL_H
