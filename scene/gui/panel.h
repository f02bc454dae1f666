/* Panel: a control that draws its style box behind its children. For now
 * the class itself, the base of the viewport's tooltip panel. */
#ifndef PANEL_H
#define PANEL_H

#include "scene/gui/control.h"

class Panel : public Control {
	OBJ_TYPE(Panel, Control);
};

#endif // PANEL_H
