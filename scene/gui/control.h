/* Control: the base of GUI nodes, a canvas item placed by four margins
 * relative to anchors on its parent. Layout, input and themes come later. */
#ifndef CONTROL_H
#define CONTROL_H

#include "core/math/math_2d.h"
#include "scene/2d/canvas_item.h"

class Control : public CanvasItem {
	OBJ_TYPE(Control, CanvasItem);

public:
	enum AnchorType {
		ANCHOR_BEGIN,
		ANCHOR_END,
		ANCHOR_RATIO,
		ANCHOR_CENTER,
	};

private:
	float margin[4] = { 0, 0, 0, 0 };
	AnchorType anchor[4] = { ANCHOR_BEGIN, ANCHOR_BEGIN, ANCHOR_BEGIN, ANCHOR_BEGIN };

public:
	float get_margin(Margin p_margin) const { return margin[p_margin]; }
	AnchorType get_anchor(Margin p_margin) const { return anchor[p_margin]; }

	Control() {}
};

#endif // CONTROL_H
