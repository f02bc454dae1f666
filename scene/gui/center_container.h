/* CenterContainer: each child control at its minimum size, centred in the
 * container, or on its origin in top-left mode (which reports no minimum
 * size). */
#ifndef CENTER_CONTAINER_H
#define CENTER_CONTAINER_H

#include "scene/gui/container.h"

class CenterContainer : public Container {
	OBJ_TYPE(CenterContainer, Container);

	bool use_top_left = false;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_use_top_left(bool p_enable);
	bool is_using_top_left() const { return use_top_left; }

	Size2 get_minimum_size() const override;
};

#endif // CENTER_CONTAINER_H
