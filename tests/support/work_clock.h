/* The processor time the calling thread has spent since the clock was made:
 * what a check that some work stays bounded measures. Unlike the wall clock it
 * stands still while the thread waits for a processor or sleeps, so a loaded
 * machine does not stretch it; only the work done moves it. */
#ifndef WORK_CLOCK_H
#define WORK_CLOCK_H

#include <time.h>

class WorkClock {
	double start = now();

	static double now() {
		timespec ts;
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
		return ts.tv_sec + ts.tv_nsec * 1e-9;
	}

public:
	/* Seconds of work since the clock was made or last restarted. */
	double seconds() const { return now() - start; }
	void restart() { start = now(); }
};

#endif // WORK_CLOCK_H
