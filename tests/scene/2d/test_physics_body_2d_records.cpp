// The class records of the four 2D body classes: names, parents and whether
// they can be made by name, the whole type chain as is_type sees it, the
// property list's categories in both orders, set and get by name reaching
// only the shape keys of the collision object, and the rigid body's own
// script interface.
#include <gtest/gtest.h>

#include "scene/2d/physics_body_2d.h"
#include "scene/resources/circle_shape_2d.h"
#include "tests/scene/2d/canvas_probe.h"
#include "tests/servers/binding_check.h"
#include "tests/support/report_capture.h"

namespace {

// What the type registry is expected to say about one class. A class that is not creatable is
// still registered and can be looked up by name.
struct BodyRecord {
	const char *name;
	const char *parent;
	bool creatable;
};

const BodyRecord BODY_RECORDS[] = {
	{ "PhysicsBody2D", "CollisionObject2D", false },
	{ "StaticBody2D", "PhysicsBody2D", true },
	{ "RigidBody2D", "PhysicsBody2D", true },
	{ "KinematicBody2D", "PhysicsBody2D", true },
};

// Ordered from the root down, because the category check below builds its expected chain from this
// order and does more than test membership.
const char *const ANCESTRY[] = { "Object", "Node", "CanvasItem", "Node2D", "CollisionObject2D", "PhysicsBody2D" };

using PhysicsBody2DRecordsTest = CanvasFixture;

/* A body of each kind that notes, at entering and leaving the tree, how many
 * space changes the collision object had already sent: the chain runs the
 * ancestors' hooks first on entering and last (reversed) on leaving. */
#define CHAIN_PROBE(m_name, m_body)                                                    \
	class m_name : public m_body {                                                     \
		OBJ_TYPE(m_name, m_body);                                                      \
                                                                                       \
	protected:                                                                         \
		void _notification(int p_what) {                                               \
			if (p_what == NOTIFICATION_ENTER_TREE || p_what == NOTIFICATION_EXIT_TREE) \
				seen.push_back(scene_servers()->physics_2d.rec.names().size());        \
		}                                                                              \
                                                                                       \
	public:                                                                            \
		std::vector<size_t> seen;                                                      \
	};
// The engine runs each class's own _notification in turn, so the probe's hook adds to those of its
// ancestors and does not replace them. The number it notes counts all physics server calls
// recorded so far, which lets it serve later as an index into that record.
CHAIN_PROBE(StaticChainProbe, StaticBody2D)
CHAIN_PROBE(RigidChainProbe, RigidBody2D)
CHAIN_PROBE(KinematicChainProbe, KinematicBody2D)

std::vector<std::string> categories(const Object *p_object, bool p_reversed) {
	// The reversed flag is passed on to the list itself, so the order seen is the one the object
	// produces. Ordinary properties are dropped and the class headings stay.
	List<PropertyInfo> list;
	p_object->get_property_list(&list, p_reversed);
	std::vector<std::string> out;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next())
		if (E->get().usage & PROPERTY_USAGE_CATEGORY)
			out.push_back(String(E->get().name).utf8().get_data());
	return out;
}

} // namespace

TEST_F(PhysicsBody2DRecordsTest, TheFourBodiesAreRegisteredUnderTheirNamesAndParents) {
	for (const BodyRecord &r : BODY_RECORDS) {
		SCOPED_TRACE(r.name);
		// The remaining lookups mean little for an unknown name, so the test stops here if one is
		// missing.
		ASSERT_TRUE(ObjectTypeDB::type_exists(r.name));
		EXPECT_EQ(String(ObjectTypeDB::type_inherits_from(r.name)), String(r.parent));
		EXPECT_EQ(ObjectTypeDB::can_instance(r.name), r.creatable);
		for (const char *ancestor : ANCESTRY)
			EXPECT_TRUE(ObjectTypeDB::is_type(r.name, ancestor)) << ancestor;
		// Area2D also derives from CollisionObject2D but is no physics body. It guards against an
		// is_type that says yes to everything.
		EXPECT_FALSE(ObjectTypeDB::is_type(r.name, "Area2D"));
		if (!r.creatable) {
			// Catches whatever the refused creation reports, and ends with this block so that
			// later classes are not covered by it.
			ReportCapture reports;
			EXPECT_EQ(ObjectTypeDB::instance(r.name), nullptr);
			continue;
		}
		// The caller owns the new object. It never enters the tree, so it is deleted by hand at
		// the end of the round.
		Object *obj = ObjectTypeDB::instance(r.name);
		ASSERT_NE(obj, nullptr);
		EXPECT_EQ(String(obj->get_type()), String(r.name));
		EXPECT_TRUE(obj->is_type(r.name));
		for (const char *ancestor : ANCESTRY)
			EXPECT_TRUE(obj->is_type(ancestor)) << ancestor;

		// Object adds no heading of its own, so the chain starts at Node. For RigidBody2D it reads
		// Node, CanvasItem, Node2D, CollisionObject2D, PhysicsBody2D, RigidBody2D.
		std::vector<std::string> chain(std::begin(ANCESTRY) + 1, std::end(ANCESTRY));
		chain.push_back(r.name);
		EXPECT_EQ(categories(obj, false), chain);
		// The reversed list must be the exact mirror, with the most derived class first.
		std::reverse(chain.begin(), chain.end());
		EXPECT_EQ(categories(obj, true), chain);

		// Only the collision object's shape keys answer by name beyond the bound properties.
		Ref<CircleShape2D> circle = memnew(CircleShape2D);
		EXPECT_TRUE(obj->cast_to<CollisionObject2D>() != nullptr);
		// The shape keys carry an index, so one shape has to exist before "shapes/0/..." can
		// answer.
		obj->cast_to<CollisionObject2D>()->add_shape(circle);
		// Starts as false, so the lookup has to report success itself.
		bool valid = false;
		EXPECT_EQ(Ref<Shape2D>(obj->get("shapes/0/shape", &valid)), circle);
		EXPECT_TRUE(valid);
		obj->set("shapes/0/trigger", true, &valid);
		EXPECT_TRUE(valid);
		// Reads the flag through the typed accessor, which shows that setting by name reached the
		// shape and was not merely accepted.
		EXPECT_TRUE(obj->cast_to<CollisionObject2D>()->is_shape_set_as_trigger(0));
		// The flag is still true from the step before, so the false below comes from this lookup.
		obj->get("something/else", &valid);
		EXPECT_FALSE(valid);
		obj->set("something/else", 1, &valid);
		EXPECT_FALSE(valid);
		memdelete(obj);
	}
}

TEST_F(PhysicsBody2DRecordsTest, TheRigidBodysScriptInterface) {
	// Each row gives a method name, its argument names joined by commas, and its default values.
	// Scripts see these names, so a rename breaks them even when the C++ signature stays the same.
	// For test_motion the two defaults belong to the last arguments, margin and result, and motion
	// must be given.
	expect_bound_methods("RigidBody2D", {
	                                            { "set_mode", "mode", {} },
	                                            { "get_mode", "", {} },
	                                            { "set_mass", "mass", {} },
	                                            { "get_mass", "", {} },
	                                            { "get_inertia", "", {} },
	                                            { "set_inertia", "inertia", {} },
	                                            { "set_weight", "weight", {} },
	                                            { "get_weight", "", {} },
	                                            { "set_friction", "friction", {} },
	                                            { "get_friction", "", {} },
	                                            { "set_bounce", "bounce", {} },
	                                            { "get_bounce", "", {} },
	                                            { "set_gravity_scale", "scale", {} },
	                                            { "get_gravity_scale", "", {} },
	                                            { "set_linear_damp", "damp", {} },
	                                            { "get_linear_damp", "", {} },
	                                            { "set_angular_damp", "damp", {} },
	                                            { "get_angular_damp", "", {} },
	                                            { "set_linear_velocity", "velocity", {} },
	                                            { "get_linear_velocity", "", {} },
	                                            { "set_angular_velocity", "velocity", {} },
	                                            { "get_angular_velocity", "", {} },
	                                            { "set_max_contacts_reported", "amount", {} },
	                                            { "get_max_contacts_reported", "", {} },
	                                            { "set_use_custom_integrator", "enable", {} },
	                                            { "is_using_custom_integrator", "", {} },
	                                            { "set_contact_monitor", "enabled", {} },
	                                            { "is_contact_monitor_enabled", "", {} },
	                                            { "set_continuous_collision_detection_mode", "mode", {} },
	                                            { "get_continuous_collision_detection_mode", "", {} },
	                                            { "set_axis_velocity", "axis_velocity", {} },
	                                            { "apply_impulse", "pos,impulse", {} },
	                                            { "set_applied_force", "force", {} },
	                                            { "get_applied_force", "", {} },
	                                            { "set_applied_torque", "torque", {} },
	                                            { "get_applied_torque", "", {} },
	                                            { "add_force", "offset,force", {} },
	                                            { "set_sleeping", "sleeping", {} },
	                                            { "is_sleeping", "", {} },
	                                            { "set_can_sleep", "can_sleep", {} },
	                                            { "is_able_to_sleep", "", {} },
	                                            { "test_motion", "motion,margin,result", { 0.08, Variant() } },
	                                            { "_direct_state_changed", "state", {} },
	                                            { "_body_enter_tree", "id", {} },
	                                            { "_body_exit_tree", "id", {} },
	                                            { "get_colliding_bodies", "", {} },
	                                    });
	// The methods bound above with a leading underscore are callable by name, as signal targets
	// must be; this one is an internal helper and has to stay out of the bindings.
	expect_not_bound("RigidBody2D", "_body_inout");
	// The order of the mode constants matches the order of names in the enum hints further down.
	// The property holds an integer, so 0 has to mean Rigid in both places.
	expect_enumerations("RigidBody2D", { { "MODE_RIGID MODE_STATIC MODE_CHARACTER MODE_KINEMATIC", true }, { "CCD_MODE_DISABLED CCD_MODE_CAST_RAY CCD_MODE_CAST_SHAPE", true } }, "", 7);

	List<MethodInfo> signals;
	// The last argument leaves out inherited signals, so those of Node and CanvasItem do not show
	// up in the comparison.
	ObjectTypeDB::get_signal_list("RigidBody2D", &signals, true);
	std::vector<std::string> signal_names;
	for (const List<MethodInfo>::Element *E = signals.front(); E; E = E->next())
		signal_names.push_back(String(E->get().name).utf8().get_data());
	// Sorted so that the check covers which signals exist and not the order in which the registry
	// returns them.
	std::sort(signal_names.begin(), signal_names.end());
	EXPECT_EQ(signal_names, (std::vector<std::string>{ "body_enter", "body_enter_shape", "body_exit", "body_exit_shape", "sleeping_state_changed" }));

	// One expected entry of the property list, together with the value a newly made body returns
	// for it.
	struct PropertyRow {
		const char *name;
		Variant::Type type;
		PropertyHint hint;
		const char *hint_text;
		uint32_t usage;
		Variant value;
	};
	// The rows follow the order of the list and are matched one by one. Weight has usage 2 where
	// the others have 7: it is shown in the editor but not stored, since it follows from the mass,
	// 1.0 giving 9.8. Its value is written as a float because 9.8f and 9.8 are different numbers
	// once widened to double.
	const PropertyRow rows[] = {
		{ "mode", Variant::INT, PROPERTY_HINT_ENUM, "Rigid,Static,Character,Kinematic", 7, 0 },
		{ "mass", Variant::REAL, PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01", 7, 1.0 },
		{ "weight", Variant::REAL, PROPERTY_HINT_EXP_RANGE, "0.01,65535,0.01", 2, 9.8f },
		{ "friction", Variant::REAL, PROPERTY_HINT_RANGE, "0,1,0.01", 7, 1.0 },
		{ "bounce", Variant::REAL, PROPERTY_HINT_RANGE, "0,1,0.01", 7, 0.0 },
		{ "gravity_scale", Variant::REAL, PROPERTY_HINT_RANGE, "-128,128,0.01", 7, 1.0 },
		{ "custom_integrator", Variant::BOOL, PROPERTY_HINT_NONE, "", 7, false },
		{ "continuous_cd", Variant::INT, PROPERTY_HINT_ENUM, "Disabled,Cast Ray,Cast Shape", 7, 0 },
		{ "contacts_reported", Variant::INT, PROPERTY_HINT_NONE, "", 7, 0 },
		{ "contact_monitor", Variant::BOOL, PROPERTY_HINT_NONE, "", 7, false },
		{ "sleeping", Variant::BOOL, PROPERTY_HINT_NONE, "", 7, false },
		{ "can_sleep", Variant::BOOL, PROPERTY_HINT_NONE, "", 7, true },
		{ "velocity/linear", Variant::VECTOR2, PROPERTY_HINT_NONE, "", 7, Vector2() },
		{ "velocity/angular", Variant::REAL, PROPERTY_HINT_NONE, "", 7, 0.0 },
		{ "damp_override/linear", Variant::REAL, PROPERTY_HINT_RANGE, "-1,128,0.01", 7, -1.0 },
		{ "damp_override/angular", Variant::REAL, PROPERTY_HINT_RANGE, "-1,128,0.01", 7, -1.0 },
	};
	// Kept out of the tree and untouched, so the values read back below are the defaults.
	RigidBody2D *body = memnew(RigidBody2D);
	List<PropertyInfo> list;
	body->get_property_list(&list);
	const List<PropertyInfo>::Element *E = list.front();
	// Inherited properties come first in the list, so they are skipped up to the body's own
	// heading. The usage test is needed as well as the name, so that a plain property could not be
	// taken for the heading.
	while (E && !(E->get().name == "RigidBody2D" && (E->get().usage & PROPERTY_USAGE_CATEGORY)))
		E = E->next();
	ASSERT_NE(E, nullptr);
	// A heading holds no value, hence the nil type and a usage of category and nothing else.
	EXPECT_EQ(E->get().type, Variant::NIL);
	EXPECT_EQ(E->get().usage, uint32_t(PROPERTY_USAGE_CATEGORY));
	for (const PropertyRow &row : rows) {
		SCOPED_TRACE(row.name);
		// Steps before comparing, so the first row meets the entry right after the heading. One
		// extra or missing property shifts all later rows, and the first failure points to the
		// place.
		E = E->next();
		ASSERT_NE(E, nullptr);
		EXPECT_EQ(String(E->get().name), String(row.name));
		EXPECT_EQ(E->get().type, row.type);
		EXPECT_EQ(E->get().hint, row.hint);
		EXPECT_EQ(String(E->get().hint_string), String(row.hint_text));
		EXPECT_EQ(E->get().usage, row.usage);
		EXPECT_TRUE(same_value(body->get(row.name), row.value));
	}
	// Only the object's own script entry follows.
	ASSERT_NE(E->next(), nullptr);
	EXPECT_EQ(String(E->next()->get().name), String("script/script"));
	memdelete(body);
}

TEST_F(PhysicsBody2DRecordsTest, TheChainRunsAncestorsFirstAndReversedLast) {
	// The probes are made by name below, so they must be registered first.
	ObjectTypeDB::register_type<StaticChainProbe>();
	ObjectTypeDB::register_type<RigidChainProbe>();
	ObjectTypeDB::register_type<KinematicChainProbe>();
	for (const char *type : { "StaticChainProbe", "RigidChainProbe", "KinematicChainProbe" }) {
		SCOPED_TRACE(type);
		Node *body = ObjectTypeDB::instance(type)->cast_to<Node>();
		ASSERT_NE(body, nullptr);
		// Drops the calls made while the body was built, so that the noted counts and the indices
		// into the record both start from zero.
		s->clear_calls();
		root()->add_child(body);
		// Taken once add_child has returned, so it covers all calls that entering caused, from any
		// class in the chain.
		const size_t entered = s->physics_2d.rec.calls.size();
		// Removing sends the leaving notification but does not free the body, so its notes can
		// still be read.
		root()->remove_child(body);
		const size_t left = s->physics_2d.rec.calls.size();
		std::vector<size_t> seen;
		// The probes share no base class that holds the notes, so each type is tried in turn. The
		// cast gives null for the ones that do not fit.
		if (StaticChainProbe *p = body->cast_to<StaticChainProbe>())
			seen = p->seen;
		else if (RigidChainProbe *p = body->cast_to<RigidChainProbe>())
			seen = p->seen;
		else if (KinematicChainProbe *p = body->cast_to<KinematicChainProbe>())
			seen = p->seen;
		// One note for entering and one for leaving. Both are used as indices below, so any other
		// count must stop the test.
		ASSERT_EQ(seen.size(), 2u);
		const auto &calls = s->physics_2d.rec.calls;
		// Searches the calls from p_from up to but not including p_to for a space change. With
		// p_empty false it wants a valid space, which is joining; with p_empty true it wants an
		// empty one, which is leaving. The comparison with != covers both cases.
		auto joins_space = [&](size_t p_from, size_t p_to, bool p_empty) {
			for (size_t i = p_from; i < p_to; i++)
				if (calls[i].name == "body_set_space" && RID(calls[i].args[1]).is_valid() != p_empty)
					return true;
			return false;
		};
		// Entering: the collision object joined the space before the probe's hook ran.
		EXPECT_TRUE(joins_space(0, seen[0], false));
		// Equal counts mean that no physics call followed the probe's hook, so the ancestors had
		// finished their part of entering. If entering records three calls, the probe notes 3, not
		// a smaller number.
		EXPECT_EQ(seen[0], entered);
		// Leaving: the probe's hook ran before the collision object left the space.
		EXPECT_EQ(seen[1], entered);
		// In the same example the probe notes 3 again on leaving, before any new call, and the
		// change to an empty space must then be found at index 3 or later.
		EXPECT_TRUE(joins_space(seen[1], left, true));
		// The body is outside the tree by now, so nothing else would free it.
		memdelete(body);
	}
}
