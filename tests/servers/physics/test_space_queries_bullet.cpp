// The 3D space queries beside Bullet (Debian's libbullet-dev, single
// precision) over the same 10,000 random static boxes and spheres: the first
// hit of each ray against btCollisionWorld::rayTest with a closest-hit
// callback, and the objects a sphere or a turned box overlaps against
// btCollisionWorld::contactTest. Margins are matched: the engine's shapes
// have none and the queries ask for none, Bullet's boxes get margin 0 (a
// sphere's margin is its radius, so it has no skin either).
#include <gtest/gtest.h>

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "servers/physics/physics_server_sw.h"

namespace {

typedef PhysicsServer PS;

const int OBJECTS = 10000;
const float REGION = 100; // objects and ray ends in [-REGION, REGION]^3

struct BulletCollisionWorld {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher{ &config };
	btDbvtBroadphase broadphase;
	btCollisionWorld world{ &dispatcher, &broadphase, &config };
	std::vector<std::unique_ptr<btCollisionShape>> shapes;
	std::vector<std::unique_ptr<btCollisionObject>> objects;

	~BulletCollisionWorld() {
		for (auto &o : objects)
			world.removeCollisionObject(o.get());
	}
	btCollisionObject *add(btCollisionShape *p_shape, const btTransform &p_transform, int p_index) {
		shapes.emplace_back(p_shape);
		objects.emplace_back(new btCollisionObject);
		btCollisionObject *o = objects.back().get();
		o->setCollisionShape(p_shape);
		o->setWorldTransform(p_transform);
		o->setUserIndex(p_index);
		world.addCollisionObject(o);
		return o;
	}
};

btTransform to_bt(const Transform &p_xform) {
	const Matrix3 &b = p_xform.basis;
	btMatrix3x3 basis(b[0][0], b[0][1], b[0][2], b[1][0], b[1][1], b[1][2], b[2][0], b[2][1], b[2][2]);
	return btTransform(basis, btVector3(p_xform.origin.x, p_xform.origin.y, p_xform.origin.z));
}

/* Every object the probe touches, by its index, with the signed distance
 * Bullet gives (negative inside). */
struct Touching : public btCollisionWorld::ContactResultCallback {
	std::map<int, float> distance;
	btScalar addSingleResult(btManifoldPoint &p_point, const btCollisionObjectWrapper *p_a, int, int, const btCollisionObjectWrapper *p_b, int, int) override {
		const btCollisionObject *other = p_a->getCollisionObject()->getUserIndex() >= 0 ? p_a->getCollisionObject() : p_b->getCollisionObject();
		auto it = distance.find(other->getUserIndex());
		float d = p_point.getDistance();
		if (it == distance.end())
			distance[other->getUserIndex()] = d;
		else
			it->second = std::min(it->second, d);
		return 0;
	}
};

/* One shape of the scene, to tell whether a ray starts inside it. */
struct Placed {
	bool is_sphere;
	Vector3 half; // the radius in x for a sphere
	Transform xform;
	/* The exact entry fraction of the segment, or -1. */
	float ray_fraction(const Vector3 &p_from, const Vector3 &p_to) const {
		Vector3 a = xform.xform_inv(p_from), b = xform.xform_inv(p_to), d = b - a;
		if (is_sphere) {
			double A = d.dot(d), B = 2.0 * a.dot(d), C = a.dot(a) - double(half.x) * half.x;
			double disc = B * B - 4 * A * C;
			if (disc < 0)
				return -1;
			double t = (-B - std::sqrt(disc)) / (2 * A);
			return t >= 0 && t <= 1 ? float(t) : -1;
		}
		double t0 = 0, t1 = 1;
		for (int k = 0; k < 3; k++) {
			if (std::abs(d[k]) < 1e-12) {
				if (std::abs(a[k]) > half[k])
					return -1;
				continue;
			}
			double u = (-half[k] - a[k]) / double(d[k]), v = (half[k] - a[k]) / double(d[k]);
			if (u > v)
				std::swap(u, v);
			t0 = std::max(t0, u);
			t1 = std::min(t1, v);
			if (t0 > t1)
				return -1;
		}
		return float(t0);
	}
	bool has_point(const Vector3 &p_point) const {
		Vector3 local = xform.xform_inv(p_point);
		if (is_sphere)
			return local.length() <= half.x;
		return std::abs(local.x) <= half.x && std::abs(local.y) <= half.y && std::abs(local.z) <= half.z;
	}
};

class SpaceQueriesBullet : public ::testing::Test {
protected:
	PhysicsServerSW *ps = nullptr;
	RID space;
	std::vector<RID> owned;
	std::vector<RID> bodies; // by index
	std::vector<Placed> placed;
	BulletCollisionWorld peer;
	std::mt19937 rng{ 9524 };

	void SetUp() override {
		ps = memnew(PhysicsServerSW);
		ps->init();
		space = ps->space_create();
		std::uniform_real_distribution<float> pos(-REGION, REGION), size(0.5f, 3), angle(-Math_PI, Math_PI);
		for (int i = 0; i < OBJECTS; i++) {
			Placed p;
			p.is_sphere = i % 3 == 0;
			p.xform.origin = Vector3(pos(rng), pos(rng), pos(rng));
			RID shape;
			btCollisionShape *bt_shape;
			if (p.is_sphere) {
				p.half = Vector3(size(rng), 0, 0);
				shape = ps->shape_create(PS::SHAPE_SPHERE);
				ps->shape_set_data(shape, p.half.x);
				bt_shape = new btSphereShape(p.half.x);
			} else {
				p.half = Vector3(size(rng), size(rng), size(rng));
				if (i % 2)
					p.xform.basis = Matrix3(Vector3(angle(rng), angle(rng), angle(rng)).normalized(), angle(rng));
				shape = ps->shape_create(PS::SHAPE_BOX);
				ps->shape_set_data(shape, p.half);
				bt_shape = new btBoxShape(btVector3(p.half.x, p.half.y, p.half.z));
				bt_shape->setMargin(0);
			}
			RID body = ps->body_create(PS::BODY_MODE_STATIC);
			ps->body_add_shape(body, shape);
			ps->body_set_state(body, PS::BODY_STATE_TRANSFORM, p.xform);
			ps->body_set_space(body, space);
			owned.push_back(body);
			owned.push_back(shape);
			bodies.push_back(body);
			placed.push_back(p);
			peer.add(bt_shape, to_bt(p.xform), i);
		}
		peer.world.updateAabbs();
	}
	void TearDown() override {
		for (RID r : owned)
			ps->free(r);
		ps->free(space);
		ps->finish();
		memdelete(ps);
	}
	int index_of(RID p_body) const {
		auto it = std::find(bodies.begin(), bodies.end(), p_body);
		return it == bodies.end() ? -1 : int(it - bodies.begin());
	}
};

/* Bullet casts a ray at a convex shape by GJK with a stopping distance of
 * 1e-3, so its hit points fall short of the surface by up to about 2e-2 here
 * and it loses hits that begin within that distance of a surface. The first
 * hits are therefore held to the exact answer (slabs and spheres, in double)
 * at 1e-4, and to Bullet's within its own precision: the same object and a
 * point within 5e-2, on all but a few grazing rays. */
TEST_F(SpaceQueriesBullet, RaysFindTheSameFirstHit) {
	PhysicsDirectSpaceState *state = ps->space_get_direct_state(space);
	ASSERT_NE(state, nullptr);
	std::uniform_real_distribution<float> pos(-REGION, REGION);
	int hits = 0, rays = 0, peer_agrees = 0;
	while (rays < 500) {
		Vector3 from(pos(rng), pos(rng), pos(rng)), to(pos(rng), pos(rng), pos(rng));
		// Bullet reports a ray that starts inside a shape at fraction 0 or
		// not at all, depending on the shape: start outside all of them.
		bool inside = false;
		for (const Placed &p : placed)
			inside = inside || p.has_point(from);
		if (inside)
			continue;
		rays++;
		int exact = -1;
		float exact_t = 2, second_t = 2;
		for (size_t k = 0; k < placed.size(); k++) {
			float t = placed[k].ray_fraction(from, to);
			if (t < 0)
				continue;
			if (t < exact_t) {
				second_t = exact_t;
				exact_t = t;
				exact = int(k);
			} else if (t < second_t) {
				second_t = t;
			}
		}
		PhysicsDirectSpaceState::RayResult ours;
		bool hit = state->intersect_ray(from, to, ours, Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION, false);
		ASSERT_EQ(hit, exact >= 0) << rays;
		btVector3 bt_from(from.x, from.y, from.z), bt_to(to.x, to.y, to.z);
		btCollisionWorld::ClosestRayResultCallback closest(bt_from, bt_to);
		peer.world.rayTest(bt_from, bt_to, closest);
		if (!hit) {
			peer_agrees += !closest.hasHit();
			continue;
		}
		hits++;
		Vector3 exact_point = from + (to - from) * exact_t;
		if (second_t - exact_t > 1e-5f) { // not a tie between two shapes
			EXPECT_EQ(index_of(ours.rid), exact) << rays;
		}
		EXPECT_LT(ours.position.distance_to(exact_point), 1e-4f * MAX(1.0f, exact_point.length())) << rays;
		if (closest.hasHit() && closest.m_collisionObject->getUserIndex() == index_of(ours.rid)) {
			Vector3 peer_point(closest.m_hitPointWorld.x(), closest.m_hitPointWorld.y(), closest.m_hitPointWorld.z());
			Vector3 peer_normal(closest.m_hitNormalWorld.x(), closest.m_hitNormalWorld.y(), closest.m_hitNormalWorld.z());
			peer_agrees += ours.position.distance_to(peer_point) < 5e-2f && ours.normal.dot(peer_normal) > 0.95f;
		}
	}
	EXPECT_GT(hits, 100);
	EXPECT_GE(peer_agrees, rays - rays / 25);
}

TEST_F(SpaceQueriesBullet, ShapeOverlapsMatchContactTest) {
	PhysicsDirectSpaceState *state = ps->space_get_direct_state(space);
	ASSERT_NE(state, nullptr);
	RID probes[2] = { ps->shape_create(PS::SHAPE_SPHERE), ps->shape_create(PS::SHAPE_BOX) };
	ps->shape_set_data(probes[0], 8.0);
	ps->shape_set_data(probes[1], Vector3(6, 3, 9));
	btSphereShape bt_sphere(8);
	btBoxShape bt_box(btVector3(6, 3, 9));
	bt_box.setMargin(0);
	btCollisionShape *bt_probes[2] = { &bt_sphere, &bt_box };

	std::uniform_real_distribution<float> pos(-REGION, REGION), angle(-Math_PI, Math_PI);
	std::vector<PhysicsDirectSpaceState::ShapeResult> results(PHYSICS_QUERY_MAX_RESULTS);
	int found = 0;
	for (int t = 0; t < 200; t++) {
		int kind = t % 2;
		Transform xform(Matrix3(Vector3(angle(rng), angle(rng), angle(rng)).normalized(), angle(rng)), Vector3(pos(rng), pos(rng), pos(rng)));
		btCollisionObject probe;
		probe.setCollisionShape(bt_probes[kind]);
		probe.setWorldTransform(to_bt(xform));
		probe.setUserIndex(-1);
		Touching touching;
		touching.m_closestDistanceThreshold = 0.01f; // near misses too, to leave grazing cases out
		peer.world.contactTest(&probe, touching);
		std::set<int> inside, grazing;
		for (const auto &entry : touching.distance) {
			if (entry.second < -1e-3f)
				inside.insert(entry.first);
			else if (entry.second <= 1e-3f)
				grazing.insert(entry.first);
		}

		int n = state->intersect_shape(probes[kind], xform, 0, results.data(), results.size(), Set<RID>(), 0xFFFFFFFF, PhysicsDirectSpaceState::TYPE_MASK_COLLISION);
		ASSERT_LT(n, int(results.size()));
		std::set<int> got;
		for (int i = 0; i < n; i++)
			if (!grazing.count(index_of(results[i].rid)))
				got.insert(index_of(results[i].rid));
		EXPECT_EQ(got, inside) << t;
		found += int(inside.size());
	}
	EXPECT_GT(found, 100);
	for (RID probe : probes)
		ps->free(probe);
}

} // namespace
