/* AreaMonitor: how the 2D and 3D area nodes turn the server's per-shape
 * overlap reports into per-object records and signals. A record holds the
 * other object by instance id only and looks it up again after every
 * emission; after each emission the area checks that it still lives itself
 * and returns at once if not. While a report is turned into signals the area
 * is `locked`, so nothing changes the records under the walk.
 *
 * A is the area node. It holds `bool locked`, and gives
 *   static const bool SHAPE_SIGNALS_OF_FREED: a report whose object is gone
 *     still gives its shape signal (with the object, or null);
 *   static const bool LOCKED_TREE_CHANGES: the area stays locked while a
 *     tree change of the other object is turned into signals;
 *   ShapePair _shape_pair(Node *other, int other_shape, int self_shape): the
 *     pair a report's server indices make. */
#ifndef AREA_MONITOR_H
#define AREA_MONITOR_H

#include "core/map.h"
#include "core/vset.h"
#include "scene/main/node.h"
#include "scene/scene_string_names.h"

struct AreaMonitorTypes {
	/* The other object's shape first, then the area's. */
	struct ShapePair {
		int other_shape;
		int self_shape;
		bool operator<(const ShapePair &p_pair) const {
			return other_shape == p_pair.other_shape ? self_shape < p_pair.self_shape : other_shape < p_pair.other_shape;
		}
		bool operator==(const ShapePair &p_pair) const { return other_shape == p_pair.other_shape && self_shape == p_pair.self_shape; }
	};

	/* One overlapping object: how many shape pairs the server reported added
	 * and not yet removed, and whether its node was last seen in the tree. */
	struct ObjectState {
		int ref_count = 0;
		bool in_tree = false;
		VSet<ShapePair> shapes;
	};
	typedef Map<uint32_t, ObjectState> ObjectMap;

	/* The names that make one monitor (bodies or areas) out of one algorithm. */
	struct MonitorKind {
		const char *enter, *exit, *enter_shape, *exit_shape;
		const char *enter_tree_method, *exit_tree_method;
		/* A record whose object is gone is reported when the monitoring clears. */
		bool report_freed;
	};
};

template <class A>
struct AreaMonitor : AreaMonitorTypes {
	/* Each emission answers false once a handler freed the area: nothing of
	 * it may be touched then. */
	static bool _emit(A *p_area, const StringName &p_signal, Object *p_obj) {
		const uint32_t self = p_area->get_instance_ID();
		p_area->emit_signal(p_signal, p_obj);
		return ObjectDB::get_instance(self) != nullptr;
	}

	static bool _emit(A *p_area, const StringName &p_signal, uint32_t p_id, Object *p_obj, const ShapePair &p_pair) {
		const uint32_t self = p_area->get_instance_ID();
		p_area->emit_signal(p_signal, p_id, p_obj, p_pair.other_shape, p_pair.self_shape);
		return ObjectDB::get_instance(self) != nullptr;
	}

	static Node *_live_node(uint32_t p_id) {
		Object *obj = ObjectDB::get_instance(p_id);
		return obj ? obj->cast_to<Node>() : nullptr;
	}

	/* One server report. The map is not changed while locked, so the record
	 * found here stays valid across the emissions. */
	static void _inout(A *p_area, ObjectMap &p_map, const MonitorKind &p_kind, bool p_added, uint32_t p_id, int p_other_shape, int p_self_shape) {
		Object *obj = ObjectDB::get_instance(p_id);
		Node *node = obj ? obj->cast_to<Node>() : nullptr;
		typename ObjectMap::Element *E = p_map.find(p_id);
		const ShapePair pair = p_area->_shape_pair(node, p_other_shape, p_self_shape);

		p_area->locked = true;
		if (p_added) {
			if (!E) {
				E = p_map.insert(p_id, ObjectState());
				E->get().in_tree = node && node->is_inside_tree();
				if (node) {
					Vector<Variant> binds;
					binds.push_back(p_id);
					node->connect(SceneStringNames::get_singleton()->enter_tree, p_area, p_kind.enter_tree_method, binds);
					node->connect(SceneStringNames::get_singleton()->exit_tree, p_area, p_kind.exit_tree_method, binds);
					if (E->get().in_tree) {
						if (!_emit(p_area, p_kind.enter, node))
							return;
						node = _live_node(p_id);
					}
				}
			}
			E->get().ref_count++;
			if (node)
				E->get().shapes.insert(pair);
			if (node ? E->get().in_tree : A::SHAPE_SIGNALS_OF_FREED) {
				if (!_emit(p_area, p_kind.enter_shape, p_id, node, pair))
					return;
			}
		} else {
			E->get().ref_count--;
			if (node)
				E->get().shapes.erase(pair);
			const bool ended = E->get().ref_count == 0;
			if (ended && node) {
				node->disconnect(SceneStringNames::get_singleton()->enter_tree, p_area, p_kind.enter_tree_method);
				node->disconnect(SceneStringNames::get_singleton()->exit_tree, p_area, p_kind.exit_tree_method);
				if (E->get().in_tree) {
					if (!_emit(p_area, p_kind.exit, obj))
						return;
					obj = ObjectDB::get_instance(p_id);
					node = obj ? obj->cast_to<Node>() : nullptr;
				}
			}
			if (node ? E->get().in_tree : A::SHAPE_SIGNALS_OF_FREED) {
				if (!_emit(p_area, p_kind.exit_shape, p_id, obj, pair))
					return;
			}
			if (ended)
				p_map.erase(E);
		}
		p_area->locked = false;
	}

	/* The other object entered or left the tree. Unless the area locks these,
	 * a handler may clear the monitoring, after which the record is gone and
	 * nothing more is emitted for it. */
	static void _tree_change(A *p_area, ObjectMap &p_map, const MonitorKind &p_kind, uint32_t p_id, bool p_entered) {
		Node *node = _live_node(p_id);
		ERR_FAIL_COND(!node);
		typename ObjectMap::Element *E = p_map.find(p_id);
		ERR_FAIL_COND(!E);
		if (p_entered) {
			ERR_FAIL_COND(E->get().in_tree);
		} else {
			ERR_FAIL_COND(!E->get().in_tree);
		}

		const bool was_locked = p_area->locked;
		if (A::LOCKED_TREE_CHANGES)
			p_area->locked = true;
		E->get().in_tree = p_entered;
		// Copied first: a handler of the signal below may clear the records.
		const VSet<ShapePair> shapes = E->get().shapes;
		if (!_emit(p_area, p_entered ? p_kind.enter : p_kind.exit, node))
			return;
		for (int i = 0; i < shapes.size(); i++) {
			if (!A::LOCKED_TREE_CHANGES && !p_map.find(p_id))
				return;
			if (!_emit(p_area, p_entered ? p_kind.enter_shape : p_kind.exit_shape, p_id, _live_node(p_id), shapes[i]))
				return;
		}
		if (A::LOCKED_TREE_CHANGES)
			p_area->locked = was_locked;
	}

	/* Shape exits come before the object's exit here. False when the area is gone. */
	static bool _clear_map(A *p_area, ObjectMap &p_map, const MonitorKind &p_kind) {
		ObjectMap records = p_map;
		p_map.clear();
		for (typename ObjectMap::Element *E = records.front(); E; E = E->next()) {
			const uint32_t id = E->key();
			Node *node = _live_node(id);
			if (!node) {
				if (p_kind.report_freed)
					ERR_CONTINUE(!node);
				continue;
			}
			if (E->get().in_tree) {
				const VSet<ShapePair> &shapes = E->get().shapes;
				for (int i = 0; i < shapes.size(); i++) {
					if (!_emit(p_area, p_kind.exit_shape, id, _live_node(id), shapes[i]))
						return false;
				}
				if (!_emit(p_area, p_kind.exit, ObjectDB::get_instance(id)))
					return false;
				node = _live_node(id);
				if (!node)
					continue;
			}
			node->disconnect(SceneStringNames::get_singleton()->enter_tree, p_area, p_kind.enter_tree_method);
			node->disconnect(SceneStringNames::get_singleton()->exit_tree, p_area, p_kind.exit_tree_method);
		}
		return true;
	}

	/* The objects of the map that still live. */
	static Array _overlapping(const ObjectMap &p_map) {
		Array ret;
		ret.resize(p_map.size());
		int filled = 0;
		for (const typename ObjectMap::Element *E = p_map.front(); E; E = E->next()) {
			Object *obj = ObjectDB::get_instance(E->key());
			if (obj)
				ret[filled++] = obj;
		}
		ret.resize(filled);
		return ret;
	}

	/* Whether the object overlaps and was last seen in the tree. */
	static bool _overlaps(const ObjectMap &p_map, const Node *p_node) {
		const typename ObjectMap::Element *E = p_map.find(p_node->get_instance_ID());
		return E && E->get().in_tree;
	}
};

#endif // AREA_MONITOR_H
