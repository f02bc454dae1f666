/* Environment: the resource that holds a visual-server environment, the
 * background and effects a scenario is drawn with. So far only its server
 * object: created with the resource, freed with it. */
#ifndef ENVIRONMENT_H
#define ENVIRONMENT_H

#include "core/resource.h"

class Environment : public Resource {
	OBJ_TYPE(Environment, Resource);

	RID environment;

public:
	RID get_rid() const override { return environment; }

	Environment();
	~Environment();
};

#endif // ENVIRONMENT_H
