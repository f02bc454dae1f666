/* The overlap pairs of areas: AreaPair2DSW joins one shape of a body with
 * one shape of an area, Area2Pair2DSW one shape of each of two areas. They
 * push nothing and link no bodies into islands: each set-up tests whether
 * the two shapes overlap and, when the answer changes, adds or removes the
 * area among the body's overriding areas and counts the start or end in the
 * monitors' pending reports. Every addition is matched by one removal, made
 * at the latest by the destructor of a pair that still overlaps. */
#ifndef AREA_PAIR_2D_SW_H
#define AREA_PAIR_2D_SW_H

#include "servers/physics_2d/area_2d_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/constraint_2d_sw.h"

class AreaPair2DSW : public Constraint2DSW {
	Body2DSW *body;
	Area2DSW *area;
	int body_shape;
	int area_shape;
	bool colliding = false;

	/* The overlap began (true) or ended. */
	void _changed(bool p_colliding);

public:
	bool setup(float p_step) override;
	void solve(float) override {}

	_FORCE_INLINE_ bool is_colliding() const { return colliding; }

	AreaPair2DSW(Body2DSW *p_body, int p_body_shape, Area2DSW *p_area, int p_area_shape);
	~AreaPair2DSW();
};

class Area2Pair2DSW : public Constraint2DSW {
	Area2DSW *area_a;
	Area2DSW *area_b;
	int shape_a;
	int shape_b;
	bool colliding = false;

	void _changed(bool p_colliding);

public:
	bool setup(float p_step) override;
	void solve(float) override {}

	_FORCE_INLINE_ bool is_colliding() const { return colliding; }

	Area2Pair2DSW(Area2DSW *p_area_a, int p_shape_a, Area2DSW *p_area_b, int p_shape_b);
	~Area2Pair2DSW();
};

#endif // AREA_PAIR_2D_SW_H
