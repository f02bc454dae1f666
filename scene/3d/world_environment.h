/* WorldEnvironment: while it is in a world and holds an Environment, that
 * environment is the world's. Applying it warns when the world already has
 * one and replaces it anyway; withdrawing it clears the world only while the
 * world still holds this very resource. While applied, the node is in the
 * group "_world_environment_" followed by the scenario's id. */
#ifndef WORLD_ENVIRONMENT_H
#define WORLD_ENVIRONMENT_H

#include "scene/3d/spatial.h"
#include "scene/resources/environment.h"

class WorldEnvironment : public Spatial {
	OBJ_TYPE(WorldEnvironment, Spatial);

	Ref<Environment> environment;

	String _group_name() const;
	/* p_function is the function named in the override warning. */
	void _apply(const char *p_function);
	void _withdraw();

protected:
	void _notification(int p_what);
	static void _bind_methods();

public:
	void set_environment(const Ref<Environment> &p_environment);
	Ref<Environment> get_environment() const { return environment; }

	String get_configuration_warning() const override { return String(); }

	WorldEnvironment() {}
};

#endif // WORLD_ENVIRONMENT_H
