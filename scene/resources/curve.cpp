/* The two Bezier curves share their arithmetic through the templates at the
 * top: the evaluation, the bake walk, the lookup step and the subdivision.
 * A bake never runs with an interval that would give more than
 * MAX_BAKED_POINTS points, and no lookup reads outside the baked arrays,
 * whatever interval was set. */
#include "scene/resources/curve.h"

#include <cfloat>
#include <cmath>

#include "core/list.h"
#include "core/math/finite.h"
#include "core/math/math_funcs.h"
#include "core/object_type_db.h"

namespace {

enum : int {
	MAX_BAKED_POINTS = 1 << 24,
	// Each segment examines 2^(stages + 1) - 1 midpoints, whatever the tolerance.
	MAX_TESSELATE_STAGES = 16,
};

template <class V>
struct Segment {
	V p0, p1, p2, p3;

	template <class P>
	Segment(const P &p_from, const P &p_to)
	    : p0(p_from.pos), p1(p_from.pos + p_from.out), p2(p_to.pos + p_to.in), p3(p_to.pos) {}

	_FORCE_INLINE_ V at(float p_t) const {
		float s = 1.0f - p_t;
		float s2 = s * s;
		float s3 = s2 * s;
		float t2 = p_t * p_t;
		float t3 = t2 * p_t;
		return p0 * s3 + p1 * s2 * p_t * 3.0f + p2 * s * t2 * 3.0f + p3 * t3;
	}
	double reach() const { return double(p0.distance_to(p1)) + p1.distance_to(p2) + p2.distance_to(p3); }
};

/* The interval a bake walks with. The arc is never longer than the control
 * polygon (p_reach), so an interval of at least p_reach / MAX_BAKED_POINTS
 * keeps the polyline within bounds. A zero, negative or NaN interval walks
 * with that finest one (p_fallback when the curve has no finite length); an
 * infinite one takes a single step, to the last point, as any interval
 * longer than the curve does. */
float effective_interval(float p_interval, double p_reach, float p_fallback) {
	if (Math::is_inf(p_interval) && p_interval > 0)
		return FLT_MAX;
	float finest = std::isfinite(p_reach) ? float(p_reach / MAX_BAKED_POINTS) : 0.0f;
	if (!std::isfinite(finest))
		finest = FLT_MAX;
	if (p_interval > finest)
		return p_interval;
	return finest > 0 ? finest : p_fallback;
}

template <class V, class P>
double control_reach(const P *p_points, int p_count) {
	double reach = 0;
	for (int i = 0; i + 1 < p_count; i++)
		reach += Segment<V>(p_points[i], p_points[i + 1]).reach();
	return reach;
}

/* The walk of a bake: from the first point along each segment in parameter
 * steps of 0.1; where the straight distance from the last baked point passes
 * the interval, ten halvings find the next one, and the walk goes on from
 * there. p_emit(point, segment, parameter) receives each; the last baked
 * point is returned. Distances carry over from one segment to the next. */
template <class V, class P, class Emit>
V bake_walk(const P *p_points, int p_count, float p_interval, Emit p_emit) {
	V q0 = p_points[0].pos;
	for (int i = 0; i + 1 < p_count; i++) {
		const Segment<V> seg(p_points[i], p_points[i + 1]);
		float p = 0;
		while (p < 1) {
			float np = MIN(p + 0.1f, 1.0f);
			V q = seg.at(np);
			if (q0.distance_to(q) > p_interval) {
				float low = p;
				float hi = np;
				float mid = low + (hi - low) * 0.5;
				for (int j = 0; j < 10; j++) {
					q = seg.at(mid);
					if (p_interval < q0.distance_to(q))
						hi = mid;
					else
						low = mid;
					mid = low + (hi - low) * 0.5;
				}
				q0 = q;
				p_emit(q0, i, mid);
				// Close to the segment's end the halvings can fall below the
				// float step; the walk then moves on by the whole step.
				p = mid > p ? mid : np;
			} else {
				p = np;
			}
		}
	}
	return q0;
}

/* Copies the bake list into its array, once. False, with the array emptied,
 * when the pool has no room for it (or for a copy of a block the array shares
 * with one a script holds). */
template <class T>
bool fill_array(DVector<T> &r_array, const List<T> &p_list) {
	typename DVector<T>::Write w;
	if (r_array.resize_for_overwrite(p_list.size()) == OK)
		w = r_array.write();
	if (!w.ptr())
		r_array.resize(0);
	ERR_FAIL_COND_V(!w.ptr(), false);
	int i = 0;
	for (const typename List<T>::Element *e = p_list.front(); e; e = e->next())
		w[i++] = e->get();
	return true;
}

/* Where an offset falls on a baked polyline of p_count >= 2 points: false
 * for the first point (r_index 0) or the last (r_index p_count - 1), else
 * the step r_index and the fraction along it. The step is found by division,
 * then clamped into the array. */
bool baked_step(float p_offset, int p_count, float p_length, float p_interval, int &r_index, float &r_frac) {
	if (p_offset < 0) {
		r_index = 0;
		return false;
	}
	r_index = p_count - 1;
	if (!(p_offset < p_length))
		return false;
	double step = Math::floor(double(p_offset) / double(p_interval));
	if (!(step < p_count - 1))
		return false;
	r_index = int(step);
	// The remainder of the offset by the interval, as fmod gives it: the
	// product and difference are exact in double for float operands, and a
	// quotient that rounded up to the next whole number leaves a negative
	// difference, which one interval brings back.
	double rem = double(p_offset) - step * p_interval;
	if (rem < 0)
		rem += p_interval;
	float frac = float(rem);
	if (r_index == p_count - 2) {
		// The last step is at most one interval long. Its length is taken
		// from the baked length by subtraction: a remainder by division would
		// wrap to about 0 when the step is a whole interval.
		double rest = double(p_length) - double(r_index) * p_interval;
		r_frac = rest > 0 ? float(frac / rest) : frac / p_interval;
	} else {
		r_frac = frac / p_interval;
	}
	return true;
}

template <class V>
V baked_lookup(const V *p_baked, int p_count, float p_length, float p_interval, float p_offset, bool p_cubic) {
	if (p_count == 1)
		return p_baked[0];
	int idx;
	float frac;
	if (!baked_step(p_offset, p_count, p_length, p_interval, idx, frac))
		return p_baked[idx];
	const V &a = p_baked[idx];
	const V &b = p_baked[idx + 1];
	if (p_cubic) {
		const V &pre = idx > 0 ? p_baked[idx - 1] : a;
		const V &post = idx < p_count - 2 ? p_baked[idx + 2] : b;
		return a.cubic_interpolate(b, pre, post, frac);
	}
	return a + (b - a) * frac;
}

template <class V>
void bake_segment(Map<float, V> &r_bake, const Segment<V> &p_seg, float p_begin, float p_end, int p_depth, int p_max_depth, double p_cos_tol) {
	float mp = p_begin + (p_end - p_begin) * 0.5;
	V beg = p_seg.at(p_begin);
	V mid = p_seg.at(mp);
	V end = p_seg.at(p_end);
	V na = (mid - beg).normalized();
	V nb = (end - mid).normalized();
	float dp = na.dot(nb);
	if (p_cos_tol > dp)
		r_bake[mp] = mid;
	if (p_depth < p_max_depth) {
		bake_segment(r_bake, p_seg, p_begin, mp, p_depth + 1, p_max_depth, p_cos_tol);
		bake_segment(r_bake, p_seg, mp, p_end, p_depth + 1, p_max_depth, p_cos_tol);
	}
}

template <class V, class P>
DVector<V> tesselate_points(const P *p_points, int p_count, int p_max_stages, float p_tolerance) {
	DVector<V> tess;
	if (p_count == 0)
		return tess;
	if (p_max_stages > MAX_TESSELATE_STAGES) {
		WARN_PRINT(String("tesselate: max_stages ") + itos(p_max_stages) + " is more than " + itos(MAX_TESSELATE_STAGES) + "; using " + itos(MAX_TESSELATE_STAGES) + ".");
		p_max_stages = MAX_TESSELATE_STAGES;
	}
	double cos_tol = Math::cos(Math::deg2rad(p_tolerance));
	Vector<V> out;
	out.push_back(p_points[0].pos);
	Map<float, V> midpoints;
	for (int i = 0; i + 1 < p_count; i++) {
		midpoints.clear();
		bake_segment(midpoints, Segment<V>(p_points[i], p_points[i + 1]), 0, 1, 0, p_max_stages, cos_tol);
		for (const typename Map<float, V>::Element *e = midpoints.front(); e; e = e->next())
			out.push_back(e->get());
		out.push_back(p_points[i + 1].pos);
	}
	ERR_FAIL_COND_V(tess.resize_for_overwrite(out.size()) != OK, DVector<V>());
	typename DVector<V>::Write w = tess.write();
	for (int i = 0; i < out.size(); i++)
		w[i] = out[i];
	return tess;
}

/* interpolate on a curve with points. */
template <class V, class P>
V interpolate_points(const Vector<P> &p_points, int p_index, float p_offset) {
	int pc = p_points.size();
	if (p_index >= pc - 1)
		return p_points[pc - 1].pos;
	if (p_index < 0)
		return p_points[0].pos;
	return Segment<V>(p_points[p_index], p_points[p_index + 1]).at(p_offset);
}

/* The point index and fraction interpolatef hands to interpolate. */
void split_findex(real_t p_findex, int p_count, int &r_index, float &r_offset) {
	if (!(p_findex >= 0) || p_count == 0) { // NaN too: it has no whole part
		r_index = 0;
		r_offset = 0;
	} else if (p_findex >= p_count) {
		r_index = p_count;
		r_offset = Math::fmod(double(p_count), 1.0);
	} else {
		r_index = int(p_findex);
		r_offset = Math::fmod(double(p_findex), 1.0);
	}
}

} // namespace

/* ------------------------------------------------------------ Curve2D */

void Curve2D::_changed() {
	cache_dirty = true;
	emit_changed();
}

void Curve2D::add_point(const Vector2 &p_pos, const Vector2 &p_in, const Vector2 &p_out, int p_atpos) {
	ERR_FAIL_NOT_FINITE(p_pos);
	ERR_FAIL_NOT_FINITE(p_in);
	ERR_FAIL_NOT_FINITE(p_out);
	Point n;
	n.pos = p_pos;
	n.in = p_in;
	n.out = p_out;
	if (p_atpos >= 0 && p_atpos < points.size())
		points.insert(p_atpos, n);
	else
		points.push_back(n);
	_changed();
}

void Curve2D::set_point_pos(int p_index, const Vector2 &p_pos) {
	ERR_FAIL_INDEX(p_index, points.size());
	ERR_FAIL_NOT_FINITE(p_pos);
	points[p_index].pos = p_pos;
	_changed();
}

Vector2 Curve2D::get_point_pos(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, points.size(), Vector2());
	return points[p_index].pos;
}

void Curve2D::set_point_in(int p_index, const Vector2 &p_in) {
	ERR_FAIL_INDEX(p_index, points.size());
	ERR_FAIL_NOT_FINITE(p_in);
	points[p_index].in = p_in;
	_changed();
}

Vector2 Curve2D::get_point_in(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, points.size(), Vector2());
	return points[p_index].in;
}

void Curve2D::set_point_out(int p_index, const Vector2 &p_out) {
	ERR_FAIL_INDEX(p_index, points.size());
	ERR_FAIL_NOT_FINITE(p_out);
	points[p_index].out = p_out;
	_changed();
}

Vector2 Curve2D::get_point_out(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, points.size(), Vector2());
	return points[p_index].out;
}

void Curve2D::remove_point(int p_index) {
	ERR_FAIL_INDEX(p_index, points.size());
	points.remove(p_index);
	_changed();
}

Vector2 Curve2D::interpolate(int p_index, float p_offset) const {
	int pc = points.size();
	ERR_FAIL_COND_SQUEEZED_V(pc == 0, Vector2());
	return interpolate_points<Vector2>(points, p_index, p_offset);
}

Vector2 Curve2D::interpolatef(real_t p_findex) const {
	int index;
	float offset;
	split_findex(p_findex, points.size(), index, offset);
	return interpolate(index, offset);
}

void Curve2D::set_bake_interval(float p_tolerance) {
	bake_interval = p_tolerance;
	_changed();
}

void Curve2D::_bake() const {
	if (!cache_dirty)
		return;
	cache_dirty = false;
	baked_length = 0;
	baked_read = DVector<Vector2>::Read(); // the block is rewritten below
	int n = points.size();
	if (n == 0) {
		baked_points.resize(0);
		return;
	}
	const Point *pts = points.ptr();
	List<Vector2> list;
	list.push_back(pts[0].pos);
	if (n > 1) {
		float interval = effective_interval(bake_interval, control_reach<Vector2>(pts, n), 5.0);
		Vector2 q0 = bake_walk<Vector2>(pts, n, interval, [&list](const Vector2 &p_q, int, float) { list.push_back(p_q); });
		Vector2 last = pts[n - 1].pos;
		baked_length = float(list.size() - 1) * interval + q0.distance_to(last);
		list.push_back(last);
		baked_interval = interval;
	}

	if (!fill_array(baked_points, list)) {
		baked_length = 0;
		cache_dirty = true; // baked again once the pool has room
		return;
	}
	baked_read = baked_points.read();
}

float Curve2D::get_baked_length() const {
	_bake();
	return baked_length;
}

Vector2 Curve2D::interpolate_baked(float p_offset, bool p_cubic) const {
	_bake();
	int pc = baked_points.size();
	ERR_FAIL_COND_SQUEEZED_V(pc == 0, Vector2());
	return baked_lookup(baked_read.ptr(), pc, baked_length, baked_interval, p_offset, p_cubic);
}

DVector<Vector2> Curve2D::get_baked_points() const {
	_bake();
	return baked_points;
}

void Curve2D::_bake_segment2d(Map<float, Vector2> &r_bake, float p_begin, float p_end, const Vector2 &p_a, const Vector2 &p_out, const Vector2 &p_b, const Vector2 &p_in, int p_depth, int p_max_depth, float p_tol) const {
	Point a, b;
	a.pos = p_a;
	a.out = p_out;
	b.pos = p_b;
	b.in = p_in;
	bake_segment(r_bake, Segment<Vector2>(a, b), p_begin, p_end, p_depth, p_max_depth, Math::cos(Math::deg2rad(p_tol)));
}

DVector<Vector2> Curve2D::tesselate(int p_max_stages, float p_tolerance) const {
	return tesselate_points<Vector2>(points.ptr(), points.size(), p_max_stages, p_tolerance);
}

Dictionary Curve2D::_get_data() const {
	Dictionary dc;
	DVector<Vector2> d;
	// With no room left in the pool nothing is handed out: the loader
	// reports a dictionary without points, where a part would load silently.
	ERR_FAIL_COND_V(d.resize_for_overwrite(points.size() * 3) != OK, Dictionary());
	if (points.size()) {
		DVector<Vector2>::Write w = d.write();
		for (int i = 0; i < points.size(); i++) {
			w[i * 3 + 0] = points[i].in;
			w[i * 3 + 1] = points[i].out;
			w[i * 3 + 2] = points[i].pos;
		}
	}
	dc["points"] = d;
	return dc;
}

void Curve2D::_set_data(const Dictionary &p_data) {
	ERR_FAIL_COND(!p_data.has("points"));
	DVector<Vector2> rp = p_data["points"];
	int pc = rp.size();
	ERR_FAIL_COND_SQUEEZED(pc % 3 != 0);
	ERR_FAIL_NOT_FINITE(rp);
	ERR_FAIL_COND(points.resize(pc / 3) != OK);
	DVector<Vector2>::Read r = rp.read();
	for (int i = 0; i < points.size(); i++) {
		points[i].in = r[i * 3 + 0];
		points[i].out = r[i * 3 + 1];
		points[i].pos = r[i * 3 + 2];
	}
	cache_dirty = true;
}

void Curve2D::_bind_methods() {
	ObjectTypeDB::bind_method("get_point_count", &Curve2D::get_point_count);
	ObjectTypeDB::bind_method("add_point", &Curve2D::add_point, Vector2(), Vector2(), -1);
	ObjectTypeDB::bind_method("set_point_pos", &Curve2D::set_point_pos);
	ObjectTypeDB::bind_method("get_point_pos", &Curve2D::get_point_pos);
	ObjectTypeDB::bind_method("set_point_in", &Curve2D::set_point_in);
	ObjectTypeDB::bind_method("get_point_in", &Curve2D::get_point_in);
	ObjectTypeDB::bind_method("set_point_out", &Curve2D::set_point_out);
	ObjectTypeDB::bind_method("get_point_out", &Curve2D::get_point_out);
	ObjectTypeDB::bind_method("remove_point", &Curve2D::remove_point);
	ObjectTypeDB::bind_method("interpolate", &Curve2D::interpolate);
	ObjectTypeDB::bind_method("interpolatef", &Curve2D::interpolatef);
	ObjectTypeDB::bind_method("set_bake_interval", &Curve2D::set_bake_interval);
	ObjectTypeDB::bind_method("get_bake_interval", &Curve2D::get_bake_interval);
	ObjectTypeDB::bind_method("get_baked_length", &Curve2D::get_baked_length);
	ObjectTypeDB::bind_method("interpolate_baked", &Curve2D::interpolate_baked, false);
	ObjectTypeDB::bind_method("get_baked_points", &Curve2D::get_baked_points);
	ObjectTypeDB::bind_method("tesselate", &Curve2D::tesselate, 5, 4);
	ObjectTypeDB::bind_method("_get_data", &Curve2D::_get_data);
	ObjectTypeDB::bind_method("_set_data", &Curve2D::_set_data);

	ObjectTypeDB::add_property("Curve2D", PropertyInfo(Variant::REAL, "bake_interval", PROPERTY_HINT_RANGE, "0.01,512,0.01"), "set_bake_interval", "get_bake_interval");
	ObjectTypeDB::add_property("Curve2D", PropertyInfo(Variant::DICTIONARY, "_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_data", "_get_data");
}

Curve2D::~Curve2D() {
	baked_read = DVector<Vector2>::Read();
}

/* ------------------------------------------------------------ Curve3D */

void Curve3D::_changed() {
	cache_dirty = true;
	emit_changed();
}

void Curve3D::add_point(const Vector3 &p_pos, const Vector3 &p_in, const Vector3 &p_out, int p_atpos) {
	ERR_FAIL_NOT_FINITE(p_pos);
	ERR_FAIL_NOT_FINITE(p_in);
	ERR_FAIL_NOT_FINITE(p_out);
	Point n;
	n.pos = p_pos;
	n.in = p_in;
	n.out = p_out;
	if (p_atpos >= 0 && p_atpos < points.size())
		points.insert(p_atpos, n);
	else
		points.push_back(n);
	_changed();
}

void Curve3D::set_point_pos(int p_index, const Vector3 &p_pos) {
	ERR_FAIL_INDEX(p_index, points.size());
	ERR_FAIL_NOT_FINITE(p_pos);
	points[p_index].pos = p_pos;
	_changed();
}

Vector3 Curve3D::get_point_pos(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, points.size(), Vector3());
	return points[p_index].pos;
}

void Curve3D::set_point_tilt(int p_index, float p_tilt) {
	ERR_FAIL_INDEX(p_index, points.size());
	ERR_FAIL_NOT_FINITE(p_tilt);
	points[p_index].tilt = p_tilt;
	_changed();
}

float Curve3D::get_point_tilt(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, points.size(), 0);
	return points[p_index].tilt;
}

void Curve3D::set_point_in(int p_index, const Vector3 &p_in) {
	ERR_FAIL_INDEX(p_index, points.size());
	ERR_FAIL_NOT_FINITE(p_in);
	points[p_index].in = p_in;
	_changed();
}

Vector3 Curve3D::get_point_in(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, points.size(), Vector3());
	return points[p_index].in;
}

void Curve3D::set_point_out(int p_index, const Vector3 &p_out) {
	ERR_FAIL_INDEX(p_index, points.size());
	ERR_FAIL_NOT_FINITE(p_out);
	points[p_index].out = p_out;
	_changed();
}

Vector3 Curve3D::get_point_out(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, points.size(), Vector3());
	return points[p_index].out;
}

void Curve3D::remove_point(int p_index) {
	ERR_FAIL_INDEX(p_index, points.size());
	points.remove(p_index);
	_changed();
}

Vector3 Curve3D::interpolate(int p_index, float p_offset) const {
	int pc = points.size();
	ERR_FAIL_COND_SQUEEZED_V(pc == 0, Vector3());
	return interpolate_points<Vector3>(points, p_index, p_offset);
}

Vector3 Curve3D::interpolatef(real_t p_findex) const {
	int index;
	float offset;
	split_findex(p_findex, points.size(), index, offset);
	return interpolate(index, offset);
}

void Curve3D::set_bake_interval(float p_tolerance) {
	bake_interval = p_tolerance;
	_changed();
}

void Curve3D::_bake() const {
	if (!cache_dirty)
		return;
	cache_dirty = false;
	baked_length = 0;
	baked_read = DVector<Vector3>::Read(); // the blocks are rewritten below
	baked_tilt_read = DVector<float>::Read();
	int n = points.size();
	if (n == 0) {
		baked_points.resize(0);
		baked_tilts.resize(0);
		return;
	}
	const Point *pts = points.ptr();
	List<Vector3> list;
	List<float> tilts;
	list.push_back(pts[0].pos);
	tilts.push_back(pts[0].tilt);
	if (n > 1) {
		float interval = effective_interval(bake_interval, control_reach<Vector3>(pts, n), 0.2);
		// Tilts follow the segment parameter of each baked point, not its distance.
		Vector3 q0 = bake_walk<Vector3>(pts, n, interval, [&](const Vector3 &p_q, int p_segment, float p_t) {
			list.push_back(p_q);
			float t0 = pts[p_segment].tilt;
			tilts.push_back(t0 + (pts[p_segment + 1].tilt - t0) * p_t);
		});
		Vector3 last = pts[n - 1].pos;
		baked_length = float(list.size() - 1) * interval + q0.distance_to(last);
		list.push_back(last);
		tilts.push_back(pts[n - 1].tilt);
		baked_interval = interval;
	}

	if (!fill_array(baked_points, list) || !fill_array(baked_tilts, tilts)) {
		baked_points.resize(0);
		baked_tilts.resize(0);
		baked_length = 0;
		cache_dirty = true; // baked again once the pool has room
		return;
	}
	baked_read = baked_points.read();
	baked_tilt_read = baked_tilts.read();
}

float Curve3D::get_baked_length() const {
	_bake();
	return baked_length;
}

Vector3 Curve3D::interpolate_baked(float p_offset, bool p_cubic) const {
	_bake();
	int pc = baked_points.size();
	ERR_FAIL_COND_SQUEEZED_V(pc == 0, Vector3());
	return baked_lookup(baked_read.ptr(), pc, baked_length, baked_interval, p_offset, p_cubic);
}

float Curve3D::interpolate_baked_tilt(float p_offset) const {
	_bake();
	int pc = baked_tilts.size();
	ERR_FAIL_COND_SQUEEZED_V(pc == 0, 0);
	const float *r = baked_tilt_read.ptr();
	if (pc == 1)
		return r[0];
	int idx;
	float frac;
	if (!baked_step(p_offset, pc, baked_length, baked_interval, idx, frac))
		return r[idx];
	return r[idx] + (r[idx + 1] - r[idx]) * frac;
}

DVector<Vector3> Curve3D::get_baked_points() const {
	_bake();
	return baked_points;
}

DVector<float> Curve3D::get_baked_tilts() const {
	_bake();
	return baked_tilts;
}

void Curve3D::_bake_segment3d(Map<float, Vector3> &r_bake, float p_begin, float p_end, const Vector3 &p_a, const Vector3 &p_out, const Vector3 &p_b, const Vector3 &p_in, int p_depth, int p_max_depth, float p_tol) const {
	Point a, b;
	a.pos = p_a;
	a.out = p_out;
	b.pos = p_b;
	b.in = p_in;
	bake_segment(r_bake, Segment<Vector3>(a, b), p_begin, p_end, p_depth, p_max_depth, Math::cos(Math::deg2rad(p_tol)));
}

DVector<Vector3> Curve3D::tesselate(int p_max_stages, float p_tolerance) const {
	return tesselate_points<Vector3>(points.ptr(), points.size(), p_max_stages, p_tolerance);
}

Dictionary Curve3D::_get_data() const {
	Dictionary dc;
	DVector<Vector3> d;
	DVector<float> t;
	// As Curve2D's: no part of the points when the pool has no room.
	ERR_FAIL_COND_V(d.resize_for_overwrite(points.size() * 3) != OK, Dictionary());
	ERR_FAIL_COND_V(t.resize_for_overwrite(points.size()) != OK, Dictionary());
	if (points.size()) {
		DVector<Vector3>::Write w = d.write();
		DVector<float>::Write wt = t.write();
		for (int i = 0; i < points.size(); i++) {
			w[i * 3 + 0] = points[i].in;
			w[i * 3 + 1] = points[i].out;
			w[i * 3 + 2] = points[i].pos;
			wt[i] = points[i].tilt;
		}
	}
	dc["points"] = d;
	dc["tilts"] = t;
	return dc;
}

void Curve3D::_set_data(const Dictionary &p_data) {
	ERR_FAIL_COND(!p_data.has("points"));
	ERR_FAIL_COND(!p_data.has("tilts"));
	DVector<Vector3> rp = p_data["points"];
	int pc = rp.size();
	ERR_FAIL_COND_SQUEEZED(pc % 3 != 0);
	ERR_FAIL_NOT_FINITE(rp);
	DVector<float> rt = p_data["tilts"];
	int tc = rt.size();
	ERR_FAIL_NOT_FINITE(rt);
	ERR_FAIL_COND(points.resize(pc / 3) != OK);
	DVector<Vector3>::Read r = rp.read();
	DVector<float>::Read rtr = rt.read();
	for (int i = 0; i < points.size(); i++) {
		points[i].in = r[i * 3 + 0];
		points[i].out = r[i * 3 + 1];
		points[i].pos = r[i * 3 + 2];
		// Short "tilts" leave the points past them level.
		points[i].tilt = i < tc ? rtr[i] : 0;
	}
	cache_dirty = true;
}

void Curve3D::_bind_methods() {
	ObjectTypeDB::bind_method("get_point_count", &Curve3D::get_point_count);
	ObjectTypeDB::bind_method("add_point", &Curve3D::add_point, Vector3(), Vector3(), -1);
	ObjectTypeDB::bind_method("set_point_pos", &Curve3D::set_point_pos);
	ObjectTypeDB::bind_method("get_point_pos", &Curve3D::get_point_pos);
	ObjectTypeDB::bind_method("set_point_tilt", &Curve3D::set_point_tilt);
	ObjectTypeDB::bind_method("get_point_tilt", &Curve3D::get_point_tilt);
	ObjectTypeDB::bind_method("set_point_in", &Curve3D::set_point_in);
	ObjectTypeDB::bind_method("get_point_in", &Curve3D::get_point_in);
	ObjectTypeDB::bind_method("set_point_out", &Curve3D::set_point_out);
	ObjectTypeDB::bind_method("get_point_out", &Curve3D::get_point_out);
	ObjectTypeDB::bind_method("remove_point", &Curve3D::remove_point);
	ObjectTypeDB::bind_method("interpolate", &Curve3D::interpolate);
	ObjectTypeDB::bind_method("interpolatef", &Curve3D::interpolatef);
	ObjectTypeDB::bind_method("set_bake_interval", &Curve3D::set_bake_interval);
	ObjectTypeDB::bind_method("get_bake_interval", &Curve3D::get_bake_interval);
	ObjectTypeDB::bind_method("get_baked_length", &Curve3D::get_baked_length);
	ObjectTypeDB::bind_method("interpolate_baked", &Curve3D::interpolate_baked, false);
	ObjectTypeDB::bind_method("get_baked_points", &Curve3D::get_baked_points);
	ObjectTypeDB::bind_method("get_baked_tilts", &Curve3D::get_baked_tilts);
	ObjectTypeDB::bind_method("tesselate", &Curve3D::tesselate, 5, 4);
	ObjectTypeDB::bind_method("_get_data", &Curve3D::_get_data);
	ObjectTypeDB::bind_method("_set_data", &Curve3D::_set_data);

	ObjectTypeDB::add_property("Curve3D", PropertyInfo(Variant::REAL, "bake_interval", PROPERTY_HINT_RANGE, "0.01,512,0.01"), "set_bake_interval", "get_bake_interval");
	ObjectTypeDB::add_property("Curve3D", PropertyInfo(Variant::DICTIONARY, "_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_data", "_get_data");
}

Curve3D::~Curve3D() {
	baked_read = DVector<Vector3>::Read();
	baked_tilt_read = DVector<float>::Read();
}
