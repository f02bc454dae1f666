/* Particles: the settings forwarded to the visual server's particle system,
 * the emit-timeout timer, and the editor gizmo (the spread cap and the
 * visibility box). */
#include "scene/3d/particles.h"

#include "core/math/math_funcs.h"
#include "core/object_type_db.h"
#include "scene/main/timer.h"
#include "scene/resources/surface_tool.h"

namespace {

/* The names after "vars/" and "rand/", by variable index. */
const char *const variable_names[Particles::VAR_MAX] = {
	"lifetime", "spread", "gravity", "linear_vel", "angular_vel", "linear_accel", "radial_accel",
	"tan_accel", "damping", "initial_size", "final_size", "initial_angle", "height", "height_speed_scale"
};

/* The "vars/" range hints, by variable index. */
const char *const variable_hints[Particles::VAR_MAX] = {
	"0.1,60,0.01", "0,1,0.01", "-48,48,0.01", "-100,100,0.01", "-100,100,0.01", "-100,100,0.01", "-100,100,0.01",
	"-100,100,0.01", "0,128,0.01", "0,100,0.01", "0,100,0.01", "0,1,0.01", "0,4096,0.01", "0,4096,0.01"
};

// Starting values by variable index, in the order of the two tables above: index 1 is spread at
// 0.2, index 2 is gravity at 9.8. The constructor sends them through set_variable(). All three
// tables must follow the order of the server's parameter enum, since the same index is cast to it.
const float variable_defaults[Particles::VAR_MAX] = { 5, 0.2, 9.8, 0.2, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0 };

VisualServer *vs() {
	return VisualServer::get_singleton();
}

} // namespace

// Looks the timer up by instance id on every call. Gives null when no timer was made yet (id 0),
// when the object has been freed, or when the id belongs to something that is not a Timer.
Timer *Particles::_get_timer() const {
	Object *obj = timer_id ? ObjectDB::get_instance(timer_id) : nullptr;
	return obj ? obj->cast_to<Timer>() : nullptr;
}

// Starts the countdown that ends emission; called when emission is switched on and when the
// timeout changes during emission. A timeout of zero or less means no limit, and no countdown
// starts.
void Particles::setup_timer() {
	if (emit_timeout <= 0)
		return;
	// A freed timer child arms nothing; the next timeout set makes a new one.
	Timer *timer = _get_timer();
	if (!timer)
		return;
	timer->set_wait_time(emit_timeout);
	// Starting a timer that already runs begins the full wait again, so switching emission on
	// twice counts from the second call.
	timer->start();
	timer->set_one_shot(true);
}

void Particles::set_amount(int p_amount) {
	ERR_FAIL_INDEX(p_amount, 1024);
	amount = p_amount;
	vs()->particles_set_amount(particles, p_amount);
}

// Also the target of the timer's "timeout" signal, which passes false. Switching off by hand
// leaves a running timer alone; when it fires, it just sets false once more.
void Particles::set_emitting(bool p_emitting) {
	emitting = p_emitting;
	vs()->particles_set_emitting(particles, p_emitting);
	if (p_emitting)
		setup_timer();
}

void Particles::set_visibility_aabb(const AABB &p_aabb) {
	visibility_aabb = p_aabb;
	vs()->particles_set_visibility_aabb(particles, p_aabb);
	update_gizmo();
}

void Particles::set_emission_half_extents(const Vector3 &p_half_extents) {
	emission_half_extents = p_half_extents;
	vs()->particles_set_emission_half_extents(particles, p_half_extents);
}

void Particles::set_emission_base_velocity(const Vector3 &p_base_velocity) {
	emission_base_velocity = p_base_velocity;
	vs()->particles_set_emission_base_velocity(particles, p_base_velocity);
}

void Particles::set_emission_points(const DVector<Vector3> &p_points) {
	// The points themselves go to the server and are not kept here; the node remembers just
	// whether there are some. After an empty array, get_emission_points() answers with an empty
	// array without asking the server.
	using_points = p_points.size() > 0;
	vs()->particles_set_emission_points(particles, p_points);
}

DVector<Vector3> Particles::get_emission_points() const {
	if (!using_points)
		return DVector<Vector3>();
	return vs()->particles_get_emission_points(particles);
}

void Particles::set_gravity_normal(const Vector3 &p_normal) {
	gravity_normal = p_normal;
	vs()->particles_set_gravity_normal(particles, p_normal);
}

// Values are stored and sent as given, not clamped to the editor's range hints. An index outside
// the enum is refused before either copy changes, so node and server stay in step.
void Particles::set_variable(Variable p_variable, float p_value) {
	ERR_FAIL_INDEX_SQUEEZED(p_variable, VAR_MAX);
	variables[p_variable] = p_value;
	vs()->particles_set_variable(particles, VisualServer::ParticleVariable(p_variable), p_value);
	// Spread is the one variable that the gizmo is drawn from.
	if (p_variable == VAR_SPREAD)
		update_gizmo();
}

float Particles::get_variable(Variable p_variable) const {
	ERR_FAIL_INDEX_SQUEEZED_V(p_variable, VAR_MAX, -1);
	return variables[p_variable];
}

void Particles::set_randomness(Variable p_variable, float p_randomness) {
	ERR_FAIL_INDEX_SQUEEZED(p_variable, VAR_MAX);
	randomness[p_variable] = p_randomness;
	vs()->particles_set_randomness(particles, VisualServer::ParticleVariable(p_variable), p_randomness);
}

float Particles::get_randomness(Variable p_variable) const {
	ERR_FAIL_INDEX_SQUEEZED_V(p_variable, VAR_MAX, -1);
	return randomness[p_variable];
}

void Particles::set_color_phases(int p_phases) {
	color_phase_count = p_phases;
	vs()->particles_set_color_phases(particles, p_phases);
}

void Particles::set_color_phase_pos(int p_phase, float p_pos) {
	// The index is checked against the fixed array size, not against color_phase_count, so a phase
	// can be prepared before it is in use.
	ERR_FAIL_INDEX(p_phase, VisualServer::MAX_PARTICLE_COLOR_PHASES);
	color_phases[p_phase].pos = p_pos;
	vs()->particles_set_color_phase_pos(particles, p_phase, p_pos);
}

float Particles::get_color_phase_pos(int p_phase) const {
	ERR_FAIL_INDEX_V(p_phase, VisualServer::MAX_PARTICLE_COLOR_PHASES, -1);
	return color_phases[p_phase].pos;
}

void Particles::set_color_phase_color(int p_phase, const Color &p_color) {
	ERR_FAIL_INDEX(p_phase, VisualServer::MAX_PARTICLE_COLOR_PHASES);
	color_phases[p_phase].color = p_color;
	vs()->particles_set_color_phase_color(particles, p_phase, p_color);
}

Color Particles::get_color_phase_color(int p_phase) const {
	ERR_FAIL_INDEX_V(p_phase, VisualServer::MAX_PARTICLE_COLOR_PHASES, Color(0, 0, 0, 1));
	return color_phases[p_phase].color;
}

void Particles::set_material(const Ref<Material> &p_material) {
	material = p_material;
	// An empty RID stands for no material; get_rid() must not be reached through a null reference.
	vs()->particles_set_material(particles, material.is_valid() ? material->get_rid() : RID(), false);
}

// Makes the timer child when there is none, on the first call from the constructor or after a
// script freed it. While emitting, a new timeout counts from now: 3 seconds into a 5 second wait,
// setting 10 gives 10 more seconds.
void Particles::set_emit_timeout(float p_timeout) {
	emit_timeout = p_timeout;
	if (!_get_timer()) {
		Timer *timer = memnew(Timer);
		add_child(timer);
		// The signal has no arguments of its own, so the bound false becomes p_emitting. The
		// method is found by name and must stay registered as "set_emitting".
		timer->connect("timeout", this, "set_emitting", varray(false));
		timer_id = timer->get_instance_ID();
	}
	// Needed when the timeout arrives after emission was switched on, as on a new node, which
	// emits from its constructor.
	if (emitting)
		setup_timer();
}

void Particles::set_height_from_velocity(bool p_enable) {
	height_from_velocity = p_enable;
	vs()->particles_set_height_from_velocity(particles, p_enable);
}

void Particles::set_use_local_coordinates(bool p_enable) {
	local_coordinates = p_enable;
	vs()->particles_set_use_local_coordinates(particles, p_enable);
}

// Builds one mesh with two surfaces: translucent triangles for the spread cap and lines for the
// visibility box. It reads the members as they are now, so the setters of spread and box must ask
// for a new gizmo.
RES Particles::_get_gizmo_geometry() const {
	Ref<SurfaceTool> surface_tool = memnew(SurfaceTool);

	Ref<FixedMaterial> cap_material = memnew(FixedMaterial);
	cap_material->set_parameter(FixedMaterial::PARAM_DIFFUSE, Color(0.0, 0.6, 0.7, 0.2));
	cap_material->set_parameter(FixedMaterial::PARAM_EMISSION, Color(0.5, 0.7, 0.8));
	cap_material->set_blend_mode(Material::BLEND_MODE_ADD);
	cap_material->set_flag(Material::FLAG_DOUBLE_SIDED, true);
	surface_tool->begin(Mesh::PRIMITIVE_TRIANGLES);
	surface_tool->set_material(cap_material);

	// The cap: the unit sphere within spread x 180 degrees of -Z, in 24 rings
	// and 16 sectors, closed by a fan to the origin.
	const int rings = 24;
	const int sectors = 16;
	// Half angle of the cap in radians. The default spread of 0.2 gives about 0.63, or 36 degrees,
	// so each of the 24 rings spans 1.5 degrees. A spread of 1 gives the whole sphere; 0 folds the
	// cap into the point (0, 0, -1).
	const float cone = Math_PI * variables[VAR_SPREAD];
	// Ring 0 is the pole at (0, 0, -1) and ring 24 the rim. A sector step of pi / 8 is 22.5
	// degrees, so 16 steps go once round and sector 16 meets sector 0, which closes the seam
	// without a modulo.
	auto at = [&](int p_ring, int p_sector) {
		float polar = cone * p_ring / rings;
		float around = p_sector * Math_PI / 8;
		return Vector3(Math::sin(polar) * Math::cos(around), Math::sin(polar) * Math::sin(around), -Math::cos(polar));
	};
	// The normal goes first because the tool attaches the current normal to the vertex added next.
	// The points lie on a sphere around the origin, so the position itself gives the outward
	// direction.
	auto add = [&](const Vector3 &p_v) {
		surface_tool->add_normal(p_v.normalized());
		surface_tool->add_vertex(p_v);
	};
	for (int r = 0; r < rings; r++) {
		for (int s = 0; s < sectors; s++) {
			// Two triangles, a-b-c and a-c-d, per patch between neighbouring rings: 24 x 16 x 2 =
			// 768 in all. At ring 0, a and b are both the pole, so the first triangle has no area
			// and the second fills the patch.
			Vector3 a = at(r, s), b = at(r, s + 1), c = at(r + 1, s + 1), d = at(r + 1, s);
			add(a);
			add(b);
			add(c);
			add(a);
			add(c);
			add(d);
		}
	}
	// Sixteen more triangles join the rim to the origin. The apex normal points to +Z, away from
	// the cap, while the rim vertices keep their outward normals.
	for (int s = 0; s < sectors; s++) {
		add(at(rings, s));
		add(at(rings, s + 1));
		surface_tool->add_normal(Vector3(0, 0, 1));
		surface_tool->add_vertex(Vector3());
	}
	Ref<Mesh> mesh = surface_tool->commit();

	Ref<FixedMaterial> box_material = memnew(FixedMaterial);
	box_material->set_parameter(FixedMaterial::PARAM_DIFFUSE, Color(0.8, 0.8, 0.9, 0.7));
	box_material->set_line_width(3);
	box_material->set_flag(Material::FLAG_UNSHADED, true);
	surface_tool->begin(Mesh::PRIMITIVE_LINES);
	surface_tool->set_material(box_material);
	for (int i = 0; i < 12; i++) {
		Vector3 from, to;
		visibility_aabb.get_edge(i, from, to);
		surface_tool->add_vertex(from);
		surface_tool->add_vertex(to);
	}
	// Passing the first mesh back in adds the lines to it as a second surface instead of making
	// another mesh.
	return surface_tool->commit(mesh);
}

// Registers the names that scripts and saved scenes use; renaming one breaks those that refer to
// it. The properties name their setters and getters as strings, which must match the methods bound
// here.
void Particles::_bind_methods() {
	ObjectTypeDB::bind_method("set_amount", &Particles::set_amount);
	ObjectTypeDB::bind_method("get_amount", &Particles::get_amount);
	ObjectTypeDB::bind_method("set_emitting", &Particles::set_emitting);
	ObjectTypeDB::bind_method("is_emitting", &Particles::is_emitting);
	ObjectTypeDB::bind_method("set_visibility_aabb", &Particles::set_visibility_aabb);
	ObjectTypeDB::bind_method("get_visibility_aabb", &Particles::get_visibility_aabb);
	ObjectTypeDB::bind_method("set_emission_half_extents", &Particles::set_emission_half_extents);
	ObjectTypeDB::bind_method("get_emission_half_extents", &Particles::get_emission_half_extents);
	ObjectTypeDB::bind_method("set_emission_base_velocity", &Particles::set_emission_base_velocity);
	ObjectTypeDB::bind_method("get_emission_base_velocity", &Particles::get_emission_base_velocity);
	ObjectTypeDB::bind_method("set_emission_points", &Particles::set_emission_points);
	ObjectTypeDB::bind_method("get_emission_points", &Particles::get_emission_points);
	ObjectTypeDB::bind_method("set_gravity_normal", &Particles::set_gravity_normal);
	ObjectTypeDB::bind_method("get_gravity_normal", &Particles::get_gravity_normal);
	ObjectTypeDB::bind_method("set_variable", &Particles::set_variable);
	ObjectTypeDB::bind_method("get_variable", &Particles::get_variable);
	ObjectTypeDB::bind_method("set_randomness", &Particles::set_randomness);
	ObjectTypeDB::bind_method("get_randomness", &Particles::get_randomness);
	ObjectTypeDB::bind_method("set_color_phase_pos", &Particles::set_color_phase_pos);
	ObjectTypeDB::bind_method("get_color_phase_pos", &Particles::get_color_phase_pos);
	ObjectTypeDB::bind_method("set_color_phase_color", &Particles::set_color_phase_color);
	ObjectTypeDB::bind_method("get_color_phase_color", &Particles::get_color_phase_color);
	ObjectTypeDB::bind_method("set_material", &Particles::set_material);
	ObjectTypeDB::bind_method("get_material:Material", &Particles::get_material);
	ObjectTypeDB::bind_method("set_emit_timeout", &Particles::set_emit_timeout);
	ObjectTypeDB::bind_method("get_emit_timeout", &Particles::get_emit_timeout);
	ObjectTypeDB::bind_method("set_height_from_velocity", &Particles::set_height_from_velocity);
	ObjectTypeDB::bind_method("has_height_from_velocity", &Particles::has_height_from_velocity);
	ObjectTypeDB::bind_method("set_use_local_coordinates", &Particles::set_use_local_coordinates);
	ObjectTypeDB::bind_method("is_using_local_coordinates", &Particles::is_using_local_coordinates);
	ObjectTypeDB::bind_method("set_color_phases", &Particles::set_color_phases);
	ObjectTypeDB::bind_method("get_color_phases", &Particles::get_color_phases);

	const char *type = "Particles";
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::OBJECT, "material", PROPERTY_HINT_RESOURCE_TYPE, "Material"), "set_material", "get_material");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "amount", PROPERTY_HINT_RANGE, "1,1024,1"), "set_amount", "get_amount");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "emitting"), "set_emitting", "is_emitting");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::_AABB, "visibility"), "set_visibility_aabb", "get_visibility_aabb");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::VECTOR3, "emission_extents"), "set_emission_half_extents", "get_emission_half_extents");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::VECTOR3, "emission_base_velocity"), "set_emission_base_velocity", "get_emission_base_velocity");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::VECTOR3_ARRAY, "emission_points"), "set_emission_points", "get_emission_points");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::VECTOR3, "gravity_normal"), "set_gravity_normal", "get_gravity_normal");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "local_coords"), "set_use_local_coordinates", "is_using_local_coordinates");
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, "emit_timeout", PROPERTY_HINT_RANGE, "0,256,0.01"), "set_emit_timeout", "get_emit_timeout");
	// "vars/height_from_velocity" stands between the initial angle and the height.
	for (int i = 0; i < VAR_MAX; i++) {
		if (i == VAR_HEIGHT)
			ObjectTypeDB::add_property(type, PropertyInfo(Variant::BOOL, "vars/height_from_velocity"), "set_height_from_velocity", "has_height_from_velocity");
		// The trailing index is handed to the shared accessors as their first argument: setting
		// "vars/spread" calls set_variable(1, value).
		ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, String("vars/") + variable_names[i], PROPERTY_HINT_RANGE, variable_hints[i]), "set_variable", "get_variable", i);
	}
	for (int i = 0; i < VAR_MAX; i++)
		ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, String("rand/") + variable_names[i], PROPERTY_HINT_RANGE, "-16.0,16.0,0.01"), "set_randomness", "get_randomness", i);
	ObjectTypeDB::add_property(type, PropertyInfo(Variant::INT, "color_phases/count", PROPERTY_HINT_RANGE, "0,4,1"), "set_color_phases", "get_color_phases");
	for (int i = 0; i < VisualServer::MAX_PARTICLE_COLOR_PHASES; i++) {
		String phase = "phase_" + itos(i) + "/";
		ObjectTypeDB::add_property(type, PropertyInfo(Variant::REAL, phase + "pos", PROPERTY_HINT_RANGE, "0,1,0.01"), "set_color_phase_pos", "get_color_phase_pos", i);
		ObjectTypeDB::add_property(type, PropertyInfo(Variant::COLOR, phase + "color"), "set_color_phase_color", "get_color_phase_color", i);
	}

	BIND_CONSTANT(VAR_LIFETIME);
	BIND_CONSTANT(VAR_SPREAD);
	BIND_CONSTANT(VAR_GRAVITY);
	BIND_CONSTANT(VAR_LINEAR_VELOCITY);
	BIND_CONSTANT(VAR_ANGULAR_VELOCITY);
	BIND_CONSTANT(VAR_LINEAR_ACCELERATION);
	BIND_CONSTANT(VAR_DRAG);
	BIND_CONSTANT(VAR_TANGENTIAL_ACCELERATION);
	BIND_CONSTANT(VAR_INITIAL_SIZE);
	BIND_CONSTANT(VAR_FINAL_SIZE);
	BIND_CONSTANT(VAR_INITIAL_ANGLE);
	BIND_CONSTANT(VAR_HEIGHT);
	BIND_CONSTANT(VAR_HEIGHT_SPEED_SCALE);
	BIND_CONSTANT(VAR_MAX);
}

Particles::Particles() {
	// Has to come first: the setters below send their values to this RID.
	particles = vs()->particles_create();
	set_emit_timeout(0); // makes the timer child and connects its "timeout"
	set_amount(64);
	// The timeout is still 0 here, so no countdown starts and a new system emits without a time
	// limit.
	set_emitting(true);
	set_visibility_aabb(AABB(Vector3(-4, -4, -4), Vector3(8, 8, 8)));
	for (int i = 0; i < VAR_MAX; i++)
		set_randomness(Variable(i), 0);
	// Going through the setter rather than filling the array gives the server the same starting
	// values.
	for (int i = 0; i < VAR_MAX; i++)
		set_variable(Variable(i), variable_defaults[i]);
	color_phase_count = 0;
	set_color_phase_pos(0, 0);
	set_color_phase_pos(1, 1);
	set_color_phase_pos(2, 1);
	set_color_phase_pos(3, 1);
	set_color_phase_color(0, Color(1, 1, 1));
	set_color_phase_color(1, Color(0, 0, 0));
	set_color_phase_color(2, Color(0, 0, 0));
	set_color_phase_color(3, Color(0, 0, 0));
	set_gravity_normal(Vector3(0, -1, 0));
	set_emission_half_extents(Vector3(0.1, 0.1, 0.1));
	height_from_velocity = false;
	// Hands the system to the base class as the thing this instance draws.
	set_base(particles);
	local_coordinates = false;
}

// The RID belongs to this node, so a copy handed out by get_particles() is dead after this. The
// timer needs nothing here, being a child that is freed with its parent.
Particles::~Particles() {
	vs()->free(particles);
}
