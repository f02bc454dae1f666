/* The process-wide lock of DVector owner counts, unset: the counts are atomic. */
#include "core/dvector.h"

Mutex *dvector_lock = nullptr;
