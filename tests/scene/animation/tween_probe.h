/* What the tween tests drive and listen with: an object whose dynamic
 * properties hold any value, with a method that takes a value, one that
 * gives one, a callback that records its arguments as given and may run an
 * action, and handlers of the tween's three signals that log what they saw
 * and may run an action. */
#ifndef TWEEN_PROBE_H
#define TWEEN_PROBE_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/object_type_db.h"

class TweenProbe : public Object {
	OBJ_TYPE(TweenProbe, Object);

public:
	std::map<std::string, Variant> props;
	std::vector<Variant> method_values; // what set_value received, in order
	int set_value_no_arg = 0; // set_value calls without an argument
	Variant given_value; // what get_value gives
	std::vector<std::vector<Variant>> callbacks; // the arguments of each callback
	std::vector<std::string> log; // the signals seen
	std::vector<uint32_t> signal_objects; // the object of each, by id (0: null)
	std::vector<Variant> step_values;
	// Runs after a signal is logged, with the signal's name and key.
	std::function<void(const std::string &, const std::string &)> on_signal;
	std::function<void()> on_callback; // runs after a callback is recorded

	Variant set_value(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		if (p_argcount == 0)
			set_value_no_arg++;
		else
			method_values.push_back(*p_args[0]);
		return Variant();
	}
	Variant get_value() const { return given_value; }
	Variant callback(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		std::vector<Variant> args;
		for (int i = 0; i < p_argcount; i++)
			args.push_back(*p_args[i]);
		callbacks.push_back(args);
		if (on_callback)
			on_callback();
		return Variant();
	}
	void on_start(Object *p_object, String p_key) { _seen("start", p_object, p_key); }
	void on_step(Object *p_object, String p_key, float p_elapsed, Variant p_value) {
		(void)p_elapsed;
		step_values.push_back(p_value);
		_seen("step", p_object, p_key);
	}
	void on_complete(Object *p_object, String p_key) { _seen("complete", p_object, p_key); }

	/* Listens to every signal of p_tween. */
	void listen(Object *p_tween) {
		p_tween->connect("tween_start", this, "on_start");
		p_tween->connect("tween_step", this, "on_step");
		p_tween->connect("tween_complete", this, "on_complete");
	}

protected:
	bool _set(const StringName &p_name, const Variant &p_value) {
		auto it = props.find(String(p_name).utf8().get_data());
		if (it == props.end())
			return false;
		it->second = p_value;
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		auto it = props.find(String(p_name).utf8().get_data());
		if (it == props.end())
			return false;
		r_ret = it->second;
		return true;
	}

	void _seen(const char *p_signal, Object *p_object, const String &p_key) {
		const std::string key = p_key.utf8().get_data();
		log.push_back(std::string(p_signal) + " " + key);
		signal_objects.push_back(p_object ? p_object->get_instance_ID() : 0);
		if (on_signal)
			on_signal(p_signal, key);
	}

	static void _bind_methods() {
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "set_value", &TweenProbe::set_value);
		ObjectTypeDB::bind_method("get_value", &TweenProbe::get_value);
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "callback", &TweenProbe::callback);
		ObjectTypeDB::bind_method("on_start", &TweenProbe::on_start);
		ObjectTypeDB::bind_method("on_step", &TweenProbe::on_step);
		ObjectTypeDB::bind_method("on_complete", &TweenProbe::on_complete);
	}
};

#endif // TWEEN_PROBE_H
