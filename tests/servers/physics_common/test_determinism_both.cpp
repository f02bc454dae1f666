// The same scene steps to the same result, bit for bit, whatever the process
// did before: a pile of boxes and balls in a bin, with a few pins between
// them, is built and stepped in one server, then built and stepped again
// after the heap was churned, after other bodies and shapes were made first
// in a space of their own, and with heap blocks taken between the pile's
// bodies. Every body's transform and velocities must match the first run
// exactly. Run for the 2D and the 3D server.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/os/memory.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "tests/servers/physics_common/server_both_fixture.h"

namespace {

const float STEP = 1.0f / 60;
const int STEPS = 90;

/* Appends the bits of p_count floats. */
void append_bits(std::vector<uint32_t> &r_bits, const float *p_values, int p_count) {
	for (int i = 0; i < p_count; i++) {
		uint32_t b;
		std::memcpy(&b, &p_values[i], sizeof(b));
		r_bits.push_back(b);
	}
}

struct Dim2 {
	typedef Physics2DServerSW Server;
	typedef Physics2DServer PS;
	static constexpr const char *name = "Physics2DServer";
	// 12 columns of 12 in a bin, in pixels; gravity pulls to -y.
	static constexpr int COLUMNS = 12;
	static constexpr int ROWS = 12;
	static constexpr float SIZE = 20;
	/* Rows slightly overlapping, the first on the floor. */
	static float pile_height(int p_row) { return SIZE * 0.49f + p_row * SIZE * 0.97f; }

	static RID box(Server *p_server, float p_half) {
		RID s = p_server->shape_create(PS::SHAPE_RECTANGLE);
		p_server->shape_set_data(s, Vector2(p_half, p_half));
		return s;
	}
	static RID ball(Server *p_server, float p_radius) {
		RID s = p_server->shape_create(PS::SHAPE_CIRCLE);
		p_server->shape_set_data(s, p_radius);
		return s;
	}
	static RID slab(Server *p_server, float p_half_x, float p_half_y) {
		RID s = p_server->shape_create(PS::SHAPE_RECTANGLE);
		p_server->shape_set_data(s, Vector2(p_half_x, p_half_y));
		return s;
	}
	static RID body(Server *p_server, RID p_space, RID p_shape, const Matrix32 &p_at, bool p_static) {
		RID b = p_server->body_create(p_static ? PS::BODY_MODE_STATIC : PS::BODY_MODE_RIGID);
		p_server->body_add_shape(b, p_shape);
		p_server->body_set_state(b, PS::BODY_STATE_TRANSFORM, p_at);
		p_server->body_set_space(b, p_space);
		return b;
	}
	static RID fixed_body(Server *p_server, RID p_space, RID p_shape, float p_x, float p_y) {
		return body(p_server, p_space, p_shape, Matrix32(0, Vector2(p_x, p_y)), true);
	}
	/* Columns side by side, slightly overlapping. */
	static RID pile_body(Server *p_server, RID p_space, RID p_shape, int p_column, int p_row, float p_angle) {
		float x = (p_column - (COLUMNS - 1) * 0.5f) * SIZE * 1.02f;
		return body(p_server, p_space, p_shape, Matrix32(p_angle, Vector2(x, pile_height(p_row))), false);
	}
	static RID pin(Server *p_server, RID p_a, RID p_b) {
		Matrix32 t = p_server->body_get_state(p_a, PS::BODY_STATE_TRANSFORM);
		return p_server->pin_joint_create(t.get_origin(), p_a, p_b);
	}
	static void append_state(Server *p_server, RID p_body, std::vector<uint32_t> &r_bits) {
		Matrix32 t = p_server->body_get_state(p_body, PS::BODY_STATE_TRANSFORM);
		Vector2 v = p_server->body_get_state(p_body, PS::BODY_STATE_LINEAR_VELOCITY);
		float w = p_server->body_get_state(p_body, PS::BODY_STATE_ANGULAR_VELOCITY);
		for (int i = 0; i < 3; i++)
			append_bits(r_bits, &t.elements[i].x, 2);
		append_bits(r_bits, &v.x, 2);
		append_bits(r_bits, &w, 1);
	}
};

struct Dim3 {
	typedef PhysicsServerSW Server;
	typedef PhysicsServer PS;
	static constexpr const char *name = "PhysicsServer";
	// Columns of 12 on a 4 by 3 floor; gravity pulls to -y.
	static constexpr int COLUMNS = 12;
	static constexpr int ROWS = 6;
	static constexpr float SIZE = 1;
	/* Rows slightly overlapping, the first on the floor. */
	static float pile_height(int p_row) { return SIZE * 0.49f + p_row * SIZE * 0.97f; }

	static RID box(Server *p_server, float p_half) {
		RID s = p_server->shape_create(PS::SHAPE_BOX);
		p_server->shape_set_data(s, Vector3(p_half, p_half, p_half));
		return s;
	}
	static RID ball(Server *p_server, float p_radius) {
		RID s = p_server->shape_create(PS::SHAPE_SPHERE);
		p_server->shape_set_data(s, p_radius);
		return s;
	}
	static RID slab(Server *p_server, float p_half_x, float p_half_y) {
		RID s = p_server->shape_create(PS::SHAPE_BOX);
		p_server->shape_set_data(s, Vector3(p_half_x, p_half_y, p_half_x));
		return s;
	}
	static RID body(Server *p_server, RID p_space, RID p_shape, const Transform &p_at, bool p_static) {
		RID b = p_server->body_create(p_static ? PS::BODY_MODE_STATIC : PS::BODY_MODE_RIGID);
		p_server->body_add_shape(b, p_shape);
		p_server->body_set_state(b, PS::BODY_STATE_TRANSFORM, p_at);
		p_server->body_set_space(b, p_space);
		return b;
	}
	static RID fixed_body(Server *p_server, RID p_space, RID p_shape, float p_x, float p_y) {
		return body(p_server, p_space, p_shape, Transform(Matrix3(), Vector3(p_x, p_y, 0)), true);
	}
	/* Columns 4 to a row across x, 3 rows deep along z, a little apart. */
	static RID pile_body(Server *p_server, RID p_space, RID p_shape, int p_column, int p_row, float p_angle) {
		Vector3 at((p_column % 4) * 1.1f, pile_height(p_row), (p_column / 4) * 1.1f);
		Matrix3 tilt(Vector3(0.3f, 1, 0.2f).normalized(), p_angle);
		return body(p_server, p_space, p_shape, Transform(tilt, at), false);
	}
	static RID pin(Server *p_server, RID p_a, RID p_b) {
		return p_server->joint_create_pin(p_a, Vector3(0, 0.5f, 0), p_b, Vector3(0, -0.5f, 0));
	}
	static void append_state(Server *p_server, RID p_body, std::vector<uint32_t> &r_bits) {
		Transform t = p_server->body_get_state(p_body, PS::BODY_STATE_TRANSFORM);
		Vector3 v = p_server->body_get_state(p_body, PS::BODY_STATE_LINEAR_VELOCITY);
		Vector3 w = p_server->body_get_state(p_body, PS::BODY_STATE_ANGULAR_VELOCITY);
		for (int i = 0; i < 3; i++)
			append_bits(r_bits, &t.basis.elements[i].x, 3);
		append_bits(r_bits, &t.origin.x, 3);
		append_bits(r_bits, &v.x, 3);
		append_bits(r_bits, &w.x, 3);
	}
};

/* What a run does before and while it builds the pile. */
struct Disturbance {
	const char *name;
	bool churn_heap; // blocks of many sizes taken, every other one given back
	bool others_first; // bodies, shapes and a pin made first in a space of their own
	bool blocks_between; // a heap block taken before each body of the pile
};

template <typename D>
struct Determinism : ServerBoth<D> {
	using ServerBoth<D>::server;
	std::vector<RID> rids; // freed at the end, last made first
	std::vector<std::unique_ptr<char[]>> junk;

	RID keep(RID p_rid) {
		rids.push_back(p_rid);
		return p_rid;
	}
	void take_block(size_t p_size) { junk.push_back(std::unique_ptr<char[]>(new char[p_size])); }

	/* Bodies falling in a space of their own, with shapes of their own. */
	void make_others() {
		RID space = keep(server->space_create());
		server->space_set_active(space, true);
		RID shape = keep(D::ball(server, D::SIZE * 0.3f));
		RID a = keep(D::pile_body(server, space, shape, 0, 0, 0));
		RID b = keep(D::pile_body(server, space, shape, 0, 1, 0));
		keep(D::pin(server, a, b));
		for (int i = 0; i < 20; i++)
			keep(D::box(server, D::SIZE * (0.1f + i * 0.01f)));
	}

	/* Builds the pile, steps it and returns the bits of every body's state. */
	std::vector<uint32_t> run(const Disturbance &p_disturbance) {
		if (p_disturbance.churn_heap) {
			for (int i = 0; i < 3000; i++)
				take_block(16 + (i * 37) % 700);
			for (size_t i = 0; i < junk.size(); i += 2)
				junk[i].reset();
		}
		if (p_disturbance.others_first)
			make_others();

		RID space = keep(server->space_create());
		server->space_set_active(space, true);
		const float s = D::SIZE;
		RID floor = keep(D::slab(server, s * 10, s));
		RID wall = keep(D::slab(server, s, s * 20));
		RID box = keep(D::box(server, s * 0.5f));
		RID ball = keep(D::ball(server, s * 0.5f));
		keep(D::fixed_body(server, space, floor, 0, -s));
		keep(D::fixed_body(server, space, wall, -s * 8, s * 19));
		keep(D::fixed_body(server, space, wall, s * 8, s * 19));
		std::vector<RID> pile;
		for (int row = 0; row < D::ROWS; row++) {
			for (int column = 0; column < D::COLUMNS; column++) {
				if (p_disturbance.blocks_between)
					take_block(24 + ((row * D::COLUMNS + column) * 53) % 400);
				bool round = (row + column) % 3 == 0;
				// Tilted a little, overlapping the one below: every body is in
				// contact from the first step and the pile shifts as it settles.
				float angle = ((row * 7 + column * 3) % 5 - 2) * 0.02f;
				pile.push_back(keep(D::pile_body(server, space, round ? ball : box, column, row, angle)));
			}
		}
		for (int i = 0; i + D::COLUMNS < int(pile.size()); i += 17)
			keep(D::pin(server, pile[i], pile[i + D::COLUMNS]));

		for (int i = 0; i < STEPS; i++) {
			server->sync();
			server->flush_queries();
			server->step(STEP);
		}

		std::vector<uint32_t> bits;
		for (RID b : pile)
			D::append_state(server, b, bits);
		for (auto it = rids.rbegin(); it != rids.rend(); ++it)
			server->free(*it);
		rids.clear();
		return bits;
	}
};

typedef testing::Types<Dim2, Dim3> Dims;
TYPED_TEST_SUITE(Determinism, Dims, DimNames);

TYPED_TEST(Determinism, PileRepeatsBitForBitWhateverCameBefore) {
	const Disturbance first = { "first run", false, false, false };
	const Disturbance rows[] = {
		{ "the same again", false, false, false },
		{ "after a churned heap", true, false, false },
		{ "after other bodies and shapes", false, true, false },
		{ "with blocks taken between the bodies", false, false, true },
		{ "all of them", true, true, true },
	};
	std::vector<uint32_t> expected = this->run(first);
	ASSERT_FALSE(expected.empty());
	for (const Disturbance &row : rows) {
		SCOPED_TRACE(row.name);
		std::vector<uint32_t> got = this->run(row);
		ASSERT_EQ(got.size(), expected.size());
		size_t first_difference = 0;
		while (first_difference < got.size() && got[first_difference] == expected[first_difference])
			first_difference++;
		EXPECT_EQ(first_difference, got.size()) << "first differing value of the pile's state";
	}
}

} // namespace
