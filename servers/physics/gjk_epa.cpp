/* GJK distance and EPA penetration of two convex shapes placed by transforms,
 * over the support points of their Minkowski difference A - B. Every record
 * (GJK's four vertices, EPA's 64 vertices and 128 faces) lives in the solver
 * objects on the caller's stack: nothing allocates. */
#include "servers/physics/gjk_epa.h"

#include <cmath>
#include <utility>

namespace GjkEpa2 {

// Finds how far apart two convex shapes are, or how deep they overlap, by asking each shape only
// for its farthest point along a direction. GJK walks a simplex of support points of A - B towards
// the origin. If it stays clear of the origin, Distance blends the stored directions back into one
// point on each shape. If it reaches the origin, Penetration passes the same GJK object to EPA,
// which grows a hull outwards until the face nearest the origin lies on the boundary. EPA
// therefore needs a finished GJK run, whose simplex and spare vertices it goes on using. The two
// functions at the end seed the search with the offset between the origins.
constexpr int GJK_ITERATION_LIMIT = 128;
// Below this length the closest point counts as the origin. It also keeps the division by that
// length in the main loop away from zero.
constexpr real_t GJK_INSIDE_DISTANCE = 1e-4f;
constexpr real_t GJK_DUPLICATE_EPSILON = 1e-4f;
constexpr real_t GJK_RELATIVE_ACCURACY = 1e-4f;

enum {
	RESULT_SEPARATED,
	RESULT_PENETRATING,
	RESULT_GJK_FAILED,
};

// While distance is above GJK_INSIDE_DISTANCE or negative, witness_a - witness_b equals normal *
// distance. The normal points from B towards A, and an overlap has a negative distance.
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

	// The direction is taken into the shape's own frame and normalized again, since a scaled basis
	// changes its length; the point found comes back in world space.
	_FORCE_INLINE_ Vector3 support_a(const Vector3 &p_dir) const {
		return transform_a.xform(shape_a->get_support(transform_a.basis.xform_inv(p_dir).normalized()));
	}
	_FORCE_INLINE_ Vector3 support_b(const Vector3 &p_dir) const {
		return transform_b.xform(shape_b->get_support(transform_b.basis.xform_inv(p_dir).normalized()));
	}
	// The farthest point of A - B along a direction is A's farthest point along it minus B's
	// farthest point the opposite way.
	_FORCE_INLINE_ Vector3 support(const Vector3 &p_dir) const {
		return support_a(p_dir) - support_b(-p_dir);
	}
};

enum GjkStatus {
	GJK_APART,
	GJK_INSIDE,
	GJK_FAILED,
};

// The four vertex records are either in the current simplex or on the free stack, so count +
// free_count stays 4. The two simplex sets take turns: one is read while the reduced one is
// written into the other.
struct GJK {
	// The direction is kept beside the point because the point on A - B alone can't tell which
	// points of A and B made it; asking each shape again along the direction can.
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

	// p_v must not be zero, as it is divided by its length. Callers check the length first or pass
	// a face normal.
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

	// Closest point to the origin on a segment. It returns the squared distance, or -1 when the
	// ends coincide; bit i of r_m says that vertex i is needed. For a = (-1, 1, 0) and b = (3, 1,
	// 0), t = 4 / 16 = 0.25, the weights are 0.75 and 0.25, and the result is 1 with mask 3.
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

	// The same for a triangle. Each edge with the origin on its outer side is handed to the
	// segment version and the nearest result wins; if there is none, the origin projects inside
	// the face. A triangle without area returns -1.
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
					// Turns the segment's two bits into triangle bits. For edge i = 1, j is 2, so
					// a segment mask of 3 becomes 2 + 4 = 6.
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
			// Barycentric weights as area ratios: each is the triangle formed by the projected
			// point and the opposite edge, over the whole triangle.
			r_w[0] = length_of(dl[1].cross(p_b - p)) / s;
			r_w[1] = length_of(dl[2].cross(p_c - p)) / s;
			r_w[2] = 1 - (r_w[0] + r_w[1]);
		}
		return mindist;
	}

	// The same for a tetrahedron whose last vertex p_d is the newest. Only the three faces that
	// meet at p_d are tried; the origin lying inside gives distance 0 and mask 15.
	static real_t project_origin(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c, const Vector3 &p_d, real_t *r_w, unsigned &r_m) {
		static const unsigned imd3[] = { 1, 2, 0 };
		const Vector3 *vt[] = { &p_a, &p_b, &p_c, &p_d };
		const Vector3 dl[] = { p_a - p_d, p_b - p_d, p_c - p_d };
		const real_t vl = det(dl[0], dl[1], dl[2]);
		// True when the origin and p_d lie on the same side of face abc, which is why that face
		// needs no test below. A flat tetrahedron, with vl at 0, is refused as well.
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

	// Each round adds the support point towards the origin, then keeps just the vertices that
	// carry the closest point. Leaving by break with GJK_APART means no further progress was
	// possible: the current simplex and its weights then describe the closest point.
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
		// A zero guess, as when both origins coincide, has no direction, so the x axis stands in
		// for it.
		append_vertex(simplices[0], sqrl > 0 ? -closest : Vector3(1, 0, 0));
		simplices[0].weights[0] = 1;
		closest = simplices[0].vertices[0]->point;
		// All four slots start with the first point so that the duplicate test below never reads
		// an unset one.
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
			// A support point seen among the last four adds nothing, and carrying on could cycle.
			// The new vertex is taken off again because its weight is still 0 and the earlier
			// simplex is the answer.
			if (found) {
				remove_vertex(cs);
				break;
			}
			clastw = (clastw + 1) & 3;
			lastw[clastw] = w;

			// omega is a lower bound on the true distance and rl an upper one. The search ends
			// once the best bound is within 0.01% of rl: with rl = 2, the gap must be at most
			// 0.0002.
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

			// The kept vertices move to the other set and the dropped ones return to the free
			// stack. Unless all four are kept, which ends the loop, at least one record is free
			// for the next round.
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

	// Grows the final simplex of an overlap into a tetrahedron around the
	// origin for EPA; when no direction gives one it is left as it was.
	bool EncloseOrigin() {
		GJK::sSimplexSet &s = *simplex;
		switch (s.count) {
			case 2: {
				const Vector3 d = s.vertices[1]->point - s.vertices[0]->point;
				for (int i = 0; i < 3; i++) {
					Vector3 axis;
					axis[i] = 1;
					const Vector3 p = d.cross(axis);
					if (p.length_squared() > 0) {
						// Tries each perpendicular both ways, going two vertices to three to four
						// by recursion. A failed try removes its vertex, so the simplex is
						// unchanged for the next one.
						append_vertex(s, p);
						if (EncloseOrigin())
							return true;
						remove_vertex(s);
						append_vertex(s, -p);
						if (EncloseOrigin())
							return true;
						remove_vertex(s);
					}
				}
			} break;
			case 3: {
				const Vector3 n = (s.vertices[1]->point - s.vertices[0]->point).cross(s.vertices[2]->point - s.vertices[0]->point);
				if (n.length_squared() > 0) {
					append_vertex(s, n);
					if (EncloseOrigin())
						return true;
					remove_vertex(s);
					append_vertex(s, -n);
					if (EncloseOrigin())
						return true;
					remove_vertex(s);
				}
			} break;
			case 4: {
				// Any volume at all is accepted here; the test is for a flat tetrahedron, not for
				// where the origin lies.
				if (Math::abs(det(s.vertices[0]->point - s.vertices[3]->point, s.vertices[1]->point - s.vertices[3]->point, s.vertices[2]->point - s.vertices[3]->point)) > 0)
					return true;
			} break;
		}
		return false;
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

	// The weights sum to 1, so blending the supports of each shape gives a point within that
	// shape; their difference is the closest point of A - B.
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
	// At or below the inside distance the difference is left undivided, so the normal is then no
	// unit vector.
	r_results.normal = normal / (distance > GJK_INSIDE_DISTANCE ? distance : 1);
	r_results.distance = distance;
	return true;
}

constexpr int EPA_VERTEX_LIMIT = 64;
constexpr int EPA_FACE_LIMIT = 128;
constexpr int EPA_ITERATION_LIMIT = 255;
constexpr real_t EPA_CONVERGENCE = 1e-4f;
constexpr real_t EPA_PLANE_TOLERANCE = 1e-5f;
constexpr real_t EPA_INSIDE_TOLERANCE = 1e-2f;

enum EpaStatus {
	EPA_OK,
	EPA_CONVERGED,
	EPA_OUT_OF_VERTICES,
	EPA_INVALID_HULL,
	EPA_FALLBACK,
};

// The hull is a closed surface of triangles linked edge to edge. A face record is on either the
// hull list or the free list, so unlinking from one must be paired with pushing onto the other.
struct EPA {
	typedef GJK::sSV sSV;

	// Edge i runs from vertices[i] to the next vertex. neighbours[i] is the face across it, and
	// neighbour_edges[i] is the number of that same edge in the neighbour. The plane is normal · x
	// = distance.
	struct sFace {
		Vector3 normal;
		real_t distance = 0;
		// 0 when the origin projects inside the face, within a tolerance, and negative when it
		// projects outside.
		real_t outside = 0;
		sSV *vertices[3] = { nullptr, nullptr, nullptr };
		sFace *neighbours[3] = { nullptr, nullptr, nullptr };
		unsigned char neighbour_edges[3] = { 0, 0, 0 };
		sFace *prev = nullptr;
		sFace *next = nullptr;
		unsigned char visit_mark = 0;
	};
	struct sFaceList {
		sFace *head = nullptr;
		unsigned count = 0;

		void push_front(sFace *p_face) {
			p_face->prev = nullptr;
			p_face->next = head;
			if (head)
				head->prev = p_face;
			head = p_face;
			count++;
		}
		void unlink(sFace *p_face) {
			if (p_face->next)
				p_face->next->prev = p_face->prev;
			if (p_face->prev)
				p_face->prev->next = p_face->next;
			if (p_face == head)
				head = p_face->next;
			count--;
		}
	};
	// The ring of new faces built around the hole that a new vertex opens. It stays open between
	// last_face and first_face until Evaluate links the two.
	struct sHorizon {
		sFace *last_face = nullptr;
		sFace *first_face = nullptr;
		unsigned face_count = 0;
	};

	EpaStatus status = EPA_FALLBACK;
	GJK::sSimplexSet result;
	Vector3 normal;
	real_t depth = 0;
	sSV vertex_store[EPA_VERTEX_LIMIT];
	sFace face_store[EPA_FACE_LIMIT];
	unsigned next_vertex = 0;
	sFaceList hull;
	sFaceList free_faces;

	EPA() {
		for (int i = 0; i < EPA_FACE_LIMIT; i++)
			free_faces.push_front(&face_store[EPA_FACE_LIMIT - i - 1]);
	}

	static void link_faces(sFace *p_fa, unsigned p_ea, sFace *p_fb, unsigned p_eb) {
		p_fa->neighbour_edges[p_ea] = (unsigned char)p_eb;
		p_fa->neighbours[p_ea] = p_fb;
		p_fb->neighbour_edges[p_eb] = (unsigned char)p_ea;
		p_fb->neighbours[p_eb] = p_fa;
	}

	// Takes a record from the free list and works out its plane. It gives null, with the record
	// returned, for a sliver or, unless forced, for a plane with the origin on its outer side;
	// null also comes when the 128 records are used up.
	sFace *newface(sSV *p_a, sSV *p_b, sSV *p_c, bool p_forced) {
		sFace *face = free_faces.head;
		if (!face)
			return nullptr;
		free_faces.unlink(face);
		hull.push_front(face);
		face->visit_mark = 0;
		face->vertices[0] = p_a;
		face->vertices[1] = p_b;
		face->vertices[2] = p_c;
		const Vector3 &a = p_a->point, &b = p_b->point, &c = p_c->point;
		const Vector3 n = (b - a).cross(c - a);
		const real_t l = length_of(n);
		if (l > EPA_CONVERGENCE) {
			const real_t m = MIN(MIN(a.dot(n.cross(a - b)), b.dot(n.cross(b - c))), c.dot(n.cross(c - a)));
			face->outside = m / l;
			if (!(face->outside < -EPA_INSIDE_TOLERANCE))
				face->outside = 0;
			face->distance = a.dot(n) / l;
			face->normal = n / l;
			if (p_forced || face->distance >= -EPA_PLANE_TOLERANCE)
				return face;
		}
		hull.unlink(face);
		free_faces.push_front(face);
		return nullptr;
	}

	// Picks a face near the origin, moving only to one whose outside value is no worse. Distances
	// are compared squared, so a slightly negative one counts by its size. The hull must not be
	// empty.
	sFace *find_best_face() {
		sFace *best = hull.head;
		real_t d2 = best->distance * best->distance;
		real_t o = best->outside;
		for (sFace *f = best->next; f; f = f->next) {
			const real_t fd2 = f->distance * f->distance;
			if (f->outside >= o && fd2 < d2) {
				best = f;
				d2 = fd2;
				o = f->outside;
			}
		}
		return best;
	}

	// Flood fill from a face that the new vertex sees, entered across edge p_e. Visible faces are
	// recycled; at the first hidden one, a new face joins the shared edge to the vertex. False
	// means that a face could not be made, and the hull is then left half rebuilt.
	bool expand(unsigned p_pass, sSV *p_w, sFace *p_f, unsigned p_e, sHorizon &r_horizon) {
		static const unsigned i1m3[] = { 1, 2, 0 };
		static const unsigned i2m3[] = { 2, 0, 1 };
		// A face seen before in this pass lies across an edge inside the
		// region that w sees (w sees every face around some corner, as a box
		// corner in the middle of a face of the difference): that edge is no
		// horizon edge, so it is passed over rather than failing the step.
		// Horizon faces carry the pass too, since a neighbour link may still
		// lead to a record freed and handed out again in this pass.
		if (p_f->visit_mark == p_pass)
			return true;
		const unsigned e1 = i1m3[p_e];
		if (p_f->normal.dot(p_w->point) - p_f->distance < -EPA_PLANE_TOLERANCE) {
			// The two edge vertices are taken in reverse, so the new face winds the same way round
			// as its neighbour. Its edge 0 is the horizon edge, while edges 1 and 2 meet the next
			// and previous faces of the ring.
			sFace *nf = newface(p_f->vertices[e1], p_f->vertices[p_e], p_w, false);
			if (!nf)
				return false;
			nf->visit_mark = (unsigned char)p_pass;
			link_faces(nf, 0, p_f, p_e);
			if (r_horizon.last_face)
				link_faces(r_horizon.last_face, 1, nf, 2);
			else
				r_horizon.first_face = nf;
			r_horizon.last_face = nf;
			r_horizon.face_count++;
			return true;
		}
		const unsigned e2 = i2m3[p_e];
		p_f->visit_mark = (unsigned char)p_pass;
		// The order of the two edges matters: it visits the horizon in sequence, so each new face
		// can be linked to the one made just before it.
		if (expand(p_pass, p_w, p_f->neighbours[e1], p_f->neighbour_edges[e1], r_horizon) &&
		        expand(p_pass, p_w, p_f->neighbours[e2], p_f->neighbour_edges[e2], r_horizon)) {
			hull.unlink(p_f);
			free_faces.push_front(p_f);
			return true;
		}
		return false;
	}

	EpaStatus Evaluate(GJK &p_gjk, const Vector3 &p_guess) {
		GJK::sSimplexSet &s = *p_gjk.simplex;
		if (s.count > 1 && p_gjk.EncloseOrigin()) {
			next_vertex = 0;
			// Swapping two vertices turns the tetrahedron's orientation round, so that the four
			// faces below have normals pointing outwards.
			if (det(s.vertices[0]->point - s.vertices[3]->point, s.vertices[1]->point - s.vertices[3]->point, s.vertices[2]->point - s.vertices[3]->point) < 0) {
				std::swap(s.vertices[0], s.vertices[1]);
				std::swap(s.weights[0], s.weights[1]);
			}
			sFace *tetra[] = {
				newface(s.vertices[0], s.vertices[1], s.vertices[2], true),
				newface(s.vertices[1], s.vertices[0], s.vertices[3], true),
				newface(s.vertices[2], s.vertices[1], s.vertices[3], true),
				newface(s.vertices[0], s.vertices[2], s.vertices[3], true),
			};
			// Fewer than four means that a face was too small and its entry is null, so nothing
			// may be linked; the fallback below answers instead.
			if (hull.count == 4) {
				sFace *best = find_best_face();
				// A copy, not a pointer: the record may be freed and reused while the hull grows,
				// and the answer must still hold if the loop stops early.
				sFace outer = *best;
				unsigned pass = 0;
				link_faces(tetra[0], 0, tetra[1], 0);
				link_faces(tetra[0], 1, tetra[2], 0);
				link_faces(tetra[0], 2, tetra[3], 0);
				link_faces(tetra[1], 1, tetra[3], 2);
				link_faces(tetra[1], 2, tetra[2], 1);
				link_faces(tetra[2], 2, tetra[3], 1);
				status = EPA_OK;
				for (int iterations = 0; iterations < EPA_ITERATION_LIMIT; iterations++) {
					if (next_vertex >= (unsigned)EPA_VERTEX_LIMIT) {
						status = EPA_OUT_OF_VERTICES;
						break;
					}
					sHorizon horizon;
					sSV *w = &vertex_store[next_vertex++];
					bool valid = true;
					// Marks the face as seen so that expand doesn't come back into it. The vertex
					// limit ends the loop long before the pass number outgrows an unsigned char.
					best->visit_mark = (unsigned char)++pass;
					p_gjk.compute_vertex(best->normal, *w);
					// How far the shape reaches beyond this face's plane. Next to nothing means
					// that the face is already on the boundary of A - B.
					const real_t gap = best->normal.dot(w->point) - best->distance;
					if (gap <= EPA_CONVERGENCE) {
						// This face lies on the boundary: it is the answer. A face
						// kept earlier for its inside projection may since have been
						// expanded past, and would understate the depth.
						outer = *best;
						status = EPA_CONVERGED;
						break;
					}
					for (unsigned j = 0; j < 3 && valid; j++)
						valid = expand(pass, w, best->neighbours[j], best->neighbour_edges[j], horizon);
					// A closed ring around the new vertex needs at least three faces.
					if (!valid || horizon.face_count < 3) {
						status = EPA_INVALID_HULL;
						break;
					}
					link_faces(horizon.last_face, 1, horizon.first_face, 2);
					hull.unlink(best);
					free_faces.push_front(best);
					best = find_best_face();
					if (best->outside >= outer.outside)
						outer = *best;
				}
				const Vector3 q = outer.normal * outer.distance;
				normal = outer.normal;
				depth = outer.distance;
				result.count = 3;
				for (int i = 0; i < 3; i++)
					result.vertices[i] = outer.vertices[i];
				const Vector3 &c0 = outer.vertices[0]->point, &c1 = outer.vertices[1]->point, &c2 = outer.vertices[2]->point;
				// Each weight is the area of the triangle opposite its vertex, seen from the
				// origin's projection q; dividing by the sum makes them add up to 1.
				result.weights[0] = length_of((c1 - q).cross(c2 - q));
				result.weights[1] = length_of((c2 - q).cross(c0 - q));
				result.weights[2] = length_of((c0 - q).cross(c1 - q));
				const real_t sum = result.weights[0] + result.weights[1] + result.weights[2];
				for (int i = 0; i < 3; i++)
					result.weights[i] /= sum;
				return status;
			}
		}
		// Reached with a single vertex or when no usable tetrahedron came out: a touch of depth 0
		// along the reversed guess, resting on the first vertex.
		status = EPA_FALLBACK;
		const real_t l = length_of(p_guess);
		normal = l > 0 ? -p_guess / l : Vector3(1, 0, 0);
		depth = 0;
		result.count = 1;
		result.vertices[0] = s.vertices[0];
		result.weights[0] = 1;
		return status;
	}
};

// Only GJK_INSIDE gives an answer. For unit spheres at x = 0 and x = 1.5, the ideal EPA normal is
// (1, 0, 0) with depth 0.5, so the witnesses are x = 1 on A and x = 0.5 on B, the reported normal
// is (-1, 0, 0) and the distance is -0.5.
bool Penetration(const ShapeSW *p_shape_a, const Transform &p_transform_a, const ShapeSW *p_shape_b, const Transform &p_transform_b, const Vector3 &p_guess, sResults &r_results) {
	r_results.witness_a = Vector3();
	r_results.witness_b = Vector3();
	r_results.status = RESULT_SEPARATED;

	MinkowskiDiff shape{ p_shape_a, p_shape_b, p_transform_a, p_transform_b };
	GJK gjk;
	GjkStatus gjk_status = gjk.Evaluate(shape, -p_guess);
	if (gjk_status == GJK_INSIDE) {
		EPA epa;
		epa.Evaluate(gjk, -p_guess);
		Vector3 w0;
		for (unsigned i = 0; i < epa.result.count; i++)
			w0 += shape.support_a(epa.result.vertices[i]->direction) * epa.result.weights[i];
		// Supports that are not finite (NaN or infinite placements) give no
		// answer rather than NaN points.
		if (!std::isfinite(w0.x) || !std::isfinite(w0.y) || !std::isfinite(w0.z) || !std::isfinite(epa.depth)) {
			r_results.status = RESULT_GJK_FAILED;
			return false;
		}
		r_results.status = RESULT_PENETRATING;
		r_results.witness_a = w0;
		// The boundary point normal * depth is the point on A minus the point on B, so B's point
		// follows without asking for its supports.
		r_results.witness_b = w0 - epa.normal * epa.depth;
		r_results.normal = -epa.normal;
		r_results.distance = -epa.depth;
		return true;
	}
	if (gjk_status == GJK_FAILED)
		r_results.status = RESULT_GJK_FAILED;
	return false;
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

bool gjk_epa_calculate_penetration(const ShapeSW *p_shape_A, const Transform &p_transform_A, const ShapeSW *p_shape_B, const Transform &p_transform_B, ContactCallback p_result_callback, void *p_userdata, bool p_swap) {
	GjkEpa2::sResults res;
	if (!GjkEpa2::Penetration(p_shape_A, p_transform_A, p_shape_B, p_transform_B, p_transform_B.origin - p_transform_A.origin, res))
		return false;
	if (p_result_callback) {
		// The shapes are solved in the order given; p_swap changes just the order in which the
		// points are reported.
		if (p_swap)
			p_result_callback(res.witness_b, res.witness_a, p_userdata);
		else
			p_result_callback(res.witness_a, res.witness_b, p_userdata);
	}
	return true;
}
