/* StyleBox: the resource that draws a control's background and says how far
 * its content keeps from the edges. For now the content margins alone: a
 * margin set with set_default_margin wins, a negative one (the default)
 * falls back to what the style itself needs (nothing for this plain box).
 * Drawing comes with the styles. */
#ifndef STYLE_BOX_H
#define STYLE_BOX_H

#include "core/math/math_2d.h"
#include "core/resource.h"

class StyleBox : public Resource {
	OBJ_TYPE(StyleBox, Resource);

	float margin[4] = { -1, -1, -1, -1 };

protected:
	virtual float get_style_margin(Margin p_margin) const {
		(void)p_margin;
		return 0;
	}
	static void _bind_methods();

public:
	void set_default_margin(Margin p_margin, float p_value);
	float get_default_margin(Margin p_margin) const;
	float get_margin(Margin p_margin) const;
	/* The left and right margins across, the top and bottom ones down. */
	Vector2 get_minimum_size() const;
};

#endif // STYLE_BOX_H
