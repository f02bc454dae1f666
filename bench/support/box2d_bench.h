#pragma once

/* Box2D pieces the 2D benchmarks share. */

#include <box2d/box2d.h>

#include "core/math/math_2d.h"

/* A static body of p_world covering p_rect, a box fixture of density 0. */
inline b2Body *box2d_static_box(b2World &p_world, const Rect2 &p_rect) {
	b2BodyDef def;
	def.position.Set(p_rect.pos.x + p_rect.size.x / 2, p_rect.pos.y + p_rect.size.y / 2);
	b2Body *body = p_world.CreateBody(&def);
	b2PolygonShape shape;
	shape.SetAsBox(p_rect.size.x / 2, p_rect.size.y / 2);
	body->CreateFixture(&shape, 0);
	return body;
}

/* A ray cast callback that keeps the nearest hit: it clips the ray at each
 * fixture it reports, so the last one reported is the closest. */
struct Box2DClosestHit : public b2RayCastCallback {
	b2Fixture *fixture = nullptr;
	b2Vec2 point, normal;
	float ReportFixture(b2Fixture *p_fixture, const b2Vec2 &p_point, const b2Vec2 &p_normal, float p_fraction) override {
		fixture = p_fixture;
		point = p_point;
		normal = p_normal;
		return p_fraction;
	}
};
