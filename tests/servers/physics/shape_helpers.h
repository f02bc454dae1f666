/* Helpers of the 3D shape tests: a shape's support feature as a list, owners
 * that record when they are told of changes, and random triangle soups. */
#ifndef SHAPE_HELPERS_H
#define SHAPE_HELPERS_H

#include <random>
#include <vector>

#include "servers/physics/shape_sw.h"

/* Room for the solver's 16 points; the shapes write at most that many. */
inline std::vector<Vector3> supports_of(const ShapeSW &p_shape, const Vector3 &p_dir, int p_max = 16) {
	Vector3 points[16];
	int amount = -1;
	p_shape.get_supports(p_dir, p_max, points, amount);
	return std::vector<Vector3>(points, points + (amount < 0 ? 0 : amount));
}

/* An owner that appends its id to a shared log on every change. */
struct RecordingOwner : public ShapeOwnerSW {
	std::vector<int> *log = nullptr;
	int id = 0;
	int removed = 0;

	void _shape_changed() override {
		if (log)
			log->push_back(id);
	}
	void remove_shape(ShapeSW *) override { removed++; }
};

/* p_count triangles with corners in the cube of side p_extent at the origin,
 * each no wider than p_size per axis. */
inline DVector<Vector3> random_soup(std::mt19937 &p_rng, int p_count, float p_extent, float p_size) {
	std::uniform_real_distribution<float> place(0, p_extent);
	std::uniform_real_distribution<float> offset(-p_size, p_size);
	DVector<Vector3> points;
	points.resize(p_count * 3);
	DVector<Vector3>::Write w = points.write();
	for (int i = 0; i < p_count; i++) {
		Vector3 base(place(p_rng), place(p_rng), place(p_rng));
		for (int j = 0; j < 3; j++)
			w[i * 3 + j] = base + Vector3(offset(p_rng), offset(p_rng), offset(p_rng));
	}
	return points;
}

#endif // SHAPE_HELPERS_H
