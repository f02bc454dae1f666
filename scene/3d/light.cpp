/* The light node's settings forwarded to its server light, whether it shines,
 * its reach as a box, the attenuation fit and the editor's preview mesh. */
#include "scene/3d/light.h"

#include <cmath>

#include "core/object_type_db.h"
#include "scene/resources/material.h"
#include "scene/resources/surface_tool.h"

/* Light */

void Light::set_parameter(Parameter p_param, float p_value) {
	ERR_FAIL_INDEX(p_param, PARAM_MAX);
	vars[p_param] = p_value;
	VisualServer::get_singleton()->light_set_param(light, (VisualServer::LightParam)p_param, p_value);
	// These two are the parameters the preview mesh is built from; a change to another one leaves
	// the drawn shape valid.
	if (p_param == PARAM_SPOT_ANGLE || p_param == PARAM_RADIUS)
		update_gizmo();
}

float Light::get_parameter(Parameter p_param) const {
	ERR_FAIL_INDEX_V(p_param, PARAM_MAX, 0);
	return vars[p_param];
}

void Light::set_color(LightColor p_color, const Color &p_value) {
	ERR_FAIL_INDEX_TEXT(p_color, COLOR_SLOTS, "p_color", "3");
	colors[p_color] = p_value;
	VisualServer::get_singleton()->light_set_color(light, (VisualServer::LightColor)p_color, p_value);
}

Color Light::get_color(LightColor p_color) const {
	ERR_FAIL_INDEX_TEXT_V(p_color, COLOR_SLOTS, "p_color", "3", Color());
	return colors[p_color];
}

void Light::set_project_shadows(bool p_enabled) {
	shadows = p_enabled;
	VisualServer::get_singleton()->light_set_shadow(light, p_enabled);
}

void Light::set_projector(const Ref<Texture> &p_projector) {
	if (projector != p_projector)
		projector = p_projector;
	// The server gets a RID, not a reference, so projector has to hold the texture while the light
	// uses it. A null projector is sent as an empty RID.
	VisualServer::get_singleton()->light_set_projector(light, projector.is_valid() ? projector->get_rid() : RID());
}

void Light::set_operator(Operator p_op) {
	// The 2 is the number of Operator values and has to grow with the enum.
	ERR_FAIL_INDEX(p_op, 2);
	op = p_op;
	VisualServer::get_singleton()->light_set_operator(light, (VisualServer::LightOp)op);
}

void Light::set_enabled(bool p_enabled) {
	enabled = p_enabled;
	_update_visibility();
}

void Light::set_editor_only(bool p_editor_only) {
	editor_only = p_editor_only;
	_update_visibility();
}

/* Outside the tree the flags wait for the next entry. */
void Light::_update_visibility() {
	if (!is_inside_tree())
		return;
	// The switch is worked out anew from the three conditions on each call, so the setters may
	// come in any order. It acts on the instance, not on the light that is its base.
	VisualServer::get_singleton()->instance_light_set_enabled(get_instance(), is_visible() && enabled && !editor_only);
}

void Light::_notification(int p_what) {
	if (p_what == NOTIFICATION_ENTER_TREE || p_what == NOTIFICATION_VISIBILITY_CHANGED)
		_update_visibility();
}

AABB Light::get_aabb() const {
	// The box is in the node's own space, given as a corner and a size. A directional light has no
	// reach to measure, so it gets a fixed cube of side 2 about the node.
	switch (type) {
		case VisualServer::LIGHT_DIRECTIONAL:
			return AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));
		case VisualServer::LIGHT_OMNI: {
			float r = vars[PARAM_RADIUS];
			return AABB(-Vector3(r, r, r), Vector3(r, r, r) * 2);
		}
		case VisualServer::LIGHT_SPOT: {
			// The cone opens along -Z from the node and the spot angle is measured from its axis,
			// so radius 2 at 45 degrees gives w = 2: corner (-2, -2, -2), size (4, 4, 2), ending
			// at z = 0.
			float r = vars[PARAM_RADIUS];
			float w = float(Math::tan(Math::deg2rad(vars[PARAM_SPOT_ANGLE])) * r);
			return AABB(Vector3(-w, -w, -r), Vector3(w * 2, w * 2, r));
		}
	}
	return AABB();
}

DVector<Face3> Light::get_faces(uint32_t p_usage_flags) const {
	(void)p_usage_flags;
	return DVector<Face3>();
}

void Light::approximate_opengl_attenuation(float p_constant, float p_linear, float p_quadratic, float p_radius_treshold) {
	const float far = 10000;
	// The falloff 1 / (constant + linear * d + quadratic * d * d) equals the threshold where q * d
	// * d + l * d + k is 0. These are the coefficients of that equation, with the threshold
	// multiplied in; constant 1 and threshold 0.5 give k = -0.5.
	float k = p_constant * p_radius_treshold - 1;
	float l = p_linear * p_radius_treshold;
	float q = p_quadratic * p_radius_treshold;
	float distance;
	// Without a quadratic part the equation is a straight line, and the formula for the other case
	// would divide by 0. Constant 1, linear 1 and threshold 0.5 give k = -0.5, l = 0.5 and
	// distance 1, where 1 / (1 + 1) is 0.5.
	if (q == 0) {
		// No slope at all never reaches the level: the far limit.
		distance = l == 0 ? far : MIN(std::fabs(-k / l), far);
	} else {
		float discriminant = l * l - 4 * q * k;
		// A negative discriminant means the curve does not cross the level: constant 3, linear 0,
		// quadratic 1 and threshold 0.5 give -1, since the falloff starts at 1/3, already below
		// 0.5. The square root would be NaN.
		if (2 * q == 0 || discriminant < 0) {
			distance = 100;
		} else {
			float s = std::sqrt(discriminant);
			float d1 = MIN(std::fabs((s - l) / (2 * q)), far);
			float d2 = MIN(std::fabs(-(s + l) / (2 * q)), far);
			distance = MAX(d1, d2);
		}
	}
	// The clamp is where no finite answer was found (a division by zero
	// among them): a room-sized reach instead of the far limit.
	if (distance == far)
		distance = 100;
	// Going through set_parameter updates the node's copy, the server and the gizmo together. An
	// energy set earlier is overwritten, while PARAM_ATTENUATION keeps its value.
	set_parameter(PARAM_RADIUS, distance);
	set_parameter(PARAM_ENERGY, 1.0);
}

/* A latitude-longitude sphere as triangles, the directions as normals. */
static void make_sphere(int p_lats, int p_lons, float p_radius, SurfaceTool *p_tool) {
	// Opens the surface and fills it, but leaves the material and the commit to the caller. The
	// vertex count is p_lats * p_lons * 6, so 20 by 20 makes 2400.
	p_tool->begin(Mesh::PRIMITIVE_TRIANGLES);
	for (int i = 1; i <= p_lats; i++) {
		// Bands run from the -Y pole to the +Y pole, and the double casts keep integer division
		// from cutting the fractions to 0. With 5 bands the first spans -90 to -54 degrees.
		double lat0 = Math_PI * (-0.5 + double(i - 1) / p_lats);
		double lat1 = Math_PI * (-0.5 + double(i) / p_lats);
		for (int j = p_lons; j >= 1; j--) {
			double lng0 = 2 * Math_PI * double(j - 1) / p_lons;
			double lng1 = 2 * Math_PI * double(j) / p_lons;
			const Vector3 v[4] = {
				Vector3(std::cos(lng1) * std::cos(lat0), std::sin(lat0), std::sin(lng1) * std::cos(lat0)),
				Vector3(std::cos(lng1) * std::cos(lat1), std::sin(lat1), std::sin(lng1) * std::cos(lat1)),
				Vector3(std::cos(lng0) * std::cos(lat1), std::sin(lat1), std::sin(lng0) * std::cos(lat1)),
				Vector3(std::cos(lng0) * std::cos(lat0), std::sin(lat0), std::sin(lng0) * std::cos(lat0)),
			};
			// Two triangles share the diagonal from corner 0 to corner 2. In the bands that touch
			// a pole two corners meet, so one of the two triangles has no area there.
			for (int k : { 0, 1, 2, 2, 3, 0 }) {
				// SurfaceTool gives a vertex the normal set last, so the normal comes first. On
				// the unit sphere a point is its own normal, hence the radius is applied to the
				// position alone.
				p_tool->add_normal(v[k]);
				p_tool->add_vertex(v[k] * p_radius);
			}
		}
	}
}

static void add_triangle(SurfaceTool *p_tool, const Vector3 &p_normal, const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) {
	for (const Vector3 *v : { &p_a, &p_b, &p_c }) {
		p_tool->add_normal(p_normal);
		p_tool->add_vertex(*v);
	}
}

/* (x, y, z) turned by p_angle about Z, clockwise seen from +Z. */
static Vector3 turn_z(const Vector3 &p_v, double p_angle) {
	double c = std::cos(p_angle), s = std::sin(p_angle);
	return Vector3(p_v.x * c + p_v.y * s, -p_v.x * s + p_v.y * c, p_v.z);
}

// Each call builds new materials and a new mesh from the current vars, in the node's own space. A
// commit adds one surface to the mesh, so the marker and the reach keep separate materials within
// one result.
Ref<Mesh> Light::_get_gizmo_geometry() const {
	Ref<FixedMaterial> reach = memnew(FixedMaterial);
	reach->set_parameter(FixedMaterial::PARAM_DIFFUSE, Color(0.7, 0.6, 0.0, 0.05));
	reach->set_parameter(FixedMaterial::PARAM_EMISSION, Color(0.7, 0.7, 0.7, 1.0));
	reach->set_blend_mode(Material::BLEND_MODE_ADD);
	reach->set_flag(Material::FLAG_DOUBLE_SIDED, true);
	Ref<FixedMaterial> marker = memnew(FixedMaterial);
	marker->set_parameter(FixedMaterial::PARAM_DIFFUSE, Color(1.0, 1.0, 0.8, 0.9));
	marker->set_flag(Material::FLAG_UNSHADED, true);

	Ref<SurfaceTool> tool = memnew(SurfaceTool);
	Ref<Mesh> mesh = memnew(Mesh);
	switch (type) {
		case VisualServer::LIGHT_OMNI: {
			make_sphere(20, 20, vars[PARAM_RADIUS], tool.ptr());
			tool->set_material(reach);
			tool->commit(mesh);
			make_sphere(5, 5, 0.1, tool.ptr());
			tool->set_material(marker);
			tool->commit(mesh);
		} break;
		case VisualServer::LIGHT_DIRECTIONAL: {
			// The arrow shows a direction, not a volume, so the material is changed to a nearly
			// opaque, unshaded one. Being one-sided, it makes the order of the arrow's triangle
			// corners matter.
			reach->set_parameter(FixedMaterial::PARAM_DIFFUSE, Color(0.9, 0.8, 0.1, 0.8));
			reach->set_blend_mode(Material::BLEND_MODE_MIX);
			reach->set_flag(Material::FLAG_DOUBLE_SIDED, false);
			reach->set_flag(Material::FLAG_UNSHADED, true);
			make_sphere(5, 5, 0.6, tool.ptr());
			tool->set_material(marker);
			tool->commit(mesh);

			// The arrow: a profile swept in four quarter turns about Z.
			const Vector3 profile[] = { Vector3(0, 0, 2), Vector3(1, 1, 2), Vector3(1, 1, -1), Vector3(2, 2, -1), Vector3(0, 0, -3) };
			const int points = sizeof(profile) / sizeof(profile[0]);
			tool->begin(Mesh::PRIMITIVE_TRIANGLES);
			tool->set_material(reach);
			// Quarter turns take (1, 1) to the four corners of a square, so the sweep gives a
			// shaft 2 wide from z = 2 to -1 and a head 4 wide that narrows to a tip at z = -3.
			// Four turns of four segments make 32 triangles.
			for (int k = 0; k < 4; k++) {
				double a = k * Math_PI / 2, b = (k + 1) * Math_PI / 2;
				for (int p = 0; p + 1 < points; p++) {
					Vector3 q0 = turn_z(profile[p], a);
					Vector3 q1 = turn_z(profile[p], b);
					Vector3 q2 = turn_z(profile[p + 1], b);
					Vector3 q3 = turn_z(profile[p + 1], a);
					Vector3 n = (q0 - q2).cross(q0 - q1);
					// In the first segment the profile starts on the axis, so q0 equals q1 and the
					// cross product is zero; the test keeps a zero vector from being normalized.
					// The unshaded material does not need the normal for lighting.
					n = n.length() > 0 ? n.normalized() : Vector3();
					add_triangle(tool.ptr(), n, q0, q1, q2);
					add_triangle(tool.ptr(), n, q0, q2, q3);
				}
			}
			tool->commit(mesh);
		} break;
		case VisualServer::LIGHT_SPOT: {
			make_sphere(5, 5, 0.1, tool.ptr());
			tool->set_material(marker);
			tool->commit(mesh);

			float r = vars[PARAM_RADIUS];
			// The same half-width as in get_aabb, so the two have to change together.
			float w = float(Math::tan(Math::deg2rad(vars[PARAM_SPOT_ANGLE])) * r);
			tool->begin(Mesh::PRIMITIVE_TRIANGLES);
			tool->set_material(reach);
			const Vector3 apex;
			for (int i = 0; i < 24; i++) {
				double a0 = Math::deg2rad(i * 15.0), a1 = Math::deg2rad((i + 1) * 15.0);
				// 24 steps of 15 degrees close the circle. Scaling the rim points to length r puts
				// the rim itself at the light's radius: with r = 2 and 45 degrees, (0, 2, -2)
				// becomes about (0, 1.41, -1.41).
				Vector3 e0 = Vector3(std::sin(a0) * w, std::cos(a0) * w, -r).normalized() * r;
				Vector3 e1 = Vector3(std::sin(a1) * w, std::cos(a1) * w, -r).normalized() * r;
				add_triangle(tool.ptr(), (e0 - apex).cross(e0 - e1).normalized(), e0, e1, apex);
				// The cap is a fan about the axis; e0 and e1 share one z, so a centre at e0.z
				// keeps it flat.
				add_triangle(tool.ptr(), Vector3(0, 0, -1), e0, e1, Vector3(0, 0, e0.z));
			}
			tool->commit(mesh);
		} break;
		default:
			return Ref<Mesh>();
	}
	return mesh;
}

void Light::_bind_methods() {
	ObjectTypeDB::bind_method("set_parameter", &Light::set_parameter);
	ObjectTypeDB::bind_method("get_parameter", &Light::get_parameter);
	ObjectTypeDB::bind_method("set_color", &Light::set_color);
	ObjectTypeDB::bind_method("get_color", &Light::get_color);
	ObjectTypeDB::bind_method("set_project_shadows", &Light::set_project_shadows);
	ObjectTypeDB::bind_method("has_project_shadows", &Light::has_project_shadows);
	ObjectTypeDB::bind_method("set_projector", &Light::set_projector);
	ObjectTypeDB::bind_method("get_projector:Texture", &Light::get_projector);
	ObjectTypeDB::bind_method("set_operator", &Light::set_operator);
	ObjectTypeDB::bind_method("get_operator", &Light::get_operator);
	ObjectTypeDB::bind_method("set_bake_mode", &Light::set_bake_mode);
	ObjectTypeDB::bind_method("get_bake_mode", &Light::get_bake_mode);
	ObjectTypeDB::bind_method("set_enabled", &Light::set_enabled);
	ObjectTypeDB::bind_method("is_enabled", &Light::is_enabled);
	ObjectTypeDB::bind_method("set_editor_only", &Light::set_editor_only);
	ObjectTypeDB::bind_method("is_editor_only", &Light::is_editor_only);

	const char *type = "Light";
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "params/enabled"), "set_enabled", "is_enabled");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "params/editor_only"), "set_editor_only", "is_editor_only");
	// The labels are matched to BakeMode by position, so Full is 3; a new enum value needs its
	// label in the same place.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "params/bake_mode", PROPERTY_HINT_ENUM, "Disabled,Indirect,Indirect+Shadows,Full"), "set_bake_mode", "get_bake_mode");
	// The trailing index is handed to the setter and the getter as their first argument, which
	// lets one pair of methods serve many properties.
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "params/energy", PROPERTY_HINT_EXP_RANGE, "0,64,0.01"), "set_parameter", "get_parameter", PARAM_ENERGY);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::COLOR, "colors/diffuse"), "set_color", "get_color", COLOR_DIFFUSE);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::COLOR, "colors/specular"), "set_color", "get_color", COLOR_SPECULAR);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "shadow/shadow"), "set_project_shadows", "has_project_shadows");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "shadow/darkening", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_parameter", "get_parameter", PARAM_SHADOW_DARKENING);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "shadow/z_offset", PROPERTY_HINT_RANGE, "0,128,0.001"), "set_parameter", "get_parameter", PARAM_SHADOW_Z_OFFSET);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "shadow/z_slope_scale", PROPERTY_HINT_RANGE, "0,128,0.001"), "set_parameter", "get_parameter", PARAM_SHADOW_Z_SLOPE_SCALE);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "shadow/esm_multiplier", PROPERTY_HINT_RANGE, "1.0,512.0,0.1"), "set_parameter", "get_parameter", PARAM_SHADOW_ESM_MULTIPLIER);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "shadow/blur_passes", PROPERTY_HINT_RANGE, "0,4,1"), "set_parameter", "get_parameter", PARAM_SHADOW_BLUR_PASSES);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::OBJECT, "projector", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_projector", "get_projector");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "operator", PROPERTY_HINT_ENUM, "Add,Sub"), "set_operator", "get_operator");

	BIND_CONSTANT(PARAM_RADIUS);
	BIND_CONSTANT(PARAM_ENERGY);
	BIND_CONSTANT(PARAM_ATTENUATION);
	BIND_CONSTANT(PARAM_SPOT_ANGLE);
	BIND_CONSTANT(PARAM_SPOT_ATTENUATION);
	BIND_CONSTANT(PARAM_SHADOW_DARKENING);
	BIND_CONSTANT(PARAM_SHADOW_Z_OFFSET);
	BIND_CONSTANT(COLOR_DIFFUSE);
	BIND_CONSTANT(COLOR_SPECULAR);
	BIND_CONSTANT(BAKE_MODE_DISABLED);
	BIND_CONSTANT(BAKE_MODE_INDIRECT);
	BIND_CONSTANT(BAKE_MODE_INDIRECT_AND_SHADOWS);
	BIND_CONSTANT(BAKE_MODE_FULL);
}

/* Each default goes through its setter, so the server holds them all; the
 * operator, the switches and the bake mode equal the server's own. */
Light::Light(VisualServer::LightType p_type) {
	type = p_type;
	// The server light has to exist before the setters run, since they send to its RID.
	light = VisualServer::get_singleton()->light_create(p_type);
	// Indexed by Parameter value, so the order must follow the server's numbering; a parameter
	// added there without an entry here would start at 0.
	const float defaults[PARAM_MAX] = { 1.0f, 30.0f, 2.0f, 1.0f, 1.0f, 0.0f, 0.05f, 0.0f, 60.0f, 1.0f };
	for (int i = 0; i < PARAM_MAX; i++)
		set_parameter(Parameter(i), defaults[i]);
	set_color(COLOR_DIFFUSE, Color(1, 1, 1, 1));
	set_color(COLOR_SPECULAR, Color(1, 1, 1, 1));
	set_project_shadows(false);
	set_base(light);
}

Light::Light() {
	ERR_PRINT("Light shouldn't be instanced dircetly, use the subtypes.");
}

Light::~Light() {
	// The RID is still empty after the default constructor, which leaves nothing to free.
	if (light.is_valid())
		VisualServer::get_singleton()->free(light);
}

/* DirectionalLight */

void DirectionalLight::set_shadow_mode(ShadowMode p_mode) {
	shadow_mode = p_mode;
	VisualServer::get_singleton()->light_directional_set_shadow_mode(get_light(), (VisualServer::LightDirectionalShadowMode)p_mode);
}

void DirectionalLight::set_shadow_param(ShadowParam p_param, float p_value) {
	// The parameter is also the index into shadow_param, so a bad one is refused before the store.
	ERR_FAIL_INDEX_TEXT(p_param, SHADOW_PARAMS, "p_param", "3");
	shadow_param[p_param] = p_value;
	VisualServer::get_singleton()->light_directional_set_shadow_param(get_light(), (VisualServer::LightDirectionalShadowParam)p_param, p_value);
}

float DirectionalLight::get_shadow_param(ShadowParam p_param) const {
	ERR_FAIL_INDEX_TEXT_V(p_param, SHADOW_PARAMS, "p_param", "3", 0);
	return shadow_param[p_param];
}

void DirectionalLight::_bind_methods() {
	ObjectTypeDB::bind_method("set_shadow_mode", &DirectionalLight::set_shadow_mode);
	ObjectTypeDB::bind_method("get_shadow_mode", &DirectionalLight::get_shadow_mode);
	ObjectTypeDB::bind_method("set_shadow_param", &DirectionalLight::set_shadow_param);
	ObjectTypeDB::bind_method("get_shadow_param", &DirectionalLight::get_shadow_param);

	const char *type = "DirectionalLight";
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "shadow/mode", PROPERTY_HINT_ENUM, "Orthogonal,Perspective,PSSM 2 Splits,PSSM 4 Splits"), "set_shadow_mode", "get_shadow_mode");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "shadow/max_distance", PROPERTY_HINT_EXP_RANGE, "0.00,99999,0.01"), "set_shadow_param", "get_shadow_param", SHADOW_PARAM_MAX_DISTANCE);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "shadow/split_weight", PROPERTY_HINT_RANGE, "0.01,1.0,0.01"), "set_shadow_param", "get_shadow_param", SHADOW_PARAM_PSSM_SPLIT_WEIGHT);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "shadow/zoffset_scale", PROPERTY_HINT_RANGE, "0.01,1024.0,0.01"), "set_shadow_param", "get_shadow_param", SHADOW_PARAM_PSSM_ZOFFSET_SCALE);

	BIND_CONSTANT(SHADOW_ORTHOGONAL);
	BIND_CONSTANT(SHADOW_PERSPECTIVE);
	BIND_CONSTANT(SHADOW_PARALLEL_2_SPLITS);
	BIND_CONSTANT(SHADOW_PARALLEL_4_SPLITS);
	BIND_CONSTANT(SHADOW_PARAM_MAX_DISTANCE);
	BIND_CONSTANT(SHADOW_PARAM_PSSM_SPLIT_WEIGHT);
	BIND_CONSTANT(SHADOW_PARAM_PSSM_ZOFFSET_SCALE);
}

// The shadow mode and parameters stay on the node until set.
DirectionalLight::DirectionalLight()
    : Light(VisualServer::LIGHT_DIRECTIONAL) {}

/* OmniLight and SpotLight */

static void bind_reach_properties(const char *p_type) {
	// Called for the two types that have a reach, so a directional light does not list these
	// properties. The range is a hint for the inspector: set_parameter takes a radius outside 0.2
	// to 4096 as it is.
	ObjectTypeDB::add_property(p_type, PropertyInfo(Variant::REAL, "params/radius", PROPERTY_HINT_EXP_RANGE, "0.2,4096,0.01"), "set_parameter", "get_parameter", Light::PARAM_RADIUS);
	ObjectTypeDB::add_property(p_type, PropertyInfo(Variant::REAL, "params/attenuation", PROPERTY_HINT_EXP_EASING, "attenuation"), "set_parameter", "get_parameter", Light::PARAM_ATTENUATION);
}

void OmniLight::_bind_methods() {
	bind_reach_properties("OmniLight");
}

OmniLight::OmniLight()
    : Light(VisualServer::LIGHT_OMNI) {
	// Runs after Light's constructor has sent the shared defaults, and replaces this one on both
	// the node and the server.
	set_parameter(PARAM_SHADOW_Z_OFFSET, 0.001);
}

void SpotLight::_bind_methods() {
	bind_reach_properties("SpotLight");
	// The limit below 90 matters because the cone's width uses the tangent: at 89.9 degrees the
	// half-width is about 573 times the radius.
	ObjectTypeDB::add_property("SpotLight", PropertyInfo(Variant::REAL, "params/spot_angle", PROPERTY_HINT_RANGE, "0.01,89.9,0.01"), "set_parameter", "get_parameter", PARAM_SPOT_ANGLE);
	ObjectTypeDB::add_property("SpotLight", PropertyInfo(Variant::REAL, "params/spot_attenuation", PROPERTY_HINT_EXP_EASING, "spot_attenuation"), "set_parameter", "get_parameter", PARAM_SPOT_ATTENUATION);
}

SpotLight::SpotLight()
    : Light(VisualServer::LIGHT_SPOT) {}
