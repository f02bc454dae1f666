/* ReferenceFrame: a control that draws the style box "border" over its
 * rect, only while its tree runs with the editor hint. */
#ifndef REFERENCE_FRAME_H
#define REFERENCE_FRAME_H

#include "scene/gui/control.h"

class ReferenceFrame : public Control {
	OBJ_TYPE(ReferenceFrame, Control);

protected:
	void _notification(int p_what);
};

#endif // REFERENCE_FRAME_H
