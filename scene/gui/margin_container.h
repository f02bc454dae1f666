/* MarginContainer: every child control over the container's area less the
 * theme constants "margin_left", "margin_top", "margin_right" and
 * "margin_bottom"; the children overlap. */
#ifndef MARGIN_CONTAINER_H
#define MARGIN_CONTAINER_H

#include "scene/gui/container.h"

class MarginContainer : public Container {
	OBJ_TYPE(MarginContainer, Container);

protected:
	void _notification(int p_what);

public:
	Size2 get_minimum_size() const override;
};

#endif // MARGIN_CONTAINER_H
