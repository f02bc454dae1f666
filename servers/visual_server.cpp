/* The visual interface's own code: the singleton and its factory, the
 * mipmap policy, the built-in textures, meshes and 2D materials made through
 * the pure operations, the script adapters and the bindings, registered in
 * the order scripts and tools see them. */
#include "servers/visual_server.h"

#include <math.h>

#include <initializer_list>
#include <vector>

#include "core/globals.h"
#include "core/math/real_to_int.h"

// Written by the constructor and cleared by the destructor of the server it points at; nothing
// else here changes it, and create() only tests it.
VisualServer *VisualServer::singleton = nullptr;
// The factory that create() calls. It starts null, so one has to be installed before create() can
// return a server.
VisualServer *(*VisualServer::create_func)() = nullptr;

// Does not store the result itself: the constructor of the new server sets `singleton`, which is
// why a second call fails while the first server lives. The caller has to expect null in two
// cases, a server that already exists (reported as an error) and no factory (silent).
VisualServer *VisualServer::create() {
	ERR_FAIL_COND_V(singleton, NULL);
	if (create_func)
		return create_func();
	return nullptr;
}

void VisualServer::set_mipmap_policy(MipMapPolicy p_policy) {
	mipmap_policy = p_policy;
}

VisualServer::MipMapPolicy VisualServer::get_mipmap_policy() const {
	return (MipMapPolicy)mipmap_policy;
}

// The size and format come from the image, so the upload always matches the allocation. No member
// keeps the handle, so freeing it is left to the caller. An invalid handle from texture_create()
// is returned as it is, with no data uploaded.
RID VisualServer::texture_create_from_image(const Image &p_image, uint32_t p_flags) {
	RID texture = texture_create();
	texture_allocate(texture, p_image.get_width(), p_image.get_height(), p_image.get_format(), p_flags); // made before the check
	ERR_FAIL_COND_V(!texture.is_valid(), texture);
	// A flat texture takes its data through CUBEMAP_LEFT, as get_white_texture does. With
	// TEXTURE_FLAG_CUBEMAP in p_flags this fills that one side only; the other sides need their
	// own texture_set_data calls.
	texture_set_data(texture, p_image, CUBEMAP_LEFT);
	return texture;
}

/* The byte Image::put_pixel stores for a colour component given as a whole
 * number k: k * 255 cut to its low 8 bits, which is -k modulo 256. */
static _FORCE_INLINE_ uint8_t _test_texture_byte(int p_component) {
	// 255 is 256 - 1, so k * 255 and -k leave the same remainder modulo 256. For k = 200, 51000 is
	// 199 * 256 + 56, and -200 + 256 is 56 too. The cast of a negative int to an unsigned byte is
	// defined as this same remainder.
	return (uint8_t)(-p_component);
}

// Built on first use and kept in `test_texture`, so all callers share one handle and must not free
// it; _free_internal_rids does. A failure while preparing the pixels returns an invalid RID and
// leaves the member unset, so the next call tries again.
RID VisualServer::get_test_texture() {
	if (test_texture.is_valid())
		return test_texture;

	const int size = 256;
	DVector<uint8_t> pixels;
	ERR_FAIL_COND_V(pixels.resize(size * size * 3) != OK, RID());
	{
		// The inner block ends write access to `pixels` before the image is made from them.
		DVector<uint8_t>::Write w = pixels.write();
		uint8_t *dst = w.ptr();
		ERR_FAIL_COND_V(!dst, RID());
		// A gradient pattern with two-pixel grid lines every 32 pixels; the
		// components are the numbers 0 to 255 themselves, as if each pixel
		// were put as a colour of those values.
		for (int x = 0; x < size; x++) {
			for (int y = 0; y < size; y++) {
				// Falls diagonally from 255 at (0, 0) to 255 - 510 / 2 = 0 at (255, 255), so it
				// never leaves the range of a byte.
				int c = 255 - (x + y) / 2;
				int r, g, b;
				// The remainders 0 and 1 mark the first two columns and rows of each 32-pixel
				// cell. The grid shows because those pixels take the same three numbers in rotated
				// channels. At x = 33, y = 40 the remainder of x is 1, so it is a grid pixel with
				// r = 40, g = 255 - 36 = 219 and b = 33, stored as 216, 37 and 223.
				if (x % 32 > 1 && y % 32 > 1) {
					r = c;
					g = x;
					b = y;
				} else {
					r = y;
					g = c;
					b = x;
				}
				// Rows follow each other from y = 0 with three bytes per pixel and no padding, the
				// layout FORMAT_RGB is given below.
				uint8_t *p = &dst[(y * size + x) * 3];
				p[0] = _test_texture_byte(r);
				p[1] = _test_texture_byte(g);
				p[2] = _test_texture_byte(b);
			}
		}
	}

	Image image;
	image.create(size, size, 0, Image::FORMAT_RGB, pixels);
	test_texture = texture_create_from_image(image, TEXTURE_FLAGS_DEFAULT);
	return test_texture;
}

// Shared and cached like the test texture, and freed in the same place. material_2d_get puts it in
// the diffuse slot of each material it makes, so a 2D material has a texture from the start.
RID VisualServer::get_white_texture() {
	if (white_texture.is_valid())
		return white_texture;

	DVector<uint8_t> pixels;
	pixels.resize(4 * 4 * 3);
	{
		DVector<uint8_t>::Write w = pixels.write();
		if (w.ptr())
			memset(w.ptr(), 255, 4 * 4 * 3);
	}
	Image white;
	white.create(4, 4, 0, Image::FORMAT_RGB, pixels);
	white_texture = texture_create();
	texture_allocate(white_texture, 4, 4, Image::FORMAT_RGB, TEXTURE_FLAGS_DEFAULT);
	texture_set_data(white_texture, white, CUBEMAP_LEFT);
	return white_texture;
}

// Builds a sphere around the origin with its poles on the Y axis, as p_lats bands of p_lons quads.
// Vertices are not shared: 8 bands of 16 make 128 quads and 768 vertices. A count of zero or less
// still gives a mesh, with a surface built from empty arrays. The caller owns the returned mesh.
RID VisualServer::make_sphere_mesh(int p_lats, int p_lons, float p_radius) {
	// Two triangles per quad; a count beyond what an array holds is refused
	// before anything is made.
	int64_t quads = (p_lats > 0 && p_lons > 0) ? (int64_t)p_lats * p_lons : 0;
	// The product is taken in 64 bits so that it cannot wrap before the test. The limit is
	// 357913941 quads: 20000 by 20000 gives 400000000 and is refused, because six times that no
	// longer fits the int `count`.
	ERR_FAIL_COND_V(quads > INT32_MAX / 6, RID());
	int count = (int)quads * 6;

	DVector<Vector3> vertices;
	DVector<Vector3> normals;
	if (count > 0) {
		ERR_FAIL_COND_V(vertices.resize(count) != OK, RID());
		ERR_FAIL_COND_V(normals.resize(count) != OK, RID());
		DVector<Vector3>::Write vw = vertices.write();
		DVector<Vector3>::Write nw = normals.write();
		ERR_FAIL_COND_V(!vw.ptr() || !nw.ptr(), RID());
		Vector3 *v = vw.ptr();
		Vector3 *n = nw.ptr();
		int k = 0;
		for (int i = 1; i <= p_lats; i++) {
			// Latitude runs from -90 degrees at the lower edge of band 1 to +90 at the upper edge
			// of band p_lats; with four bands the lower edges are at -90, -45, 0 and 45. The sine
			// is the height on the unit sphere and the cosine the radius of the ring at that
			// height.
			double lat0 = Math_PI * (-0.5 + (double)(i - 1) * (1.0 / p_lats));
			double z0 = sin(lat0);
			double zr0 = cos(lat0);
			double lat1 = Math_PI * (-0.5 + (double)i * (1.0 / p_lats));
			double z1 = sin(lat1);
			double zr1 = cos(lat1);

			// Longitudes are walked downwards, each quad spanning from j - 1 to j steps. With
			// p_lons = 4 the first quad covers 270 to 360 degrees and the last 0 to 90, which
			// closes the ring.
			for (int j = p_lons; j >= 1; j--) {
				double lng0 = (double)(j - 1) * (2 * Math_PI / p_lons);
				double x0 = cos(lng0);
				double y0 = sin(lng0);
				double lng1 = (double)j * (2 * Math_PI / p_lons);
				double x1 = cos(lng1);
				double y1 = sin(lng1);

				// The corners go round the quad: lower and upper at lng1, then upper and lower at
				// lng0. Changing this order or `order` below changes the winding, and with it
				// which side faces out. At a pole two corners fall together, so one of the quad's
				// two triangles has no area there.
				const Vector3 corners[4] = {
					Vector3(x1 * zr0, z0, y1 * zr0),
					Vector3(x1 * zr1, z1, y1 * zr1),
					Vector3(x0 * zr1, z1, y0 * zr1),
					Vector3(x0 * zr0, z0, y0 * zr0),
				};
				static const int order[6] = { 0, 1, 2, 2, 3, 0 };
				for (int m = 0; m < 6; m++) {
					const Vector3 &corner = corners[order[m]];
					// The corner lies on the unit sphere around the origin, so it is its own
					// outward normal; only the position is scaled by the radius.
					n[k] = corner;
					v[k] = corner * p_radius;
					k++;
				}
			}
		}
	}

	RID mesh = mesh_create();
	Array arrays;
	// mesh_add_surface finds each array by its ARRAY_* slot, so the list is given its full length
	// first; the slots not filled stay nil.
	arrays.resize(ARRAY_MAX);
	arrays[ARRAY_VERTEX] = vertices;
	arrays[ARRAY_NORMAL] = normals;
	mesh_add_surface(mesh, PRIMITIVE_TRIANGLES, arrays, Array(), false);
	return mesh;
}

// Cuts each face into a fan of triangles and adds them to p_mesh as one new surface. It works in
// two passes, one to count and one to fill, and both must treat a face alike: n corners give n - 2
// triangles, and fewer than three give none. A pentagon adds 9 vertices. The fan starts at the
// first corner, which suits convex faces. Data without usable faces still adds a surface, with
// empty arrays.
void VisualServer::mesh_add_surface_from_mesh_data(RID p_mesh, const Geometry::MeshData &p_mesh_data) {
	DVector<Vector3> vertices;
	DVector<Vector3> normals;
	int count = 0;
	for (int i = 0; i < p_mesh_data.faces.size(); i++) {
		int corners = p_mesh_data.faces[i].indices.size();
		if (corners > 2)
			count += (corners - 2) * 3;
	}
	if (count > 0) {
		ERR_FAIL_COND(vertices.resize(count) != OK);
		ERR_FAIL_COND(normals.resize(count) != OK);
		DVector<Vector3>::Write vw = vertices.write();
		DVector<Vector3>::Write nw = normals.write();
		ERR_FAIL_COND(!vw.ptr() || !nw.ptr());
		int k = 0;
		for (int i = 0; i < p_mesh_data.faces.size(); i++) {
			const Geometry::MeshData::Face &f = p_mesh_data.faces[i];
			// A face with corners a, b, c, d becomes (a, b, c) and (a, c, d), which keeps the
			// face's own winding.
			for (int j = 2; j < f.indices.size(); j++) {
				// A corner outside the vertex list is reported and read as zero.
				const int fan[3] = { f.indices[0], f.indices[j - 1], f.indices[j] };
				for (int m = 0; m < 3; m++) {
					vw[k] = p_mesh_data.vertices.get(fan[m]);
					// Each corner takes the normal of its face's plane, so faces that meet do not
					// share vertices and their common edge stays sharp when lit.
					nw[k] = f.plane.normal;
					k++;
				}
			}
		}
	}

	Array arrays;
	arrays.resize(ARRAY_MAX);
	arrays[ARRAY_VERTEX] = vertices;
	arrays[ARRAY_NORMAL] = normals;
	mesh_add_surface(p_mesh, PRIMITIVE_TRIANGLES, arrays, Array(), false);
}

// The planes bound a convex solid, whose faces are worked out first and then added like any other
// mesh data. The surface goes into the caller's mesh; none is created here.
void VisualServer::mesh_add_surface_from_planes(RID p_mesh, const DVector<Plane> &p_planes) {
	Geometry::MeshData mdata = Geometry::build_convex_mesh(p_planes);
	mesh_add_surface_from_mesh_data(p_mesh, mdata);
}

// Builds a cube from -1 to 1 on each axis, with a material showing the test texture. The mesh goes
// to the caller, while the material stays in `test_material` for _free_internal_rids. Each call
// overwrites that member, so this should run once per server.
RID VisualServer::_make_test_cube() {
	DVector<Vector3> vertices;
	DVector<Vector3> normals;
	DVector<float> tangents;
	DVector<Vector3> uvs;

	const int vertex_count = 6 * 6; // six faces of two triangles
	vertices.resize(vertex_count);
	normals.resize(vertex_count);
	tangents.resize(vertex_count * 4);
	uvs.resize(vertex_count);
	{
		DVector<Vector3>::Write vw = vertices.write();
		DVector<Vector3>::Write nw = normals.write();
		DVector<float>::Write tw = tangents.write();
		DVector<Vector3>::Write uw = uvs.write();
		ERR_FAIL_COND_V(!vw.ptr() || !nw.ptr() || !tw.ptr() || !uw.ptr(), RID());

		// The square on the x = 1 side, from which the six faces are derived. The first number is
		// the coordinate along the face's axis, the other two go round the square.
		static const float corner[4][3] = { { 1, 1, 1 }, { 1, 1, -1 }, { 1, -1, -1 }, { 1, -1, 1 } };
		static const int order[6] = { 0, 1, 2, 2, 3, 0 };
		// Indexed by the position m within the two triangles, not by corner. Entries 2 and 3
		// agree, as do 0 and 5, because `order` visits those corners twice. The third component is
		// unused and zero.
		static const Vector3 face_uv[6] = { Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0), Vector3(1, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 0) };
		int k = 0;
		for (int f = 0; f < 6; f++) {
			float sign = f < 3 ? 1.0 : -1.0;
			Vector3 face[4];
			for (int j = 0; j < 4; j++) {
				// The far faces take the near ones' corners mirrored, in reverse
				// order, so that every face winds the same way seen from outside.
				Vector3 &point = f < 3 ? face[j] : face[3 - j];
				// Shifting the axes by f turns the x face into the y and z faces without mirroring
				// it. For f = 4, j = 1 the corner (1, 1, -1) is negated to (-1, -1, 1) and written
				// to y, z and x, giving the point (1, -1, -1) on the y = -1 side, stored in
				// face[2].
				for (int c = 0; c < 3; c++)
					point[(f + c) % 3] = f < 3 ? corner[j][c] : -corner[j][c];
			}
			// Starts as the zero vector, so setting one component leaves a unit normal along the
			// face's axis.
			Vector3 normal;
			normal[f % 3] = sign;
			for (int m = 0; m < 6; m++) {
				vw[k] = face[order[m]];
				nw[k] = normal;
				// The tangent is the normal with its components moved round by one place. The
				// normal has a single nonzero component, so the two are perpendicular: (0, 1, 0)
				// gives (1, 0, 0). The fourth number is the sign used for the binormal.
				tw[k * 4 + 0] = normal.y;
				tw[k * 4 + 1] = normal.z;
				tw[k * 4 + 2] = normal.x;
				tw[k * 4 + 3] = 1.0;
				uw[k] = face_uv[m];
				k++;
			}
		}
	}

	// Each index names its own vertex, 0 to 35 in order, so the index array leaves the triangles
	// exactly as laid out above.
	DVector<int> indices;
	indices.resize(vertex_count);
	{
		DVector<int>::Write iw = indices.write();
		ERR_FAIL_COND_V(!iw.ptr(), RID());
		for (int i = 0; i < vertex_count; i++)
			iw[i] = i;
	}

	RID test_cube = mesh_create();
	Array arrays;
	arrays.resize(ARRAY_MAX);
	arrays[ARRAY_NORMAL] = normals;
	arrays[ARRAY_TANGENT] = tangents;
	arrays[ARRAY_TEX_UV] = uvs;
	arrays[ARRAY_VERTEX] = vertices;
	arrays[ARRAY_INDEX] = indices;
	mesh_add_surface(test_cube, PRIMITIVE_TRIANGLES, arrays, Array(), false);

	test_material = fixed_material_create();
	fixed_material_set_texture(test_material, FIXED_MATERIAL_PARAM_DIFFUSE, get_test_texture());
	fixed_material_set_param(test_material, FIXED_MATERIAL_PARAM_SPECULAR_EXP, 70);
	fixed_material_set_param(test_material, FIXED_MATERIAL_PARAM_EMISSION, Color(0.2, 0.2, 0.2));
	fixed_material_set_param(test_material, FIXED_MATERIAL_PARAM_DIFFUSE, Color(1, 1, 1));
	fixed_material_set_param(test_material, FIXED_MATERIAL_PARAM_SPECULAR, Color(1, 1, 1));

	// The mesh is new, so the surface just added is number 0.
	mesh_surface_set_material(test_cube, 0, test_material, false);
	return test_cube;
}

// One material for each combination of the four switches, made on first request and then shared. A
// change a caller makes to the returned material shows wherever that combination is used, and the
// handle is not the caller's to free.
RID VisualServer::material_2d_get(bool p_shaded, bool p_transparent, bool p_cut_alpha, bool p_opaque_prepass) {
	// Each switch owns one bit, so the index runs from 0 to 15 and no two combinations meet.
	// Shaded with cut alpha is 1 + 4 = 5.
	int index = (p_shaded ? 1 : 0) | (p_transparent ? 2 : 0) | (p_cut_alpha ? 4 : 0) | (p_opaque_prepass ? 8 : 0);
	if (material_2d[index].is_valid())
		return material_2d[index];

	RID material = fixed_material_create();
	material_2d[index] = material;
	fixed_material_set_flag(material, FIXED_MATERIAL_FLAG_USE_ALPHA, p_transparent);
	fixed_material_set_flag(material, FIXED_MATERIAL_FLAG_USE_COLOR_ARRAY, true);
	fixed_material_set_flag(material, FIXED_MATERIAL_FLAG_DISCARD_ALPHA, p_cut_alpha);
	material_set_flag(material, MATERIAL_FLAG_UNSHADED, !p_shaded);
	// Both sides are drawn, so a flip that reverses the winding does not make an item vanish.
	material_set_flag(material, MATERIAL_FLAG_DOUBLE_SIDED, true);
	material_set_depth_draw_mode(material, p_opaque_prepass ? MATERIAL_DEPTH_DRAW_OPAQUE_PRE_PASS_ALPHA : MATERIAL_DEPTH_DRAW_OPAQUE_ONLY);
	fixed_material_set_texture(material, FIXED_MATERIAL_PARAM_DIFFUSE, get_white_texture());
	return material;
}

// Frees what the getters above and _make_test_cube cached. The members keep their old handles, so
// this belongs at the very end: a getter called afterwards would hand out a freed RID, and a
// second run would free the same ones again. The destructor does not call it; the code that shuts
// the server down has to.
void VisualServer::_free_internal_rids() {
	if (test_texture.is_valid())
		free(test_texture);
	if (white_texture.is_valid())
		free(white_texture);
	if (test_material.is_valid())
		free(test_material);
	// Covers the whole index range of material_2d_get. Combinations never asked for are still
	// invalid and are skipped.
	for (int i = 0; i < 16; i++) {
		if (material_2d[i].is_valid())
			free(material_2d[i]);
	}
}

// Joins three calls into one, with the base set before the scenario. The instance is returned
// whatever the two setters make of their handles, and the caller owns it.
RID VisualServer::instance_create2(RID p_base, RID p_scenario) {
	RID instance = instance_create();
	instance_set_base(instance, p_base);
	instance_set_scenario(instance, p_scenario);
	return instance;
}

// Passes its arguments on unchanged. The leading underscore is the form that rows marked adapter
// are bound through.
void VisualServer::_camera_set_orthogonal(RID p_camera, float p_size, float p_z_near, float p_z_far) {
	camera_set_orthogonal(p_camera, p_size, p_z_near, p_z_far);
}

// Position and size are turned into 32-bit integers, so a fraction given here does not come back
// from _viewport_get_rect.
void VisualServer::_viewport_set_rect(RID p_viewport, const Rect2 &p_rect) {
	ViewportRect r;
	r.x = real_to_int32_wrap(p_rect.pos.x);
	r.y = real_to_int32_wrap(p_rect.pos.y);
	r.width = real_to_int32_wrap(p_rect.size.x);
	r.height = real_to_int32_wrap(p_rect.size.y);
	viewport_set_rect(p_viewport, r);
}

Rect2 VisualServer::_viewport_get_rect(RID p_viewport) const {
	ViewportRect r = viewport_get_rect(p_viewport);
	return Rect2(r.x, r.y, r.width, r.height);
}

// Takes the four margins as one list: the first two numbers form one corner's vector and the last
// two the other's. The size is tested first because all four are read by index; any other length
// reports an error and draws nothing. The `true` before the colour is fixed, so scripts have no
// say in that argument.
void VisualServer::_canvas_item_add_style_box(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector<float> &p_margins, const Color &p_modulate) {
	ERR_FAIL_COND(p_margins.size()!=4);
	canvas_item_add_style_box(p_item, p_rect, p_source, p_texture, Vector2(p_margins[0], p_margins[1]), Vector2(p_margins[2], p_margins[3]), true, p_modulate);
}

Array VisualServer::_shader_get_param_list(RID p_shader) const {
	(void)p_shader;
	return Array();
}

/* The registration of a row marked bound, under its own name. */
template <class M>
static void _bind_op(const char *p_name, M p_method, std::initializer_list<Variant> p_defaults) {
	// Holds pointers into the caller's braced list, not copies. The list lives until the _bind_op
	// statement ends, which covers the registration below.
	std::vector<const Variant *> defaults;
	for (const Variant &value : p_defaults)
		defaults.push_back(&value);
	ObjectTypeDB::bind_methodfi(METHOD_FLAGS_DEFAULT, create_method_bind(p_method), p_name, defaults.empty() ? nullptr : defaults.data(), (int)defaults.size());
}

// Turns one row of an operation list into its registration. The row's m_script word is pasted onto
// the macro name, so it must be exactly bound, adapter or hidden; another word does not compile.
// Only the name and defaults are passed on.
#define VISUAL_SERVER_OP_BIND(m_result, m_name, m_params, m_args, m_qualifier, m_raster, m_change, m_double, m_script, m_defaults) \
	VISUAL_SERVER_OP_BIND_##m_script(m_name, m_defaults)
// m_defaults arrives in its own parentheses, so its commas do not split the macro's arguments.
// Writing VISUAL_SERVER_OP_LIST in front of it makes that a macro call that yields the bare list.
#define VISUAL_SERVER_OP_BIND_bound(m_name, m_defaults) _bind_op(#m_name, &VisualServer::m_name, { VISUAL_SERVER_OP_LIST m_defaults });
// Registers the underscore method under the plain name: for a row called camera_set_orthogonal,
// scripts would see that name and reach _camera_set_orthogonal.
#define VISUAL_SERVER_OP_BIND_adapter(m_name, m_defaults) _bind_op(#m_name, &VisualServer::_##m_name, { VISUAL_SERVER_OP_LIST m_defaults });
// Expands to nothing, so a hidden row stays callable from C++ but is not registered for scripts.
#define VISUAL_SERVER_OP_BIND_hidden(m_name, m_defaults)

// The quoted names are what scripts call, so changing one breaks the scripts that use it, while
// the C++ method behind it may differ. The operation lists expand to one registration per row; the
// calls between them are written out by hand.
void VisualServer::_bind_methods() {
	VISUAL_SERVER_TEXTURE_OPS(VISUAL_SERVER_OP_BIND)

	VISUAL_SERVER_SHADER_OPS(VISUAL_SERVER_OP_BIND)

	VISUAL_SERVER_MATERIAL_OPS(VISUAL_SERVER_OP_BIND)

	VISUAL_SERVER_MESH_OPS(VISUAL_SERVER_OP_BIND)

	VISUAL_SERVER_MULTIMESH_OPS(VISUAL_SERVER_OP_BIND)

	VISUAL_SERVER_PARTICLES_OPS(VISUAL_SERVER_OP_BIND)

	VISUAL_SERVER_LIGHT_OPS(VISUAL_SERVER_OP_BIND)
	// Scripts know a light's parameters by their older name.
	ObjectTypeDB::bind_method("light_set_var", &VisualServer::light_set_param);
	ObjectTypeDB::bind_method("light_get_var", &VisualServer::light_get_param);

	VISUAL_SERVER_SKELETON_OPS(VISUAL_SERVER_OP_BIND)

	VISUAL_SERVER_ROOM_OPS(VISUAL_SERVER_OP_BIND)

	VISUAL_SERVER_PORTAL_OPS(VISUAL_SERVER_OP_BIND)

	VISUAL_SERVER_CAMERA_OPS(VISUAL_SERVER_OP_BIND)

	ObjectTypeDB::bind_method("viewport_create", &VisualServer::viewport_create);
	// Goes through the adapters because scripts pass a Rect2 and have no ViewportRect value.
	ObjectTypeDB::bind_method("viewport_set_rect", &VisualServer::_viewport_set_rect);
	ObjectTypeDB::bind_method("viewport_get_rect", &VisualServer::_viewport_get_rect);
	// Leaving out the camera passes an empty RID in its place.
	ObjectTypeDB::bind_method("viewport_attach_camera", &VisualServer::viewport_attach_camera, RID());
	ObjectTypeDB::bind_method("viewport_get_attached_camera", &VisualServer::viewport_get_attached_camera);
	ObjectTypeDB::bind_method("viewport_get_scenario", &VisualServer::viewport_get_scenario);
	ObjectTypeDB::bind_method("viewport_attach_canvas", &VisualServer::viewport_attach_canvas);
	ObjectTypeDB::bind_method("viewport_remove_canvas", &VisualServer::viewport_remove_canvas);
	ObjectTypeDB::bind_method("viewport_set_global_canvas_transform", &VisualServer::viewport_set_global_canvas_transform);

	VISUAL_SERVER_SCENARIO_OPS(VISUAL_SERVER_OP_BIND)

	// The default of an argument the operation does not take is kept as
	// registered: scripts that pass one are not refused.
	ObjectTypeDB::bind_method("instance_create", &VisualServer::instance_create, RID());
	ObjectTypeDB::bind_method("instance_get_base", &VisualServer::instance_get_base);
	ObjectTypeDB::bind_method("instance_get_base_aabb", &VisualServer::instance_get_base_aabb);
	ObjectTypeDB::bind_method("instance_set_transform", &VisualServer::instance_set_transform);
	ObjectTypeDB::bind_method("instance_get_transform", &VisualServer::instance_get_transform);
	ObjectTypeDB::bind_method("instance_attach_object_instance_ID", &VisualServer::instance_attach_object_instance_ID);
	ObjectTypeDB::bind_method("instance_get_object_instance_ID", &VisualServer::instance_get_object_instance_ID);
	ObjectTypeDB::bind_method("instance_attach_skeleton", &VisualServer::instance_attach_skeleton);
	ObjectTypeDB::bind_method("instance_get_skeleton", &VisualServer::instance_get_skeleton);
	ObjectTypeDB::bind_method("instance_set_room", &VisualServer::instance_set_room);
	ObjectTypeDB::bind_method("instance_get_room", &VisualServer::instance_get_room);
	ObjectTypeDB::bind_method("instance_set_exterior", &VisualServer::instance_set_exterior);
	ObjectTypeDB::bind_method("instance_is_exterior", &VisualServer::instance_is_exterior);
	ObjectTypeDB::bind_method("instances_cull_aabb", &VisualServer::instances_cull_aabb);
	ObjectTypeDB::bind_method("instances_cull_ray", &VisualServer::instances_cull_ray);
	ObjectTypeDB::bind_method("instances_cull_convex", &VisualServer::instances_cull_convex);
	// No material-parameter override of a geometry instance exists: scripts
	// asking for one get an unknown-method error, not an unrelated answer.

	ObjectTypeDB::bind_method("get_test_cube", &VisualServer::get_test_cube);

	ObjectTypeDB::bind_method("canvas_create", &VisualServer::canvas_create);
	ObjectTypeDB::bind_method("canvas_item_create", &VisualServer::canvas_item_create);
	ObjectTypeDB::bind_method("canvas_item_set_parent", &VisualServer::canvas_item_set_parent);
	ObjectTypeDB::bind_method("canvas_item_get_parent", &VisualServer::canvas_item_get_parent);
	ObjectTypeDB::bind_method("canvas_item_set_transform", &VisualServer::canvas_item_set_transform);
	ObjectTypeDB::bind_method("canvas_item_set_custom_rect", &VisualServer::canvas_item_set_custom_rect);
	ObjectTypeDB::bind_method("canvas_item_set_clip", &VisualServer::canvas_item_set_clip);
	ObjectTypeDB::bind_method("canvas_item_set_opacity", &VisualServer::canvas_item_set_opacity);
	ObjectTypeDB::bind_method("canvas_item_get_opacity", &VisualServer::canvas_item_get_opacity);
	ObjectTypeDB::bind_method("canvas_item_set_self_opacity", &VisualServer::canvas_item_set_self_opacity);
	ObjectTypeDB::bind_method("canvas_item_get_self_opacity", &VisualServer::canvas_item_get_self_opacity);
	ObjectTypeDB::bind_method("canvas_item_set_z", &VisualServer::canvas_item_set_z);
	ObjectTypeDB::bind_method("canvas_item_set_sort_children_by_y", &VisualServer::canvas_item_set_sort_children_by_y);
	// Defaults belong to the last parameters: 1.0 stands for the one before last and false for the
	// last.
	ObjectTypeDB::bind_method("canvas_item_add_line", &VisualServer::canvas_item_add_line, 1.0, false);
	ObjectTypeDB::bind_method("canvas_item_add_rect", &VisualServer::canvas_item_add_rect);
	ObjectTypeDB::bind_method("canvas_item_add_texture_rect", &VisualServer::canvas_item_add_texture_rect, Color(1, 1, 1), false);
	ObjectTypeDB::bind_method("canvas_item_add_texture_rect_region", &VisualServer::canvas_item_add_texture_rect_region, Color(1, 1, 1), false);
	// Bound to the adapter, which takes the margins as a list of four. Only the colour at the end
	// may be left out.
	ObjectTypeDB::bind_method("canvas_item_add_style_box", &VisualServer::_canvas_item_add_style_box, Color(1, 1, 1));
	ObjectTypeDB::bind_method("canvas_item_add_circle", &VisualServer::canvas_item_add_circle);
	ObjectTypeDB::bind_method("viewport_set_canvas_transform", &VisualServer::viewport_set_canvas_transform);
	ObjectTypeDB::bind_method("canvas_item_clear", &VisualServer::canvas_item_clear);
	ObjectTypeDB::bind_method("canvas_item_raise", &VisualServer::canvas_item_raise);

	ObjectTypeDB::bind_method("cursor_set_rotation", &VisualServer::cursor_set_rotation);
	ObjectTypeDB::bind_method("cursor_set_texture", &VisualServer::cursor_set_texture);
	ObjectTypeDB::bind_method("cursor_set_visible", &VisualServer::cursor_set_visible);
	ObjectTypeDB::bind_method("cursor_set_pos", &VisualServer::cursor_set_pos);

	ObjectTypeDB::bind_method("black_bars_set_margins", &VisualServer::black_bars_set_margins);
	ObjectTypeDB::bind_method("black_bars_set_images", &VisualServer::black_bars_set_images);

	ObjectTypeDB::bind_method("make_sphere_mesh", &VisualServer::make_sphere_mesh);
	ObjectTypeDB::bind_method("mesh_add_surface_from_planes", &VisualServer::mesh_add_surface_from_planes);

	ObjectTypeDB::bind_method("draw", &VisualServer::draw);
	ObjectTypeDB::bind_method("sync", &VisualServer::sync);
	// "free" is the object's own deletion: the server's takes another name.
	ObjectTypeDB::bind_method("free_rid", &VisualServer::free);

	ObjectTypeDB::bind_method("set_default_clear_color", &VisualServer::set_default_clear_color);
	ObjectTypeDB::bind_method("get_default_clear_color", &VisualServer::get_default_clear_color);

	ObjectTypeDB::bind_method("get_render_info", &VisualServer::get_render_info);

	BIND_CONSTANT(NO_INDEX_ARRAY);
	BIND_CONSTANT(CUSTOM_ARRAY_SIZE);
	BIND_CONSTANT(ARRAY_WEIGHTS_SIZE);
	BIND_CONSTANT(MAX_PARTICLE_COLOR_PHASES);
	BIND_CONSTANT(MAX_PARTICLE_ATTRACTORS);
	BIND_CONSTANT(MAX_CURSORS);

	BIND_CONSTANT(TEXTURE_FLAG_MIPMAPS);
	BIND_CONSTANT(TEXTURE_FLAG_REPEAT);
	BIND_CONSTANT(TEXTURE_FLAG_FILTER);
	BIND_CONSTANT(TEXTURE_FLAG_CUBEMAP);
	BIND_CONSTANT(TEXTURE_FLAGS_DEFAULT);

	BIND_CONSTANT(CUBEMAP_LEFT);
	BIND_CONSTANT(CUBEMAP_RIGHT);
	BIND_CONSTANT(CUBEMAP_BOTTOM);
	BIND_CONSTANT(CUBEMAP_TOP);
	BIND_CONSTANT(CUBEMAP_FRONT);
	BIND_CONSTANT(CUBEMAP_BACK);

	// SHADER_CANVAS_ITEM is a valid mode whose name scripts do not get.
	BIND_CONSTANT(SHADER_MATERIAL);
	BIND_CONSTANT(SHADER_POST_PROCESS);

	BIND_CONSTANT(MATERIAL_FLAG_VISIBLE);
	BIND_CONSTANT(MATERIAL_FLAG_DOUBLE_SIDED);
	BIND_CONSTANT(MATERIAL_FLAG_INVERT_FACES);
	BIND_CONSTANT(MATERIAL_FLAG_UNSHADED);
	BIND_CONSTANT(MATERIAL_FLAG_ONTOP);
	BIND_CONSTANT(MATERIAL_FLAG_MAX);

	BIND_CONSTANT(MATERIAL_BLEND_MODE_MIX);
	BIND_CONSTANT(MATERIAL_BLEND_MODE_ADD);
	BIND_CONSTANT(MATERIAL_BLEND_MODE_SUB);
	BIND_CONSTANT(MATERIAL_BLEND_MODE_MUL);

	// The slots that fixed_material_set_param and fixed_material_set_texture take, as
	// _make_test_cube does. The value's type depends on the slot: a number for the specular
	// exponent, a colour for diffuse.
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_DIFFUSE);
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_DETAIL);
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_SPECULAR);
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_EMISSION);
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_SPECULAR_EXP);
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_GLOW);
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_NORMAL);
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_SHADE_PARAM);
	BIND_CONSTANT(FIXED_MATERIAL_PARAM_MAX);

	BIND_CONSTANT(FIXED_MATERIAL_TEXCOORD_SPHERE);
	BIND_CONSTANT(FIXED_MATERIAL_TEXCOORD_UV);
	BIND_CONSTANT(FIXED_MATERIAL_TEXCOORD_UV_TRANSFORM);
	BIND_CONSTANT(FIXED_MATERIAL_TEXCOORD_UV2);

	// These are positions in the array handed to mesh_add_surface. ARRAY_MAX is the length to give
	// that array before filling it, as the mesh builders above do.
	BIND_CONSTANT(ARRAY_VERTEX);
	BIND_CONSTANT(ARRAY_NORMAL);
	BIND_CONSTANT(ARRAY_TANGENT);
	BIND_CONSTANT(ARRAY_COLOR);
	BIND_CONSTANT(ARRAY_TEX_UV);
	BIND_CONSTANT(ARRAY_BONES);
	BIND_CONSTANT(ARRAY_WEIGHTS);
	BIND_CONSTANT(ARRAY_INDEX);
	BIND_CONSTANT(ARRAY_MAX);

	BIND_CONSTANT(ARRAY_FORMAT_VERTEX);
	BIND_CONSTANT(ARRAY_FORMAT_NORMAL);
	BIND_CONSTANT(ARRAY_FORMAT_TANGENT);
	BIND_CONSTANT(ARRAY_FORMAT_COLOR);
	BIND_CONSTANT(ARRAY_FORMAT_TEX_UV);
	BIND_CONSTANT(ARRAY_FORMAT_BONES);
	BIND_CONSTANT(ARRAY_FORMAT_WEIGHTS);
	BIND_CONSTANT(ARRAY_FORMAT_INDEX);

	BIND_CONSTANT(PRIMITIVE_POINTS);
	BIND_CONSTANT(PRIMITIVE_LINES);
	BIND_CONSTANT(PRIMITIVE_LINE_STRIP);
	BIND_CONSTANT(PRIMITIVE_LINE_LOOP);
	BIND_CONSTANT(PRIMITIVE_TRIANGLES);
	BIND_CONSTANT(PRIMITIVE_TRIANGLE_STRIP);
	BIND_CONSTANT(PRIMITIVE_TRIANGLE_FAN);
	BIND_CONSTANT(PRIMITIVE_MAX);

	BIND_CONSTANT(PARTICLE_LIFETIME);
	BIND_CONSTANT(PARTICLE_SPREAD);
	BIND_CONSTANT(PARTICLE_GRAVITY);
	BIND_CONSTANT(PARTICLE_LINEAR_VELOCITY);
	BIND_CONSTANT(PARTICLE_ANGULAR_VELOCITY);
	BIND_CONSTANT(PARTICLE_LINEAR_ACCELERATION);
	BIND_CONSTANT(PARTICLE_RADIAL_ACCELERATION);
	BIND_CONSTANT(PARTICLE_TANGENTIAL_ACCELERATION);
	BIND_CONSTANT(PARTICLE_INITIAL_SIZE);
	BIND_CONSTANT(PARTICLE_FINAL_SIZE);
	BIND_CONSTANT(PARTICLE_INITIAL_ANGLE);
	BIND_CONSTANT(PARTICLE_HEIGHT);
	BIND_CONSTANT(PARTICLE_HEIGHT_SPEED_SCALE);
	BIND_CONSTANT(PARTICLE_VAR_MAX);

	BIND_CONSTANT(LIGHT_DIRECTIONAL);
	BIND_CONSTANT(LIGHT_OMNI);
	BIND_CONSTANT(LIGHT_SPOT);

	BIND_CONSTANT(LIGHT_COLOR_DIFFUSE);
	BIND_CONSTANT(LIGHT_COLOR_SPECULAR);

	BIND_CONSTANT(LIGHT_PARAM_SPOT_ATTENUATION);
	BIND_CONSTANT(LIGHT_PARAM_SPOT_ANGLE);
	BIND_CONSTANT(LIGHT_PARAM_RADIUS);
	BIND_CONSTANT(LIGHT_PARAM_ENERGY);
	BIND_CONSTANT(LIGHT_PARAM_ATTENUATION);
	BIND_CONSTANT(LIGHT_PARAM_MAX);

	BIND_CONSTANT(SCENARIO_DEBUG_DISABLED);
	BIND_CONSTANT(SCENARIO_DEBUG_WIREFRAME);
	BIND_CONSTANT(SCENARIO_DEBUG_OVERDRAW);

	BIND_CONSTANT(INSTANCE_MESH);
	BIND_CONSTANT(INSTANCE_MULTIMESH);
	BIND_CONSTANT(INSTANCE_PARTICLES);
	BIND_CONSTANT(INSTANCE_LIGHT);
	BIND_CONSTANT(INSTANCE_ROOM);
	BIND_CONSTANT(INSTANCE_PORTAL);
	BIND_CONSTANT(INSTANCE_GEOMETRY_MASK);

	BIND_CONSTANT(INFO_OBJECTS_IN_FRAME);
	BIND_CONSTANT(INFO_VERTICES_IN_FRAME);
	BIND_CONSTANT(INFO_MATERIAL_CHANGES_IN_FRAME);
	BIND_CONSTANT(INFO_SHADER_CHANGES_IN_FRAME);
	BIND_CONSTANT(INFO_SURFACE_CHANGES_IN_FRAME);
	BIND_CONSTANT(INFO_DRAW_CALLS_IN_FRAME);
	BIND_CONSTANT(INFO_USAGE_VIDEO_MEM_TOTAL);
	BIND_CONSTANT(INFO_VIDEO_MEM_USED);
	BIND_CONSTANT(INFO_TEXTURE_MEM_USED);
	BIND_CONSTANT(INFO_VERTEX_MEM_USED);
}

VisualServer::VisualServer() {
	// create() refuses while a server exists, so a takeover needs a server constructed without
	// going through it.
	singleton = this; // a later server takes over
	int policy = GLOBAL_DEF("render/mipmap_policy", 0);
	// Read as unsigned, a negative number becomes very large, so one comparison covers both ends:
	// -1 becomes 4294967295 and falls back to MIPMAP_POLICY_ALLOW, just as 7 would if it lies past
	// the last policy.
	if ((unsigned int)policy > MIPMAP_POLICY_DISALLOW)
		policy = MIPMAP_POLICY_ALLOW; // negative values too
	mipmap_policy = policy;
}

// If A is made, then B, destroying A leaves B as the singleton. Destroying B clears it, and
// create() can then make a server again.
VisualServer::~VisualServer() {
	// A server that was taken over leaves its successor in place.
	if (singleton == this)
		singleton = nullptr;
}
