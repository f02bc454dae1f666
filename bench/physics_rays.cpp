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

#include <box2d/box2d.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/globals.h"
#include "core/object_type_db.h"
#include "modules/kxscript/kx_compiler.h"
#include "modules/kxscript/kx_function.h"
#include "modules/kxscript/kx_parser.h"
#include "modules/kxscript/kx_script.h"
#include "servers/physics/physics_server_sw.h"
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
	Physics2DServerSW *server;
	RID space;
	std::vector<RID> owned;

	Server2D(const Scene2D &p_scene, bool p_empty) {
		server = memnew(Physics2DServerSW);
		server->init();
		space = server->space_create();
		server->space_set_active(space, true);
		if (p_empty)
			return;
		for (const Rect2 &r : p_scene.boxes) {
			RID s = server->shape_create(PS2::SHAPE_RECTANGLE);
			server->shape_set_data(s, r.size / 2);
			RID b = server->body_create(PS2::BODY_MODE_STATIC);
			server->body_add_shape(b, s);
			server->body_set_state(b, PS2::BODY_STATE_TRANSFORM, Matrix32(0, r.pos + r.size / 2));
			server->body_set_space(b, space);
			owned.push_back(s);
			owned.push_back(b);
		}
	}
	~Server2D() {
		for (auto it = owned.rbegin(); it != owned.rend(); ++it)
			server->free(*it);
		server->free(space);
		server->finish();
		memdelete(server);
	}
	Physics2DDirectSpaceState *query() { return server->space_get_direct_state(space); }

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
			for (const Rect2 &r : p_scene.boxes) {
				b2BodyDef def;
				def.position.Set(r.pos.x + r.size.x / 2, r.pos.y + r.size.y / 2);
				b2Body *body = world.CreateBody(&def);
				b2PolygonShape shape;
				shape.SetAsBox(r.size.x / 2, r.size.y / 2);
				body->CreateFixture(&shape, 0);
			}
		}
		world.Step(1.0f / 60, 1, 1);
	}

	struct Nearest : public b2RayCastCallback {
		b2Fixture *fixture = nullptr;
		b2Vec2 point, normal;
		float ReportFixture(b2Fixture *p_fixture, const b2Vec2 &p_point, const b2Vec2 &p_normal, float p_fraction) override {
			fixture = p_fixture;
			point = p_point;
			normal = p_normal;
			return p_fraction;
		}
	};

	int cast(const Scene2D &p_scene) {
		int hits = 0;
		for (const auto &ray : p_scene.rays) {
			Nearest cb;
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

/* range(0): 1 for the empty space. */
void BM_Rays2D_Server(benchmark::State &state) {
	Scene2D &s = scene_2d();
	Server2D server(s, state.range(0));
	Box2DScene peer(s, state.range(0));
	// Boxes a ray only grazes at a corner may count on one side only.
	check_hits(state, "2D rays", server.cast(s), peer.cast(s), RAYS / 1000);
	for (auto _ : state)
		benchmark::DoNotOptimize(server.cast(s));
	state.SetItemsProcessed(state.iterations() * RAYS);
}

void BM_Rays2D_Script(benchmark::State &state) {
	Scene2D &s = scene_2d();
	Server2D server(s, state.range(0));
	ScriptSide script(SCRIPT_CAST);
	if (!script.ok()) {
		state.SkipWithError("the script did not compile");
		return;
	}
	const Variant from = s.from, to = s.to;
	Object *space = server.query();
	check_hits(state, "2D scripted rays", script.run(space, from, to), server.cast(s), 0);
	for (auto _ : state)
		benchmark::DoNotOptimize(script.run(space, from, to));
	state.SetItemsProcessed(state.iterations() * RAYS);
}

void BM_Rays2D_ScriptLoopOnly(benchmark::State &state) {
	Scene2D &s = scene_2d();
	Server2D server(s, true);
	ScriptSide script(SCRIPT_LOOP);
	if (!script.ok()) {
		state.SkipWithError("the script did not compile");
		return;
	}
	const Variant from = s.from, to = s.to;
	Object *space = server.query();
	for (auto _ : state)
		benchmark::DoNotOptimize(script.run(space, from, to));
	state.SetItemsProcessed(state.iterations() * RAYS);
}

void BM_Rays2D_Box2D(benchmark::State &state) {
	Scene2D &s = scene_2d();
	Box2DScene peer(s, state.range(0));
	int hits = peer.cast(s);
	for (auto _ : state)
		benchmark::DoNotOptimize(peer.cast(s));
	state.counters["hits"] = hits;
	state.SetItemsProcessed(state.iterations() * RAYS);
}

/* 3D */

typedef PhysicsServer PS3;

struct Object3D {
	bool sphere;
	Vector3 half; // the radius in x for a sphere
	Transform xform;
};

struct Scene3D {
	std::vector<Object3D> objects;
	std::vector<std::pair<Vector3, Vector3>> rays;
	Vector3Array from, to;

	Scene3D() {
		const float region = 100;
		std::mt19937 rng(9531);
		std::uniform_real_distribution<float> pos(-region, region), size(0.5f, 3), angle(-Math_PI, Math_PI);
		for (int i = 0; i < OBJECTS; i++) {
			Object3D o;
			o.sphere = i % 3 == 0;
			o.xform.origin = Vector3(pos(rng), pos(rng), pos(rng));
			if (o.sphere) {
				o.half = Vector3(size(rng), 0, 0);
			} else {
				o.half = Vector3(size(rng), size(rng), size(rng));
				if (i % 2)
					o.xform.basis = Matrix3(Vector3(angle(rng), angle(rng), angle(rng)).normalized(), angle(rng));
			}
			objects.push_back(o);
		}
		std::mt19937 ray_rng(9532);
		for (int i = 0; i < RAYS; i++) {
			Vector3 a(pos(ray_rng), pos(ray_rng), pos(ray_rng));
			Vector3 b(pos(ray_rng), pos(ray_rng), pos(ray_rng));
			rays.emplace_back(a, b);
			from.push_back(a);
			to.push_back(b);
		}
	}
};

Scene3D &scene_3d() {
	static Scene3D s;
	return s;
}

struct Server3D {
	PhysicsServerSW *server;
	RID space;
	std::vector<RID> owned;

	Server3D(const Scene3D &p_scene, bool p_empty) {
		server = memnew(PhysicsServerSW);
		server->init();
		space = server->space_create();
		server->space_set_active(space, true);
		if (p_empty)
			return;
		for (const Object3D &o : p_scene.objects) {
			RID s = server->shape_create(o.sphere ? PS3::SHAPE_SPHERE : PS3::SHAPE_BOX);
			server->shape_set_data(s, o.sphere ? Variant(o.half.x) : Variant(o.half));
			RID b = server->body_create(PS3::BODY_MODE_STATIC);
			server->body_add_shape(b, s);
			server->body_set_state(b, PS3::BODY_STATE_TRANSFORM, o.xform);
			server->body_set_space(b, space);
			owned.push_back(s);
			owned.push_back(b);
		}
	}
	~Server3D() {
		for (auto it = owned.rbegin(); it != owned.rend(); ++it)
			server->free(*it);
		server->free(space);
		server->finish();
		memdelete(server);
	}
	PhysicsDirectSpaceState *query() { return server->space_get_direct_state(space); }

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
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher{ &config };
	btDbvtBroadphase broadphase;
	btCollisionWorld world{ &dispatcher, &broadphase, &config };
	std::vector<std::unique_ptr<btCollisionShape>> shapes;
	std::vector<std::unique_ptr<btCollisionObject>> objects;

	BulletScene(const Scene3D &p_scene, bool p_empty) {
		if (!p_empty) {
			for (const Object3D &o : p_scene.objects) {
				btCollisionShape *s;
				if (o.sphere) {
					s = new btSphereShape(o.half.x);
				} else {
					s = new btBoxShape(btVector3(o.half.x, o.half.y, o.half.z));
					s->setMargin(0);
				}
				shapes.emplace_back(s);
				objects.emplace_back(new btCollisionObject);
				objects.back()->setCollisionShape(s);
				const Matrix3 &b = o.xform.basis;
				btMatrix3x3 basis(b[0][0], b[0][1], b[0][2], b[1][0], b[1][1], b[1][2], b[2][0], b[2][1], b[2][2]);
				objects.back()->setWorldTransform(btTransform(basis, btVector3(o.xform.origin.x, o.xform.origin.y, o.xform.origin.z)));
				world.addCollisionObject(objects.back().get());
			}
		}
		world.updateAabbs();
	}
	~BulletScene() {
		for (auto &o : objects)
			world.removeCollisionObject(o.get());
	}

	int cast(const Scene3D &p_scene) {
		int hits = 0;
		for (const auto &ray : p_scene.rays) {
			btVector3 a(ray.first.x, ray.first.y, ray.first.z), b(ray.second.x, ray.second.y, ray.second.z);
			btCollisionWorld::ClosestRayResultCallback closest(a, b);
			world.rayTest(a, b, closest);
			hits += closest.hasHit();
		}
		return hits;
	}
};

void BM_Rays3D_Server(benchmark::State &state) {
	Scene3D &s = scene_3d();
	Server3D server(s, state.range(0));
	{
		// Bullet's convex casts stop 1e-3 short and lose a few rays that
		// start at a surface; the counts agree within 1 %.
		BulletScene peer(s, state.range(0));
		check_hits(state, "3D rays", server.cast(s), peer.cast(s), RAYS / 100);
	}
	for (auto _ : state)
		benchmark::DoNotOptimize(server.cast(s));
	state.SetItemsProcessed(state.iterations() * RAYS);
}

void BM_Rays3D_Script(benchmark::State &state) {
	Scene3D &s = scene_3d();
	Server3D server(s, state.range(0));
	ScriptSide script(SCRIPT_CAST);
	if (!script.ok()) {
		state.SkipWithError("the script did not compile");
		return;
	}
	const Variant from = s.from, to = s.to;
	Object *space = server.query();
	check_hits(state, "3D scripted rays", script.run(space, from, to), server.cast(s), 0);
	for (auto _ : state)
		benchmark::DoNotOptimize(script.run(space, from, to));
	state.SetItemsProcessed(state.iterations() * RAYS);
}

void BM_Rays3D_ScriptLoopOnly(benchmark::State &state) {
	Scene3D &s = scene_3d();
	Server3D server(s, true);
	ScriptSide script(SCRIPT_LOOP);
	if (!script.ok()) {
		state.SkipWithError("the script did not compile");
		return;
	}
	const Variant from = s.from, to = s.to;
	Object *space = server.query();
	for (auto _ : state)
		benchmark::DoNotOptimize(script.run(space, from, to));
	state.SetItemsProcessed(state.iterations() * RAYS);
}

void BM_Rays3D_Bullet(benchmark::State &state) {
	Scene3D &s = scene_3d();
	BulletScene peer(s, state.range(0));
	int hits = peer.cast(s);
	for (auto _ : state)
		benchmark::DoNotOptimize(peer.cast(s));
	state.counters["hits"] = hits;
	state.SetItemsProcessed(state.iterations() * RAYS);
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
