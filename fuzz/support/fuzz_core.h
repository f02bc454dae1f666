/* Brings the core up once for a fuzz target; reports are silenced so that the
 * fuzzer's output stays readable. */
#ifndef FUZZ_CORE_H
#define FUZZ_CORE_H

void fuzz_core_up();

/* A property the target checks after each input: a broken one stops the run
 * as a crash, so the fuzzer keeps the input. */
inline void fuzz_check(bool p_ok) {
	if (!p_ok)
		__builtin_trap();
}

#endif // FUZZ_CORE_H
