/* Listener: the 3D node from which its viewport's positional sound is heard.
 * It keeps the same protocol with its viewport as a camera: it registers on
 * entering the world, becomes current when it is the first or wished to be,
 * and hands the current role on when it leaves. The sound server gets its
 * transform without scale. */
#ifndef LISTENER_H
#define LISTENER_H

#include "scene/3d/spatial.h"

class Listener : public Spatial {
	OBJ_TYPE(Listener, Spatial);

	bool current = false; // the wish; inside the tree the viewport holds the answer

	void _update_listener();

protected:
	virtual void _request_listener_update() { _update_listener(); }

	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	/* Editor hooks: nothing in this build calls them; a listener has no
	 * shape to draw, so its mesh is empty. */
	virtual bool _can_gizmo_scale() const { return false; }
	virtual RES _get_gizmo_geometry() const;

	virtual Transform get_listener_transform() const;

	void make_current();
	void clear_current();
	bool is_current() const;

	Listener() {}
};

#endif // LISTENER_H
