// Math value types beside the same arithmetic written on plain float arrays:
// Vector3 expressions, Transform products and point transforms, Matrix3
// inversion and orthonormalization. Both sides do the same operations in the
// same order, so the ratio is the cost of the value types themselves.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/math/transform.h"

namespace {

// Each pair of benchmarks draws its inputs from the same seed before the timed loop, so the two
// rows of a pair work on equal values; the plain side gets them as raw floats or through to_plain.
// An iteration then handles the whole batch and stores into a result vector allocated beforehand,
// so allocation stays out of the time. DoNotOptimize on the result pointer together with
// ClobberMemory makes the compiler treat those stores as read, or it could drop the work. Changing
// a seed, a range or a batch size on one side means changing it on the other.
const int BATCH = 1024;
const int POINTS = 1000000;

// A fixed seed gives the same sequence on each call, which is how two benchmarks get equal data
// without sharing any state.
std::vector<float> random_floats(int p_count, unsigned p_seed, float p_lo = -1, float p_hi = 1) {
	std::mt19937 rng(p_seed);
	std::uniform_real_distribution<float> d(p_lo, p_hi);
	std::vector<float> out(p_count);
	for (float &f : out)
		f = d(rng);
	return out;
}

// Groups consecutive floats in threes, so vector i comes from floats 3i to 3i + 2, the same
// offsets the plain loops use. A remainder of one or two floats is dropped by the division.
std::vector<Vector3> as_vectors(const std::vector<float> &p_f) {
	std::vector<Vector3> out(p_f.size() / 3);
	for (size_t i = 0; i < out.size(); i++)
		out[i] = Vector3(p_f[i * 3], p_f[i * 3 + 1], p_f[i * 3 + 2]);
	return out;
}

/* 3x3 rows then origin, the layout of Transform. */
struct PlainTransform {
	float m[3][3];
	float o[3];
};

// Advances the caller's generator, so the n-th transform depends on all the draws before it, and
// both sides of a pair must make the same calls in the same order.
Transform random_transform(std::mt19937 &r_rng) {
	std::uniform_real_distribution<float> d(-1, 1);
	// Adding 2 puts z between 1 and 3, so the axis cannot have zero length when it is normalized.
	Vector3 axis = Vector3(d(r_rng), d(r_rng), d(r_rng) + 2).normalized();
	// The angle lies within 3 radians either way and the x scale between 0.9 and 1.1, so the basis
	// is a little off a pure rotation yet stays well away from singular.
	return Transform(Matrix3(axis, d(r_rng) * 3).scaled(Vector3(1 + d(r_rng) * 0.1f, 1, 1)), Vector3(d(r_rng), d(r_rng), d(r_rng)));
}

// Copies by row and column index, so m[i][j] means the same element as basis[i][j] and the plain
// formulas can be checked against the engine's term by term.
PlainTransform to_plain(const Transform &p_t) {
	PlainTransform p;
	for (int i = 0; i < 3; i++) {
		for (int j = 0; j < 3; j++)
			p.m[i][j] = p_t.basis[i][j];
		p.o[i] = p_t.origin[i];
	}
	return p;
}

/* ---- Vector3 arithmetic: r = cross(a, b) * dot(a, b) + a - b * 0.5 ---- */

void BM_Vector3Arith_Engine(benchmark::State &state) {
	std::vector<Vector3> a = as_vectors(random_floats(BATCH * 3, 1));
	std::vector<Vector3> b = as_vectors(random_floats(BATCH * 3, 2));
	std::vector<Vector3> r(BATCH);
	for (auto _ : state) {
		for (int i = 0; i < BATCH; i++)
			r[i] = a[i].cross(b[i]) * a[i].dot(b[i]) + a[i] - b[i] * 0.5f;
		benchmark::DoNotOptimize(r.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
}

// For a = (1, 0, 0) and b = (0, 1, 0) the cross product is (0, 0, 1) and the dot product 0, so the
// result is (1, -0.5, 0).
void BM_Vector3Arith_Plain(benchmark::State &state) {
	std::vector<float> a = random_floats(BATCH * 3, 1);
	std::vector<float> b = random_floats(BATCH * 3, 2);
	std::vector<float> r(BATCH * 3);
	for (auto _ : state) {
		for (int i = 0; i < BATCH; i++) {
			const float *p = &a[i * 3];
			const float *q = &b[i * 3];
			float *o = &r[i * 3];
			float cx = p[1] * q[2] - p[2] * q[1];
			float cy = p[2] * q[0] - p[0] * q[2];
			float cz = p[0] * q[1] - p[1] * q[0];
			float d = p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
			o[0] = cx * d + p[0] - q[0] * 0.5f;
			o[1] = cy * d + p[1] - q[1] * 0.5f;
			o[2] = cz * d + p[2] - q[2] * 0.5f;
		}
		benchmark::DoNotOptimize(r.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
}

/* ---- Transform products ---- */

void BM_TransformCompose_Engine(benchmark::State &state) {
	std::mt19937 rng(3);
	std::vector<Transform> a(BATCH), b(BATCH), r(BATCH);
	for (int i = 0; i < BATCH; i++) {
		a[i] = random_transform(rng);
		b[i] = random_transform(rng);
	}
	for (auto _ : state) {
		for (int i = 0; i < BATCH; i++)
			r[i] = a[i] * b[i];
		benchmark::DoNotOptimize(r.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
}

// Converts after drawing, a before b as on the engine side, so that pair n holds the same two
// transforms in both rows.
void BM_TransformCompose_Plain(benchmark::State &state) {
	std::mt19937 rng(3);
	std::vector<PlainTransform> a(BATCH), b(BATCH), r(BATCH);
	for (int i = 0; i < BATCH; i++) {
		a[i] = to_plain(random_transform(rng));
		b[i] = to_plain(random_transform(rng));
	}
	for (auto _ : state) {
		for (int n = 0; n < BATCH; n++) {
			const PlainTransform &x = a[n];
			const PlainTransform &y = b[n];
			PlainTransform &o = r[n];
			// The right-hand origin goes through the left basis and then gets the left origin
			// added. With a left basis that doubles x, a left origin of (1, 0, 0) and a right
			// origin of (3, 0, 0), the new x is 2 * 3 + 1 = 7. Writing the output early is
			// harmless because r is separate from a and b.
			for (int i = 0; i < 3; i++)
				o.o[i] = x.m[i][0] * y.o[0] + x.m[i][1] * y.o[1] + x.m[i][2] * y.o[2] + x.o[i];
			for (int i = 0; i < 3; i++) {
				for (int j = 0; j < 3; j++)
					o.m[i][j] = y.m[0][j] * x.m[i][0] + y.m[1][j] * x.m[i][1] + y.m[2][j] * x.m[i][2];
			}
		}
		benchmark::DoNotOptimize(r.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
}

/* ---- Transform::xform over a million points ---- */

void BM_TransformXform1M_Engine(benchmark::State &state) {
	std::mt19937 rng(4);
	Transform t = random_transform(rng);
	std::vector<Vector3> pts = as_vectors(random_floats(POINTS * 3, 5, -100, 100));
	std::vector<Vector3> out(POINTS);
	for (auto _ : state) {
		for (int i = 0; i < POINTS; i++)
			out[i] = t.xform(pts[i]);
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * POINTS);
}

void BM_TransformXform1M_Plain(benchmark::State &state) {
	std::mt19937 rng(4);
	PlainTransform t = to_plain(random_transform(rng));
	std::vector<float> pts = random_floats(POINTS * 3, 5, -100, 100);
	std::vector<float> out(POINTS * 3);
	for (auto _ : state) {
		// __restrict promises the compiler that the two buffers do not overlap, which holds
		// because they are separate vectors. It would no longer hold if the points were
		// transformed in place.
		const float *__restrict src = pts.data();
		float *__restrict dst = out.data();
		// the coefficients in registers, as a hand-written loop would keep them
		const float m00 = t.m[0][0], m01 = t.m[0][1], m02 = t.m[0][2], o0 = t.o[0];
		const float m10 = t.m[1][0], m11 = t.m[1][1], m12 = t.m[1][2], o1 = t.o[1];
		const float m20 = t.m[2][0], m21 = t.m[2][1], m22 = t.m[2][2], o2 = t.o[2];
		for (int i = 0; i < POINTS; i++) {
			const float *p = src + i * 3;
			float *o = dst + i * 3;
			const float x = p[0], y = p[1], z = p[2];
			o[0] = m00 * x + m01 * y + m02 * z + o0;
			o[1] = m10 * x + m11 * y + m12 * z + o1;
			o[2] = m20 * x + m21 * y + m22 * z + o2;
		}
		benchmark::DoNotOptimize(out.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * POINTS);
}

/* ---- Matrix3 inverse ---- */

void BM_Matrix3Inverse_Engine(benchmark::State &state) {
	std::mt19937 rng(6);
	std::vector<Matrix3> m(BATCH), r(BATCH);
	for (int i = 0; i < BATCH; i++)
		m[i] = random_transform(rng).basis;
	for (auto _ : state) {
		for (int i = 0; i < BATCH; i++)
			r[i] = m[i].inverse();
		benchmark::DoNotOptimize(r.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
}

// Inverts by cofactors: the transposed cofactor matrix times one over the determinant. For a
// diagonal of 2, 4, 5, c0 is 20, det is 40 and s is 0.025, which gives the diagonal 0.5, 0.25,
// 0.2. Only m takes part; the origins are left alone.
void BM_Matrix3Inverse_Plain(benchmark::State &state) {
	std::mt19937 rng(6);
	std::vector<PlainTransform> m(BATCH), r(BATCH);
	for (int i = 0; i < BATCH; i++)
		m[i] = to_plain(random_transform(rng));
	for (auto _ : state) {
		for (int n = 0; n < BATCH; n++) {
			const float(*e)[3] = m[n].m;
			float(*o)[3] = r[n].m;
			// These three are the cofactors of the first row. They serve twice, for the
			// determinant here and as the first column of the result below.
			float c0 = e[1][1] * e[2][2] - e[1][2] * e[2][1];
			float c1 = e[1][2] * e[2][0] - e[1][0] * e[2][2];
			float c2 = e[1][0] * e[2][1] - e[1][1] * e[2][0];
			float det = e[0][0] * c0 + e[0][1] * c1 + e[0][2] * c2;
			// A singular matrix is copied through unchanged, which avoids dividing by zero.
			if (det == 0) {
				for (int i = 0; i < 3; i++) {
					for (int j = 0; j < 3; j++)
						o[i][j] = e[i][j];
				}
				continue;
			}
			float s = 1.0f / det;
			o[0][0] = c0 * s;
			o[0][1] = (e[0][2] * e[2][1] - e[0][1] * e[2][2]) * s;
			o[0][2] = (e[0][1] * e[1][2] - e[0][2] * e[1][1]) * s;
			o[1][0] = c1 * s;
			o[1][1] = (e[0][0] * e[2][2] - e[0][2] * e[2][0]) * s;
			o[1][2] = (e[0][2] * e[1][0] - e[0][0] * e[1][2]) * s;
			o[2][0] = c2 * s;
			o[2][1] = (e[0][1] * e[2][0] - e[0][0] * e[2][1]) * s;
			o[2][2] = (e[0][0] * e[1][1] - e[0][1] * e[1][0]) * s;
		}
		benchmark::DoNotOptimize(r.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
}

/* ---- Matrix3 orthonormalize (Gram-Schmidt on the columns) ---- */

void BM_Matrix3Orthonormalize_Engine(benchmark::State &state) {
	std::mt19937 rng(7);
	std::vector<Matrix3> m(BATCH), r(BATCH);
	// The uneven scale moves the matrices away from orthonormal, so the normalizing steps have
	// lengths to correct.
	for (int i = 0; i < BATCH; i++)
		m[i] = random_transform(rng).basis.scaled(Vector3(1.5f, 0.7f, 2));
	for (auto _ : state) {
		for (int i = 0; i < BATCH; i++)
			r[i] = m[i].orthonormalized();
		benchmark::DoNotOptimize(r.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
}

// The squares are summed in float, and only the square root is taken in double before being
// narrowed again. A zero vector stays zero instead of being divided by its length.
inline void plain_normalize(float *v) {
	float l = std::sqrt((double)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
	if (l == 0) {
		v[0] = v[1] = v[2] = 0;
	} else {
		v[0] /= l;
		v[1] /= l;
		v[2] /= l;
	}
}

void BM_Matrix3Orthonormalize_Plain(benchmark::State &state) {
	std::mt19937 rng(7);
	std::vector<PlainTransform> m(BATCH), r(BATCH);
	// Wrapped in a Transform only because to_plain takes one; the origin is not used afterwards.
	for (int i = 0; i < BATCH; i++)
		m[i] = to_plain(Transform(random_transform(rng).basis.scaled(Vector3(1.5f, 0.7f, 2))));
	for (auto _ : state) {
		for (int n = 0; n < BATCH; n++) {
			const float(*e)[3] = m[n].m;
			// Pulls the columns out of row storage, so the first index runs while the second stays
			// fixed. The write-back at the end mirrors this.
			float x[3] = { e[0][0], e[1][0], e[2][0] };
			float y[3] = { e[0][1], e[1][1], e[2][1] };
			float z[3] = { e[0][2], e[1][2], e[2][2] };
			plain_normalize(x);
			// The projection is right only once x has unit length, hence the order of steps. With
			// x = (2, 0, 0) and y = (1, 3, 0), x becomes (1, 0, 0), xy is 1, and y becomes (0, 3,
			// 0) and then (0, 1, 0).
			float xy = x[0] * y[0] + x[1] * y[1] + x[2] * y[2];
			for (int i = 0; i < 3; i++)
				y[i] = y[i] - x[i] * xy;
			plain_normalize(y);
			// Both dot products are taken from the original z before either projection is
			// subtracted.
			float xz = x[0] * z[0] + x[1] * z[1] + x[2] * z[2];
			float yz = y[0] * z[0] + y[1] * z[1] + y[2] * z[2];
			for (int i = 0; i < 3; i++)
				z[i] = z[i] - x[i] * xz - y[i] * yz;
			plain_normalize(z);
			float(*o)[3] = r[n].m;
			for (int i = 0; i < 3; i++) {
				o[i][0] = x[i];
				o[i][1] = y[i];
				o[i][2] = z[i];
			}
		}
		benchmark::DoNotOptimize(r.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
}

} // namespace

// Each engine row is registered just ahead of its plain peer, so the two stand together in the
// report.
BENCHMARK(BM_Vector3Arith_Engine);
BENCHMARK(BM_Vector3Arith_Plain);
BENCHMARK(BM_TransformCompose_Engine);
BENCHMARK(BM_TransformCompose_Plain);
BENCHMARK(BM_TransformXform1M_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformXform1M_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Matrix3Inverse_Engine);
BENCHMARK(BM_Matrix3Inverse_Plain);
BENCHMARK(BM_Matrix3Orthonormalize_Engine);
BENCHMARK(BM_Matrix3Orthonormalize_Plain);
