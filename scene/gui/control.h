/* Control: the base of GUI nodes, a canvas item placed by four margins
 * relative to anchors on its parent. So far it keeps a position and a size
 * set directly, with "resized" after every size change; layout, input and
 * themes come later. */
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
	Point2 pos;
	Size2 size;

protected:
	static void _bind_methods();

public:
	float get_margin(Margin p_margin) const { return margin[p_margin]; }
	AnchorType get_anchor(Margin p_margin) const { return anchor[p_margin]; }

	void set_pos(const Point2 &p_pos);
	Point2 get_pos() const { return pos; }
	void set_size(const Size2 &p_size);
	Size2 get_size() const { return size; }

	Matrix32 get_transform() const override { return Matrix32(0, pos); }

	Control() {}
};

#endif // CONTROL_H
