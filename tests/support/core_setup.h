/* The core brought up and taken down in start-up's order, for the test,
 * benchmark and fuzz entries: the id counter, the platform's core services,
 * the class database, then the core registration; teardown in reverse. */
#ifndef CORE_SETUP_H
#define CORE_SETUP_H

#include "core/object.h"
#include "core/os/os.h"
#include "core/register_core_types.h"
#include "core/rid.h"

inline void core_setup(OS *p_os) {
	RID_OwnerBase::init_rid();
	p_os->initialize_core();
	ObjectTypeDB::init();
	register_core_types();
}

inline void core_teardown(OS *p_os) {
	unregister_core_types();
	p_os->finalize_core();
}

#endif // CORE_SETUP_H
