/* A node class for the packed-scene tests: one stored integer that is left
 * out while zero, one signal, a method to connect it to, and a count of the
 * NOTIFICATION_INSTANCED it received. Registered with the scene classes. */
#ifndef SCENE_PROBE_H
#define SCENE_PROBE_H

#include "core/object_type_db.h"
#include "scene/main/node.h"
#include "scene/register_scene_types.h"

class ProbeNode : public Node {
	OBJ_TYPE(ProbeNode, Node);

	int value = 0;

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_INSTANCED)
			instanced++;
	}
	static void _bind_methods() {
		ObjectTypeDB::bind_method("set_value", &ProbeNode::set_value);
		ObjectTypeDB::bind_method("get_value", &ProbeNode::get_value);
		ObjectTypeDB::bind_method("on_fired", &ProbeNode::on_fired);
		ObjectTypeDB::add_property("ProbeNode", PropertyInfo(Variant::INT, "value", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_STORE_IF_NONZERO), "set_value", "get_value");
		ObjectTypeDB::add_signal("ProbeNode", MethodInfo("fired"));
	}

public:
	int instanced = 0;
	void set_value(int p_value) { value = p_value; }
	int get_value() const { return value; }
	void on_fired() {}
};

inline void scene_probe_setup() {
	register_scene_types();
	ObjectTypeDB::register_type<ProbeNode>();
}

#endif // SCENE_PROBE_H
