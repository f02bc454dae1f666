/* ProgressBar: a Range drawn as a horizontal bar, the "fg" box filled from
 * the left in proportion to the unit value over the "bg" box, with the
 * percentage as centred text. A range with max = min shows an empty fill
 * and "0%" (the unit value is 0 there). */
#ifndef PROGRESS_BAR_H
#define PROGRESS_BAR_H

#include "scene/gui/range.h"

class ProgressBar : public Range {
	OBJ_TYPE(ProgressBar, Range);

	bool percent_visible = true;

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_percent_visible(bool p_visible);
	bool is_percent_visible() const { return percent_visible; }

	Size2 get_minimum_size() const override;

	ProgressBar();
};

#endif // PROGRESS_BAR_H
