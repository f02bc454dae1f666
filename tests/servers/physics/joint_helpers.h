/* Helpers of the 3D joint tests: bodies that only collide with nothing
 * (so a joint alone decides their motion), and the measures the scenes
 * compare: the gap between a pin's two world pivots and the period of a
 * swinging coordinate from its upward zero crossings. */
#ifndef JOINT_HELPERS_H
#define JOINT_HELPERS_H

#include <vector>

#include "tests/servers/physics/body_helpers.h"

/* A rigid sphere of mass 1 that touches no other body. */
inline BodySW *loose_ball(World &p_world, const Vector3 &p_at, float p_radius = 0.1f) {
	BodySW *b = p_world.body(p_world.sphere(p_radius), Transform(Matrix3(), p_at));
	b->set_layer_mask(0);
	b->set_collision_mask(0);
	return b;
}

/* A rigid box of mass 1 that touches no other body: a rod along the axis
 * of its longest half extent, whose own inertia keeps the joint rows at
 * its ends well conditioned (a small ball on a long arm is not). */
inline BodySW *loose_rod(World &p_world, const Transform &p_transform, const Vector3 &p_half) {
	BodySW *b = p_world.body(p_world.box(p_half), p_transform);
	b->set_layer_mask(0);
	b->set_collision_mask(0);
	return b;
}

/* A static body with no shape: the world end of a joint. */
inline BodySW *anchor(World &p_world, const Vector3 &p_at = Vector3()) {
	return p_world.body(nullptr, Transform(Matrix3(), p_at), PhysicsServer::BODY_MODE_STATIC);
}

/* The mean time between upward zero crossings of p_samples, taken every
 * p_step seconds, with linear interpolation; 0 with fewer than two. */
inline double crossing_period(const std::vector<float> &p_samples, double p_step) {
	std::vector<double> crossings;
	for (size_t i = 1; i < p_samples.size(); i++) {
		if (p_samples[i - 1] < 0 && p_samples[i] >= 0) {
			double f = p_samples[i - 1] / double(p_samples[i - 1] - p_samples[i]);
			crossings.push_back((double(i - 1) + f) * p_step);
		}
	}
	if (crossings.size() < 2)
		return 0;
	return (crossings.back() - crossings.front()) / double(crossings.size() - 1);
}

#endif // JOINT_HELPERS_H
