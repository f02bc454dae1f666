/* CameraMatrix: the 4x4 projection matrix of cameras and lights, sixteen floats
 * stored column-major: matrix[c][r] is row r of column c, so the translation
 * lives in matrix[3][0..2] and a perspective puts -1 in matrix[2][3]. It
 * multiplies column vectors; the default value is the identity. */
#ifndef CAMERA_MATRIX_H
#define CAMERA_MATRIX_H

#include "core/math/transform.h"
#include "core/vector.h"

class String;

struct CameraMatrix {
	enum Planes {
		PLANE_NEAR,
		PLANE_FAR,
		PLANE_LEFT,
		PLANE_TOP,
		PLANE_RIGHT,
		PLANE_BOTTOM
	};

	real_t matrix[4][4];

	void set_identity();
	void set_zero();
	/* Maps [-1, 1] to [0, 1] on every axis. */
	void set_light_bias();
	void make_scale(const Vector3 &p_scale);
	/* With p_flip_fov the angle is the horizontal field of view. Equal distances,
	 * a zero aspect or a zero angle leave the matrix as it was. */
	void set_perspective(real_t p_fovy_degrees, real_t p_aspect, real_t p_z_near, real_t p_z_far, bool p_flip_fov = false);
	void set_orthogonal(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_znear, real_t p_zfar);
	/* p_size is the height, or the width with p_flip_fov. */
	void set_orthogonal(real_t p_size, real_t p_aspect, real_t p_znear, real_t p_zfar, bool p_flip_fov = false);
	void set_frustum(real_t p_left, real_t p_right, real_t p_bottom, real_t p_top, real_t p_near, real_t p_far);

	real_t get_z_far() const;
	real_t get_z_near() const;
	real_t get_aspect() const;
	/* The horizontal field of view, in degrees. */
	real_t get_fov() const;

	/* The six clipping planes in world space, normals pointing out of the view
	 * volume, in the order of Planes. */
	Vector<Plane> get_projection_planes(const Transform &p_transform) const;

	/* The eight corners of a view volume symmetric about its axis: near face
	 * first. False (reported) when they cannot be found. */
	bool get_endpoints(const Transform &p_transform, Vector3 *r_points) const;
	/* Half the width and height of the near face. */
	void get_viewport_size(real_t &r_width, real_t &r_height) const;

	/* Gauss-Jordan with full pivoting. A singular matrix is reported and left
	 * unchanged. */
	void invert();
	CameraMatrix inverse() const;

	CameraMatrix operator*(const CameraMatrix &p_matrix) const;

	/* The plane taken as the 4-vector (normal, d) and multiplied by the matrix. */
	Plane xform4(const Plane &p_vec4) const;
	/* The projected point, divided by its w. */
	_FORCE_INLINE_ Vector3 xform(const Vector3 &p_vec3) const;

	operator String() const;

	/* Maps the box onto the cube [-1, 1] on every axis. */
	void scale_translate_to_fit(const AABB &p_aabb);

	operator Transform() const;

	CameraMatrix();
	CameraMatrix(const Transform &p_transform);
};

Vector3 CameraMatrix::xform(const Vector3 &p_vec3) const {
	Vector3 ret;
	ret.x = matrix[0][0] * p_vec3.x + matrix[1][0] * p_vec3.y + matrix[2][0] * p_vec3.z + matrix[3][0];
	ret.y = matrix[0][1] * p_vec3.x + matrix[1][1] * p_vec3.y + matrix[2][1] * p_vec3.z + matrix[3][1];
	ret.z = matrix[0][2] * p_vec3.x + matrix[1][2] * p_vec3.y + matrix[2][2] * p_vec3.z + matrix[3][2];
	real_t w = matrix[0][3] * p_vec3.x + matrix[1][3] * p_vec3.y + matrix[2][3] * p_vec3.z + matrix[3][3];
	return ret / w;
}

#endif // CAMERA_MATRIX_H
