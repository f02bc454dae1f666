// The curve and colour-ramp hot paths beside plain std:: code doing the same
// work: 10^4 baked-curve lookups by distance on a 1,000-point curve against a
// binary search plus lerp over a std::vector of the same baked points; the
// bake of that curve against the same walk of Bezier evaluations into a
// std::vector; 10^6 colour-ramp lookups against std::upper_bound plus lerp.
// Materials and shader files: 10^5 fixed-material parameters set through the
// property interface, through set_parameter, and as a plain struct store plus
// the same server call; a 2,000-line ".shd" file loaded against reading its
// lines with FileAccess::get_line.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench/support/scene_setup.h"
#include "core/os/file_access.h"
#include "scene/resources/color_ramp.h"
#include "scene/resources/curve.h"
#include "scene/resources/material.h"
#include "scene/resources/shader.h"
#include "servers/visual_server.h"
#include "tests/support/temp_folder.h"

namespace {

// Both sides of each pair of curve benchmarks build their own curve from these two constants, and
// the hand-written bake tests distances against INTERVAL too, so changing either value moves both
// sides together.
const int CURVE_POINTS = 1000;
const float INTERVAL = 5;

/* A winding path: points 30 to 70 apart, smooth through each. */
Ref<Curve2D> make_curve() {
	// The seed is fixed, so each call in one build returns the same path and the engine and the
	// plain loop work on equal curves.
	std::mt19937 rng(88);
	std::uniform_real_distribution<float> turn(-0.8f, 0.8f), step(30, 70), reach(5, 20);
	Ref<Curve2D> c = memnew(Curve2D);
	Vector2 at;
	float heading = 0;
	for (int i = 0; i < CURVE_POINTS; i++) {
		// Turns add up: each step bends the path by at most 0.8 radians, about 46 degrees, from
		// the direction of the step before.
		heading += turn(rng);
		Vector2 dir(std::cos(heading), std::sin(heading));
		at += dir * step(rng);
		// The in and out handles lie on one line through the point, with equal lengths and
		// opposite signs, which is what keeps the tangent continuous there.
		Vector2 handle = dir * reach(rng);
		c->add_point(at, -handle, handle);
	}
	c->set_bake_interval(INTERVAL);
	return c;
}

// Draws p_n values evenly from 0 up to p_max. The seed is a parameter so that two benchmarks can
// ask for the same sequence: equal p_n, p_max and p_seed give equal offsets.
std::vector<float> random_offsets(int p_n, float p_max, unsigned p_seed) {
	std::mt19937 rng(p_seed);
	std::uniform_real_distribution<float> u(0, p_max);
	std::vector<float> v(p_n);
	for (float &x : v)
		x = u(rng);
	return v;
}

/* ------------------------------------------------------------ lookups */

void CurveLookup_Engine(benchmark::State &state) {
	Ref<Curve2D> c = make_curve();
	// Asking for the baked length here makes the curve bake before the timed loop, so the rounds
	// below measure lookups alone.
	const std::vector<float> offsets = random_offsets(10000, c->get_baked_length(), 1);
	for (auto _ : state) {
		// The sum goes to DoNotOptimize after the inner loop; without a use of the results the
		// compiler could drop the lookups.
		Vector2 sum;
		for (float o : offsets)
			sum += c->interpolate_baked(o);
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * offsets.size());
}

// Does by hand what the engine's lookup answers: it starts from the engine's own baked points,
// stores the running distance of each in along, then finds the segment holding an offset by binary
// search and interpolates inside it.
void CurveLookup_Std(benchmark::State &state) {
	Ref<Curve2D> c = make_curve();
	DVector<Vector2> baked = c->get_baked_points();
	std::vector<Vector2> pts;
	std::vector<float> along; // distance of each baked point from the first
	float total = 0;
	// Builds along in ascending order from 0, as the binary search needs. Points 5 apart give 0,
	// 5, 10 and so on. The distance is taken before the push, while pts.back() is still the
	// previous point.
	for (int i = 0; i < baked.size(); i++) {
		if (i)
			total += baked[i].distance_to(pts.back());
		pts.push_back(baked[i]);
		along.push_back(total);
	}
	// Uses the same count and seed as the engine's benchmark, with the length summed here as the
	// upper end.
	const std::vector<float> offsets = random_offsets(10000, total, 1);
	for (auto _ : state) {
		Vector2 sum;
		for (float o : offsets) {
			// upper_bound gives the first entry greater than o. With distances 0, 5, 10 and o = 7
			// that is index 2, so lo is 1 and t = (7 - 5) / (10 - 5) = 0.4.
			size_t hi = std::upper_bound(along.begin(), along.end(), o) - along.begin();
			// An offset equal to the full length has no greater entry and would give hi =
			// pts.size(), one past the end; the clamp turns it into the last segment. The lower
			// bound of 1 keeps lo from wrapping below zero.
			hi = std::min(std::max<size_t>(hi, 1), pts.size() - 1);
			size_t lo = hi - 1;
			float t = (o - along[lo]) / (along[hi] - along[lo]);
			sum += pts[lo] + (pts[hi] - pts[lo]) * t;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * offsets.size());
}

/* ------------------------------------------------------------ bakes */

void CurveBake_Engine(benchmark::State &state) {
	Ref<Curve2D> c = make_curve();
	for (auto _ : state) {
		c->set_bake_interval(INTERVAL); // marks the cache
		// Reading the length is what triggers the bake of the curve marked on the line before.
		// Without that marking, later rounds would find the cache ready and measure next to
		// nothing.
		benchmark::DoNotOptimize(c->get_baked_length());
	}
	// Items are baked points rather than curve points, the same unit that CurveBake_Std counts
	// with made.
	state.SetItemsProcessed(state.iterations() * c->get_baked_points().size());
}

Vector2 bezier(const Vector2 &p0, const Vector2 &p1, const Vector2 &p2, const Vector2 &p3, float t) {
	float s = 1 - t;
	return p0 * (s * s * s) + p1 * (3 * s * s * t) + p2 * (3 * s * t * t) + p3 * (t * t * t);
}

/* The same walk: parameter steps of 0.1, ten halvings to the next point one
 * interval from the last, straight into a vector. */
void CurveBake_Std(benchmark::State &state) {
	Ref<Curve2D> c = make_curve();
	const int n = c->get_point_count();
	// The points are copied out of the curve before timing, so the walk reads plain vectors and
	// pays nothing for the accessors. The handles in in and out are relative to their point.
	std::vector<Vector2> pos(n), in(n), out(n);
	for (int i = 0; i < n; i++) {
		pos[i] = c->get_point_pos(i);
		in[i] = c->get_point_in(i);
		out[i] = c->get_point_out(i);
	}
	// Outlives the loop because the item count is set after it; each round produces the same
	// number of points.
	size_t made = 0;
	for (auto _ : state) {
		std::vector<Vector2> baked;
		// q0 is the last point baked. It is carried over from one curve segment to the next, so
		// the spacing continues across the joints instead of starting again at each.
		Vector2 q0 = pos[0];
		baked.push_back(q0);
		for (int i = 0; i + 1 < n; i++) {
			// The handles are offsets, so they are added to their points to get the two inner
			// control points: the out handle of this point and the in handle of the next.
			Vector2 p0 = pos[i], p1 = pos[i] + out[i], p2 = pos[i + 1] + in[i + 1], p3 = pos[i + 1];
			float p = 0;
			// On entry to each pass the curve at p lies no farther than INTERVAL from q0. The walk
			// either moves p on by a step or, when the step's end is too far, bakes a point and
			// goes on from there.
			while (p < 1) {
				// The cap makes the last step end exactly at 1, the segment's end, so the loop
				// stops and the next segment starts where this one ended.
				float np = std::min(p + 0.1f, 1.0f);
				// The distance is the straight line from the last baked point, not the length
				// along the curve.
				if (q0.distance_to(bezier(p0, p1, p2, p3, np)) > INTERVAL) {
					// The wanted parameter lies between p, still within the interval, and np,
					// already beyond it. Each halving keeps that bracket: a midpoint too far away
					// becomes hi, any other becomes lo. Ten halvings shrink a bracket of 0.1 to
					// about 0.0001.
					float lo = p, hi = np, mid = (lo + hi) / 2;
					Vector2 q;
					for (int j = 0; j < 10; j++) {
						q = bezier(p0, p1, p2, p3, mid);
						(q0.distance_to(q) > INTERVAL ? hi : lo) = mid;
						// mid is renewed after its test, so when the loop ends q belongs to the
						// last parameter tested and mid is the centre of the final bracket, 0.1 /
						// 2048 away when the step was a full 0.1.
						mid = (lo + hi) / 2;
					}
					q0 = q;
					baked.push_back(q0);
					// The walk resumes inside the same segment, so one stretch of 0.1 can yield
					// several points when the curve moves fast there. mid is greater than the old
					// p, so the loop makes progress.
					p = mid;
				} else {
					p = np;
				}
			}
		}
		// The curve's end is added whatever its distance from q0, so the last gap can be shorter
		// than INTERVAL.
		baked.push_back(pos[n - 1]);
		made = baked.size();
		benchmark::DoNotOptimize(baked.data());
	}
	state.SetItemsProcessed(state.iterations() * made);
}

/* ------------------------------------------------------------ ramps */

Ref<ColorRamp> make_ramp() {
	Ref<ColorRamp> r = memnew(ColorRamp);
	// The offsets ascend, and none lies at 0 or 1, so lookups below 0.1 or above 0.9 fall outside
	// the points and exercise the ends of the ramp.
	const float offsets[] = { 0.1f, 0.3f, 0.45f, 0.6f, 0.8f, 0.9f };
	// Red rises from 0 at the first point to 5/6 at the last, so the red channel summed by the
	// benchmarks depends on where each lookup lands.
	for (int i = 0; i < 6; i++)
		r->add_point(offsets[i], Color(i / 6.0f, 1 - i / 6.0f, 0.5f, 1));
	r->get_color_at_offset(0); // sorted once
	return r;
}

void RampLookup_Engine(benchmark::State &state) {
	Ref<ColorRamp> r = make_ramp();
	// Values from 0 to 1.2 less the 0.1 taken off in the loop give lookups from -0.1 to 1.1,
	// covering both sides beyond the ramp's points. RampLookup_Std draws the same sequence.
	const std::vector<float> offsets = random_offsets(1000000, 1.2f, 2);
	for (auto _ : state) {
		float sum = 0;
		for (float o : offsets)
			sum += r->get_color_at_offset(o - 0.1f).r;
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * offsets.size());
}

void RampLookup_Std(benchmark::State &state) {
	Ref<ColorRamp> r = make_ramp();
	std::vector<float> xs;
	std::vector<Color> cs;
	// The points are copied in the ramp's own order. upper_bound needs xs ascending, which holds
	// because make_ramp adds them that way.
	for (int i = 0; i < r->get_points_count(); i++) {
		xs.push_back(r->get_offset(i));
		cs.push_back(r->get_color(i));
	}
	const std::vector<float> offsets = random_offsets(1000000, 1.2f, 2);
	for (auto _ : state) {
		float sum = 0;
		for (float o : offsets) {
			float x = o - 0.1f;
			// For x = 0.35 the first greater offset is 0.45, so hi = 2 and t = (0.35 - 0.3) / 0.15
			// = 1/3. Red is then 1/6 + 1/6 * 1/3, about 0.22.
			size_t hi = std::upper_bound(xs.begin(), xs.end(), x) - xs.begin();
			Color c;
			// An x before the first point takes the first colour, and one at or past the last
			// point takes the last colour. Both cases must be split off, since hi - 1 or hi would
			// be out of range below.
			if (hi == 0) {
				c = cs.front();
			} else if (hi == xs.size()) {
				c = cs.back();
			} else {
				float t = (x - xs[hi - 1]) / (xs[hi] - xs[hi - 1]);
				const Color &a = cs[hi - 1], &b = cs[hi];
				c = Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t);
			}
			sum += c.r;
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * offsets.size());
}

/* ---------------------------------------------------- fixed-material parameters */

const int MATERIAL_SETS = 100000;

// Builds the values before timing, already wrapped as Variants, so no round pays for the wrapping.
// Red runs through 256 levels, so neighbouring values differ, also where the level drops from 255
// to 0.
std::vector<Variant> colours() {
	std::vector<Variant> v;
	for (int i = 0; i < MATERIAL_SETS; i++)
		v.push_back(Color((i % 256) / 255.0f, 0.5f, 0.25f, 1));
	return v;
}

void FixedParam_Property(benchmark::State &state) {
	bench_scene_setup();
	Ref<FixedMaterial> m = memnew(FixedMaterial);
	const std::vector<Variant> values = colours();
	// The name is made once, outside the loop; a literal passed to set would be turned into a
	// StringName on each call and that cost would be counted.
	const StringName name = "params/diffuse";
	for (auto _ : state) {
		for (const Variant &c : values)
			m->set(name, c);
	}
	state.SetItemsProcessed(state.iterations() * values.size());
}

// Same values and same parameter as FixedParam_Property, but addressed by enum value, so the
// difference between the two is what the route through the property name costs.
void FixedParam_Direct(benchmark::State &state) {
	bench_scene_setup();
	Ref<FixedMaterial> m = memnew(FixedMaterial);
	const std::vector<Variant> values = colours();
	for (auto _ : state) {
		for (const Variant &c : values)
			m->set_parameter(FixedMaterial::PARAM_DIFFUSE, c);
	}
	state.SetItemsProcessed(state.iterations() * values.size());
}

/* The floor: what any material must do, keep the value and tell the server. */
struct PlainFixedMaterial {
	// Only a handle: the struct has no destructor that frees it, so the benchmark creates the
	// server's material and frees it by hand.
	RID material;
	Variant params[FixedMaterial::PARAM_MAX];
};

void FixedParam_StructStore(benchmark::State &state) {
	bench_scene_setup();
	PlainFixedMaterial m;
	m.material = VisualServer::get_singleton()->fixed_material_create();
	const std::vector<Variant> values = colours();
	VisualServer *vs = VisualServer::get_singleton();
	for (auto _ : state) {
		for (const Variant &c : values) {
			// The two steps of the floor: a Variant assignment into the array and the server call,
			// made for each value with no comparison to what was stored before.
			m.params[FixedMaterial::PARAM_DIFFUSE] = c;
			vs->fixed_material_set_param(m.material, VisualServer::FIXED_MATERIAL_PARAM_DIFFUSE, c);
		}
	}
	state.SetItemsProcessed(state.iterations() * values.size());
	// Comes after the timed loop, when no more calls use the handle.
	vs->free(m.material);
}

/* ---------------------------------------------------------------- shader files */

const int SHADER_LINES = 2000;

/* A file of the usual shape: a few parameters, then vertex and fragment code. */
const TempFolder &shader_folder() {
	// Function statics: the folder is made and the file written on the first call, and later
	// calls, from either shader benchmark, reuse them. The lambda below can name folder without a
	// capture because it is static.
	static TempFolder folder("bench-shd");
	static bool written = [] {
		// This opening text has six lines, which is why the loop below starts at 6.
		std::string text = "[params]\ngain = 0.5 ; how much\ntint = #ff8000\naxis = vec3(0,1,0)\nbasis = xform()\n[vertex]\n";
		for (int i = 6; i < SHADER_LINES / 2; i++)
			text += "\tVERTEX = VERTEX + vec3(" + std::to_string(i) + ".0, 0.0, 0.0) * gain;\n";
		text += "[fragment]\n";
		for (int i = SHADER_LINES / 2 + 1; i < SHADER_LINES; i++)
			text += "\tDIFFUSE = DIFFUSE * tint + vec3(" + std::to_string(i) + ".0);\n";
		folder.write("bench.shd", text);
		return true;
	}();
	(void)written;
	return folder;
}

void ShaderFile_Load(benchmark::State &state) {
	bench_scene_setup();
	const String path = shader_folder().str("bench.shd");
	// The format's loader is called directly rather than through ResourceLoader, so choosing a
	// loader for the path is no part of the time.
	ResourceFormatLoaderShader loader;
	for (auto _ : state) {
		Error err;
		RES shader = loader.load(path, "", &err);
		if (err != OK)
			state.SkipWithError("load failed");
		benchmark::DoNotOptimize(shader);
	}
	state.SetItemsProcessed(state.iterations() * SHADER_LINES);
}

void ShaderFile_GetLine(benchmark::State &state) {
	bench_scene_setup();
	const String path = shader_folder().str("bench.shd");
	for (auto _ : state) {
		FileAccess *f = FileAccess::open(path, FileAccess::READ);
		int length = 0;
		// Reads to the end without keeping any line; the summed lengths only give the reads a
		// visible result.
		while (!f->eof_reached())
			length += f->get_line().length();
		// The object returned by open belongs to the caller, so each round deletes its own.
		memdelete(f);
		benchmark::DoNotOptimize(length);
	}
	state.SetItemsProcessed(state.iterations() * SHADER_LINES);
}

} // namespace

BENCHMARK(CurveLookup_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(CurveLookup_Std)->Unit(benchmark::kMicrosecond);
BENCHMARK(CurveBake_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(CurveBake_Std)->Unit(benchmark::kMicrosecond);
BENCHMARK(RampLookup_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(RampLookup_Std)->Unit(benchmark::kMillisecond);
BENCHMARK(FixedParam_Property)->Unit(benchmark::kMillisecond);
BENCHMARK(FixedParam_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(FixedParam_StructStore)->Unit(benchmark::kMillisecond);
BENCHMARK(ShaderFile_Load)->Unit(benchmark::kMicrosecond);
BENCHMARK(ShaderFile_GetLine)->Unit(benchmark::kMicrosecond);

// Themes and fonts: about 10^6 theme lookups (style box, colour and constant
// on interned names, half of them missing and falling back to the default
// theme, as a control's lookup does) against a two-level
// std::unordered_map<std::string, ...> of the same keys with the same
// fallback; measuring a 10,000-character string with a bitmap font against a
// plain loop summing advances from a std::unordered_map<char32_t, float>.
#include <string>
#include <unordered_map>

#include "scene/resources/font.h"
#include "scene/resources/theme.h"

namespace {

const int THEME_TYPES = 40;
const int THEME_NAMES = 25;
const int THEME_PASSES = 333; // three lookups a key: about 10^6 in all

// Four parallel arrays: index i is the same key in all of them, as interned names for the engine's
// theme and as plain strings for the standard maps.
struct ThemeKeys {
	std::vector<StringName> names, types;
	std::vector<std::string> name_texts, type_texts;
};

/* 1,000 keys in a random order; the odd names are only in the default theme. */
const ThemeKeys &theme_keys() {
	static ThemeKeys keys = [] {
		ThemeKeys k;
		std::vector<std::pair<int, int>> order;
		for (int t = 0; t < THEME_TYPES; t++) {
			for (int n = 0; n < THEME_NAMES; n++)
				order.push_back({ t, n });
		}
		// The fixed seed gives both benchmarks one and the same order, in which neighbouring keys
		// mostly belong to different types, so the walk does not go through one type at a time.
		std::shuffle(order.begin(), order.end(), std::mt19937(75));
		for (const auto &o : order) {
			std::string type = "Control" + std::to_string(o.first), name = "item_" + std::to_string(o.second);
			k.type_texts.push_back(type);
			k.name_texts.push_back(name);
			k.types.push_back(StringName(type.c_str()));
			k.names.push_back(StringName(name.c_str()));
		}
		return k;
	}();
	return keys;
}

void ThemeLookup_Engine(benchmark::State &state) {
	bench_scene_setup();
	const ThemeKeys &k = theme_keys();
	Ref<Theme> theme = memnew(Theme), def = memnew(Theme);
	Ref<StyleBox> style = memnew(StyleBoxFlat);
	for (size_t i = 0; i < k.names.size(); i++) {
		// Odd means the position in the shuffled order, not the number in the item's name. Of the
		// 1,000 keys 500 go only into theme and 500 only into def, so half of the lookups miss the
		// first theme.
		Theme *owner = (i % 2) ? def.ptr() : theme.ptr();
		owner->set_stylebox(k.names[i], k.types[i], style);
		owner->set_color(k.names[i], k.types[i], Color(1, 0, 0, 1));
		owner->set_constant(k.names[i], k.types[i], (int)i);
	}
	for (auto _ : state) {
		float sum = 0;
		for (int pass = 0; pass < THEME_PASSES; pass++) {
			for (size_t i = 0; i < k.names.size(); i++) {
				const StringName &n = k.names[i], &t = k.types[i];
				// A key in theme costs a has and a get there; a missing one costs a failed has and
				// then a get in def, which needs no test because each key is in one of the two.
				Ref<StyleBox> s = theme->has_stylebox(n, t) ? theme->get_stylebox(n, t) : def->get_stylebox(n, t);
				Color c = theme->has_color(n, t) ? theme->get_color(n, t) : def->get_color(n, t);
				int v = theme->has_constant(n, t) ? theme->get_constant(n, t) : def->get_constant(n, t);
				sum += c.r + (float)v + (s.is_valid() ? 1.0f : 0.0f);
			}
		}
		benchmark::DoNotOptimize(sum);
	}
	// 333 passes * 1,000 keys * 3 kinds make 999,000 items a round; a has with its get, or with
	// the fallback, counts as one.
	state.SetItemsProcessed(state.iterations() * THEME_PASSES * k.names.size() * 3);
}

/* The same store as a program would write it with the standard library. */
struct StdTheme {
	// The outer map is keyed by type and the inner one by name, the reverse of the order in which
	// find takes its arguments.
	template <class T>
	using Items = std::unordered_map<std::string, std::unordered_map<std::string, T>>;
	Items<Ref<StyleBox>> styles;
	Items<Color> colors;
	Items<int> constants;

	// Returns a pointer into the map, or null when the type or the name is missing. The pointer is
	// good for as long as that element stays in the map; the benchmark fills its maps before
	// timing and only reads them afterwards.
	template <class T>
	static const T *find(const Items<T> &p_items, const std::string &p_name, const std::string &p_type) {
		// find is used instead of the index operator, which would insert an empty entry for each
		// missing key and so change the store while it is measured.
		auto t = p_items.find(p_type);
		if (t == p_items.end())
			return nullptr;
		auto n = t->second.find(p_name);
		return n == t->second.end() ? nullptr : &n->second;
	}
};

void ThemeLookup_Std(benchmark::State &state) {
	bench_scene_setup();
	const ThemeKeys &k = theme_keys();
	StdTheme theme, def;
	Ref<StyleBox> style = memnew(StyleBoxFlat);
	for (size_t i = 0; i < k.names.size(); i++) {
		StdTheme &owner = (i % 2) ? def : theme;
		// The index operator creates the inner map when a type is met for the first time, then the
		// entry for the name.
		owner.styles[k.type_texts[i]][k.name_texts[i]] = style;
		owner.colors[k.type_texts[i]][k.name_texts[i]] = Color(1, 0, 0, 1);
		owner.constants[k.type_texts[i]][k.name_texts[i]] = (int)i;
	}
	for (auto _ : state) {
		float sum = 0;
		for (int pass = 0; pass < THEME_PASSES; pass++) {
			for (size_t i = 0; i < k.names.size(); i++) {
				const std::string &n = k.name_texts[i], &t = k.type_texts[i];
				const Ref<StyleBox> *sp = StdTheme::find(theme.styles, n, t);
				if (!sp)
					sp = StdTheme::find(def.styles, n, t);
				// Takes a counted reference, as the engine's benchmark does with the Ref it gets
				// back, so both sides pay for it.
				Ref<StyleBox> s = sp ? *sp : Ref<StyleBox>();
				const Color *cp = StdTheme::find(theme.colors, n, t);
				if (!cp)
					cp = StdTheme::find(def.colors, n, t);
				// Each key was stored in one of the two themes, so the colour given here for a
				// null pointer is not reached; it stands for what a lookup without any entry would
				// yield.
				Color c = cp ? *cp : Color(0, 0, 0, 1);
				const int *vp = StdTheme::find(theme.constants, n, t);
				if (!vp)
					vp = StdTheme::find(def.constants, n, t);
				int v = vp ? *vp : 0;
				sum += c.r + (float)v + (s.is_valid() ? 1.0f : 0.0f);
			}
		}
		benchmark::DoNotOptimize(sum);
	}
	state.SetItemsProcessed(state.iterations() * THEME_PASSES * k.names.size() * 3);
}

/* ---------------------------------------------------------------- fonts */

const int FONT_TEXT = 10000;

/* Printable ASCII with advances 4 to 12, and a 10,000-character text of it. */
std::vector<std::pair<char32_t, float>> font_advances() {
	std::vector<std::pair<char32_t, float>> out;
	// Covers the 95 characters from 32 to 126. The advance is 4 plus the remainder by 9: 'A' is
	// 65, 65 % 9 = 2, so it advances 6.
	for (char32_t c = 32; c < 127; c++)
		out.push_back({ c, 4.0f + (float)(c % 9) });
	return out;
}

String font_text() {
	std::mt19937 rng(140);
	// Both ends are included, so the range matches the characters of font_advances exactly and
	// each character of the text has an advance.
	std::uniform_int_distribution<int> pick(32, 126);
	String text;
	// The string's storage includes its terminating zero, hence one element more than the text has
	// characters; the last set writes that zero.
	text.resize(FONT_TEXT + 1);
	for (int i = 0; i < FONT_TEXT; i++)
		text.set(i, (CharType)pick(rng));
	text.set(FONT_TEXT, 0);
	return text;
}

void FontMeasure_Engine(benchmark::State &state) {
	bench_scene_setup();
	Ref<BitmapFont> font = memnew(BitmapFont);
	// Each glyph gets the advance that FontMeasure_Std puts in its map, so both sides add up the
	// same numbers.
	for (const auto &a : font_advances())
		font->add_char((CharType)a.first, -1, Rect2(0, 0, a.second, 12), Size2(), a.second);
	font->set_height(14);
	const String text = font_text();
	for (auto _ : state)
		benchmark::DoNotOptimize(font->get_string_size(text));
	state.SetItemsProcessed(state.iterations() * FONT_TEXT);
}

void FontMeasure_Std(benchmark::State &state) {
	std::unordered_map<char32_t, float> advances;
	for (const auto &a : font_advances())
		advances[a.first] = a.second;
	const String engine_text = font_text();
	// The text is copied to a plain string before timing, so the loop below does not read through
	// the engine's String. Copying FONT_TEXT characters leaves the terminator out.
	std::u32string text;
	for (int i = 0; i < FONT_TEXT; i++)
		text.push_back((char32_t)engine_text[i]);
	for (auto _ : state) {
		float width = 0;
		for (char32_t c : text) {
			auto found = advances.find(c);
			if (found != advances.end())
				width += found->second;
		}
		benchmark::DoNotOptimize(width);
	}
	state.SetItemsProcessed(state.iterations() * FONT_TEXT);
}

} // namespace

BENCHMARK(ThemeLookup_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(ThemeLookup_Std)->Unit(benchmark::kMillisecond);
BENCHMARK(FontMeasure_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(FontMeasure_Std)->Unit(benchmark::kMicrosecond);

// The built-in theme, built at every start: make_default_theme at normal and
// double density against the same 103 decodes of its embedded PNGs (each
// icon's image, each style-box image once, error_icon again for the default
// icon, the glyph sheet) with libpng's simplified API, each wrapped in an
// Image and uploaded as an ImageTexture through the same server.
#include <png.h>

#include "drivers/png/image_loader_png.h"
#include "scene/resources/default_theme/default_theme.h"
#include "scene/resources/default_theme/theme_data.h"

namespace {

// Pastes _png to the name and pairs the array with its size. sizeof gives the byte count only
// because these names are arrays here; with a pointer it would give the pointer's size.
#define THEME_PNG(m_name) \
	{ m_name##_png, sizeof(m_name##_png) }

// One entry is one decode, so repeats matter: checked, for instance, is listed three times. There
// are 53 icon entries, 49 for style boxes and one for the glyph sheet, 103 in all; removing
// duplicates would lower the work compared.
const std::pair<const unsigned char *, size_t> THEME_DECODES[] = {
	// icons
	THEME_PNG(option_arrow),
	THEME_PNG(checked),
	THEME_PNG(unchecked),
	THEME_PNG(radio_checked),
	THEME_PNG(radio_unchecked),
	THEME_PNG(toggle_on),
	THEME_PNG(toggle_off),
	THEME_PNG(tab),
	THEME_PNG(hslider_grabber),
	THEME_PNG(hslider_grabber_hl),
	THEME_PNG(hslider_tick),
	THEME_PNG(vslider_grabber),
	THEME_PNG(vslider_grabber_hl),
	THEME_PNG(vslider_tick),
	THEME_PNG(spinbox_updown),
	THEME_PNG(close),
	THEME_PNG(close_hl),
	THEME_PNG(icon_reload),
	THEME_PNG(icon_folder),
	THEME_PNG(checked),
	THEME_PNG(unchecked),
	THEME_PNG(submenu),
	THEME_PNG(graph_port),
	THEME_PNG(graph_node_close),
	THEME_PNG(window_resizer),
	THEME_PNG(checked),
	THEME_PNG(unchecked),
	THEME_PNG(updown),
	THEME_PNG(dropdown),
	THEME_PNG(arrow_down),
	THEME_PNG(arrow_right),
	THEME_PNG(scroll_button_right),
	THEME_PNG(scroll_button_right_hl),
	THEME_PNG(scroll_button_left),
	THEME_PNG(scroll_button_left_hl),
	THEME_PNG(tab_menu),
	THEME_PNG(tab_menu_hl),
	THEME_PNG(scroll_button_right),
	THEME_PNG(scroll_button_right_hl),
	THEME_PNG(scroll_button_left),
	THEME_PNG(scroll_button_left_hl),
	THEME_PNG(tab_close),
	THEME_PNG(icon_close),
	THEME_PNG(logo),
	THEME_PNG(icon_color_pick),
	THEME_PNG(icon_add),
	THEME_PNG(vsplitter),
	THEME_PNG(hsplitter),
	THEME_PNG(icon_zoom_less),
	THEME_PNG(icon_zoom_reset),
	THEME_PNG(icon_zoom_more),
	THEME_PNG(icon_snap),
	THEME_PNG(error_icon),
	// style-box images
	THEME_PNG(tab_container_bg),
	THEME_PNG(panel_bg),
	THEME_PNG(full_panel_bg),
	THEME_PNG(focus),
	THEME_PNG(button_normal),
	THEME_PNG(button_pressed),
	THEME_PNG(button_hover),
	THEME_PNG(button_disabled),
	THEME_PNG(button_focus),
	THEME_PNG(option_button_normal),
	THEME_PNG(option_button_pressed),
	THEME_PNG(option_button_hover),
	THEME_PNG(option_button_disabled),
	THEME_PNG(line_edit),
	THEME_PNG(line_edit_disabled),
	THEME_PNG(progress_bar),
	THEME_PNG(progress_fill),
	THEME_PNG(tree_bg),
	THEME_PNG(scroll_bg),
	THEME_PNG(scroll_grabber),
	THEME_PNG(scroll_grabber_hl),
	THEME_PNG(hslider_bg),
	THEME_PNG(hslider_grabber_hl),
	THEME_PNG(vslider_bg),
	THEME_PNG(vslider_grabber_hl),
	THEME_PNG(popup_window),
	THEME_PNG(popup_bg),
	THEME_PNG(popup_bg_disabled),
	THEME_PNG(selection),
	THEME_PNG(vseparator),
	THEME_PNG(graph_node),
	THEME_PNG(graph_node_selected),
	THEME_PNG(graph_node_default),
	THEME_PNG(graph_node_default_focus),
	THEME_PNG(graph_node_comment),
	THEME_PNG(graph_node_comment_focus),
	THEME_PNG(graph_node_breakpoint),
	THEME_PNG(graph_node_position),
	THEME_PNG(selection_oof),
	THEME_PNG(tree_title),
	THEME_PNG(tree_title_pressed),
	THEME_PNG(tab_current),
	THEME_PNG(tab_behind),
	THEME_PNG(hseparator),
	THEME_PNG(tooltip_bg),
	THEME_PNG(vsplit_bg),
	THEME_PNG(hsplit_bg),
	THEME_PNG(reference_border),
	THEME_PNG(error_icon),
	// the glyph sheet
	{ _lodpi_font_img_data, sizeof(_lodpi_font_img_data) },
};

#undef THEME_PNG

void DefaultTheme_Engine(benchmark::State &state) {
	bench_scene_setup();
	static ImageLoaderPNG png_hooks; // installs the PNG memory decoder, as start-up does
	(void)png_hooks;
	const bool hidpi = state.range(0) != 0;
	// One build before timing, so that the check below has a default icon to look at.
	make_default_theme(hidpi, Ref<Font>());
	// The icon's width shows whether images decoded and at which density: 32 normally, 64 at
	// double. After SkipWithError the timed loop runs no rounds.
	if (Theme::get_default_icon()->get_width() != (hidpi ? 64 : 32))
		state.SkipWithError("the theme's images did not decode");
	for (auto _ : state) {
		make_default_theme(hidpi, Ref<Font>());
		// Teardown is inside the round too, so each build starts from a cleared theme and the time
		// covers both.
		clear_default_theme();
	}
	state.SetLabel(hidpi ? "hidpi" : "lodpi");
}

void DefaultTheme_LibpngTextures(benchmark::State &state) {
	bench_scene_setup();
	for (auto _ : state) {
		// Holds the round's textures until its end, so that all 103 are alive together, as they
		// are in a theme; releasing them is part of the timed round.
		std::vector<Ref<ImageTexture>> textures;
		textures.reserve(std::size(THEME_DECODES));
		for (const auto &data : THEME_DECODES) {
			png_image png;
			// libpng's simplified API requires the structure zeroed and its version set before
			// reading begins.
			memset(&png, 0, sizeof(png));
			png.version = PNG_IMAGE_VERSION;
			// Reads only the header here: it fills in the width, height and format that the choice
			// of output format below starts from.
			png_image_begin_read_from_memory(&png, data.first, data.second);
			// grey stays grey, palettes become RGBA, as the engine's decoder gives them
			png.format &= ~(png_uint_32)PNG_FORMAT_FLAG_COLORMAP;
			// Only three results are possible: grey, grey with alpha, and RGBA for anything with
			// colour, opaque or not. The mapping to Image::Format further down relies on that.
			if (!(png.format & PNG_FORMAT_FLAG_COLOR) && (png.format & PNG_FORMAT_FLAG_ALPHA) == 0)
				png.format = PNG_FORMAT_GRAY;
			else if (!(png.format & PNG_FORMAT_FLAG_COLOR))
				png.format = PNG_FORMAT_GA;
			else
				png.format = PNG_FORMAT_RGBA;
			DVector<uint8_t> pixels;
			// The size depends on the format, so it is taken after the choice above: 16 by 16
			// pixels need 1,024 bytes as RGBA and 256 as grey.
			pixels.resize(PNG_IMAGE_SIZE(png));
			// The write access is a temporary that lasts until this call returns, so the pixels
			// are released again before the Image takes them. A row stride of 0 means rows packed
			// without gaps, and the call also frees what libpng allocated for this image.
			png_image_finish_read(&png, nullptr, pixels.write().ptr(), 0, nullptr);
			Image::Format format = png.format == PNG_FORMAT_GRAY ? Image::FORMAT_GRAYSCALE : png.format == PNG_FORMAT_GA ? Image::FORMAT_GRAYSCALE_ALPHA
			                                                                                                             : Image::FORMAT_RGBA;
			Image image(png.width, png.height, 0, format, pixels);
			Ref<ImageTexture> texture = memnew(ImageTexture);
			texture->create_from_image(image, Texture::FLAG_FILTER);
			textures.push_back(texture);
		}
		benchmark::DoNotOptimize(textures.data());
	}
}

} // namespace

BENCHMARK(DefaultTheme_Engine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DefaultTheme_LibpngTextures)->Unit(benchmark::kMillisecond);

/* ------------------------------------------------------------ 2D shapes and tile sets */

// 10^6 Shape2D::collide calls between two overlapping circles through the
// software 2D server against the server's own shape_collide on the same
// shapes; set_point_cloud of 10^5 random points against a plain monotone
// chain on a std::vector; a 10,000-tile set loaded from a .tres against the
// text loader parsing the same text into a bare Resource.
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "scene/resources/tile_set.h"
#include "servers/physics_2d_server.h"

namespace {

const int COLLIDE_CALLS = 1000000;
const int CLOUD_POINTS = 100000;
const int TILES = 10000;

void ShapeCollide_Resource(benchmark::State &state) {
	bench_scene_setup();
	Ref<CircleShape2D> a = memnew(CircleShape2D);
	// Held as the base type that collide is given, so no Ref is converted inside the loop.
	Ref<Shape2D> b = Ref<CircleShape2D>(memnew(CircleShape2D));
	// xa is the identity and xb moves the second circle 15 units to the right without turning it.
	// ShapeCollide_Server uses the same pair.
	Matrix32 xa, xb(0, Vector2(15, 0));
	for (auto _ : state) {
		int hits = 0;
		for (int i = 0; i < COLLIDE_CALLS; i++)
			hits += a->collide(xa, b, xb);
		benchmark::DoNotOptimize(hits);
	}
	state.SetItemsProcessed(state.iterations() * COLLIDE_CALLS);
}

void ShapeCollide_Server(benchmark::State &state) {
	bench_scene_setup();
	Ref<CircleShape2D> a = memnew(CircleShape2D);
	Ref<CircleShape2D> b = memnew(CircleShape2D);
	// The handles are fetched once, leaving only the server call in the loop. a and b stay in
	// scope for the whole benchmark because ra and rb do not own the shapes.
	RID ra = a->get_rid(), rb = b->get_rid();
	Matrix32 xa, xb(0, Vector2(15, 0));
	Physics2DServer *ps = Physics2DServer::get_singleton();
	for (auto _ : state) {
		int hits = 0;
		for (int i = 0; i < COLLIDE_CALLS; i++) {
			int count = 0;
			// Both motions are zero and there is no buffer for contact points, so the call is
			// asked only whether the shapes touch.
			hits += ps->shape_collide(ra, xa, Vector2(), rb, xb, Vector2(), nullptr, 0, count);
		}
		benchmark::DoNotOptimize(hits);
	}
	state.SetItemsProcessed(state.iterations() * COLLIDE_CALLS);
}

std::vector<Vector2> random_cloud() {
	std::mt19937 rng(78);
	std::uniform_real_distribution<float> u(-1000, 1000);
	std::vector<Vector2> v(CLOUD_POINTS);
	// Which of the two draws becomes x is up to the compiler, but one build is consistent, so both
	// hull benchmarks get the same cloud.
	for (Vector2 &p : v)
		p = Vector2(u(rng), u(rng));
	return v;
}

void PointCloud_Engine(benchmark::State &state) {
	bench_scene_setup();
	std::vector<Vector2> cloud = random_cloud();
	// The cloud is converted to the engine's container before timing; the rounds then hand over
	// the same unsorted points each time.
	Vector<Vector2> points;
	points.resize(CLOUD_POINTS);
	for (int i = 0; i < CLOUD_POINTS; i++)
		points[i] = cloud[i];
	Ref<ConvexPolygonShape2D> shape = memnew(ConvexPolygonShape2D);
	for (auto _ : state) {
		shape->set_point_cloud(points);
		benchmark::DoNotOptimize(shape->get_points().size());
	}
	state.SetItemsProcessed(state.iterations() * CLOUD_POINTS);
}

/* Andrew's monotone chain, closed with the first corner as the engine's is. */
void PointCloud_MonotoneChain(benchmark::State &state) {
	std::vector<Vector2> cloud = random_cloud();
	for (auto _ : state) {
		// The sort works in place, so each round needs a fresh copy; otherwise all rounds after
		// the first would sort points already in order.
		std::vector<Vector2> p = cloud;
		std::sort(p.begin(), p.end(), [](const Vector2 &a, const Vector2 &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
		// Large enough for both passes: the first pushes each point once and the second each but
		// the last, at most 2n - 1 entries.
		std::vector<Vector2> hull(2 * p.size());
		size_t k = 0;
		// Positive when the path from o over a to b turns left, zero when the three are in line,
		// negative for a right turn.
		auto cross = [](const Vector2 &o, const Vector2 &a, const Vector2 &b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
		for (size_t i = 0; i < p.size(); i++) {
			// Drops the last corner while it makes no left turn with the new point. For (0,0),
			// (1,0), (2,0) the cross product is 0, so (1,0) goes and only true corners remain.
			while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0)
				k--;
			hull[k++] = p[i];
		}
		// The second pass runs back from the point before the last to the first. t is one more
		// than the corners found so far, so the pops cannot remove the first chain or its end.
		// Counting i down to 1 and reading p[i - 1] keeps the unsigned index from wrapping.
		for (size_t i = p.size() - 1, t = k + 1; i > 0; i--) {
			while (k >= t && cross(hull[k - 2], hull[k - 1], p[i - 1]) <= 0)
				k--;
			hull[k++] = p[i - 1];
		}
		// Cuts the buffer to the corners written, the repeated first one included: the four
		// corners of a square give k = 5.
		hull.resize(k);
		benchmark::DoNotOptimize(hull.data());
	}
	state.SetItemsProcessed(state.iterations() * CLOUD_POINTS);
}

/* The tile set file and the same text typed as a bare Resource. */
const TempFolder &tile_set_folder() {
	static TempFolder folder;
	static bool written = [] {
		Ref<TileSet> set = memnew(TileSet);
		for (int i = 0; i < TILES; i++) {
			set->create_tile(i);
			set->tile_set_name(i, "tile" + itos(i));
			// Tiles sit in rows of 100 with 16-pixel cells: tile 237 gets x = 37 * 16 = 592 and y
			// = 2 * 16 = 32.
			set->tile_set_region(i, Rect2((i % 100) * 16, (i / 100) * 16, 16, 16));
			set->tile_set_texture_offset(i, Vector2(i % 3, 1));
		}
		ResourceSaver::save(folder.str("tiles.tres"), set);
		std::string text = folder.read("tiles.tres");
		// The first match is the type in the file's header. The 14 in the replace below is the
		// length of the searched text, quotes included, and must change with it.
		size_t at = text.find("type=\"TileSet\"");
		if (at != std::string::npos)
			text.replace(at, 14, "type=\"Resource\"");
		folder.write("bare.tres", text);
		return true;
	}();
	(void)written;
	return folder;
}

void TileSetLoad(benchmark::State &state) {
	bench_scene_setup();
	// Argument 1 loads the tile set and 0 the bare copy. The two files carry the same properties,
	// so the difference is what the TileSet does with them.
	const String path = tile_set_folder().str(state.range(0) ? "tiles.tres" : "bare.tres");
	for (auto _ : state) {
		Error err = OK;
		RES res = ResourceLoader::load(path, "", true, &err);
		if (err != OK || res.is_null())
			state.SkipWithError("load failed");
		benchmark::DoNotOptimize(res);
	}
	state.SetItemsProcessed(state.iterations() * TILES);
}

} // namespace

BENCHMARK(ShapeCollide_Resource)->Unit(benchmark::kMillisecond);
BENCHMARK(ShapeCollide_Server)->Unit(benchmark::kMillisecond);
BENCHMARK(PointCloud_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(PointCloud_MonotoneChain)->Unit(benchmark::kMillisecond);
BENCHMARK(TileSetLoad)->ArgName("tile_set")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// A 1,000-item mesh library loaded from the binary format (its ".gt") against the same 1,000
// meshes loaded as the subresources of a bare holder resource (a stored
// property per mesh, no item table); a room's bounds regenerated from a
// 10,000-face hint against building the same BSP_Tree directly.
#include "core/math/geometry.h"
#include "scene/resources/mesh_library.h"
#include "scene/resources/room.h"

namespace {

const int LIBRARY_ITEMS = 1000;
const int ROOM_LATS = 11, ROOM_LONS = 50; // 50 x (2 x 11 - 2) = 10^3 faces

/* Holds whatever is stored in it, in a map, and lists it in key order. */
class MeshHolder : public Resource {
	OBJ_TYPE(MeshHolder, Resource);

	Map<StringName, Variant> values;

protected:
	bool _set(const StringName &p_name, const Variant &p_value) {
		// Refusing other names leaves the properties of Resource itself to the base class instead
		// of swallowing them into the map.
		if (!String(p_name).begins_with("mesh/"))
			return false;
		values[p_name] = p_value;
		return true;
	}
	bool _get(const StringName &p_name, Variant &r_ret) const {
		const Map<StringName, Variant>::Element *E = values.find(p_name);
		if (!E)
			return false;
		r_ret = E->get();
		return true;
	}
	void _get_property_list(List<PropertyInfo> *p_list) const {
		// The saver learns through this list which properties to store, so a mesh that is in the
		// map but not listed would not reach the file.
		for (const Map<StringName, Variant>::Element *E = values.front(); E; E = E->next())
			p_list->push_back(PropertyInfo(Variant::OBJECT, E->key(), PROPERTY_HINT_RESOURCE_TYPE, "Mesh"));
	}
	static void _bind_methods() {}

public:
	// Writes to the map without the prefix test of _set. Names must still begin with "mesh/", or
	// the saved property would be refused when the file is loaded.
	void put(const String &p_name, const Variant &p_value) { values[p_name] = p_value; }
};

Ref<Mesh> small_mesh(int p_i) {
	Array arrays;
	// The array needs a slot for each kind of vertex data; the slots not filled below stay null,
	// and only positions are given.
	arrays.resize(Mesh::ARRAY_MAX);
	DVector<Vector3> v;
	// The triangle is shifted by p_i along x, so each of the 1,000 meshes has data of its own.
	v.push_back(Vector3(p_i, 0, 0));
	v.push_back(Vector3(p_i + 1, 0, 0));
	v.push_back(Vector3(p_i, 0, 1));
	arrays[Mesh::ARRAY_VERTEX] = v;
	Ref<Mesh> mesh = memnew(Mesh);
	mesh->add_surface(Mesh::PRIMITIVE_TRIANGLES, arrays);
	return mesh;
}

const TempFolder &library_folder() {
	static TempFolder folder;
	static bool written = [] {
		// The type must be registered before holder.res is loaded, since the loader creates the
		// object from the class name in the file.
		ObjectTypeDB::register_type<MeshHolder>();
		Ref<MeshLibrary> lib = memnew(MeshLibrary);
		Ref<MeshHolder> holder = memnew(MeshHolder);
		for (int i = 0; i < LIBRARY_ITEMS; i++) {
			// One mesh goes into both the library and the holder, so the two files carry equal
			// geometry.
			Ref<Mesh> mesh = small_mesh(i);
			lib->create_item(i);
			lib->set_item_mesh(i, mesh);
			holder->put("mesh/" + itos(i), mesh);
		}
		ResourceSaver::save(folder.str("library.gt"), lib);
		ResourceSaver::save(folder.str("holder.res"), holder);
		return true;
	}();
	(void)written;
	return folder;
}

void MeshLibraryLoad(benchmark::State &state) {
	bench_scene_setup();
	const String path = library_folder().str(state.range(0) ? "library.gt" : "holder.res");
	for (auto _ : state) {
		Error err = OK;
		RES res = ResourceLoader::load(path, "", true, &err);
		if (err != OK || res.is_null())
			state.SkipWithError("load failed");
		benchmark::DoNotOptimize(res);
	}
	state.SetItemsProcessed(state.iterations() * LIBRARY_ITEMS);
}

/* A closed sphere of latitude bands: a triangle fan at each pole and two
 * triangles per cell between. */
DVector<Face3> room_hint() {
	auto at = [](int p_lat, int p_lon) {
		// Latitude 0 is the pole at y = 20 and latitude 11 the one at y = -20. Longitude 50 is a
		// full turn and lands on longitude 0 up to rounding, so the last cell of a band closes it
		// without wrapping the index.
		const double theta = Math_PI * p_lat / ROOM_LATS, phi = 2 * Math_PI * p_lon / ROOM_LONS;
		return Vector3(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)) * 20;
	};
	DVector<Face3> faces;
	for (int i = 0; i < ROOM_LATS; i++) {
		for (int j = 0; j < ROOM_LONS; j++) {
			Vector3 a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
			// In the first band a and d are both the pole, so this triangle would have no area; in
			// the last band the same holds for b and c of the other one. The end bands thus give
			// 50 faces each and the nine between give 100 each, 1,000 in all.
			if (i > 0)
				faces.push_back(Face3(a, c, d));
			if (i < ROOM_LATS - 1)
				faces.push_back(Face3(a, b, c));
		}
	}
	return faces;
}

void RoomRegenerate_Resource(benchmark::State &state) {
	bench_scene_setup();
	Ref<RoomBounds> room = memnew(RoomBounds);
	// The hint is set once before timing; the rounds then rebuild the bounds from the stored
	// faces.
	room->set_geometry_hint(room_hint());
	for (auto _ : state)
		room->_regenerate_bsp();
	state.SetItemsProcessed(state.iterations() * room->get_geometry_hint().size());
}

void RoomRegenerate_BSPTree(benchmark::State &state) {
	const DVector<Face3> hint = room_hint();
	for (auto _ : state) {
		// The tree is destroyed at the end of each round, so the time covers both building and
		// freeing it.
		BSP_Tree tree(hint, 0);
		benchmark::DoNotOptimize(tree.get_nodes().size());
	}
	state.SetItemsProcessed(state.iterations() * hint.size());
}

} // namespace

BENCHMARK(MeshLibraryLoad)->ArgName("library")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(RoomRegenerate_Resource)->Unit(benchmark::kMillisecond);
BENCHMARK(RoomRegenerate_BSPTree)->Unit(benchmark::kMillisecond);
