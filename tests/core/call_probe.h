/* CallProbe: an object whose bound methods write what they receive to one
 * shared call log ("label.method(arg, arg)"), for the tests of deferred calls
 * and signals. "act" runs the probe's action after logging, so a handler can
 * free, connect, emit or queue in the middle of a run; property sets and
 * notifications are logged through the class's own handlers. */
#ifndef CALL_PROBE_H
#define CALL_PROBE_H

#include <functional>
#include <string>
#include <vector>

#include "core/object.h"

inline std::vector<std::string> call_log;

inline std::string probe_text(const Variant &p_value) {
	return String(p_value).utf8().get_data();
}

class CallProbe : public Object {
	OBJ_TYPE(CallProbe, Object);

	Variant _log_call(const char *p_method, const Variant **p_args, int p_argcount) {
		std::string line = label + "." + p_method + "(";
		for (int i = 0; i < p_argcount; i++)
			line += (i ? ", " : "") + probe_text(*p_args[i]);
		call_log.push_back(line + ")");
		return p_argcount;
	}

protected:
	bool _set(const StringName &p_name, const Variant &p_value) {
		call_log.push_back(label + ".set(" + probe_text(p_name) + ", " + probe_text(p_value) + ")");
		return true;
	}
	void _notification(int p_what) {
		if (p_what >= 100)
			call_log.push_back(label + ".notification(" + std::to_string(p_what) + ")");
	}
	static void _bind_methods() {
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "record", &CallProbe::record);
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "other", &CallProbe::other);
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "act", &CallProbe::act);
		ObjectTypeDB::bind_method("two", &CallProbe::two);
	}

public:
	std::string label = "?";
	std::function<void()> action;

	Variant record(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		return _log_call("record", p_args, p_argcount);
	}
	Variant other(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		return _log_call("other", p_args, p_argcount);
	}
	Variant act(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		_log_call("act", p_args, p_argcount);
		if (action)
			action();
		return Variant();
	}
	/* A fixed-arity method, for the argument-count errors of the call layer. */
	int two(int p_a, int p_b) {
		call_log.push_back(label + ".two(" + std::to_string(p_a) + ", " + std::to_string(p_b) + ")");
		return p_a + p_b;
	}

	CallProbe() {}
	explicit CallProbe(const std::string &p_label)
	    : label(p_label) {}
};

#endif // CALL_PROBE_H
