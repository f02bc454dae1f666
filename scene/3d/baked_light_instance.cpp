/* The baked light and sampler nodes: what they hand their instances and the
 * settings they forward. */
#include "scene/3d/baked_light_instance.h"

#include "core/object_type_db.h"
#include "scene/scene_string_names.h"

/* BakedLightInstance */

/* The base is set again on every call, and the geometry bound here refreshes
 * whenever this node is in a world. */
void BakedLightInstance::set_baked_light(const Ref<BakedLight> &p_baked_light) {
	if (baked_light != p_baked_light)
		baked_light = p_baked_light;
	// Without a baked light an empty RID is set, which detaches the base used before.
	set_base(baked_light.is_valid() ? baked_light->get_rid() : RID());
	if (is_inside_world())
		emit_signal(SceneStringNames::get_singleton()->baked_light_changed);
	update_configuration_warning();
}

RID BakedLightInstance::get_baked_light_instance() const {
	// The instance always belongs to this node, but it is handed out only while a baked light is
	// set; otherwise callers get an empty RID.
	return baked_light.is_valid() ? get_instance() : RID();
}

AABB BakedLightInstance::get_aabb() const {
	// A fixed unit box from the origin, which does not depend on the baked light assigned.
	return AABB(Vector3(0, 0, 0), Vector3(1, 1, 1));
}

DVector<Face3> BakedLightInstance::get_faces(uint32_t p_usage_flags) const {
	(void)p_usage_flags;
	// The node offers no faces of its own, whatever usage is asked for.
	return DVector<Face3>();
}

void BakedLightInstance::_bind_methods() {
	ObjectTypeDB::bind_method("set_baked_light", &BakedLightInstance::set_baked_light);
	ObjectTypeDB::bind_method("get_baked_light", &BakedLightInstance::get_baked_light);
	ObjectTypeDB::bind_method("get_baked_light_instance", &BakedLightInstance::get_baked_light_instance);
	ObjectTypeDB::add_property("BakedLightInstance", PropertyInfo(Variant::OBJECT, "baked_light", PROPERTY_HINT_RESOURCE_TYPE, "BakedLight"), "set_baked_light", "get_baked_light");
	ObjectTypeDB::add_signal("BakedLightInstance", MethodInfo("baked_light_changed"));
}

/* BakedLightSampler */

void BakedLightSampler::set_param(Param p_param, float p_value) {
	// PARAM_MAX is the number of parameters, not one of them, so it is refused along with anything
	// beyond the array.
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	params[p_param] = p_value;
	// The cast keeps the numeric value, so Param must list its entries in the server's order.
	VisualServer::get_singleton()->baked_light_sampler_set_param(base, (VisualServer::BakedLightSamplerParam)p_param, p_value);
}

float BakedLightSampler::get_param(Param p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
	return params[p_param];
}

void BakedLightSampler::set_resolution(int p_resolution) {
	// Both ends are allowed: 4 and 32 pass, while 3 and 33 are refused and leave the former
	// resolution in place.
	ERR_FAIL_COND_TEXT(p_resolution < 4 || p_resolution > 32, "p_resolution<4 || p_resolution>32");
	resolution = p_resolution;
	VisualServer::get_singleton()->baked_light_sampler_set_resolution(base, resolution);
}

AABB BakedLightSampler::get_aabb() const {
	float r = params[PARAM_RADIUS];
	// The second argument is a size, not a corner, hence the doubling: a radius of 2 gives a box
	// from -2 with size 4, reaching +2 on each axis. The radius is read from the node's own copy,
	// so no server query is needed.
	return AABB(-Vector3(r, r, r), Vector3(r, r, r) * 2);
}

DVector<Face3> BakedLightSampler::get_faces(uint32_t p_usage_flags) const {
	(void)p_usage_flags;
	return DVector<Face3>();
}

void BakedLightSampler::_bind_methods() {
	ObjectTypeDB::bind_method("set_param", &BakedLightSampler::set_param);
	ObjectTypeDB::bind_method("get_param", &BakedLightSampler::get_param);
	ObjectTypeDB::bind_method("set_resolution", &BakedLightSampler::set_resolution);
	ObjectTypeDB::bind_method("get_resolution", &BakedLightSampler::get_resolution);

	BIND_CONSTANT(PARAM_RADIUS);
	BIND_CONSTANT(PARAM_STRENGTH);
	BIND_CONSTANT(PARAM_ATTENUATION);
	BIND_CONSTANT(PARAM_DETAIL_RATIO);
	BIND_CONSTANT(PARAM_MAX);

	// The resolution is declared REAL; the class database converts it.
	const char *type = "BakedLightSampler";
	// The trailing index selects the parameter, so the four properties share one setter and
	// getter. The ranges bind the editor only; set_param checks the index, not the value.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/radius", PROPERTY_HINT_RANGE, "0.01,1024,0.01"), "set_param", "get_param", PARAM_RADIUS);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/strength", PROPERTY_HINT_RANGE, "0.01,16,0.01"), "set_param", "get_param", PARAM_STRENGTH);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/attenuation", PROPERTY_HINT_EXP_EASING), "set_param", "get_param", PARAM_ATTENUATION);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/detail_ratio", PROPERTY_HINT_RANGE, "0.01,1.0,0.01"), "set_param", "get_param", PARAM_DETAIL_RATIO);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/resolution", PROPERTY_HINT_RANGE, "4,32,1"), "set_resolution", "get_resolution");
}

// The sampler has no separate resource: it creates its own server object and uses that as the
// instance's base.
BakedLightSampler::BakedLightSampler() {
	base = VisualServer::get_singleton()->baked_light_sampler_create();
	set_base(base);
}

// The node owns the RID created in its constructor, so it must free it here or the server object
// would outlive it.
BakedLightSampler::~BakedLightSampler() {
	VisualServer::get_singleton()->free(base);
}
