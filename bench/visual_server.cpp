// The visual interface's costs beside their direct peers: canvas_item_add_rect
// called by name through the bindings against the same virtual call made
// directly, on the recording double and on a double that only counts; and
// the built-in test texture and sphere mesh built through the interface
// against plain loops filling the same bytes and vectors; the software
// particle system's frame against a plain integration and sort on a struct
// array; the dummy rasterizer's texture and material records against a
// std::unordered_map of the same records.
#include <benchmark/benchmark.h>

#include <math.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "servers/visual/particle_system_sw.h"
#include "servers/visual/rasterizer_dummy.h"
#include "tests/support/visual_server_double.h"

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

namespace {

const int PARTICLES = 1023;
const float FRAME = 1.0f / 60.0f;

/* Gravity and damping on, every other acceleration off, so the two sides
 * integrate the same forces; lifetime long enough that the frames measured
 * move particles instead of restarting them. */
ParticleSystemSW bench_particle_system() {
	ParticleSystemSW s;
	s.amount = PARTICLES;
	s.particle_vars[VisualServer::PARTICLE_LIFETIME] = 1000;
	s.particle_vars[VisualServer::PARTICLE_TANGENTIAL_ACCELERATION] = 0;
	s.particle_vars[VisualServer::PARTICLE_DAMPING] = 0.1;
	s.particle_vars[VisualServer::PARTICLE_SPREAD] = 1;
	return s;
}

void BM_Particles_ProcessPrepare(benchmark::State &state) {
	ParticleSystemSW system = bench_particle_system();
	ParticleSystemProcessSW process;
	std::unique_ptr<ParticleSystemDrawInfoSW> draw(new ParticleSystemDrawInfoSW);
	Transform camera(Matrix3(), Vector3(0, 0, 40));
	process.process(&system, Transform(), 1000.0f - 0.5f); // every particle in flight
	for (auto _ : state) {
		process.process(&system, Transform(), FRAME);
		draw->prepare(&system, &process, Transform(), camera);
		benchmark::DoNotOptimize(draw->draw_info_order[0]);
	}
}

/* The peer: a struct array integrated with gravity and damping, then one
 * sort of pointers by depth, farthest first. */
struct PlainParticle {
	Vector3 pos, vel;
	float depth;
};

void BM_Particles_PlainLoop(benchmark::State &state) {
	std::vector<PlainParticle> particles(PARTICLES);
	std::vector<PlainParticle *> order(PARTICLES);
	for (int i = 0; i < PARTICLES; i++) {
		float a = i * 0.37f, b = i * 0.11f;
		particles[i].pos = Vector3(Math::sin(a), Math::cos(b), Math::sin(a + b)) * 3.0f;
		particles[i].vel = Vector3(Math::cos(a), Math::sin(b), Math::cos(a - b)) * 0.2f;
	}
	const Vector3 gravity(0, -9.8f, 0);
	const Vector3 camera_z(0, 0, 1);
	for (auto _ : state) {
		for (int i = 0; i < PARTICLES; i++) {
			PlainParticle &p = particles[i];
			p.vel += gravity * FRAME;
			float speed = p.vel.length() - 0.1f * FRAME;
			p.vel = speed < 0 ? Vector3() : p.vel.normalized() * speed;
			p.pos += p.vel * FRAME;
			p.depth = -p.pos.dot(camera_z);
			order[i] = &p;
		}
		std::sort(order.begin(), order.end(), [](const PlainParticle *a, const PlainParticle *b) { return a->depth > b->depth; });
		benchmark::DoNotOptimize(order[0]);
	}
}

/* The same peer that also builds what prepare builds per particle: a quad
 * facing the camera position, sized over the life, and a colour; this shows
 * the cost of the draw list apart from the integration. */
struct PlainQuad {
	Transform transform;
	Color color;
	float depth;
};

void BM_Particles_PlainLoopWithQuads(benchmark::State &state) {
	std::vector<PlainParticle> particles(PARTICLES);
	std::vector<PlainQuad> quads(PARTICLES);
	std::vector<PlainQuad *> order(PARTICLES);
	for (int i = 0; i < PARTICLES; i++) {
		float a = i * 0.37f, b = i * 0.11f;
		particles[i].pos = Vector3(Math::sin(a), Math::cos(b), Math::sin(a + b)) * 3.0f;
		particles[i].vel = Vector3(Math::cos(a), Math::sin(b), Math::cos(a - b)) * 0.2f;
	}
	const Vector3 gravity(0, -9.8f, 0);
	const Transform camera(Matrix3(), Vector3(0, 0, 40));
	const Vector3 camera_z = camera.basis.get_axis(2), camera_y = camera.basis.get_axis(1);
	for (auto _ : state) {
		for (int i = 0; i < PARTICLES; i++) {
			PlainParticle &p = particles[i];
			p.vel += gravity * FRAME;
			float speed = p.vel.length() - 0.1f * FRAME;
			p.vel = speed < 0 ? Vector3() : p.vel.normalized() * speed;
			p.pos += p.vel * FRAME;
		}
		for (int i = 0; i < PARTICLES; i++) {
			PlainQuad &q = quads[i];
			const Vector3 &origin = particles[i].pos;
			q.depth = -origin.dot(camera_z);
			float life = (float)i / PARTICLES;
			Vector3 dir = (camera.origin - origin).normalized();
			Vector3 x = camera_y.cross(dir).normalized();
			Vector3 y = dir.cross(x).normalized();
			float size = 1.0f + (0.8f - 1.0f) * life;
			q.transform.basis.set_axis(0, x * size);
			q.transform.basis.set_axis(1, y * size);
			q.transform.basis.set_axis(2, dir * size);
			q.transform.origin = origin;
			q.color = Color(1, 1, 1, 1);
			order[i] = &q;
		}
		std::sort(order.begin(), order.end(), [](const PlainQuad *a, const PlainQuad *b) { return a->depth > b->depth; });
		benchmark::DoNotOptimize(order[0]);
	}
}

const int RECORDS = 10000;

/* 10,000 textures and 10,000 materials stored, read back and freed. */
void BM_Records_RasterizerDummy(benchmark::State &state) {
	RasterizerDummy *r = memnew(RasterizerDummy);
	std::vector<RID> textures(RECORDS), materials(RECORDS);
	for (auto _ : state) {
		for (int i = 0; i < RECORDS; i++) {
			textures[i] = r->texture_create();
			r->texture_allocate(textures[i], i, i + 1, Image::FORMAT_RGBA, 7);
			materials[i] = r->material_create();
			r->material_set_line_width(materials[i], (float)i);
			r->material_set_blend_mode(materials[i], VisualServer::MATERIAL_BLEND_MODE_ADD);
		}
		int64_t sum = 0;
		for (int i = 0; i < RECORDS; i++) {
			sum += r->texture_get_width(textures[i]) + r->texture_get_height(textures[i]) + r->texture_get_flags(textures[i]);
			sum += (int64_t)r->material_get_line_width(materials[i]) + r->material_get_blend_mode(materials[i]);
		}
		benchmark::DoNotOptimize(sum);
		for (int i = 0; i < RECORDS; i++) {
			r->free(textures[i]);
			r->free(materials[i]);
		}
	}
	memdelete(r);
}

/* The peer holds records of the same fields in std::unordered_maps keyed by
 * a counter, as a plain C++ store of handles would. */
struct PlainTexture {
	uint32_t flags = 0;
	int width = 0, height = 0;
	Image::Format format = Image::FORMAT_GRAYSCALE;
	Image image[6];
};

struct PlainMaterial {
	bool flags[VisualServer::MATERIAL_FLAG_MAX] = { true };
	int depth_draw_mode = 1;
	VisualServer::MaterialBlendMode blend_mode = VisualServer::MATERIAL_BLEND_MODE_MIX;
	float line_width = 1;
	RID shader;
	Map<StringName, Variant> shader_params;
};

/* One lookup per operation, as the rasterizer's interface makes one per call:
 * each setter and getter finds its record by handle. */
template <class T>
T &find(std::unordered_map<uint32_t, std::unique_ptr<T>> &p_map, uint32_t p_id) {
	return *p_map.find(p_id)->second;
}

void BM_Records_UnorderedMap(benchmark::State &state) {
	std::unordered_map<uint32_t, std::unique_ptr<PlainTexture>> textures;
	std::unordered_map<uint32_t, std::unique_ptr<PlainMaterial>> materials;
	std::vector<uint32_t> texture_ids(RECORDS), material_ids(RECORDS);
	uint32_t next_id = 1;
	for (auto _ : state) {
		for (int i = 0; i < RECORDS; i++) {
			texture_ids[i] = next_id;
			textures.emplace(next_id++, std::make_unique<PlainTexture>());
			PlainTexture &t = find(textures, texture_ids[i]);
			t.width = i;
			t.height = i + 1;
			t.format = Image::FORMAT_RGBA;
			t.flags = 7;
			material_ids[i] = next_id;
			materials.emplace(next_id++, std::make_unique<PlainMaterial>());
			find(materials, material_ids[i]).line_width = (float)i;
			find(materials, material_ids[i]).blend_mode = VisualServer::MATERIAL_BLEND_MODE_ADD;
		}
		int64_t sum = 0;
		for (int i = 0; i < RECORDS; i++) {
			sum += find(textures, texture_ids[i]).width + find(textures, texture_ids[i]).height + find(textures, texture_ids[i]).flags;
			sum += (int64_t)find(materials, material_ids[i]).line_width + find(materials, material_ids[i]).blend_mode;
		}
		benchmark::DoNotOptimize(sum);
		for (int i = 0; i < RECORDS; i++) {
			textures.erase(texture_ids[i]);
			materials.erase(material_ids[i]);
		}
	}
}

} // namespace

BENCHMARK(BM_Particles_ProcessPrepare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Particles_PlainLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Particles_PlainLoopWithQuads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Records_RasterizerDummy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Records_UnorderedMap)->Unit(benchmark::kMillisecond);
