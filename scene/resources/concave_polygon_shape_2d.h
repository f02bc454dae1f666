/* ConcavePolygonShape2D: separate segments, end points in pairs. The list
 * lives only in the server shape: every read (getter, drawing, rectangle,
 * saving) asks the server for it, so nothing here can disagree with what
 * collides. */
#ifndef CONCAVE_POLYGON_SHAPE_2D_H
#define CONCAVE_POLYGON_SHAPE_2D_H

#include "core/dvector.h"
#include "scene/resources/shape_2d.h"

class ConcavePolygonShape2D : public Shape2D {
	OBJ_TYPE(ConcavePolygonShape2D, Shape2D);

protected:
	static void _bind_methods();

public:
	void set_segments(const DVector<Vector2> &p_segments);
	DVector<Vector2> get_segments() const;

	void draw(const RID &p_canvas_item, const Color &p_color) override;
	Rect2 get_rect() const override;

	ConcavePolygonShape2D();
};

#endif // CONCAVE_POLYGON_SHAPE_2D_H
