/* What the 2D and 3D physics servers share: PhysicsCallback, a method of an
 * engine object that a server calls back (area monitors, force integration),
 * held by the receiver's instance id and looked up at every call, so that a
 * receiver freed meanwhile is dropped instead of called through a stale
 * pointer; the bounds on the result count a script may ask a query for and
 * on a body's contact report, which keep a script from sizing an allocation
 * at will, on the shapes a query looks at, and on the numbers a body takes;
 * the exclude lists of the script-facing queries and the keys of
 * their ray results; the life watch through which a walk that calls out
 * learns that a callback freed what it walks; and the room left for new
 * pairs, which both servers share as they share the memory. */
#ifndef PHYSICS_COMMON_H
#define PHYSICS_COMMON_H

#include "core/object.h"
#include "core/rid.h"
#include "core/self_list.h"
#include "core/set.h"
#include "core/vector.h"

/* The largest result count the script-facing queries accept. */
constexpr int PHYSICS_QUERY_MAX_RESULTS = 65536;
/* The most contacts a body reports a step: it keeps room for them all from
 * step to step, so the bound is the queries'. */
constexpr int PHYSICS_MAX_CONTACTS_REPORTED = PHYSICS_QUERY_MAX_RESULTS;

/* The largest magnitude a body takes for a number of its own (its mass,
 * 2D inertia, gravity scale, bounce, friction, damping), for each component
 * of a velocity, impulse, force or torque and of the offset it acts at, and
 * an area for its gravity and damping. The step multiplies a few of them at a
 * time (gravity by its scale and the mass, a velocity by itself, an impulse
 * by an inverse mass): past 10^8 such a product can leave the float range,
 * and one body's infinity reaches the others as NaN. */
constexpr double PHYSICS_MAX_MAGNITUDE = 1e8;

_FORCE_INLINE_ bool physics_within_bound(double p_value) {
	return p_value >= -PHYSICS_MAX_MAGNITUDE && p_value <= PHYSICS_MAX_MAGNITUDE;
}
_FORCE_INLINE_ bool physics_within_bound(const Vector2 &p_value) {
	return physics_within_bound(p_value.x) && physics_within_bound(p_value.y);
}
_FORCE_INLINE_ bool physics_within_bound(const Vector3 &p_value) {
	return physics_within_bound(p_value.x) && physics_within_bound(p_value.y) && physics_within_bound(p_value.z);
}
/* The numbers and vectors a Variant holds; other values have no magnitude. */
bool physics_within_bound(const Variant &p_value);

/* The most shapes one query of a space looks at: its scratch buffers hold
 * that many candidates. A query asked for more results than that, whose
 * candidates fill the buffers, reports once that its answer may leave out
 * shapes in its reach. */
constexpr int PHYSICS_QUERY_MAX_CANDIDATES = 2048;
#define PHYSICS_REPORT_IF_CANDIDATES_CUT(m_result_max, m_amount)                                                                                      \
	do {                                                                                                                                              \
		if ((m_result_max) > PHYSICS_QUERY_MAX_CANDIDATES && (m_amount) == PHYSICS_QUERY_MAX_CANDIDATES)                                              \
			WARN_PRINT("The query looked at its 2048 shapes, the most a space looks at, and more may lie in its reach: they are not in the answer."); \
	} while (0)
static_assert(PHYSICS_QUERY_MAX_CANDIDATES == 2048, "the report spells the bound");

/* An exclude list as the queries take it: duplicates collapse. */
Set<RID> physics_exclude_set(const Vector<RID> &p_exclude);
/* The set's RIDs in ascending order. */
Vector<RID> physics_exclude_list(const Set<RID> &p_exclude);

/* The keys of a script-facing ray query's result, made once for a direct
 * space state instead of at every call (a script may cast thousands of rays a
 * frame). */
struct PhysicsRayResultKeys {
	const Variant position = String("position");
	const Variant normal = String("normal");
	const Variant collider_id = String("collider_id");
	const Variant collider = String("collider");
	const Variant shape = String("shape");
	const Variant rid = String("rid");
	const Variant metadata = String("metadata");

	/* The entries of a hit that both dimensions' results have, in order. */
	template <class RayResult>
	void fill(Dictionary &r_result, const RayResult &p_hit) const {
		r_result[position] = p_hit.position;
		r_result[normal] = p_hit.normal;
		r_result[collider_id] = p_hit.collider_id;
		r_result[collider] = p_hit.collider;
		r_result[shape] = p_hit.shape;
		r_result[rid] = p_hit.rid;
	}
};

/* Memory for what the broad phases and steps make as bodies meet: a pair (its
 * broad-phase record, its contact or area pair) or an island's walk that
 * cannot be allocated is skipped, never used. The first such failure of a
 * step reports; until the next step begins no new pair is tried, so a world
 * past its memory goes on with the pairs it has instead of asking (and
 * failing, with the allocator's report) once for each of the others. A
 * reserve of address space, never written, is let go at that failure, so
 * that what the frame still does (a script making more bodies, the step
 * itself) finds room; a step begins by taking it back, and while it cannot,
 * new pairs stay held. */
class PhysicsRoom {
	static bool out;
	static void *reserve;

public:
	/* The reserve: room for a frame's other work once pairs fill memory. */
	static constexpr size_t RESERVE_BYTES = 64 << 20;

	_FORCE_INLINE_ static bool is_out() { return out; }
	/* Records the failure and lets the reserve go; reports when it is the
	 * step's first. Called through PHYSICS_RAN_OUT, which spells the report. */
	static void ran_out(const char *p_function, const char *p_file, int p_line, const char *p_report);
	/* A server's step begins: with the reserve taken back, new pairs are
	 * tried again. */
	static void next_step();
	/* The reserve goes (the servers' finish). */
	static void release();
};

/* The failed allocation m_cond_text (what the check macros show: "!pair"). */
#define PHYSICS_RAN_OUT(m_cond_text) \
	PhysicsRoom::ran_out(FUNCTION_STR, __FILE__, __LINE__, _ERR_COND_TEXT(m_cond_text) " No room: what finds none is skipped until the next step.")

class PhysicsCallback {
	uint32_t receiver_id = 0;
	StringName method;

public:
	/* A null receiver clears the callback. */
	void set(Object *p_receiver, const StringName &p_method);
	void clear();

	_FORCE_INLINE_ bool is_set() const { return receiver_id != 0; }
	_FORCE_INLINE_ uint32_t get_receiver_id() const { return receiver_id; }
	_FORCE_INLINE_ const StringName &get_method() const { return method; }
	/* The live receiver, null when none is set or it was freed. */
	Object *get_receiver() const;

	/* Calls the method on the live receiver and returns true; with the
	 * receiver gone the callback clears itself and nothing is called. */
	bool call(const Variant **p_args, int p_argcount);

	/* An area monitor's event: one pair of shapes, the other object's
	 * entering or leaving (the area-body status value). */
	bool call_area_monitor(int p_status, const RID &p_other, uint32_t p_other_instance_id, int p_other_shape, int p_area_shape);
	/* Force integration: the body's state alone, or with the user data when
	 * that is not null. */
	bool call_force_integration(Object *p_state, const Variant &p_user_data);
};

class PhysicsLifeCheck;

/* Kept among the members of an object whose own walk calls out: when the
 * object goes, every walk under way over it (walks may nest) learns so
 * through its PhysicsLifeCheck. */
class PhysicsLifeWatch {
	friend class PhysicsLifeCheck;
	PhysicsLifeCheck *innermost = nullptr;

public:
	PhysicsLifeWatch() {}
	~PhysicsLifeWatch();

	PhysicsLifeWatch(const PhysicsLifeWatch &) = delete;
	PhysicsLifeWatch &operator=(const PhysicsLifeWatch &) = delete;
};

/* Held on a walk's stack: alive until the watched object goes. */
class PhysicsLifeCheck {
	friend class PhysicsLifeWatch;
	PhysicsLifeWatch *watch;
	PhysicsLifeCheck *outer;
	bool alive = true;

public:
	explicit PhysicsLifeCheck(PhysicsLifeWatch &p_watch)
	    : watch(&p_watch), outer(p_watch.innermost) { p_watch.innermost = this; }
	~PhysicsLifeCheck() {
		if (alive)
			watch->innermost = outer;
	}

	_FORCE_INLINE_ bool is_alive() const { return alive; }

	PhysicsLifeCheck(const PhysicsLifeCheck &) = delete;
	PhysicsLifeCheck &operator=(const PhysicsLifeCheck &) = delete;
};

#endif // PHYSICS_COMMON_H
