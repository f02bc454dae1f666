/* Brings the core up once for a fuzz target; reports are silenced so that the
 * fuzzer's output stays readable. */
#ifndef FUZZ_CORE_H
#define FUZZ_CORE_H

void fuzz_core_up();

#endif // FUZZ_CORE_H
