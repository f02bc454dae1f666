// The visual interface's costs beside their direct peers: canvas_item_add_rect
// called by name through the bindings against the same virtual call made
// directly, on the recording double and on a double that only counts; and
// the built-in test texture and sphere mesh built through the interface
// against plain loops filling the same bytes and vectors.
#include <benchmark/benchmark.h>

#include <math.h>

#include <vector>

#include "tests/servers/visual_server_double.h"

namespace {

/* The recording double with the one benchmarked operation only counted, so
 * that what remains is the call itself. */
class CountingVisualServer : public VisualServerDouble {
public:
	int rects = 0;
	void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) override {
		(void)p_item;
		(void)p_color;
		rects += (int)p_rect.size.x;
	}
};

/* Every so many calls the recording is dropped, so that it does not grow
 * without end; both sides of a pair do the same. */
const int RECORD_FLUSH = 4096;

template <class S>
void add_rect_script(benchmark::State &state) {
	S *server = memnew(S);
	RID_Owner<int> owner;
	int dummy = 0;
	RID item = owner.make_rid(&dummy);
	StringName method = "canvas_item_add_rect";
	Variant v_item = item, v_rect = Rect2(1, 2, 3, 4), v_color = Color(1, 0.5, 0.25);
	const Variant *args[3] = { &v_item, &v_rect, &v_color };
	int n = 0;
	for (auto _ : state) {
		Variant::CallError ce;
		Variant ret = server->call(method, args, 3, ce);
		benchmark::DoNotOptimize(ret);
		if (++n == RECORD_FLUSH) {
			server->rec.calls.clear();
			n = 0;
		}
	}
	owner.free(item);
	memdelete(server);
}

template <class S>
void add_rect_direct(benchmark::State &state) {
	S *server = memnew(S);
	VisualServer *vs = server;
	RID_Owner<int> owner;
	int dummy = 0;
	RID item = owner.make_rid(&dummy);
	Rect2 rect(1, 2, 3, 4);
	Color color(1, 0.5, 0.25);
	int n = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(vs);
		vs->canvas_item_add_rect(item, rect, color);
		benchmark::ClobberMemory();
		if (++n == RECORD_FLUSH) {
			server->rec.calls.clear();
			n = 0;
		}
	}
	owner.free(item);
	memdelete(server);
}

void BM_AddRect_Script_Recording(benchmark::State &state) {
	add_rect_script<VisualServerDouble>(state);
}

void BM_AddRect_Direct_Recording(benchmark::State &state) {
	add_rect_direct<VisualServerDouble>(state);
}

void BM_AddRect_Script_Counting(benchmark::State &state) {
	add_rect_script<CountingVisualServer>(state);
}

void BM_AddRect_Direct_Counting(benchmark::State &state) {
	add_rect_direct<CountingVisualServer>(state);
}

void BM_TestTexture_Server(benchmark::State &state) {
	for (auto _ : state) {
		state.PauseTiming();
		VisualServerDouble *server = memnew(VisualServerDouble);
		state.ResumeTiming();
		RID texture = server->get_test_texture();
		benchmark::DoNotOptimize(texture);
		state.PauseTiming();
		memdelete(server);
		state.ResumeTiming();
	}
}

/* The same pattern written pixel by pixel through Image::put_pixel, as the
 * colours of whole numbers it stands for. */
void BM_TestTexture_PutPixel(benchmark::State &state) {
	for (auto _ : state) {
		Image image;
		image.create(256, 256, false, Image::FORMAT_RGB);
		for (int x = 0; x < 256; x++) {
			for (int y = 0; y < 256; y++) {
				float c = 255 - (x + y) / 2;
				if (x % 32 > 1 && y % 32 > 1)
					image.put_pixel(x, y, Color(c, x, y, 1.0));
				else
					image.put_pixel(x, y, Color(y, c, x, 1.0));
			}
		}
		benchmark::DoNotOptimize(image);
	}
}

void BM_TestTexture_PlainLoop(benchmark::State &state) {
	for (auto _ : state) {
		std::vector<uint8_t> bytes(256 * 256 * 3);
		for (int x = 0; x < 256; x++) {
			for (int y = 0; y < 256; y++) {
				int c = 255 - (x + y) / 2;
				uint8_t *p = &bytes[(y * 256 + x) * 3];
				bool cell = x % 32 > 1 && y % 32 > 1;
				p[0] = (uint8_t)(-(cell ? c : y));
				p[1] = (uint8_t)(-(cell ? x : c));
				p[2] = (uint8_t)(-(cell ? y : x));
			}
		}
		benchmark::DoNotOptimize(bytes.data());
		benchmark::ClobberMemory();
	}
}

const int SPHERE_LATS = 32, SPHERE_LONS = 64;

void BM_SphereMesh_Server(benchmark::State &state) {
	VisualServerDouble *server = memnew(VisualServerDouble);
	for (auto _ : state) {
		RID mesh = server->make_sphere_mesh(SPHERE_LATS, SPHERE_LONS, 2.0);
		benchmark::DoNotOptimize(mesh);
		server->rec.calls.clear(); // drops the recorded arrays
	}
	memdelete(server);
}

void BM_SphereMesh_PlainLoop(benchmark::State &state) {
	for (auto _ : state) {
		std::vector<Vector3> vertices, normals;
		vertices.reserve(SPHERE_LATS * SPHERE_LONS * 6);
		normals.reserve(SPHERE_LATS * SPHERE_LONS * 6);
		for (int i = 1; i <= SPHERE_LATS; i++) {
			double lat0 = Math_PI * (-0.5 + (double)(i - 1) * (1.0 / SPHERE_LATS));
			double lat1 = Math_PI * (-0.5 + (double)i * (1.0 / SPHERE_LATS));
			double z0 = sin(lat0), zr0 = cos(lat0), z1 = sin(lat1), zr1 = cos(lat1);
			for (int j = SPHERE_LONS; j >= 1; j--) {
				double lng0 = (double)(j - 1) * (2 * Math_PI / SPHERE_LONS);
				double lng1 = (double)j * (2 * Math_PI / SPHERE_LONS);
				double x0 = cos(lng0), y0 = sin(lng0), x1 = cos(lng1), y1 = sin(lng1);
				const Vector3 corners[6] = {
					Vector3(x1 * zr0, z0, y1 * zr0),
					Vector3(x1 * zr1, z1, y1 * zr1),
					Vector3(x0 * zr1, z1, y0 * zr1),
					Vector3(x0 * zr1, z1, y0 * zr1),
					Vector3(x0 * zr0, z0, y0 * zr0),
					Vector3(x1 * zr0, z0, y1 * zr0),
				};
				for (const Vector3 &v : corners) {
					normals.push_back(v);
					vertices.push_back(v * 2.0);
				}
			}
		}
		benchmark::DoNotOptimize(vertices.data());
		benchmark::DoNotOptimize(normals.data());
		benchmark::ClobberMemory();
	}
}

} // namespace

BENCHMARK(BM_AddRect_Script_Recording);
BENCHMARK(BM_AddRect_Direct_Recording);
BENCHMARK(BM_AddRect_Script_Counting);
BENCHMARK(BM_AddRect_Direct_Counting);
BENCHMARK(BM_TestTexture_Server)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TestTexture_PutPixel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TestTexture_PlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SphereMesh_Server)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SphereMesh_PlainLoop)->Unit(benchmark::kMicrosecond);
