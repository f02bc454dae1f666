#pragma once

/* The 3D query scene the ray and overlap benchmarks share: 10,000 static
 * boxes (and spheres, when asked) in [-100, 100]^3, 10,000 rays between
 * points of the same region, and the scene built as bodies of the 3D server
 * and as objects of a Bullet collision world. Bullet's boxes have margin 0,
 * as the engine's have none. */

#include <btBulletCollisionCommon.h>

#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bench/support/physics_bench.h"
#include "servers/physics/physics_server_sw.h"

const int QUERY_OBJECTS = 10000;
const float QUERY_REGION = 100; // objects and ray ends in [-100, 100]^3
const int SPACE_RAYS = 10000;

/* One static object of the query scenes. */
struct QueryObject {
	bool sphere;
	Vector3 half; // the radius in x for a sphere
	Transform xform;
};

/* The same objects on every call; with p_with_spheres every third is a
 * sphere. Every other box is turned. */
inline std::vector<QueryObject> query_objects(bool p_with_spheres) {
	std::mt19937 rng(9531);
	std::uniform_real_distribution<float> pos(-QUERY_REGION, QUERY_REGION), size(0.5f, 3), angle(-Math_PI, Math_PI);
	std::vector<QueryObject> out;
	for (int i = 0; i < QUERY_OBJECTS; i++) {
		QueryObject o;
		o.sphere = p_with_spheres && i % 3 == 0;
		o.xform.origin = Vector3(pos(rng), pos(rng), pos(rng));
		if (o.sphere) {
			o.half = Vector3(size(rng), 0, 0);
		} else {
			o.half = Vector3(size(rng), size(rng), size(rng));
			if (i % 2)
				o.xform.basis = Matrix3(Vector3(angle(rng), angle(rng), angle(rng)).normalized(), angle(rng));
		}
		out.push_back(o);
	}
	return out;
}

/* The same rays on every call, as (from, to) pairs. */
inline std::vector<std::pair<Vector3, Vector3>> space_rays() {
	std::mt19937 rng(9532);
	std::uniform_real_distribution<float> pos(-QUERY_REGION, QUERY_REGION);
	std::vector<std::pair<Vector3, Vector3>> out;
	for (int i = 0; i < SPACE_RAYS; i++) {
		Vector3 from(pos(rng), pos(rng), pos(rng)), to(pos(rng), pos(rng), pos(rng));
		out.emplace_back(from, to);
	}
	return out;
}

/* The objects as static bodies of the 3D server's one space. */
struct ServerQueryScene {
	ServerSpace<PhysicsServerSW> world;

	explicit ServerQueryScene(const std::vector<QueryObject> &p_objects) {
		for (const QueryObject &o : p_objects) {
			RID s = o.sphere ? world.shape(PhysicsServer::SHAPE_SPHERE, o.half.x) : world.shape(PhysicsServer::SHAPE_BOX, o.half);
			world.body(PhysicsServer::BODY_MODE_STATIC, s, o.xform);
		}
	}
	PhysicsDirectSpaceState *query() { return world.query(); }
};

/* The objects in a Bullet collision world. */
struct BulletQueryScene {
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher{ &config };
	btDbvtBroadphase broadphase;
	btCollisionWorld world{ &dispatcher, &broadphase, &config };
	std::vector<std::unique_ptr<btCollisionShape>> shapes;
	std::vector<std::unique_ptr<btCollisionObject>> objects;

	explicit BulletQueryScene(const std::vector<QueryObject> &p_objects) {
		for (const QueryObject &o : p_objects) {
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
		world.updateAabbs();
	}
	~BulletQueryScene() {
		for (auto &o : objects)
			world.removeCollisionObject(o.get());
	}
};

/* How many of p_rays hit something in p_world, by closest-hit ray tests. */
inline int bullet_rays(btCollisionWorld &p_world, const std::vector<std::pair<Vector3, Vector3>> &p_rays) {
	int hits = 0;
	for (const auto &ray : p_rays) {
		btVector3 from(ray.first.x, ray.first.y, ray.first.z), to(ray.second.x, ray.second.y, ray.second.z);
		btCollisionWorld::ClosestRayResultCallback closest(from, to);
		p_world.rayTest(from, to, closest);
		hits += closest.hasHit();
	}
	return hits;
}
