#include "servers/physics/gjk_epa.h"

#include <cmath>

namespace GjkEpa2 {

constexpr int GJK_ITERATION_LIMIT = 128;
constexpr real_t GJK_INSIDE_DISTANCE = 1e-4f;
constexpr real_t GJK_DUPLICATE_EPSILON = 1e-4f;
constexpr real_t GJK_RELATIVE_ACCURACY = 1e-4f;

enum {
	RESULT_SEPARATED,
	RESULT_PENETRATING,
	RESULT_GJK_FAILED,
};

struct sResults {
	int status = RESULT_SEPARATED;
	Vector3 witness_a, witness_b;
	Vector3 normal;
	real_t distance = 0;
};

_FORCE_INLINE_ real_t length_of(const Vector3 &p_v) {
	return (real_t)Math::sqrt((double)p_v.length_squared());
}

_FORCE_INLINE_ real_t det(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) {
	return p_a.dot(p_b.cross(p_c));
}

struct MinkowskiDiff {
	const ShapeSW *shape_a;
	const ShapeSW *shape_b;
	Transform transform_a;
	Transform transform_b;

	_FORCE_INLINE_ Vector3 support_a(const Vector3 &p_dir) const {
		return transform_a.xform(shape_a->get_support(transform_a.basis.xform_inv(p_dir).normalized()));
	}
	_FORCE_INLINE_ Vector3 support_b(const Vector3 &p_dir) const {
		return transform_b.xform(shape_b->get_support(transform_b.basis.xform_inv(p_dir).normalized()));
	}
	_FORCE_INLINE_ Vector3 support(const Vector3 &p_dir) const {
		return support_a(p_dir) - support_b(-p_dir);
	}
};

enum GjkStatus {
	GJK_APART,
	GJK_INSIDE,
	GJK_FAILED,
};

struct GJK {
	struct sSV {
		Vector3 direction;
		Vector3 point;
	};
	struct sSimplexSet {
		sSV *vertices[4];
		real_t weights[4];
		unsigned count;
	};

	MinkowskiDiff shape;
	Vector3 closest;
	sSimplexSet simplices[2];
	sSV vertex_store[4];
	sSV *free_vertices[4];
	unsigned free_count = 0;
	unsigned current = 0;
	sSimplexSet *simplex = nullptr;
	GjkStatus status = GJK_APART;

	void compute_vertex(const Vector3 &p_v, sSV &r_vertex) const {
		r_vertex.direction = p_v * (1.0f / length_of(p_v));
		r_vertex.point = shape.support(r_vertex.direction);
	}
	void append_vertex(sSimplexSet &p_simplex, const Vector3 &p_v) {
		p_simplex.weights[p_simplex.count] = 0;
		p_simplex.vertices[p_simplex.count] = free_vertices[--free_count];
		compute_vertex(p_v, *p_simplex.vertices[p_simplex.count++]);
	}
	void remove_vertex(sSimplexSet &p_simplex) {
		free_vertices[free_count++] = p_simplex.vertices[--p_simplex.count];
	}

	static real_t project_origin(const Vector3 &p_a, const Vector3 &p_b, real_t *r_w, unsigned &r_m) {
		Vector3 d = p_b - p_a;
		real_t l = d.length_squared();
		if (l <= 0)
			return -1;
		real_t t = -p_a.dot(d) / l;
		if (t >= 1) {
			r_w[0] = 0;
			r_w[1] = 1;
			r_m = 2;
			return p_b.length_squared();
		}
		if (t <= 0) {
			r_w[0] = 1;
			r_w[1] = 0;
			r_m = 1;
			return p_a.length_squared();
		}
		r_w[0] = 1 - t;
		r_w[1] = t;
		r_m = 3;
		return (p_a + d * t).length_squared();
	}

	static real_t project_origin(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c, real_t *r_w, unsigned &r_m) {
		static const unsigned imd3[] = { 1, 2, 0 };
		const Vector3 *vt[] = { &p_a, &p_b, &p_c };
		const Vector3 dl[] = { p_a - p_b, p_b - p_c, p_c - p_a };
		const Vector3 n = dl[0].cross(dl[1]);
		const real_t l = n.length_squared();
		if (l <= 0)
			return -1;
		real_t mindist = -1;
		real_t subw[2] = { 0, 0 };
		unsigned subm = 0;
		for (unsigned i = 0; i < 3; i++) {
			if (vt[i]->dot(dl[i].cross(n)) > 0) {
				const unsigned j = imd3[i];
				const real_t subd = project_origin(*vt[i], *vt[j], subw, subm);
				if (mindist < 0 || subd < mindist) {
					mindist = subd;
					r_m = ((subm & 1) ? 1u << i : 0) + ((subm & 2) ? 1u << j : 0);
					r_w[i] = subw[0];
					r_w[j] = subw[1];
					r_w[imd3[j]] = 0;
				}
			}
		}
		if (mindist < 0) {
			const Vector3 p = n * (p_a.dot(n) / l);
			const real_t s = (real_t)Math::sqrt((double)l);
			mindist = p.length_squared();
			r_m = 7;
			r_w[0] = length_of(dl[1].cross(p_b - p)) / s;
			r_w[1] = length_of(dl[2].cross(p_c - p)) / s;
			r_w[2] = 1 - (r_w[0] + r_w[1]);
		}
		return mindist;
	}

	static real_t project_origin(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c, const Vector3 &p_d, real_t *r_w, unsigned &r_m) {
		static const unsigned imd3[] = { 1, 2, 0 };
		const Vector3 *vt[] = { &p_a, &p_b, &p_c, &p_d };
		const Vector3 dl[] = { p_a - p_d, p_b - p_d, p_c - p_d };
		const real_t vl = det(dl[0], dl[1], dl[2]);
		const bool ng = (vl * p_a.dot((p_b - p_c).cross(p_a - p_b))) <= 0;
		if (!(ng && Math::abs(vl) > 0))
			return -1;
		real_t mindist = -1;
		real_t subw[3] = { 0, 0, 0 };
		unsigned subm = 0;
		for (unsigned i = 0; i < 3; i++) {
			const unsigned j = imd3[i];
			const real_t s = vl * p_d.dot(dl[i].cross(dl[j]));
			if (s > 0) {
				const real_t subd = project_origin(*vt[i], *vt[j], p_d, subw, subm);
				if (mindist < 0 || subd < mindist) {
					mindist = subd;
					r_m = ((subm & 1) ? 1u << i : 0) + ((subm & 2) ? 1u << j : 0) + ((subm & 4) ? 8 : 0);
					r_w[i] = subw[0];
					r_w[j] = subw[1];
					r_w[imd3[j]] = 0;
					r_w[3] = subw[2];
				}
			}
		}
		if (mindist < 0) {
			mindist = 0;
			r_m = 15;
			r_w[0] = det(p_c, p_b, p_d) / vl;
			r_w[1] = det(p_a, p_c, p_d) / vl;
			r_w[2] = det(p_b, p_a, p_d) / vl;
			r_w[3] = 1 - (r_w[0] + r_w[1] + r_w[2]);
		}
		return mindist;
	}

	GjkStatus Evaluate(const MinkowskiDiff &p_shape, const Vector3 &p_guess) {
		unsigned iterations = 0;
		real_t alpha = 0;
		Vector3 lastw[4];
		unsigned clastw = 0;

		for (int i = 0; i < 4; i++)
			free_vertices[i] = &vertex_store[i];
		free_count = 4;
		current = 0;
		status = GJK_APART;
		shape = p_shape;
		simplices[0].count = 0;
		closest = p_guess;

		const real_t sqrl = closest.length_squared();
		append_vertex(simplices[0], sqrl > 0 ? -closest : Vector3(1, 0, 0));
		simplices[0].weights[0] = 1;
		closest = simplices[0].vertices[0]->point;
		for (int i = 0; i < 4; i++)
			lastw[i] = closest;

		do {
			const unsigned next = 1 - current;
			sSimplexSet &cs = simplices[current];
			sSimplexSet &ns = simplices[next];
			const real_t rl = length_of(closest);
			if (rl < GJK_INSIDE_DISTANCE) {
				status = GJK_INSIDE;
				break;
			}
			append_vertex(cs, -closest);
			const Vector3 &w = cs.vertices[cs.count - 1]->point;
			bool found = false;
			for (int i = 0; i < 4; i++) {
				if ((w - lastw[i]).length_squared() < GJK_DUPLICATE_EPSILON) {
					found = true;
					break;
				}
			}
			if (found) {
				remove_vertex(cs);
				break;
			}
			clastw = (clastw + 1) & 3;
			lastw[clastw] = w;

			const real_t omega = closest.dot(w) / rl;
			alpha = MAX(omega, alpha);
			if (((rl - alpha) - (GJK_RELATIVE_ACCURACY * rl)) <= 0) {
				remove_vertex(cs);
				break;
			}

			real_t weights[4] = { 0, 0, 0, 0 };
			unsigned mask = 0;
			real_t sqdist = -1;
			switch (cs.count) {
				case 2:
					sqdist = project_origin(cs.vertices[0]->point, cs.vertices[1]->point, weights, mask);
					break;
				case 3:
					sqdist = project_origin(cs.vertices[0]->point, cs.vertices[1]->point, cs.vertices[2]->point, weights, mask);
					break;
				case 4:
					sqdist = project_origin(cs.vertices[0]->point, cs.vertices[1]->point, cs.vertices[2]->point, cs.vertices[3]->point, weights, mask);
					break;
			}
			// A NaN distance fails here too: the search keeps its last simplex.
			if (!(sqdist >= 0)) {
				remove_vertex(cs);
				break;
			}

			ns.count = 0;
			closest = Vector3();
			current = next;
			for (unsigned i = 0, ni = cs.count; i < ni; i++) {
				if (mask & (1u << i)) {
					ns.vertices[ns.count] = cs.vertices[i];
					ns.weights[ns.count++] = weights[i];
					closest += cs.vertices[i]->point * weights[i];
				} else {
					free_vertices[free_count++] = cs.vertices[i];
				}
			}
			if (mask == 15)
				status = GJK_INSIDE;

			if (++iterations == GJK_ITERATION_LIMIT)
				status = GJK_FAILED;
		} while (status == GJK_APART);

		simplex = &simplices[current];
		return status;
	}
};

bool Distance(const ShapeSW *p_shape_a, const Transform &p_transform_a, const ShapeSW *p_shape_b, const Transform &p_transform_b, const Vector3 &p_guess, sResults &r_results) {
	r_results.witness_a = Vector3();
	r_results.witness_b = Vector3();
	r_results.status = RESULT_SEPARATED;

	MinkowskiDiff shape{ p_shape_a, p_shape_b, p_transform_a, p_transform_b };
	GJK gjk;
	GjkStatus gjk_status = gjk.Evaluate(shape, p_guess);
	if (gjk_status != GJK_APART) {
		r_results.status = gjk_status == GJK_INSIDE ? RESULT_PENETRATING : RESULT_GJK_FAILED;
		return false;
	}

	Vector3 w0, w1;
	for (unsigned i = 0; i < gjk.simplex->count; i++) {
		const real_t p = gjk.simplex->weights[i];
		w0 += shape.support_a(gjk.simplex->vertices[i]->direction) * p;
		w1 += shape.support_b(-gjk.simplex->vertices[i]->direction) * p;
	}
	Vector3 normal = w0 - w1;
	real_t distance = length_of(normal);
	// A shape whose supports are not finite (NaN or infinite data) has no
	// distance to give.
	if (!std::isfinite(distance)) {
		r_results.status = RESULT_GJK_FAILED;
		return false;
	}
	r_results.witness_a = w0;
	r_results.witness_b = w1;
	r_results.normal = normal / (distance > GJK_INSIDE_DISTANCE ? distance : 1);
	r_results.distance = distance;
	return true;
}

} // namespace GjkEpa2

bool gjk_epa_calculate_distance(const ShapeSW *p_shape_a, const Transform &p_transform_a, const ShapeSW *p_shape_b, const Transform &p_transform_b, Vector3 &r_result_A, Vector3 &r_result_B) {
	GjkEpa2::sResults res;
	if (!GjkEpa2::Distance(p_shape_a, p_transform_a, p_shape_b, p_transform_b, p_transform_b.origin - p_transform_a.origin, res))
		return false;
	r_result_A = res.witness_a;
	r_result_B = res.witness_b;
	return true;
}
