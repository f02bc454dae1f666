/* Listener: the 3D node that places the viewport's positional-sound listener.
 * It keeps the same protocol with its viewport as a camera: it registers on
 * entering the world, becomes current when it is the first or was marked
 * current, and hands the current role on when it leaves. */
#ifndef LISTENER_H
#define LISTENER_H

#include "scene/3d/spatial.h"

class Listener : public Spatial {
	OBJ_TYPE(Listener, Spatial);

	bool current = false;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	virtual Transform get_listener_transform() const { return get_global_transform(); }

	void make_current();
	void clear_current();
	bool is_current() const;

	Listener() {}
};

#endif // LISTENER_H
