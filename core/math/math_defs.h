/* The scalar type of every math value (single precision) and the constants the
 * math types share. Tolerances written here as float are compared in single
 * precision; those written as double widen the float operand first. */
#ifndef MATH_DEFS_H
#define MATH_DEFS_H

typedef float real_t;

#define CMP_EPSILON 0.00001
#define CMP_EPSILON2 (CMP_EPSILON * CMP_EPSILON)

#define Math_SQRT12 0.7071067811865475244008443621048490
#define Math_PI 3.14159265358979323846
#define Math_INF __builtin_inf()
#define Math_NAN __builtin_nan("")

/* The sense in which a triangle's corners run, seen from the side its plane's
 * normal points to. */
enum ClockDirection {
	CLOCKWISE,
	COUNTERCLOCKWISE
};

#endif // MATH_DEFS_H
