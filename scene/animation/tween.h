/* Tween: a node that moves properties of other objects, or feeds their
 * methods, from a start to an end value along an eased curve, and calls
 * methods after a time. Records live in one list in insertion order, never
 * reordered; they name their objects by instance id only, so a freed object
 * leaves its record behind, skipped by every step. While the list is walked
 * (iteration_depth > 0) nothing is added or erased: creation commands are
 * queued and run at the next step, removals are deferred to the message queue. */
#ifndef TWEEN_H
#define TWEEN_H

#include "scene/main/node.h"

class Tween : public Node {
	OBJ_TYPE(Tween, Node);

public:
	enum TweenProcessMode : int {
		TWEEN_PROCESS_FIXED = 0,
		TWEEN_PROCESS_IDLE = 1,
	};

	enum TransitionType : int {
		TRANS_LINEAR,
		TRANS_SINE,
		TRANS_QUINT,
		TRANS_QUART,
		TRANS_QUAD,
		TRANS_EXPO,
		TRANS_ELASTIC,
		TRANS_CUBIC,
		TRANS_CIRC,
		TRANS_BOUNCE,
		TRANS_BACK,
		TRANS_COUNT,
	};

	enum EaseType : int {
		EASE_IN,
		EASE_OUT,
		EASE_IN_OUT,
		EASE_OUT_IN,
		EASE_COUNT,
	};

	typedef real_t (*interpolater)(real_t t, real_t b, real_t c, real_t d);
	/* Row: the transition, column: the ease. */
	static const interpolater interpolaters[TRANS_COUNT][EASE_COUNT];

public:
	/* The eased value of one scalar; uses no state. The caller has checked
	 * both enumerations. */
	static _FORCE_INLINE_ real_t _run_equation(TransitionType p_trans_type, EaseType p_ease_type, real_t t, real_t b, real_t c, real_t d) {
		interpolater cb = interpolaters[p_trans_type][p_ease_type];
		ERR_FAIL_COND_TEXT_RETURNED_V(cb == nullptr, "cb == __null", "b", b);
		return cb(t, b, c, d);
	}

	Tween() {}
};

#endif // TWEEN_H
