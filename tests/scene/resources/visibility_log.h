/* A log of what visibility notifiers are told: every enter and exit signal of
 * the notifiers connected to it becomes one line "<notifier><+|-><seer>",
 * with the names the test gave to notifiers, cameras and viewports. An
 * action can run after a given line, to change the world from a callback. */
#ifndef VISIBILITY_LOG_H
#define VISIBILITY_LOG_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/object.h"
#include "core/object_type_db.h"

class VisibilityLog : public Object {
	OBJ_TYPE(VisibilityLog, Object);

public:
	std::vector<std::string> lines;
	std::map<const Object *, std::string> names;
	std::function<void(const std::string &)> on_line;

	void _seen(Object *p_seer, const String &p_notifier, const String &p_kind) {
		std::string line = std::string(p_notifier.utf8().get_data()) + p_kind.utf8().get_data() + names[p_seer];
		lines.push_back(line);
		if (on_line)
			on_line(line);
	}

	/* Connects the notifier's enter and exit signals, naming it. */
	void watch(Object *p_notifier, const std::string &p_name, const char *p_enter, const char *p_exit) {
		names[p_notifier] = p_name;
		Vector<Variant> plus;
		plus.push_back(String(p_name.c_str()));
		plus.push_back(String("+"));
		Vector<Variant> minus;
		minus.push_back(String(p_name.c_str()));
		minus.push_back(String("-"));
		p_notifier->connect(p_enter, this, "_seen", plus);
		p_notifier->connect(p_exit, this, "_seen", minus);
	}

	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(lines);
		return out;
	}

	static void _bind_methods() { ObjectTypeDB::bind_method("_seen", &VisibilityLog::_seen); }
};

#endif // VISIBILITY_LOG_H
