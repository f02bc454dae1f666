/* The environment handed to the node's World while the node is in it. */
#include "scene/3d/world_environment.h"

#include "core/object_type_db.h"
#include "scene/resources/world.h"

String WorldEnvironment::_group_name() const {
	// Nodes in the same world get the same name, as it is built from the scenario's id. The world
	// must not be null here; both callers return earlier if it is.
	return "_world_environment_" + itos(get_world()->get_scenario().get_id());
}

void WorldEnvironment::_apply(const char *p_function) {
	Ref<World> world = get_world();
	if (world.is_null()) // a viewport without a world above
		return;
	if (world->get_environment().is_valid())
		_err_print_error(p_function, __FILE__, __LINE__, "World already has an environment (Another WorldEnvironment?), overriding.", ERR_HANDLER_WARNING);
	world->set_environment(environment);
	add_to_group(_group_name());
}

/* Another node's environment, set after this one, is left alone. */
void WorldEnvironment::_withdraw() {
	Ref<World> world = get_world();
	if (world.is_null() || world->get_environment() != environment)
		return;
	world->set_environment(Ref<Environment>());
	remove_from_group(_group_name());
}

void WorldEnvironment::_notification(int p_what) {
	// With no environment held there is nothing to apply or withdraw; set_environment applies a
	// later one by itself.
	if (environment.is_null())
		return;
	if (p_what == NOTIFICATION_ENTER_WORLD)
		_apply(FUNCTION_STR);
	else if (p_what == NOTIFICATION_EXIT_WORLD)
		_withdraw();
}

void WorldEnvironment::set_environment(const Ref<Environment> &p_environment) {
	// Must come before the member changes: _withdraw compares the world's environment with the
	// member, and with the new one stored already the old would not be recognized and would stay
	// in the world.
	if (is_inside_world() && environment.is_valid())
		_withdraw();
	if (environment != p_environment)
		environment = p_environment;
	// A null replacement stops here and leaves the world as _withdraw left it.
	if (is_inside_world() && environment.is_valid())
		_apply(FUNCTION_STR);
	update_configuration_warning();
}

void WorldEnvironment::_bind_methods() {
	ObjectTypeDB::bind_method("set_environment", &WorldEnvironment::set_environment);
	ObjectTypeDB::bind_method("get_environment:Environment", &WorldEnvironment::get_environment);
	ObjectTypeDB::add_property("WorldEnvironment", PropertyInfo(Variant::OBJECT, "environment", PROPERTY_HINT_RESOURCE_TYPE, "Environment"), "set_environment", "get_environment");
}
