/* The 2D joint nodes. Joint2D names two bodies by path and owns the server
 * joint between them, built from the node's global transform when the node
 * is ready and built again from scratch when a path or the collision
 * exclusion changes; anchors are fixed when it is built, so moving the node
 * afterwards moves nothing. A body that leaves the tree or is freed takes the
 * server joint with it (the server drops a freed body's joints), so the node
 * lets go of it at once and builds again at the next change or ready. The
 * kinds: a pin, a groove on the first body for the second's anchor, and a
 * damped spring. Lengths run along the node's local +y axis. */
#ifndef JOINTS_2D_H
#define JOINTS_2D_H

#include "scene/2d/node_2d.h"
#include "servers/physics_2d_server.h"

class PhysicsBody2D;

class Joint2D : public Node2D {
	OBJ_TYPE(Joint2D, Node2D);

	RID joint;
	NodePath a;
	NodePath b;
	real_t bias = 0;
	bool exclude_from_collision = true;
	uint32_t watched[2] = { 0, 0 }; // the bodies of the joint, watched for leaving the tree
	PhysicsBody2D *found[2] = { nullptr, nullptr }; // what the paths name, while the joint is built

	void _free_joint();

protected:
	void _update_joint();
	void _notification(int p_what);
	static void _bind_methods();

	/* The bodies the paths name while the joint is built, or null: a missing
	 * path or a node that is no body. */
	PhysicsBody2D *_body_a() const { return found[0]; }
	PhysicsBody2D *_body_b() const { return found[1]; }
	/* Adds or removes the exception between both bodies, body a first. */
	void _apply_exclusion(PhysicsBody2D *p_body_a, PhysicsBody2D *p_body_b) const;
	/* Builds the server joint, or returns an empty RID when it cannot. */
	virtual RID _configure_joint() = 0;

public:
	void _body_exit_tree(uint32_t p_id);

	void set_node_a(const NodePath &p_node_a);
	NodePath get_node_a() const { return a; }
	void set_node_b(const NodePath &p_node_b);
	NodePath get_node_b() const { return b; }

	/* Kept without a joint, used at the next build. */
	void set_bias(real_t p_bias);
	real_t get_bias() const { return bias; }

	void set_exclude_nodes_from_collision(bool p_enable);
	bool get_exclude_nodes_from_collision() const { return exclude_from_collision; }

	RID get_joint() const { return joint; }
};

class PinJoint2D : public Joint2D {
	OBJ_TYPE(PinJoint2D, Joint2D);

	real_t softness = 0;

protected:
	void _notification(int p_what);
	RID _configure_joint() override;
	static void _bind_methods();

public:
	void set_softness(real_t p_softness);
	real_t get_softness() const { return softness; }
};

class GrooveJoint2D : public Joint2D {
	OBJ_TYPE(GrooveJoint2D, Joint2D);

	real_t length = 50;
	real_t initial_offset = 25;

protected:
	void _notification(int p_what);
	RID _configure_joint() override;
	static void _bind_methods();

public:
	/* Both take effect at the next build. */
	void set_length(real_t p_length);
	real_t get_length() const { return length; }
	void set_initial_offset(real_t p_initial_offset);
	real_t get_initial_offset() const { return initial_offset; }
};

class DampedSpringJoint2D : public Joint2D {
	OBJ_TYPE(DampedSpringJoint2D, Joint2D);

	real_t stiffness = 20;
	real_t damping = 1;
	real_t rest_length = 0; // 0: the spring's own length
	real_t length = 50;

protected:
	void _notification(int p_what);
	RID _configure_joint() override;
	static void _bind_methods();

public:
	/* Takes effect at the next build. */
	void set_length(real_t p_length);
	real_t get_length() const { return length; }
	void set_rest_length(real_t p_rest_length);
	real_t get_rest_length() const { return rest_length; }
	void set_stiffness(real_t p_stiffness);
	real_t get_stiffness() const { return stiffness; }
	void set_damping(real_t p_damping);
	real_t get_damping() const { return damping; }
};

#endif // JOINTS_2D_H
