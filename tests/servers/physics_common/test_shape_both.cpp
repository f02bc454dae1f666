// What the 2D and the 3D collision shapes do alike, written once and run for
// both: every kind starts unconfigured with a zero box and no owner, and the
// owner bookkeeping counts each owner's uses, reports a missing or a left-over
// owner, and tells every owner once per change, in address order, after the
// new bounds are stored.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "servers/physics/shape_sw.h"
#include "servers/physics_2d/shape_2d_sw.h"
#include "tests/servers/physics_2d/shape_2d_test_helpers.h"
#include "tests/support/report_capture.h"

namespace {

template <typename Shape>
struct KindRow {
	std::function<Shape *()> make;
	int type;
	bool concave;
};

/* Each dimension's shapes, under the names the tests use: a ball of a radius
 * and a block of half extents (2D takes the first two). */
struct Dim2 {
	typedef Shape2DSW Shape;
	typedef ShapeOwner2DSW Owner;
	typedef Rect2 Box;
	typedef CircleShape2DSW Ball;
	typedef RectangleShape2DSW Block;
	static Variant block_data(const Vector3 &p_half) { return Vector2(p_half.x, p_half.y); }
	static Box block_bounds(const Vector3 &p_half) { return Rect2(-p_half.x, -p_half.y, 2 * p_half.x, 2 * p_half.y); }
	static Box ball_bounds(real_t p_radius) { return block_bounds(Vector3(p_radius, p_radius, p_radius)); }
	static real_t bias(const Shape &p_shape) { return p_shape.get_custom_bias(); }
	static void set_bias(Shape &p_shape, real_t p_bias) { p_shape.set_custom_bias(p_bias); }

	static std::vector<KindRow<Shape>> kinds() {
		std::vector<KindRow<Shape>> rows;
		for (int type = Physics2DServer::SHAPE_LINE; type < Physics2DServer::SHAPE_CUSTOM; type++)
			rows.push_back({ [type] { return make_shape_2d(Physics2DServer::ShapeType(type)).release(); }, type, type == Physics2DServer::SHAPE_CONCAVE_POLYGON });
		return rows;
	}
};

struct Dim3 {
	typedef ShapeSW Shape;
	typedef ShapeOwnerSW Owner;
	typedef AABB Box;
	typedef SphereShapeSW Ball;
	typedef BoxShapeSW Block;
	static Variant block_data(const Vector3 &p_half) { return p_half; }
	static Box block_bounds(const Vector3 &p_half) { return AABB(-p_half, p_half * 2); }
	static Box ball_bounds(real_t p_radius) { return block_bounds(Vector3(p_radius, p_radius, p_radius)); }
	static real_t bias(const Shape &p_shape) { return p_shape.get_custom_solver_bias(); }
	static void set_bias(Shape &p_shape, real_t p_bias) { p_shape.set_custom_solver_bias(p_bias); }

	static std::vector<KindRow<Shape>> kinds() {
		return {
			{ [] { return new PlaneShapeSW; }, PhysicsServer::SHAPE_PLANE, false },
			{ [] { return new RayShapeSW; }, PhysicsServer::SHAPE_RAY, false },
			{ [] { return new SphereShapeSW; }, PhysicsServer::SHAPE_SPHERE, false },
			{ [] { return new BoxShapeSW; }, PhysicsServer::SHAPE_BOX, false },
			{ [] { return new CapsuleShapeSW; }, PhysicsServer::SHAPE_CAPSULE, false },
			{ [] { return new ConvexPolygonShapeSW; }, PhysicsServer::SHAPE_CONVEX_POLYGON, false },
			{ [] { return new ConcavePolygonShapeSW; }, PhysicsServer::SHAPE_CONCAVE_POLYGON, true },
			{ [] { return new HeightMapShapeSW; }, PhysicsServer::SHAPE_HEIGHTMAP, true },
		};
	}
};

/* An owner that logs each notice into a shared log, so that the order across
 * owners shows, and keeps the bounds its shape has when told, as bodies read
 * them. */
template <typename D>
struct LogOwner : public D::Owner {
	int changed = 0;
	int removed = 0;
	std::vector<const LogOwner *> *log = nullptr;
	const typename D::Shape *shape = nullptr;
	std::vector<typename D::Box> seen;

	void _shape_changed() override {
		changed++;
		if (log)
			log->push_back(this);
		if (shape)
			seen.push_back(shape->get_aabb());
	}
	void remove_shape(typename D::Shape *) override { removed++; }
};

std::string condition(const char *p_expression) {
	return std::string("Condition ' ") + p_expression + " ' is true.";
}

template <typename D>
struct CollisionShapes : testing::Test {};

typedef testing::Types<Dim2, Dim3> Dims;
TYPED_TEST_SUITE(CollisionShapes, Dims, );

TYPED_TEST(CollisionShapes, EveryKindStartsUnconfiguredWithAZeroBox) {
	for (const auto &row : TypeParam::kinds()) {
		std::unique_ptr<typename TypeParam::Shape> shape(row.make());
		SCOPED_TRACE(row.type);
		EXPECT_EQ(int(shape->get_type()), row.type);
		EXPECT_EQ(shape->is_concave(), row.concave);
		EXPECT_FALSE(shape->is_configured());
		EXPECT_TRUE(shape->get_aabb() == typename TypeParam::Box());
		EXPECT_EQ(TypeParam::bias(*shape), 0);
		EXPECT_FALSE(shape->get_self().is_valid());
		EXPECT_EQ(shape->get_owners().size(), 0);
		TypeParam::set_bias(*shape, 0.25);
		EXPECT_EQ(TypeParam::bias(*shape), real_t(0.25));
	}
}

TYPED_TEST(CollisionShapes, CountsUsesAndReportsAMissingOwner) {
	typename TypeParam::Ball shape;
	LogOwner<TypeParam> owner;
	shape.add_owner(&owner);
	shape.add_owner(&owner);
	EXPECT_EQ(shape.get_owners().size(), 1);
	EXPECT_EQ(shape.get_owners().find(&owner)->get(), 2);
	shape.remove_owner(&owner);
	ASSERT_TRUE(shape.is_owner(&owner));
	EXPECT_EQ(shape.get_owners().find(&owner)->get(), 1);
	shape.remove_owner(&owner);
	EXPECT_FALSE(shape.is_owner(&owner));
	EXPECT_EQ(shape.get_owners().size(), 0);

	ReportCapture reports;
	shape.remove_owner(&owner);
	EXPECT_EQ(reports.texts(), std::vector<std::string>{ condition("!E") });
	EXPECT_EQ(shape.get_owners().size(), 0);
	EXPECT_EQ(owner.removed, 0);
}

TYPED_TEST(CollisionShapes, EachChangeTellsEveryOwnerOnceInAddressOrder) {
	typedef LogOwner<TypeParam> Owner;
	std::vector<const Owner *> log;
	Owner owners[3];
	for (Owner &o : owners)
		o.log = &log;
	typename TypeParam::Ball shape;
	// Added out of address order; the owner of three uses is told once.
	shape.add_owner(&owners[2]);
	shape.add_owner(&owners[0]);
	shape.add_owner(&owners[0]);
	shape.add_owner(&owners[0]);
	shape.add_owner(&owners[1]);
	EXPECT_EQ(shape.get_owners().size(), 3);
	EXPECT_EQ(shape.get_owners().front()->key(), &owners[0]);

	shape.set_data(1.5);
	shape.set_data(1.5); // the same data notifies again
	EXPECT_EQ(log, (std::vector<const Owner *>{ &owners[0], &owners[1], &owners[2], &owners[0], &owners[1], &owners[2] }));
	for (Owner &o : owners) {
		EXPECT_EQ(o.changed, 2);
		EXPECT_EQ(o.removed, 0);
	}

	// An owner gone, even after a missing one was removed, is told no more.
	for (int i = 0; i < 3; i++)
		shape.remove_owner(&owners[0]);
	{
		ReportCapture reports;
		shape.remove_owner(&owners[0]);
		EXPECT_EQ(reports.count(), 1u);
	}
	EXPECT_EQ(shape.get_owners().size(), 2);
	log.clear();
	shape.set_data(2.5);
	EXPECT_EQ(log, (std::vector<const Owner *>{ &owners[1], &owners[2] }));
	EXPECT_TRUE(shape.get_aabb() == TypeParam::ball_bounds(2.5));

	shape.remove_owner(&owners[1]);
	shape.remove_owner(&owners[2]);
	EXPECT_EQ(shape.get_owners().size(), 0);
}

TYPED_TEST(CollisionShapes, OwnersSeeTheNewBounds) {
	typename TypeParam::Block block;
	LogOwner<TypeParam> owner;
	owner.shape = &block;
	block.add_owner(&owner);
	block.set_data(TypeParam::block_data(Vector3(1, 1, 1)));
	block.set_data(TypeParam::block_data(Vector3(1, 1, 1))); // the same data notifies again
	block.set_data(TypeParam::block_data(Vector3(2, 3, 4)));
	ASSERT_EQ(owner.seen.size(), 3u);
	EXPECT_TRUE(owner.seen[0] == TypeParam::block_bounds(Vector3(1, 1, 1)));
	EXPECT_TRUE(owner.seen[1] == TypeParam::block_bounds(Vector3(1, 1, 1)));
	EXPECT_TRUE(owner.seen[2] == TypeParam::block_bounds(Vector3(2, 3, 4)));
	block.remove_owner(&owner);
}

TYPED_TEST(CollisionShapes, DestroyedWhileOwnedReportsAndTellsNoOwner) {
	LogOwner<TypeParam> owner;
	ReportCapture reports;
	{
		typename TypeParam::Ball ball;
		ball.add_owner(&owner);
	}
	{
		typename TypeParam::Block block;
		block.add_owner(&owner);
	}
	EXPECT_EQ(reports.texts(), (std::vector<std::string>{ condition("owners.size()"), condition("owners.size()") }));
	EXPECT_EQ(owner.removed, 0);
	EXPECT_EQ(owner.changed, 0);
}

} // namespace
