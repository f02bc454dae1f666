/* Viewport: the node that owns a world for the nodes below it. The root of
 * every tree is one, and each node inside a tree knows its nearest viewport
 * above it. For now it stores what the scene tree gives it (its rectangle,
 * its 3D world, whether it is the audio listener, whether it picks physics
 * objects); the server viewport, cameras, input routing and the GUI state
 * come with their own work. */
#ifndef VIEWPORT_H
#define VIEWPORT_H

#include "core/math/math_2d.h"
#include "scene/main/node.h"
#include "scene/resources/world.h"

class Viewport : public Node {
	OBJ_TYPE(Viewport, Node);

	Rect2 rect;
	Ref<World> world;
	bool audio_listener = false;
	bool audio_listener_2d = false;
	bool physics_object_picking = false;

public:
	void set_rect(const Rect2 &p_rect) { rect = p_rect; }
	Rect2 get_rect() const { return rect; }
	void set_world(const Ref<World> &p_world) { world = p_world; }
	Ref<World> get_world() const { return world; }
	void set_as_audio_listener(bool p_enable) { audio_listener = p_enable; }
	bool is_audio_listener() const { return audio_listener; }
	void set_as_audio_listener_2d(bool p_enable) { audio_listener_2d = p_enable; }
	bool is_audio_listener_2d() const { return audio_listener_2d; }
	/* Picking runs in the fixed steps, so it switches fixed processing. */
	void set_physics_object_picking(bool p_enable);
	bool get_physics_object_picking() const { return physics_object_picking; }
	void update_worlds() {}

	Viewport();
	~Viewport();
};

#endif // VIEWPORT_H
