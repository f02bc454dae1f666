/* A space of one dimension's physics with its default area, as the server
 * makes one, but with no gravity and no damping, so that bodies in it move
 * only as a test moves them. open() joins the two, close() parts them once
 * the test's bodies have left. A dimension names its Space, Area and PS. */
#ifndef TESTS_QUIET_SPACE_FIXTURE_H
#define TESTS_QUIET_SPACE_FIXTURE_H

template <class D>
struct QuietSpace {
	typename D::Space space;
	typename D::Area default_area;

	void open() {
		typedef typename D::PS PS;
		space.set_default_area(&default_area);
		default_area.set_space(&space);
		default_area.set_param(PS::AREA_PARAM_GRAVITY, 0.0);
		default_area.set_param(PS::AREA_PARAM_LINEAR_DAMP, 0.0);
		default_area.set_param(PS::AREA_PARAM_ANGULAR_DAMP, 0.0);
	}
	void close() {
		default_area.set_space(nullptr);
		space.set_default_area(nullptr);
	}
};

#endif // TESTS_QUIET_SPACE_FIXTURE_H
