/* Panel: a control that draws the style box "panel" over its rect, behind
 * its children, and stops the mouse. It does not place its children. */
#ifndef PANEL_H
#define PANEL_H

#include "scene/gui/control.h"

class Panel : public Control {
	OBJ_TYPE(Panel, Control);

protected:
	void _notification(int p_what);

public:
	Panel();
};

#endif // PANEL_H
