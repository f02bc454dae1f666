// Ray queries of the physics servers beside their peers, one frame of 10,000
// rays each: in 2D through 10,000 static boxes of 20-60 px in a 10,000 px
// square, the space's intersect_ray beside b2World::RayCast with a
// nearest-hit callback; in 3D through 10,000 static boxes and spheres in
// [-100, 100]^3, beside btCollisionWorld::rayTest with a closest-hit
// callback. Each is also cast from a KXScript function through the direct
// space state's script form (the same loop without the call is its own row,
// the script's share that is not the query's), and once more with every ray
// in an empty space, which leaves only the cost of the call itself. Hit
// counts are checked against the peer's before timing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/support/box2d_bench.h"
#include "bench/support/physics_bench.h"
#include "bench/support/query_scene_3d.h"
#include "core/globals.h"
#include "core/object_type_db.h"
#include "modules/kxscript/kx_compiler.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_parser.h"
#include "modules/kxscript/kx_script.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/register_server_types.h"
#include "tests/modules/kxscript/kx_compile_helpers.h"

namespace {

const int RAYS = 10000;
const int OBJECTS = 10000;

/* A KXScript function run(space, from, to) that casts ray i from from[i] to
 * to[i] and counts the hits; with p_call false, the same loop reads the ends
 * and makes no call. */
const char *const SCRIPT_CAST =
        "func run(space, from, to):\n"
        "\tvar hits = 0\n"
        "\tvar i = 0\n"
        "\tvar n = from.size()\n"
        "\twhile i < n:\n"
        "\t\tvar hit = space.intersect_ray(from[i], to[i])\n"
        "\t\tif not hit.empty():\n"
        "\t\t\thits += 1\n"
        "\t\ti += 1\n"
        "\treturn hits\n";
const char *const SCRIPT_LOOP =
        "func run(space, from, to):\n"
        "\tvar hits = 0\n"
        "\tvar i = 0\n"
        "\tvar n = from.size()\n"
        "\twhile i < n:\n"
        "\t\tvar a = from[i]\n"
        "\t\tvar b = to[i]\n"
        "\t\tif a != b:\n"
        "\t\t\thits += 1\n"
        "\t\ti += 1\n"
        "\treturn hits\n";

/* The script language, up for the life of one benchmark, and one compiled
 * script attached to an object of its own. */
struct ScriptSide {
	Globals globals;
	KXScriptLanguage *language = nullptr;
	Ref<KXScript> script;
	Ref<Reference> owner;

	explicit ScriptSide(const char *p_source) {
		static bool registered = false;
		if (!registered) {
			ObjectTypeDB::register_type<KXScript>();
			ObjectTypeDB::register_type<KXFunctionState>();
			register_server_types(); // the direct space states' script forms
			registered = true;
		}
		language = new KXScriptLanguage;
		language->init();
		KXParser parser;
		if (parser.parse(String::utf8(p_source)) != OK)
			return;
		Ref<KXScript> compiled = Ref<KXScript>(memnew(KXScript));
		KXCompiler compiler;
		if (compiler.compile(&parser, compiled.ptr()) != OK)
			return;
		script = compiled;
		owner = Ref<Reference>(memnew(Reference));
		kx_attach(owner.ptr(), script);
	}
	~ScriptSide() {
		if (owner.is_valid())
			owner->set_script_instance(nullptr);
		owner = Ref<Reference>();
		script = Ref<KXScript>();
		delete language;
	}
	bool ok() const { return owner.is_valid(); }

	int run(Object *p_space, const Variant &p_from, const Variant &p_to) {
		Variant space = p_space;
		const Variant *args[3] = { &space, &p_from, &p_to };
		Variant::CallError err;
		Variant r = owner->get_script_instance()->call("run", args, 3, err);
		return err.error == Variant::CallError::CALL_OK ? int(r) : -1;
	}
};

/* 2D */

typedef Physics2DServer PS2;

struct Scene2D {
	std::vector<Rect2> boxes;
	std::vector<std::pair<Vector2, Vector2>> rays;
	Vector2Array from, to;

	Scene2D() {
		std::mt19937 rng(77);
		std::uniform_real_distribution<float> unit(0, 1);
		const float side = 10000;
		for (int i = 0; i < OBJECTS; i++)
			boxes.push_back(Rect2(unit(rng) * side, unit(rng) * side, 20 + unit(rng) * 40, 20 + unit(rng) * 40));
		// Rays start outside every box: Box2D reports no hit for a ray that
		// starts inside a polygon, the engine does.
		while (int(rays.size()) < RAYS) {
			Vector2 a(unit(rng) * side, unit(rng) * side);
			bool inside = false;
			for (const Rect2 &b : boxes)
				inside = inside || b.has_point(a);
			if (inside)
				continue;
			float angle = unit(rng) * Math_PI * 2, len = 200 + unit(rng) * 800;
			rays.emplace_back(a, a + Vector2(std::cos(angle), std::sin(angle)) * len);
			from.push_back(rays.back().first);
			to.push_back(rays.back().second);
		}
	}
};

Scene2D &scene_2d() {
	static Scene2D s;
	return s;
}

/* The 2D server with one active space holding the scene's boxes as static
 * bodies (none with p_empty). */
struct Server2D {
	ServerSpace<Physics2DServerSW> world;

	Server2D(const Scene2D &p_scene, bool p_empty) {
		if (p_empty)
			return;
		for (const Rect2 &r : p_scene.boxes)
			world.body(PS2::BODY_MODE_STATIC, world.shape(PS2::SHAPE_RECTANGLE, r.size / 2), Matrix32(0, r.pos + r.size / 2));
	}
	Physics2DDirectSpaceState *query() { return world.query(); }

	int cast(const Scene2D &p_scene) {
		Physics2DDirectSpaceState *q = query();
		int hits = 0;
		Physics2DDirectSpaceState::RayResult result;
		const Set<RID> exclude;
		for (const auto &ray : p_scene.rays)
			hits += q->intersect_ray(ray.first, ray.second, result, exclude, 0x7FFFFFFF, 15);
		return hits;
	}
};

struct Box2DScene {
	b2World world{ b2Vec2(0, 0) };

	Box2DScene(const Scene2D &p_scene, bool p_empty) {
		if (!p_empty) {
			for (const Rect2 &r : p_scene.boxes)
				box2d_static_box(world, r);
		}
		world.Step(1.0f / 60, 1, 1);
	}

	int cast(const Scene2D &p_scene) {
		int hits = 0;
		for (const auto &ray : p_scene.rays) {
			Box2DClosestHit cb;
			world.RayCast(&cb, b2Vec2(ray.first.x, ray.first.y), b2Vec2(ray.second.x, ray.second.y));
			hits += cb.fixture != nullptr;
		}
		return hits;
	}
};

void check_hits(benchmark::State &state, const char *p_what, int p_engine, int p_peer, int p_tolerance) {
	state.counters["hits"] = p_engine;
	if (std::abs(p_engine - p_peer) > p_tolerance) {
		fprintf(stderr, "%s: engine %d hits, peer %d\n", p_what, p_engine, p_peer);
		abort();
	}
}

/* The engine's rays through the server, range(0) 1 for the empty space;
 * the hits are checked against the peer's, within p_tolerance, with the
 * peer gone before the timing. */
template <class Server, class Peer, class Scene>
void time_server_rays(benchmark::State &state, const Scene &p_scene, const char *p_what, int p_tolerance) {
	Server server(p_scene, state.range(0));
	{
		Peer peer(p_scene, state.range(0));
		check_hits(state, p_what, server.cast(p_scene), peer.cast(p_scene), p_tolerance);
	}
	for (auto _ : state)
		benchmark::DoNotOptimize(server.cast(p_scene));
	state.SetItemsProcessed(state.iterations() * RAYS);
}

/* The script p_source run over the scene's rays in the server's space (empty
 * with p_empty); with p_what, its hits are checked against the server's own
 * cast first. */
template <class Server, class Scene>
void time_script_rays(benchmark::State &state, const Scene &p_scene, const char *p_source, bool p_empty, const char *p_what) {
	Server server(p_scene, p_empty);
	ScriptSide script(p_source);
	if (!script.ok()) {
		state.SkipWithError("the script did not compile");
		return;
	}
	const Variant from = p_scene.from, to = p_scene.to;
	Object *space = server.query();
	if (p_what)
		check_hits(state, p_what, script.run(space, from, to), server.cast(p_scene), 0);
	for (auto _ : state)
		benchmark::DoNotOptimize(script.run(space, from, to));
	state.SetItemsProcessed(state.iterations() * RAYS);
}

/* The peer's rays, range(0) 1 for the empty world. */
template <class Peer, class Scene>
void time_peer_rays(benchmark::State &state, const Scene &p_scene) {
	Peer peer(p_scene, state.range(0));
	int hits = peer.cast(p_scene);
	for (auto _ : state)
		benchmark::DoNotOptimize(peer.cast(p_scene));
	state.counters["hits"] = hits;
	state.SetItemsProcessed(state.iterations() * RAYS);
}

void BM_Rays2D_Server(benchmark::State &state) {
	// Boxes a ray only grazes at a corner may count on one side only.
	time_server_rays<Server2D, Box2DScene>(state, scene_2d(), "2D rays", RAYS / 1000);
}

void BM_Rays2D_Script(benchmark::State &state) {
	time_script_rays<Server2D>(state, scene_2d(), SCRIPT_CAST, state.range(0), "2D scripted rays");
}

void BM_Rays2D_ScriptLoopOnly(benchmark::State &state) {
	time_script_rays<Server2D>(state, scene_2d(), SCRIPT_LOOP, true, nullptr);
}

void BM_Rays2D_Box2D(benchmark::State &state) {
	time_peer_rays<Box2DScene>(state, scene_2d());
}

/* 3D */

/* The shared query scene with its boxes and spheres, and its rays also as
 * the arrays the script reads. */
struct Scene3D {
	std::vector<QueryObject> objects = query_objects(true);
	std::vector<std::pair<Vector3, Vector3>> rays = space_rays();
	Vector3Array from, to;

	Scene3D() {
		for (const auto &ray : rays) {
			from.push_back(ray.first);
			to.push_back(ray.second);
		}
	}
};

Scene3D &scene_3d() {
	static Scene3D s;
	return s;
}

struct Server3D {
	ServerQueryScene scene;

	Server3D(const Scene3D &p_scene, bool p_empty)
	    : scene(p_empty ? std::vector<QueryObject>() : p_scene.objects) {}
	PhysicsDirectSpaceState *query() { return scene.query(); }

	int cast(const Scene3D &p_scene) {
		PhysicsDirectSpaceState *q = query();
		int hits = 0;
		PhysicsDirectSpaceState::RayResult result;
		const Set<RID> exclude;
		for (const auto &ray : p_scene.rays)
			hits += q->intersect_ray(ray.first, ray.second, result, exclude, 0x7FFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION, false);
		return hits;
	}
};

struct BulletScene {
	BulletQueryScene scene;

	BulletScene(const Scene3D &p_scene, bool p_empty)
	    : scene(p_empty ? std::vector<QueryObject>() : p_scene.objects) {}
	int cast(const Scene3D &p_scene) { return bullet_rays(scene.world, p_scene.rays); }
};

void BM_Rays3D_Server(benchmark::State &state) {
	// Bullet's convex casts stop 1e-3 short and lose a few rays that start
	// at a surface; the counts agree within 1 %.
	time_server_rays<Server3D, BulletScene>(state, scene_3d(), "3D rays", RAYS / 100);
}

void BM_Rays3D_Script(benchmark::State &state) {
	time_script_rays<Server3D>(state, scene_3d(), SCRIPT_CAST, state.range(0), "3D scripted rays");
}

void BM_Rays3D_ScriptLoopOnly(benchmark::State &state) {
	time_script_rays<Server3D>(state, scene_3d(), SCRIPT_LOOP, true, nullptr);
}

void BM_Rays3D_Bullet(benchmark::State &state) {
	time_peer_rays<BulletScene>(state, scene_3d());
}

} // namespace

// Arg 0: the scene; arg 1: an empty space.
BENCHMARK(BM_Rays2D_Server)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rays2D_Script)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rays2D_ScriptLoopOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rays2D_Box2D)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rays3D_Server)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rays3D_Script)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rays3D_ScriptLoopOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rays3D_Bullet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
