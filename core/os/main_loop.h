/* MainLoop: the object the OS layer drives once per iteration. Only its place
 * in the class tree exists so far: the OS layer hands it out as an Object. */
#ifndef MAIN_LOOP_H
#define MAIN_LOOP_H

#include "core/object_type_db.h"

class MainLoop : public Object {
	OBJ_TYPE(MainLoop, Object);
};

#endif // MAIN_LOOP_H
