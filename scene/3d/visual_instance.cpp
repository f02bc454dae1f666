/* The visual instance's server instance kept in step with the node's world,
 * room or sampler and transform, and the geometry settings forwarded to it. */
#include "scene/3d/visual_instance.h"

#include "core/object_type_db.h"
#include "scene/resources/world.h"
#include "scene/scene_string_names.h"

/* VisualInstance */

AABB VisualInstance::get_transformed_aabb() const {
	// The result is again axis-aligned, so a rotated node gets a larger box than its own: a 2x2x2
	// cube turned 45 degrees about Y comes out about 2.83 wide in X and Z.
	return get_global_transform().xform(get_aabb());
}

void VisualInstance::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			// The nearest Room, or for geometry a nearer BakedLightSampler, up
			// the unbroken chain of Spatial parents; past the nearest
			// VisualInstance in the world, what it found.
			room_above = nullptr;
			room_or_sampler_above = nullptr;
			// Take a mesh under a sampler under a room, the sampler already in the world. The
			// first holder is the sampler: it becomes room_or_sampler_above, then hands over its
			// own room_above, the room, and the climb ends after one step.
			for (Spatial *parent = get_parent_spatial(); parent; parent = parent->get_parent_spatial()) {
				VisualInstance *holder = parent->cast_to<VisualInstance>();
				// Plain Spatials keep no room or sampler to hand down, so the climb passes them.
				if (!holder)
					continue;
				const bool room = holder->is_type("Room");
				// The first match wins. Without the null test a Room higher up would replace a
				// sampler that is nearer.
				if (!room_or_sampler_above && (room || holder->is_type("BakedLightSampler")))
					room_or_sampler_above = holder;
				// A Room settles both pointers: room_or_sampler_above was set at the latest by the
				// test just before, so nothing higher can matter.
				if (room) {
					room_above = holder;
					break;
				}
				// The holder's two pointers are filled by its own ENTER_WORLD and nulled by its
				// EXIT_WORLD, so they are an answer just while it is in the world. One outside it
				// is stepped over and the climb goes on.
				if (holder->is_inside_world()) {
					room_above = holder->room_above;
					// A sampler found lower down is nearer than whatever the holder knows of, so
					// it is kept.
					if (!room_or_sampler_above)
						room_or_sampler_above = holder->room_or_sampler_above;
					break;
				}
			}
			// Non-geometry takes the Room alone and never sees a sampler. Geometry takes the
			// nearer of the two, and then one server call is made, for the room or for the
			// sampler, not both.
			VisualInstance *holder = cast_to<GeometryInstance>() ? room_or_sampler_above : room_above;
			if (holder && holder->is_type("Room"))
				VisualServer::get_singleton()->instance_set_room(instance, holder->get_instance());
			else if (holder)
				VisualServer::get_singleton()->instance_geometry_set_baked_light_sampler(instance, holder->get_instance());
			Ref<World> world = get_world(); // none for a viewport without one, up to the root
			// Without a world an empty RID is sent, which leaves the instance in no scenario.
			VisualServer::get_singleton()->instance_set_scenario(instance, world.is_valid() ? world->get_scenario() : RID());
		} break;
		case NOTIFICATION_TRANSFORM_CHANGED: {
			VisualServer::get_singleton()->instance_set_transform(instance, get_global_transform());
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			VisualServer *vs = VisualServer::get_singleton();
			// Everything entering may have set is taken back without asking what was set; an empty
			// RID stands for none. The skeleton goes too, although entering does not attach it, so
			// whoever attached it has to do so again after the next entry.
			vs->instance_set_scenario(instance, RID());
			vs->instance_set_room(instance, RID());
			vs->instance_attach_skeleton(instance, RID());
			vs->instance_geometry_set_baked_light_sampler(instance, RID());
			// These are plain pointers that own nothing. Nulling them keeps a later entry below
			// this node from being handed a holder of the world it left.
			room_above = nullptr;
			room_or_sampler_above = nullptr;
		} break;
	}
}

void VisualInstance::set_base(const RID &p_base) {
	// No copy of the base is kept on this side, so a subclass that needs it later must remember it
	// itself.
	VisualServer::get_singleton()->instance_set_base(instance, p_base);
}

void VisualInstance::set_layer_mask(uint32_t p_mask) {
	layers = p_mask;
	VisualServer::get_singleton()->instance_set_layer_mask(instance, p_mask);
}

void VisualInstance::_bind_methods() {
	ObjectTypeDB::bind_method("_get_visual_instance_rid", &VisualInstance::_get_visual_instance_rid);
	ObjectTypeDB::bind_method("set_base", &VisualInstance::set_base);
	ObjectTypeDB::bind_method("set_layer_mask", &VisualInstance::set_layer_mask);
	ObjectTypeDB::bind_method("get_layer_mask", &VisualInstance::get_layer_mask);
	ObjectTypeDB::bind_method("get_transformed_aabb", &VisualInstance::get_transformed_aabb);

	// The mask is edited bit by bit through the flags hint. Saved scenes refer to it by the name
	// "layers", so a rename would lose the stored values.
	ObjectTypeDB::add_property("VisualInstance", PropertyInfo(Variant::INT, "layers", PROPERTY_HINT_ALL_FLAGS), "set_layer_mask", "get_layer_mask");
}

// The server's new instance already has layer mask 1: it is not sent.
VisualInstance::VisualInstance() {
	instance = VisualServer::get_singleton()->instance_create();
	// The server gets the node's object id, not a pointer, so it can name the node in its answers
	// without keeping it alive.
	VisualServer::get_singleton()->instance_attach_object_instance_ID(instance, get_instance_ID());
}

VisualInstance::~VisualInstance() {
	// RIDs are not reference counted: the instance made in the constructor lives until this call,
	// and copies of the RID handed out by get_instance are dead after it.
	VisualServer::get_singleton()->free(instance);
}

/* GeometryInstance */

void GeometryInstance::_update_visibility() {
	// Outside the tree nothing is sent. ENTER_WORLD calls this again, so a change made before then
	// still reaches the server.
	if (!is_inside_tree())
		return;
	// The server's flag is the node's visibility and the geometry flag together: with FLAG_VISIBLE
	// set on a hidden node, false is sent.
	VisualServer::get_singleton()->instance_geometry_set_flag(get_instance(), VisualServer::INSTANCE_FLAG_VISIBLE, is_visible() && flags[FLAG_VISIBLE]);
}

/* The nearest BakedLightInstance among all the ancestors, whatever their
 * kind; none is remembered when this runs. */
void GeometryInstance::_find_baked_light() {
	for (Node *n = get_parent(); n; n = n->get_parent()) {
		if (n->is_type("BakedLightInstance")) {
			baked_light_instance = n->get_instance_ID();
			// This connection must be undone by _forget_baked_light before the next search, since
			// connecting the same signal to the same method twice is an error.
			n->connect(SceneStringNames::get_singleton()->baked_light_changed, this, SceneStringNames::get_singleton()->_baked_light_changed);
			break;
		}
	}
	// Also runs when no ancestor matched: the id is then still 0 and the server gets an empty RID.
	_baked_light_changed();
}

void GeometryInstance::_forget_baked_light() {
	// The lookup by id gives null once the object is gone, and then there is no connection left to
	// undo.
	Object *found = ObjectDB::get_instance(baked_light_instance);
	if (found)
		found->disconnect(SceneStringNames::get_singleton()->baked_light_changed, this, SceneStringNames::get_singleton()->_baked_light_changed);
	// The id is zeroed before the call below, which looks it up again: that is how the empty RID
	// gets to the server.
	baked_light_instance = 0;
	_baked_light_changed();
}

void GeometryInstance::_baked_light_changed() {
	Object *found = ObjectDB::get_instance(baked_light_instance);
	// The getter is called by name, so the light's class need not be known here.
	RID baked = found ? RID(found->call("get_baked_light_instance")) : RID();
	VisualServer::get_singleton()->instance_geometry_set_baked_light(get_instance(), baked);
}

void GeometryInstance::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_WORLD: {
			// set_flag merely stores the flag while the node is outside a world; the search it
			// skipped is made here. The flag survives EXIT_WORLD, so every entry searches anew
			// among the ancestors of that moment.
			if (flags[FLAG_USE_BAKED_LIGHT])
				_find_baked_light();
			_update_visibility();
		} break;
		case NOTIFICATION_EXIT_WORLD: {
			if (flags[FLAG_USE_BAKED_LIGHT])
				_forget_baked_light();
		} break;
		case NOTIFICATION_VISIBILITY_CHANGED: {
			_update_visibility();
		} break;
	}
}

void GeometryInstance::set_flag(Flags p_flag, bool p_value) {
	// Guards the flags array below. The shadow flag is handled ahead of the test for a change:
	// with the setting at Shadows Only and the flag already true, setting it to true still turns
	// the setting to On.
	ERR_FAIL_INDEX(p_flag, FLAG_MAX);
	// Every call, also without a change: the flag stands for on or off.
	if (p_flag == FLAG_CAST_SHADOW)
		set_cast_shadows_setting(p_value ? SHADOW_CASTING_SETTING_ON : SHADOW_CASTING_SETTING_OFF);
	if (flags[p_flag] == p_value)
		return;
	flags[p_flag] = p_value;
	// The cast holds because the Flags constants are defined from the server's own.
	VisualServer::get_singleton()->instance_geometry_set_flag(get_instance(), (VisualServer::InstanceFlags)p_flag, p_value);
	// The plain value just sent ignores whether the node is hidden; this sends the combined one
	// after it.
	if (p_flag == FLAG_VISIBLE)
		_update_visibility();
	// Equal values returned earlier, so finding and forgetting alternate, and a search never
	// starts with a light still remembered.
	if (p_flag == FLAG_USE_BAKED_LIGHT && is_inside_world()) {
		if (p_value)
			_find_baked_light();
		else
			_forget_baked_light();
	}
}

bool GeometryInstance::get_flag(Flags p_flag) const {
	ERR_FAIL_INDEX_V(p_flag, FLAG_MAX, false);
	// Read from the setting, because set_cast_shadows_setting leaves the flags array alone: after
	// Double-Sided this gives true whatever the array holds.
	if (p_flag == FLAG_CAST_SHADOW)
		return shadow_casting_setting != SHADOW_CASTING_SETTING_OFF;
	return flags[p_flag];
}

void GeometryInstance::set_cast_shadows_setting(ShadowCastingSetting p_setting) {
	shadow_casting_setting = p_setting;
	VisualServer::get_singleton()->instance_geometry_set_cast_shadows_setting(get_instance(), (VisualServer::ShadowCastingSetting)p_setting);
}

void GeometryInstance::set_draw_range_begin(float p_begin) {
	draw_begin = p_begin;
	// The server takes both ends in one call, so each of the two setters sends the other's stored
	// value along.
	VisualServer::get_singleton()->instance_geometry_set_draw_range(get_instance(), draw_begin, draw_end);
}

void GeometryInstance::set_draw_range_end(float p_end) {
	draw_end = p_end;
	VisualServer::get_singleton()->instance_geometry_set_draw_range(get_instance(), draw_begin, draw_end);
}

void GeometryInstance::set_material_override(const Ref<Material> &p_material) {
	if (material_override != p_material)
		material_override = p_material;
	// A null material sends an empty RID, which removes the override.
	VisualServer::get_singleton()->instance_geometry_set_material_override(get_instance(), material_override.is_valid() ? material_override->get_rid() : RID());
}

void GeometryInstance::set_baked_light_texture_id(int p_id) {
	baked_light_texture_id = p_id;
	VisualServer::get_singleton()->instance_geometry_set_baked_light_texture_index(get_instance(), p_id);
}

void GeometryInstance::set_extra_cull_margin(float p_margin) {
	// A negative margin is refused and the former one stays, here and on the server.
	ERR_FAIL_COND_SQUEEZED(p_margin < 0);
	extra_cull_margin = p_margin;
	VisualServer::get_singleton()->instance_set_extra_visibility_margin(get_instance(), p_margin);
}

void GeometryInstance::_bind_methods() {
	ObjectTypeDB::bind_method("set_material_override", &GeometryInstance::set_material_override);
	ObjectTypeDB::bind_method("get_material_override", &GeometryInstance::get_material_override);
	ObjectTypeDB::bind_method("set_flag", &GeometryInstance::set_flag);
	ObjectTypeDB::bind_method("get_flag", &GeometryInstance::get_flag);
	ObjectTypeDB::bind_method("set_cast_shadows_setting", &GeometryInstance::set_cast_shadows_setting);
	ObjectTypeDB::bind_method("get_cast_shadows_setting", &GeometryInstance::get_cast_shadows_setting);
	ObjectTypeDB::bind_method("set_draw_range_begin", &GeometryInstance::set_draw_range_begin);
	ObjectTypeDB::bind_method("get_draw_range_begin", &GeometryInstance::get_draw_range_begin);
	ObjectTypeDB::bind_method("set_draw_range_end", &GeometryInstance::set_draw_range_end);
	ObjectTypeDB::bind_method("get_draw_range_end", &GeometryInstance::get_draw_range_end);
	ObjectTypeDB::bind_method("set_baked_light_texture_id", &GeometryInstance::set_baked_light_texture_id);
	ObjectTypeDB::bind_method("get_baked_light_texture_id", &GeometryInstance::get_baked_light_texture_id);
	ObjectTypeDB::bind_method("set_extra_cull_margin", &GeometryInstance::set_extra_cull_margin);
	ObjectTypeDB::bind_method("get_extra_cull_margin", &GeometryInstance::get_extra_cull_margin);
	ObjectTypeDB::bind_method("get_aabb", &GeometryInstance::get_aabb);
	// Bound because the signal connection made in _find_baked_light finds its method by name.
	ObjectTypeDB::bind_method("_baked_light_changed", &GeometryInstance::_baked_light_changed);

	// The draw range is declared INT although it is kept and passed as floats.
	const char *type = "GeometryInstance";
	// The last argument is passed ahead of the value, so this property calls
	// set_flag(FLAG_VISIBLE, value); that lets one pair of methods serve all the flag properties.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "geometry/visible"), "set_flag", "get_flag", FLAG_VISIBLE);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::OBJECT, "geometry/material_override", PROPERTY_HINT_RESOURCE_TYPE, "Material"), "set_material_override", "get_material_override");
	// Goes through the setting and not the flag, which could keep just on or off. The hint's words
	// count from 0, so their order must follow the enum's values.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "geometry/cast_shadow", PROPERTY_HINT_ENUM, "Off,On,Double-Sided,Shadows Only"), "set_cast_shadows_setting", "get_cast_shadows_setting");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "geometry/receive_shadows"), "set_flag", "get_flag", FLAG_RECEIVE_SHADOWS);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "geometry/range_begin", PROPERTY_HINT_RANGE, "0,32768,0.01"), "set_draw_range_begin", "get_draw_range_begin");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "geometry/range_end", PROPERTY_HINT_RANGE, "0,32768,0.01"), "set_draw_range_end", "get_draw_range_end");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "geometry/extra_cull_margin", PROPERTY_HINT_RANGE, "0,16384,0"), "set_extra_cull_margin", "get_extra_cull_margin");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "geometry/billboard"), "set_flag", "get_flag", FLAG_BILLBOARD);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "geometry/billboard_y"), "set_flag", "get_flag", FLAG_BILLBOARD_FIX_Y);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "geometry/depth_scale"), "set_flag", "get_flag", FLAG_DEPH_SCALE);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "geometry/visible_in_all_rooms"), "set_flag", "get_flag", FLAG_VISIBLE_IN_ALL_ROOMS);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "geometry/use_baked_light"), "set_flag", "get_flag", FLAG_USE_BAKED_LIGHT);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "geometry/baked_light_tex_id"), "set_baked_light_texture_id", "get_baked_light_texture_id");

	BIND_CONSTANT(FLAG_VISIBLE);
	BIND_CONSTANT(FLAG_CAST_SHADOW);
	BIND_CONSTANT(FLAG_RECEIVE_SHADOWS);
	BIND_CONSTANT(FLAG_BILLBOARD);
	BIND_CONSTANT(FLAG_BILLBOARD_FIX_Y);
	BIND_CONSTANT(FLAG_DEPH_SCALE);
	BIND_CONSTANT(FLAG_VISIBLE_IN_ALL_ROOMS);
	BIND_CONSTANT(FLAG_MAX);
	BIND_CONSTANT(SHADOW_CASTING_SETTING_OFF);
	BIND_CONSTANT(SHADOW_CASTING_SETTING_ON);
	BIND_CONSTANT(SHADOW_CASTING_SETTING_DOUBLE_SIDED);
	BIND_CONSTANT(SHADOW_CASTING_SETTING_SHADOWS_ONLY);
}

// The other defaults equal those of a new server instance and are not sent.
GeometryInstance::GeometryInstance() {
	// The array has no initializer in the class, so all of it is cleared before the three defaults
	// are raised.
	for (int i = 0; i < FLAG_MAX; i++)
		flags[i] = false;
	flags[FLAG_VISIBLE] = true;
	flags[FLAG_CAST_SHADOW] = true;
	flags[FLAG_RECEIVE_SHADOWS] = true;
	VisualServer::get_singleton()->instance_geometry_set_baked_light_texture_index(get_instance(), 0);
}
