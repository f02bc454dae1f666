/* Counts the emissions of the signals connected to it, for the tests of
 * resources that tell their users of changes. Register it once per test
 * (registration repeats harmlessly); deleting it drops its connections. */
#ifndef SIGNAL_TALLY_H
#define SIGNAL_TALLY_H

#include "core/object.h"
#include "core/object_type_db.h"

class SignalTally : public Object {
	OBJ_TYPE(SignalTally, Object);

public:
	int hits = 0;
	void _hit() { hits++; }
	static void _bind_methods() { ObjectTypeDB::bind_method("_hit", &SignalTally::_hit); }

	void watch(Object *p_object, const char *p_signal = "changed") { p_object->connect(p_signal, this, "_hit"); }
	/* The hits since the last take. */
	int take() {
		int h = hits;
		hits = 0;
		return h;
	}
};

#endif // SIGNAL_TALLY_H
