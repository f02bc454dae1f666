/* The constraints a space makes for every broad-phase pair in which an area
 * takes part: AreaPairSW for one shape of an area against one shape of a
 * body, Area2PairSW for one shape of an area against one shape of another.
 * They apply no impulse. Each set-up tests whether the two shapes overlap,
 * and only when the answer changes the pair registers the overlap (the
 * area's entry in the body's list of areas, the enter and exit counts of
 * monitoring areas) or takes it back. A pair still overlapping when it is
 * destroyed takes its registration back as if the overlap had ended. Every
 * condition is read with the objects' settings at the moment of the change. */
#ifndef AREA_PAIR_SW_H
#define AREA_PAIR_SW_H

#include "servers/physics/area_sw.h"
#include "servers/physics/body_sw.h"
#include "servers/physics/constraint_sw.h"

class AreaPairSW : public ConstraintSW {
	BodySW *body;
	AreaSW *area;
	int body_shape;
	int area_shape;
	bool colliding = false;

	void _enter();
	void _exit();

public:
	bool setup(float p_step) override;
	void solve(float p_step) override;

	_FORCE_INLINE_ bool is_colliding() const { return colliding; }

	AreaPairSW(BodySW *p_body, int p_body_shape, AreaSW *p_area, int p_area_shape);
	~AreaPairSW();
};

class Area2PairSW : public ConstraintSW {
	AreaSW *area_a;
	AreaSW *area_b;
	int shape_a;
	int shape_b;
	bool colliding = false;

	void _report(bool p_enter);

public:
	bool setup(float p_step) override;
	void solve(float p_step) override;

	_FORCE_INLINE_ bool is_colliding() const { return colliding; }

	Area2PairSW(AreaSW *p_area_a, int p_shape_a, AreaSW *p_area_b, int p_shape_b);
	~Area2PairSW();
};

#endif // AREA_PAIR_SW_H
