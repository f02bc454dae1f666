/* PanelContainer: draws the style box "panel" and places every visible
 * child control over the box's content rect (the children overlap). A
 * derived class whose own type has no "panel" takes PanelContainer's. */
#ifndef PANEL_CONTAINER_H
#define PANEL_CONTAINER_H

#include "scene/gui/container.h"

class PanelContainer : public Container {
	OBJ_TYPE(PanelContainer, Container);

	Ref<StyleBox> _get_panel_style() const;

protected:
	void _notification(int p_what);

public:
	Size2 get_minimum_size() const override;
};

#endif // PANEL_CONTAINER_H
