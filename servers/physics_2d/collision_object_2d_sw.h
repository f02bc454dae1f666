/* CollisionObject2DSW: what 2D bodies and areas have in common, as far as
 * their space reaches them: their kind, their RID, the attached scene
 * object's instance id and the space they are in. An object is in at most
 * one space, and in that space's object set exactly while it names it. */
#ifndef COLLISION_OBJECT_2D_SW_H
#define COLLISION_OBJECT_2D_SW_H

#include "core/rid.h"

class Space2DSW;

class CollisionObject2DSW {
public:
	enum Type {
		TYPE_AREA,
		TYPE_BODY
	};

private:
	Type type;
	RID self;
	uint32_t instance_id = 0;
	Space2DSW *space = nullptr;

protected:
	/* Leaves the old space's object set and joins the new one's; the derived
	 * classes keep their work-list nodes in step around it. */
	void _set_space(Space2DSW *p_space);

	explicit CollisionObject2DSW(Type p_type)
	    : type(p_type) {}

public:
	_FORCE_INLINE_ Type get_type() const { return type; }
	_FORCE_INLINE_ void set_self(const RID &p_self) { self = p_self; }
	_FORCE_INLINE_ RID get_self() const { return self; }
	_FORCE_INLINE_ void set_instance_id(uint32_t p_instance_id) { instance_id = p_instance_id; }
	_FORCE_INLINE_ uint32_t get_instance_id() const { return instance_id; }
	_FORCE_INLINE_ Space2DSW *get_space() const { return space; }

	virtual void set_space(Space2DSW *p_space) = 0;

	virtual ~CollisionObject2DSW() {}
};

#endif // COLLISION_OBJECT_2D_SW_H
