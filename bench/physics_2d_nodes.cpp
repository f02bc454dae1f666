// 2D physics nodes over the software 2D server, each beside Box2D (libbox2d-dev):
// - 1,000 kinematic bodies crossing 100 monitoring Area2Ds, one fixed step each
//   (moving the bodies, the tree's transform flush, the space's step, the
//   query flush that reports to the areas and their "body_enter"/"body_exit"
//   signals to a C++ receiver), beside 1,000 dynamic bodies crossing 100
//   sensor fixtures with a b2ContactListener on the same motions;
// - 1,000 RayCast2D nodes casting one fixed step among 10,000 static boxes,
//   beside 1,000 closest-hit b2World::RayCast calls on the same segments, and
//   the same casts made straight through the direct space state;
// - 1,000 characters calling move_and_slide one fixed step on a floor of
//   10,000 segments, beside the same body_test_motion calls made by hand
//   through the server; and, for scale only (not the same work), Box2D
//   stepping 1,000 kinematic bodies over a chain of the same 10,000 segments;
// - 1,000 RigidBody2D boxes with contact monitors falling into a pile on a
//   floor, one fixed step each (the space's step, the query flush with every
//   body's state taken back and its contact update), beside Box2D stepping
//   the same pile and reading each body's transform and contact list; the
//   engine's run also reports the share of the step spent outside the
//   server's own step;
// - 100 PinJoint2D nodes rebuilt by a path change, beside Box2D destroying
//   and creating the same 100 revolute joints.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>
#include <chrono>
#include <vector>

#include "bench/support/box2d_bench.h"
#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/joints_2d.h"
#include "scene/2d/physics_body_2d.h"
#include "scene/2d/ray_cast_2d.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "scene/resources/circle_shape_2d.h"
#include "scene/resources/concave_polygon_shape_2d.h"
#include "scene/resources/rectangle_shape_2d.h"
#include "scene/resources/world_2d.h"

namespace {

const float STEP = 1.0f / 60;

/* Counts what the areas report, as a game's C++ listener would. */
class AreaCounter : public Object {
	OBJ_TYPE(AreaCounter, Object);

protected:
	static void _bind_methods() {
		ObjectTypeDB::bind_method("_body_enter", &AreaCounter::_body_enter);
		ObjectTypeDB::bind_method("_body_exit", &AreaCounter::_body_exit);
	}

public:
	int entered = 0;
	int exited = 0;
	void _body_enter(Object *p_body) { entered += p_body != nullptr; }
	void _body_exit(Object *p_body) { exited += p_body != nullptr; }
};

/* A tree over the software servers, stepped in the main loop's order. */
class Stage {
public:
	SceneTree *tree = nullptr;

	Stage() {
		bench_scene_setup();
		tree = memnew(SceneTree);
		tree->init();
	}
	~Stage() {
		tree->finish();
		memdelete(tree);
		MessageQueue::get_singleton()->flush();
	}
	Node *root() { return tree->get_root(); }
	RID space() { return tree->get_root()->get_world_2d()->get_space(); }
	void step() {
		Physics2DServer *ps = Physics2DServer::get_singleton();
		ps->flush_queries();
		tree->iteration(STEP);
		ps->step(STEP);
		MessageQueue::get_singleton()->flush();
	}
};

// Areas crossed by bodies: 100 areas of 60 x 60 on a 10 x 10 grid of 100
// units; 1,000 bodies of radius 5 in 100 rows, each moving 2 units a step to
// the right and wrapping round at x 1,000.
const int AREAS = 100;
const int CROSSERS = 1000;
const float CROSS_SPEED = 2;

Vector2 area_centre(int p_i) {
	return Vector2(50 + (p_i % 10) * 100.0f, 50 + (p_i / 10) * 100.0f);
}

Vector2 crosser_start(int p_i) {
	return Vector2((p_i / 100) * 100.0f, 5 + (p_i % 100) * 10.0f);
}

float wrapped(float p_x) {
	return p_x >= 1000 ? p_x - 1000 : p_x;
}

void BM_BodiesCrossingAreas_Engine(benchmark::State &state) {
	Stage stage;
	ObjectTypeDB::register_type<AreaCounter>();
	AreaCounter *counter = memnew(AreaCounter);
	Ref<RectangleShape2D> box = memnew(RectangleShape2D);
	box->set_extents(Vector2(30, 30));
	for (int i = 0; i < AREAS; i++) {
		Area2D *area = memnew(Area2D);
		area->set_pos(area_centre(i));
		area->add_shape(box);
		area->set_enable_monitoring(true);
		area->connect("body_enter", counter, "_body_enter");
		area->connect("body_exit", counter, "_body_exit");
		stage.root()->add_child(area);
	}
	Ref<CircleShape2D> circle = memnew(CircleShape2D);
	circle->set_radius(5);
	std::vector<KinematicBody2D *> bodies;
	for (int i = 0; i < CROSSERS; i++) {
		KinematicBody2D *body = memnew(KinematicBody2D);
		body->set_pos(crosser_start(i));
		body->add_shape(circle);
		stage.root()->add_child(body);
		bodies.push_back(body);
	}
	stage.step();
	for (auto _ : state) {
		for (KinematicBody2D *body : bodies) {
			Vector2 p = body->get_pos();
			body->set_pos(Vector2(wrapped(p.x + CROSS_SPEED), p.y));
		}
		stage.step();
	}
	state.counters["entered"] = benchmark::Counter(counter->entered, benchmark::Counter::kAvgIterations);
	// The areas go first, reporting the bodies still inside as leaving.
	while (stage.root()->get_child_count())
		memdelete(stage.root()->get_child(0));
	memdelete(counter);
}

class SensorCounter : public b2ContactListener {
public:
	int entered = 0;
	int exited = 0;
	void BeginContact(b2Contact *p_contact) override { entered += p_contact->GetFixtureA()->IsSensor() || p_contact->GetFixtureB()->IsSensor(); }
	void EndContact(b2Contact *p_contact) override { exited += p_contact->GetFixtureA()->IsSensor() || p_contact->GetFixtureB()->IsSensor(); }
};

void BM_BodiesCrossingAreas_Box2D(benchmark::State &state) {
	b2World world(b2Vec2(0, 0));
	SensorCounter counter;
	world.SetContactListener(&counter);
	// Sensors only meet bodies, bodies never meet each other.
	const uint16 SENSOR = 1, BODY = 2;
	for (int i = 0; i < AREAS; i++) {
		b2BodyDef def;
		Vector2 c = area_centre(i);
		def.position.Set(c.x, c.y);
		b2PolygonShape shape;
		shape.SetAsBox(30, 30);
		b2FixtureDef fixture;
		fixture.shape = &shape;
		fixture.isSensor = true;
		fixture.filter.categoryBits = SENSOR;
		fixture.filter.maskBits = BODY;
		world.CreateBody(&def)->CreateFixture(&fixture);
	}
	std::vector<b2Body *> bodies;
	for (int i = 0; i < CROSSERS; i++) {
		b2BodyDef def;
		def.type = b2_dynamicBody;
		Vector2 p = crosser_start(i);
		def.position.Set(p.x, p.y);
		def.gravityScale = 0;
		def.linearVelocity.Set(CROSS_SPEED / STEP, 0);
		b2CircleShape shape;
		shape.m_radius = 5;
		b2FixtureDef fixture;
		fixture.shape = &shape;
		fixture.density = 1;
		fixture.filter.categoryBits = BODY;
		fixture.filter.maskBits = SENSOR;
		b2Body *body = world.CreateBody(&def);
		body->CreateFixture(&fixture);
		bodies.push_back(body);
	}
	world.Step(STEP, 8, 3);
	for (auto _ : state) {
		for (b2Body *body : bodies) {
			const b2Vec2 &p = body->GetPosition();
			if (p.x >= 1000)
				body->SetTransform(b2Vec2(p.x - 1000, p.y), 0);
		}
		world.Step(STEP, 8, 3);
	}
	state.counters["entered"] = benchmark::Counter(counter.entered, benchmark::Counter::kAvgIterations);
}

// Rays among static boxes: 10,000 boxes of 10 x 10 on a 100 x 100 grid of 30
// units; 1,000 rays from between the boxes, each 110 units long.
const int BOXES = 10000;
const int RAYS = 1000;
const Vector2 RAY_CAST(97, 53);

Vector2 box_centre(int p_i) {
	return Vector2((p_i % 100) * 30.0f, (p_i / 100) * 30.0f);
}

Vector2 ray_from(int p_i) {
	return Vector2((p_i % 100) * 30.0f + 15, (p_i / 100) * 300.0f + 15);
}

/* BOXES static boxes the rays aim at, freed with the field. */
struct BoxField {
	RID shape;
	std::vector<RID> boxes;

	explicit BoxField(RID p_space) {
		Physics2DServer *ps = Physics2DServer::get_singleton();
		shape = ps->shape_create(Physics2DServer::SHAPE_RECTANGLE);
		ps->shape_set_data(shape, Vector2(5, 5));
		for (int i = 0; i < BOXES; i++) {
			RID body = ps->body_create(Physics2DServer::BODY_MODE_STATIC);
			ps->body_add_shape(body, shape);
			ps->body_set_state(body, Physics2DServer::BODY_STATE_TRANSFORM, Matrix32(0, box_centre(i)));
			ps->body_set_space(body, p_space);
			boxes.push_back(body);
		}
	}
	~BoxField() {
		Physics2DServer *ps = Physics2DServer::get_singleton();
		for (RID body : boxes)
			ps->free(body);
		ps->free(shape);
	}
};

void BM_RayCasts_Engine(benchmark::State &state) {
	Stage stage;
	BoxField field(stage.space());
	std::vector<RayCast2D *> rays;
	for (int i = 0; i < RAYS; i++) {
		RayCast2D *ray = memnew(RayCast2D);
		ray->set_pos(ray_from(i));
		ray->set_cast_to(RAY_CAST);
		ray->set_enabled(true);
		stage.root()->add_child(ray);
		rays.push_back(ray);
	}
	stage.step();
	int hits = 0;
	for (auto _ : state) {
		stage.step();
		for (RayCast2D *ray : rays)
			hits += ray->is_colliding();
	}
	state.counters["hits"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
	for (RayCast2D *ray : rays)
		memdelete(ray);
}

/* The same casts straight through the direct space state, without the nodes
 * or the step: what the node's share of the row above is measured against. */
void BM_RayCasts_Server(benchmark::State &state) {
	Stage stage;
	Physics2DServer *ps = Physics2DServer::get_singleton();
	BoxField field(stage.space());
	stage.step();
	Physics2DDirectSpaceState *dss = ps->space_get_direct_state(stage.space());
	const Set<RID> exclude;
	int hits = 0;
	for (auto _ : state) {
		for (int i = 0; i < RAYS; i++) {
			Physics2DDirectSpaceState::RayResult rr;
			hits += dss->intersect_ray(ray_from(i), ray_from(i) + RAY_CAST, rr, exclude, 1, 15); // the node's default masks
		}
	}
	state.counters["hits"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}

void BM_RayCasts_Box2D(benchmark::State &state) {
	b2World world(b2Vec2(0, 0));
	for (int i = 0; i < BOXES; i++) {
		b2BodyDef def;
		Vector2 c = box_centre(i);
		def.position.Set(c.x, c.y);
		b2PolygonShape shape;
		shape.SetAsBox(5, 5);
		world.CreateBody(&def)->CreateFixture(&shape, 0);
	}
	world.Step(STEP, 8, 3); // builds the broad phase's tree
	int hits = 0;
	for (auto _ : state) {
		for (int i = 0; i < RAYS; i++) {
			Vector2 from = ray_from(i), to = from + RAY_CAST;
			Box2DClosestHit hit;
			world.RayCast(&hit, b2Vec2(from.x, from.y), b2Vec2(to.x, to.y));
			hits += hit.fixture != nullptr;
		}
	}
	state.counters["hits"] = benchmark::Counter(hits, benchmark::Counter::kAvgIterations);
}

// Characters on a floor: 10,000 segments of 10 units along y 0, a small bump
// every other one; 1,000 circles of radius 5, 100 units apart, walking right
// at 60 a second with a downward 100 a second, floor direction up.
const int SEGMENTS = 10000;
const int CHARACTERS = 1000;
const Vector2 WALK(60, 100);
const float MARGIN = 0.08f;

DVector<Vector2> floor_segments() {
	DVector<Vector2> segments;
	segments.resize(SEGMENTS * 2);
	DVector<Vector2>::Write w = segments.write();
	for (int i = 0; i < SEGMENTS; i++) {
		w[i * 2] = Vector2(i * 10.0f, (i & 1) * 0.5f);
		w[i * 2 + 1] = Vector2((i + 1) * 10.0f, ((i + 1) & 1) * 0.5f);
	}
	return segments;
}

Vector2 character_start(int p_i) {
	return Vector2(50 + p_i * 100.0f, -6);
}

/* One static body holding all the segments in one concave shape. */
struct Floor {
	RID shape, body;

	explicit Floor(RID p_space) {
		Physics2DServer *ps = Physics2DServer::get_singleton();
		shape = ps->shape_create(Physics2DServer::SHAPE_CONCAVE_POLYGON);
		ps->shape_set_data(shape, floor_segments());
		body = ps->body_create(Physics2DServer::BODY_MODE_STATIC);
		ps->body_add_shape(body, shape);
		ps->body_set_space(body, p_space);
	}
	~Floor() {
		Physics2DServer::get_singleton()->free(body);
		Physics2DServer::get_singleton()->free(shape);
	}
};

void BM_CharactersMoveAndSlide_Engine(benchmark::State &state) {
	Stage stage;
	Floor floor(stage.space());
	Ref<CircleShape2D> circle = memnew(CircleShape2D);
	circle->set_radius(5);
	std::vector<KinematicBody2D *> characters;
	for (int i = 0; i < CHARACTERS; i++) {
		KinematicBody2D *body = memnew(KinematicBody2D);
		body->set_pos(character_start(i));
		body->add_shape(circle);
		stage.root()->add_child(body);
		characters.push_back(body);
	}
	stage.step();
	int on_floor = 0;
	for (auto _ : state) {
		for (KinematicBody2D *body : characters) {
			body->move_and_slide(WALK, Vector2(0, -1));
			on_floor += body->is_move_and_slide_on_floor();
		}
		stage.step();
	}
	state.counters["on_floor"] = benchmark::Counter(on_floor, benchmark::Counter::kAvgIterations);
	for (KinematicBody2D *body : characters)
		memdelete(body);
}

/* What move_and_slide asks of the server, made by hand: each move a motion
 * test from where the last left the body and the new transform sent, the
 * rest slid along the normal, at most 4 moves. */
void BM_CharactersTestMotion_Server(benchmark::State &state) {
	Stage stage;
	Physics2DServer *ps = Physics2DServer::get_singleton();
	Floor floor(stage.space());
	RID circle = ps->shape_create(Physics2DServer::SHAPE_CIRCLE);
	ps->shape_set_data(circle, 5.0f);
	std::vector<RID> bodies;
	std::vector<Matrix32> places;
	for (int i = 0; i < CHARACTERS; i++) {
		RID body = ps->body_create(Physics2DServer::BODY_MODE_KINEMATIC);
		ps->body_add_shape(body, circle);
		Matrix32 place(0, character_start(i));
		ps->body_set_state(body, Physics2DServer::BODY_STATE_TRANSFORM, place);
		ps->body_set_space(body, stage.space());
		bodies.push_back(body);
		places.push_back(place);
	}
	stage.step();
	int on_floor = 0;
	for (auto _ : state) {
		for (int i = 0; i < CHARACTERS; i++) {
			Vector2 motion = WALK * STEP;
			bool floor_hit = false;
			for (int bounces = 4; bounces > 0; bounces--) {
				Physics2DServer::MotionResult r;
				bool hit = ps->body_test_motion(bodies[i], places[i], motion, MARGIN, &r);
				places[i].elements[2] += r.motion;
				ps->body_set_state(bodies[i], Physics2DServer::BODY_STATE_TRANSFORM, places[i]);
				if (!hit)
					break;
				floor_hit = floor_hit || r.collision_normal.dot(Vector2(0, -1)) > Math::cos(Math::deg2rad(45));
				motion = r.collision_normal.slide(r.remainder);
				if (motion == Vector2())
					break;
			}
			on_floor += floor_hit;
		}
		stage.step();
	}
	state.counters["on_floor"] = benchmark::Counter(on_floor, benchmark::Counter::kAvgIterations);
	for (RID body : bodies)
		ps->free(body);
	ps->free(circle);
}

void BM_KinematicBodiesOnFloor_Box2D(benchmark::State &state) {
	b2World world(b2Vec2(0, 98));
	std::vector<b2Vec2> points;
	for (int i = 0; i <= SEGMENTS; i++)
		points.push_back(b2Vec2(i * 10.0f, (i & 1) * 0.5f));
	b2ChainShape chain;
	chain.CreateChain(points.data(), int(points.size()), points.front(), points.back());
	b2BodyDef floor_def;
	world.CreateBody(&floor_def)->CreateFixture(&chain, 0);
	for (int i = 0; i < CHARACTERS; i++) {
		b2BodyDef def;
		def.type = b2_kinematicBody;
		Vector2 p = character_start(i);
		def.position.Set(p.x, p.y);
		def.linearVelocity.Set(WALK.x, 0);
		b2CircleShape shape;
		shape.m_radius = 5;
		world.CreateBody(&def)->CreateFixture(&shape, 0);
	}
	world.Step(STEP, 8, 3);
	for (auto _ : state)
		world.Step(STEP, 8, 3);
}

// The pile: 1,000 boxes of 8 x 8 in 20 columns of 50, 10 apart, falling onto
// a floor whose top is at y 0; both worlds pull at 98 units per second
// squared. Box2D runs at a tenth of the size, the scale it is tuned for.
const int PILE = 1000;
const int PILE_COLUMNS = 20;
const int PILE_WARMUP = 30;

Vector2 pile_start(int p_index) {
	return Vector2(10 * (p_index % PILE_COLUMNS), -10 - 10 * (p_index / PILE_COLUMNS));
}

void BM_RigidPile_Engine(benchmark::State &state) {
	Stage stage;
	Ref<RectangleShape2D> floor_shape = memnew(RectangleShape2D);
	floor_shape->set_extents(Vector2(1000, 10));
	StaticBody2D *floor = memnew(StaticBody2D);
	floor->set_pos(Vector2(100, 10));
	floor->add_shape(floor_shape);
	stage.root()->add_child(floor);
	Ref<RectangleShape2D> box = memnew(RectangleShape2D);
	box->set_extents(Vector2(4, 4));
	for (int i = 0; i < PILE; i++) {
		RigidBody2D *body = memnew(RigidBody2D);
		body->set_pos(pile_start(i));
		body->add_shape(box);
		body->set_max_contacts_reported(4);
		body->set_contact_monitor(true);
		stage.root()->add_child(body);
	}
	for (int i = 0; i < PILE_WARMUP; i++)
		stage.step();
	Physics2DServer *ps = Physics2DServer::get_singleton();
	double server_seconds = 0, total_seconds = 0;
	for (auto _ : state) {
		const auto start = std::chrono::steady_clock::now();
		ps->flush_queries();
		stage.tree->iteration(STEP);
		const auto server_start = std::chrono::steady_clock::now();
		ps->step(STEP);
		const auto server_end = std::chrono::steady_clock::now();
		MessageQueue::get_singleton()->flush();
		const auto end = std::chrono::steady_clock::now();
		server_seconds += std::chrono::duration<double>(server_end - server_start).count();
		total_seconds += std::chrono::duration<double>(end - start).count();
	}
	state.counters["node_share"] = total_seconds > 0 ? 1 - server_seconds / total_seconds : 0;
	while (stage.root()->get_child_count())
		memdelete(stage.root()->get_child(0));
}

void BM_RigidPile_Box2D(benchmark::State &state) {
	b2World world(b2Vec2(0, 9.8f));
	b2BodyDef floor_def;
	floor_def.position.Set(10, 1);
	b2PolygonShape floor_shape;
	floor_shape.SetAsBox(100, 1);
	world.CreateBody(&floor_def)->CreateFixture(&floor_shape, 0);
	b2PolygonShape box;
	box.SetAsBox(0.4f, 0.4f);
	std::vector<b2Body *> bodies;
	for (int i = 0; i < PILE; i++) {
		b2BodyDef def;
		def.type = b2_dynamicBody;
		const Vector2 p = pile_start(i) / 10;
		def.position.Set(p.x, p.y);
		b2Body *body = world.CreateBody(&def);
		body->CreateFixture(&box, 1);
		bodies.push_back(body);
	}
	for (int i = 0; i < PILE_WARMUP; i++)
		world.Step(STEP, 8, 3);
	float sink = 0;
	int touching = 0;
	for (auto _ : state) {
		world.Step(STEP, 8, 3);
		for (b2Body *body : bodies) {
			const b2Transform &xf = body->GetTransform();
			sink += xf.p.y + xf.q.s;
			for (b2ContactEdge *edge = body->GetContactList(); edge; edge = edge->next)
				touching += edge->contact->IsTouching();
		}
	}
	benchmark::DoNotOptimize(sink);
	state.counters["touching"] = benchmark::Counter(touching, benchmark::Counter::kAvgIterations);
}

// 100 pins, each between a fixed body and one of two swinging bobs; every
// round moves each pin's second path to the other bob, which rebuilds it.
const int PINS = 100;

void BM_JointRebuild_Engine(benchmark::State &state) {
	Stage stage;
	Ref<CircleShape2D> circle = memnew(CircleShape2D);
	circle->set_radius(2);
	std::vector<PinJoint2D *> pins;
	for (int i = 0; i < PINS; i++) {
		Node2D *group = memnew(Node2D);
		group->set_pos(Vector2(50 * i, 0));
		StaticBody2D *pivot = memnew(StaticBody2D);
		pivot->set_name("Pivot");
		group->add_child(pivot);
		for (const char *name : { "BobA", "BobB" }) {
			RigidBody2D *bob = memnew(RigidBody2D);
			bob->set_name(name);
			bob->set_pos(Vector2(0, 20));
			bob->add_shape(circle);
			group->add_child(bob);
		}
		PinJoint2D *pin = memnew(PinJoint2D);
		pin->set_node_a(NodePath("../Pivot"));
		pin->set_node_b(NodePath("../BobA"));
		group->add_child(pin);
		stage.root()->add_child(group);
		pins.push_back(pin);
	}
	const NodePath paths[2] = { NodePath("../BobB"), NodePath("../BobA") };
	int round = 0;
	for (auto _ : state) {
		for (PinJoint2D *pin : pins)
			pin->set_node_b(paths[round & 1]);
		round++;
	}
	while (stage.root()->get_child_count())
		memdelete(stage.root()->get_child(0));
}

void BM_JointRebuild_Box2D(benchmark::State &state) {
	b2World world(b2Vec2(0, 9.8f));
	b2CircleShape circle;
	circle.m_radius = 0.2f;
	std::vector<b2Body *> pivots, bobs;
	std::vector<b2Joint *> joints;
	for (int i = 0; i < PINS; i++) {
		b2BodyDef pivot_def;
		pivot_def.position.Set(5 * i, 0);
		pivots.push_back(world.CreateBody(&pivot_def));
		for (int k = 0; k < 2; k++) {
			b2BodyDef def;
			def.type = b2_dynamicBody;
			def.position.Set(5 * i, 2);
			b2Body *bob = world.CreateBody(&def);
			bob->CreateFixture(&circle, 1);
			bobs.push_back(bob);
		}
		b2RevoluteJointDef pin;
		pin.Initialize(pivots[i], bobs[2 * i], pivots[i]->GetPosition());
		joints.push_back(world.CreateJoint(&pin));
	}
	int round = 0;
	for (auto _ : state) {
		round++;
		for (int i = 0; i < PINS; i++) {
			world.DestroyJoint(joints[i]);
			b2RevoluteJointDef pin;
			pin.Initialize(pivots[i], bobs[2 * i + (round & 1)], pivots[i]->GetPosition());
			joints[i] = world.CreateJoint(&pin);
		}
	}
}

} // namespace

BENCHMARK(BM_BodiesCrossingAreas_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BodiesCrossingAreas_Box2D)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayCasts_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayCasts_Server)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RayCasts_Box2D)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CharactersMoveAndSlide_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CharactersTestMotion_Server)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KinematicBodiesOnFloor_Box2D)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RigidPile_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RigidPile_Box2D)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JointRebuild_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JointRebuild_Box2D)->Unit(benchmark::kMicrosecond);
