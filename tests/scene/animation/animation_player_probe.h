/* What the animation player tests animate and listen with: a Spatial whose
 * dynamic properties hold any value and count their writes, with a method
 * that records its arguments, an action run after a property is set, and
 * handlers of the player's three signals that log into one shared list. */
#ifndef ANIMATION_PLAYER_PROBE_H
#define ANIMATION_PLAYER_PROBE_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/object_type_db.h"
#include "scene/3d/spatial.h"

class AnimProbe : public Spatial {
	OBJ_TYPE(AnimProbe, Spatial);

public:
	std::map<std::string, Variant> props;
	std::map<std::string, int> writes; // sets per property
	std::vector<std::vector<Variant>> calls; // the arguments of each "hit"
	std::vector<std::string> *log = nullptr; // where the signal handlers write
	// Runs after a property is set, with its name.
	std::function<void(const std::string &)> on_set;

	Variant hit(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
		r_error.error = Variant::CallError::CALL_OK;
		std::vector<Variant> args;
		for (int i = 0; i < p_argcount; i++)
			args.push_back(*p_args[i]);
		calls.push_back(args);
		return Variant();
	}
	void on_started(String p_name) { _log("started " + p_name); }
	void on_changed(String p_old, String p_new) { _log("changed " + p_old + ">" + p_new); }
	void on_finished() { _log("finished"); }

	void listen(Object *p_player, std::vector<std::string> *p_log) {
		log = p_log;
		p_player->connect("animation_started", this, "on_started");
		p_player->connect("animation_changed", this, "on_changed");
		p_player->connect("finished", this, "on_finished");
	}

	float real(const char *p_name) const { return (float)(double)props.at(p_name); }

protected:
	bool _set(const StringName &p_name, const Variant &p_value) {
		const std::string name = String(p_name).utf8().get_data();
		auto it = props.find(name);
		if (it == props.end())
			return false;
		it->second = p_value;
		writes[name]++;
		if (on_set)
			on_set(name);
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		auto it = props.find(String(p_name).utf8().get_data());
		if (it == props.end())
			return false;
		r_ret = it->second;
		return true;
	}

	void _log(const String &p_text) {
		if (log)
			log->push_back(p_text.utf8().get_data());
	}

	static void _bind_methods() {
		ObjectTypeDB::bind_vararg_method(METHOD_FLAGS_DEFAULT, "hit", &AnimProbe::hit);
		ObjectTypeDB::bind_method("on_started", &AnimProbe::on_started);
		ObjectTypeDB::bind_method("on_changed", &AnimProbe::on_changed);
		ObjectTypeDB::bind_method("on_finished", &AnimProbe::on_finished);
	}
};

#endif // ANIMATION_PLAYER_PROBE_H
