/* AreaCore: an area as 2D and 3D share it. It holds gravity and damping that
 * overlapping bodies may take over (by mode and priority; the bodies combine
 * them), and it monitors bodies and other areas: its pairs count each shape
 * against shape overlap that begins or ends into one of two maps, so a pair
 * that began and ended between two flushes cancels out, and at its space's
 * query flush the counts left are reported to the receivers (added or
 * removed, the other object's RID, its instance id, its shape, the area's
 * shape) in key order, and the maps start again empty. The area is in its
 * space's monitor query list only while it has changes waiting, in its moved
 * list from a move until the next step sets up its pairs, and never in a list
 * of a space it is not in.
 *
 * The dimension comes in the traits struct D: D::Area (the final class, which
 * derives from AreaCore<D>), D::CollisionObject (its base), D::Space,
 * D::Constraint, D::Server (the server interface, for its enumerations),
 * D::Vector and D::default_gravity_vector(). The member functions are
 * instantiated once, in the final class's source. */
#ifndef PHYSICS_COMMON_AREA_CORE_H
#define PHYSICS_COMMON_AREA_CORE_H

#include "core/map.h"
#include "core/self_list.h"
#include "core/set.h"
#include "core/variant.h"
#include "servers/physics_common.h"

template <class D>
class AreaCore : public D::CollisionObject {
public:
	typedef typename D::Area Area;
	typedef typename D::CollisionObject CollisionObject;
	typedef typename D::Space Space;
	typedef typename D::Constraint Constraint;
	typedef typename D::Server Server;
	typedef typename D::Vector Vector;
	typedef typename Server::AreaSpaceOverrideMode AreaSpaceOverrideMode;
	typedef typename Server::AreaParameter AreaParameter;

	/* One shape against shape overlap with another object. */
	struct BodyKey {
		RID rid;
		uint32_t instance_id = 0;
		uint32_t body_shape = 0;
		uint32_t area_shape = 0;

		_FORCE_INLINE_ bool operator<(const BodyKey &p_key) const {
			if (rid != p_key.rid)
				return rid < p_key.rid;
			if (body_shape != p_key.body_shape)
				return body_shape < p_key.body_shape;
			return area_shape < p_key.area_shape;
		}

		BodyKey() {}
		BodyKey(CollisionObject *p_object, uint32_t p_body_shape, uint32_t p_area_shape)
		    : rid(p_object->get_self()), instance_id(p_object->get_instance_id()), body_shape(p_body_shape), area_shape(p_area_shape) {}
	};

	/* Overlaps begun minus overlaps ended since the last report. */
	struct BodyState {
		int state = 0;
		_FORCE_INLINE_ void inc() { state++; }
		_FORCE_INLINE_ void dec() { state--; }
	};

private:
	AreaSpaceOverrideMode space_override_mode = Server::AREA_SPACE_OVERRIDE_DISABLED;
	real_t gravity = 9.80665;
	Vector gravity_vector = D::default_gravity_vector();
	bool gravity_is_point = false;
	real_t gravity_distance_scale = 0;
	real_t point_attenuation = 1;
	real_t linear_damp = 0.1;
	real_t angular_damp = 1;
	int priority = 0;
	bool monitorable = false;

	PhysicsCallback monitor_callback;
	PhysicsCallback area_monitor_callback;

	SelfList<Area> monitor_query_list;
	SelfList<Area> moved_list;

	Map<BodyKey, BodyState> monitored_bodies;
	Map<BodyKey, BodyState> monitored_areas;

	Set<Constraint *> constraints;

	// A report pass under way learns through it that a call freed the area;
	// the version counts the changes to its space or receivers, after which
	// the pass stops touching it.
	PhysicsLifeWatch life_watch;
	uint64_t receivers_version = 0;

	void _queue_monitor_update();
	void _record(Map<BodyKey, BodyState> &p_pending, const BodyKey &p_key, bool p_enter);
	/* Reports and empties p_pending; false when the pass must end. */
	bool _report(PhysicsCallback &p_callback, Map<BodyKey, BodyState> &p_pending);
	/* Replaces a receiver: the pairs go and come back, so every current
	 * overlap is reported to the new one as added. */
	void _set_receiver(PhysicsCallback &p_callback, uint32_t p_id, const StringName &p_method);

protected:
	/* An area's reaction to its shapes changing is in its pairs. */
	void _shapes_changed() override {}
	/* Joins the space's moved list, so the next step sets up all its pairs. */
	void _queue_move();

	explicit AreaCore(Area *p_self);

public:
	/* Leaving a space drops the changes pending there, the ends of the
	 * overlaps that leaving itself causes among them. */
	void set_space(Space *p_space) override;

	void set_param(AreaParameter p_param, const Variant &p_value);
	Variant get_param(AreaParameter p_param) const;

	/* Only a switch between disabled and overriding changes anything but the
	 * mode: the pairs are made afresh, the old ones leaving under the old mode. */
	void set_space_override_mode(AreaSpaceOverrideMode p_mode);
	_FORCE_INLINE_ AreaSpaceOverrideMode get_space_override_mode() const { return space_override_mode; }

	_FORCE_INLINE_ real_t get_gravity() const { return gravity; }
	_FORCE_INLINE_ const Vector &get_gravity_vector() const { return gravity_vector; }
	_FORCE_INLINE_ bool is_gravity_point() const { return gravity_is_point; }
	_FORCE_INLINE_ real_t get_gravity_distance_scale() const { return gravity_distance_scale; }
	_FORCE_INLINE_ real_t get_point_attenuation() const { return point_attenuation; }
	_FORCE_INLINE_ real_t get_linear_damp() const { return linear_damp; }
	_FORCE_INLINE_ real_t get_angular_damp() const { return angular_damp; }
	_FORCE_INLINE_ int get_priority() const { return priority; }

	/* A monitorable area is seen by other areas' monitors; it is then not
	 * static in the broad phase, which pairs no two static elements. */
	void set_monitorable(bool p_monitorable);
	_FORCE_INLINE_ bool is_monitorable() const { return monitorable; }

	/* The receivers by instance id; 0 for none. The same receiver with
	 * another method only renames the method. */
	void set_monitor_callback(uint32_t p_id, const StringName &p_method);
	void set_area_monitor_callback(uint32_t p_id, const StringName &p_method);
	_FORCE_INLINE_ bool has_monitor_callback() const { return monitor_callback.is_set(); }
	_FORCE_INLINE_ bool has_area_monitor_callback() const { return area_monitor_callback.is_set(); }
	_FORCE_INLINE_ uint32_t get_monitor_callback_id() const { return monitor_callback.get_receiver_id(); }
	_FORCE_INLINE_ uint32_t get_area_monitor_callback_id() const { return area_monitor_callback.get_receiver_id(); }

	/* The overlap of another object's shape with one of this area's shapes
	 * began (enter) or ended (exit). */
	void record_body_enter(CollisionObject *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
	void record_body_exit(CollisionObject *p_body, uint32_t p_body_shape, uint32_t p_area_shape);
	void record_area_enter(Area *p_area, uint32_t p_area_shape, uint32_t p_self_shape);
	void record_area_exit(Area *p_area, uint32_t p_area_shape, uint32_t p_self_shape);

	/* Delivers the changes waiting in the maps to the receivers. */
	void call_queries();

	/* The overlap pairs that involve this area, by address. */
	_FORCE_INLINE_ void add_constraint(Constraint *p_constraint) { constraints.insert(p_constraint); }
	_FORCE_INLINE_ void remove_constraint(Constraint *p_constraint) { constraints.erase(p_constraint); }
	_FORCE_INLINE_ const Set<Constraint *> &get_constraints() const { return constraints; }

	_FORCE_INLINE_ SelfList<Area> &get_monitor_query_list_entry() { return monitor_query_list; }
	_FORCE_INLINE_ SelfList<Area> &get_moved_list_entry() { return moved_list; }
};

template <class D>
AreaCore<D>::AreaCore(Area *p_self)
    : CollisionObject(CollisionObject::TYPE_AREA), monitor_query_list(p_self), moved_list(p_self) {
}

template <class D>
void AreaCore<D>::set_space(Space *p_space) {
	// The shapes leave the old broad phase first: the pairs that end then
	// record their exits, queueing the area in the old space. Only then does
	// the area leave the old space's lists, so that it is left queued in no
	// space it has left, and the maps are emptied.
	Space *old_space = this->get_space();
	this->_set_space(p_space);
	if (old_space) {
		if (monitor_query_list.in_list())
			old_space->area_remove_from_monitor_query_list(&monitor_query_list);
		if (moved_list.in_list())
			old_space->area_remove_from_moved_list(&moved_list);
	}
	receivers_version++;
	monitored_bodies.clear();
	monitored_areas.clear();
}

template <class D>
void AreaCore<D>::_queue_move() {
	if (!moved_list.in_list() && this->get_space())
		this->get_space()->area_add_to_moved_list(&moved_list);
}

template <class D>
void AreaCore<D>::set_param(AreaParameter p_param, const Variant &p_value) {
	switch (p_param) {
		case Server::AREA_PARAM_GRAVITY: gravity = p_value; break;
		case Server::AREA_PARAM_GRAVITY_VECTOR: gravity_vector = p_value; break;
		case Server::AREA_PARAM_GRAVITY_IS_POINT: gravity_is_point = p_value; break;
		case Server::AREA_PARAM_GRAVITY_DISTANCE_SCALE: gravity_distance_scale = p_value; break;
		case Server::AREA_PARAM_GRAVITY_POINT_ATTENUATION: point_attenuation = p_value; break;
		case Server::AREA_PARAM_LINEAR_DAMP: linear_damp = p_value; break;
		case Server::AREA_PARAM_ANGULAR_DAMP: angular_damp = p_value; break;
		case Server::AREA_PARAM_PRIORITY: priority = p_value; break;
	}
}

template <class D>
Variant AreaCore<D>::get_param(AreaParameter p_param) const {
	switch (p_param) {
		case Server::AREA_PARAM_GRAVITY: return gravity;
		case Server::AREA_PARAM_GRAVITY_VECTOR: return gravity_vector;
		case Server::AREA_PARAM_GRAVITY_IS_POINT: return gravity_is_point;
		case Server::AREA_PARAM_GRAVITY_DISTANCE_SCALE: return gravity_distance_scale;
		case Server::AREA_PARAM_GRAVITY_POINT_ATTENUATION: return point_attenuation;
		case Server::AREA_PARAM_LINEAR_DAMP: return linear_damp;
		case Server::AREA_PARAM_ANGULAR_DAMP: return angular_damp;
		case Server::AREA_PARAM_PRIORITY: return priority;
	}
	return Variant();
}

template <class D>
void AreaCore<D>::set_space_override_mode(AreaSpaceOverrideMode p_mode) {
	bool do_override = p_mode != Server::AREA_SPACE_OVERRIDE_DISABLED;
	if (do_override == (space_override_mode != Server::AREA_SPACE_OVERRIDE_DISABLED)) {
		// Between two enabled modes (or two disabled ones) only the mode
		// changes: the bodies read it at every force integration.
		space_override_mode = p_mode;
		return;
	}
	this->_unregister_shapes();
	space_override_mode = p_mode;
	this->_shape_changed();
}

template <class D>
void AreaCore<D>::set_monitorable(bool p_monitorable) {
	if (p_monitorable == monitorable)
		return;
	monitorable = p_monitorable;
	this->_set_static(!monitorable);
}

template <class D>
void AreaCore<D>::_set_receiver(PhysicsCallback &p_callback, uint32_t p_id, const StringName &p_method) {
	if (p_id == p_callback.get_receiver_id()) {
		p_callback.set(ObjectDB::get_instance(p_id), p_method);
		return;
	}
	// The pairs go and count their exits under the old receiver; the maps
	// are then emptied, and the new pairs report every overlap as added.
	this->_unregister_shapes();
	receivers_version++;
	p_callback.set(ObjectDB::get_instance(p_id), p_method);
	monitored_bodies.clear();
	monitored_areas.clear();
	this->_shape_changed();
	_queue_move();
}

template <class D>
void AreaCore<D>::set_monitor_callback(uint32_t p_id, const StringName &p_method) {
	_set_receiver(monitor_callback, p_id, p_method);
}

template <class D>
void AreaCore<D>::set_area_monitor_callback(uint32_t p_id, const StringName &p_method) {
	_set_receiver(area_monitor_callback, p_id, p_method);
}

template <class D>
void AreaCore<D>::_queue_monitor_update() {
	ERR_FAIL_COND_TEXT(!this->get_space(), "!get_space()");
	if (!monitor_query_list.in_list())
		this->get_space()->area_add_to_monitor_query_list(&monitor_query_list);
}

template <class D>
void AreaCore<D>::_record(Map<BodyKey, BodyState> &p_pending, const BodyKey &p_key, bool p_enter) {
	BodyState &state = p_pending[p_key];
	if (p_enter)
		state.inc();
	else
		state.dec();
	if (!monitor_query_list.in_list())
		_queue_monitor_update();
}

template <class D>
void AreaCore<D>::record_body_enter(CollisionObject *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	_record(monitored_bodies, BodyKey(p_body, p_body_shape, p_area_shape), true);
}

template <class D>
void AreaCore<D>::record_body_exit(CollisionObject *p_body, uint32_t p_body_shape, uint32_t p_area_shape) {
	_record(monitored_bodies, BodyKey(p_body, p_body_shape, p_area_shape), false);
}

template <class D>
void AreaCore<D>::record_area_enter(Area *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
	_record(monitored_areas, BodyKey(p_area, p_area_shape, p_self_shape), true);
}

template <class D>
void AreaCore<D>::record_area_exit(Area *p_area, uint32_t p_area_shape, uint32_t p_self_shape) {
	_record(monitored_areas, BodyKey(p_area, p_area_shape, p_self_shape), false);
}

template <class D>
bool AreaCore<D>::_report(PhysicsCallback &p_callback, Map<BodyKey, BodyState> &p_pending) {
	if (p_pending.empty())
		return true;
	if (!p_callback.is_set()) {
		p_pending.clear();
		return true;
	}
	if (!p_callback.get_receiver()) {
		// The receiver is gone: that monitoring is switched off, and the
		// other kind waits for the next flush.
		p_callback.clear();
		p_pending.clear();
		return false;
	}

	// The changes leave the area before the first call, so whatever a
	// receiver does to the area can neither lose nor repeat them, nor make
	// the pass walk a map it changed.
	Map<BodyKey, BodyState> pending;
	SWAP(pending, p_pending);
	PhysicsCallback callback = p_callback;

	PhysicsLifeCheck area(life_watch);
	uint64_t version = receivers_version;
	for (const typename Map<BodyKey, BodyState>::Element *E = pending.front(); E; E = E->next()) {
		int state = E->get().state;
		if (state == 0)
			continue; // begun and ended since the last flush
		const BodyKey &key = E->key();
		int status = state > 0 ? Server::AREA_BODY_ADDED : Server::AREA_BODY_REMOVED;
		bool called = callback.call_area_monitor(status, key.rid, key.instance_id, key.body_shape, key.area_shape);
		if (!area.is_alive())
			return false; // the call freed the area
		if (version != receivers_version)
			break; // moved to another space or given other receivers
		if (!called) {
			p_callback.clear(); // the receiver went during the pass
			break;
		}
	}
	return version == receivers_version;
}

template <class D>
void AreaCore<D>::call_queries() {
	if (!_report(monitor_callback, monitored_bodies))
		return;
	_report(area_monitor_callback, monitored_areas);
}

#endif // PHYSICS_COMMON_AREA_CORE_H
