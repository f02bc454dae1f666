/* Tangent-space generation for triangle meshes: the caller describes its
 * faces through callbacks and receives, per face corner, a unit tangent
 * orthogonal to the corner's normal and the bitangent's handedness sign.
 * Corners that share position, normal, texture coordinate and UV winding
 * share one tangent, accumulated from their faces with angle weights. */
#ifndef TANGENT_SPACE_H
#define TANGENT_SPACE_H

struct SMikkTSpaceContext;

struct SMikkTSpaceInterface {
	int (*get_num_faces)(const SMikkTSpaceContext *p_context);
	/* Faces of 3 corners are used, of 4 split along their 0-2 diagonal; others are skipped. */
	int (*get_num_vertices_of_face)(const SMikkTSpaceContext *p_context, const int p_face);
	void (*get_position)(const SMikkTSpaceContext *p_context, float r_position[], const int p_face, const int p_vert);
	void (*get_normal)(const SMikkTSpaceContext *p_context, float r_normal[], const int p_face, const int p_vert);
	void (*get_tex_coord)(const SMikkTSpaceContext *p_context, float r_uv[], const int p_face, const int p_vert);
	/* p_sign is 1 or -1: the bitangent is p_sign * (normal x tangent). */
	void (*set_tspace_basic)(const SMikkTSpaceContext *p_context, const float p_tangent[], const float p_sign, const int p_face, const int p_vert);
};

struct SMikkTSpaceContext {
	const SMikkTSpaceInterface *interface = nullptr;
	void *user_data = nullptr;
};

/* True when every corner of every used face was given its tangent; false for
 * a context without every callback, or a face count the tables cannot hold. */
bool genTangSpaceDefault(const SMikkTSpaceContext *p_context);

#endif // TANGENT_SPACE_H
