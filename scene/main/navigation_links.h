/* NavigationLinks: the edge graph that the 2D and 3D navigation nodes share.
 * Polygon edges whose two end cells match join by one connection per edge
 * key. A connection joins at most two polygons at a time; further claims of
 * the same key wait first-in first-out and take over when one of the two
 * leaves. Polygons must keep their address while linked: edges, connections
 * and waiting entries point at them. */
#ifndef NAVIGATION_LINKS_H
#define NAVIGATION_LINKS_H

#include "core/error_macros.h"
#include "core/list.h"
#include "core/map.h"

/* P is the node's polygon type; it holds `Vector<Edge> edges`. */
template <class P>
class NavigationLinks {
public:
	// One grid cell, its fields packed by the owning node.
	typedef uint64_t VertexKey;

	// Both directions of an edge give one key: `a` is never the greater.
	struct EdgeKey {
		VertexKey a = 0;
		VertexKey b = 0;

		bool operator<(const EdgeKey &p_key) const { return a == p_key.a ? b < p_key.b : a < p_key.a; }

		EdgeKey() {}
		EdgeKey(VertexKey p_a, VertexKey p_b) {
			a = p_a < p_b ? p_a : p_b;
			b = p_a < p_b ? p_b : p_a;
		}
	};

	struct ConnectionPending {
		P *polygon = nullptr;
		int edge = -1;
	};

	struct Edge {
		VertexKey key = 0; // the edge's first vertex
		P *neighbor = nullptr;
		int neighbor_edge = -1;
		typename List<ConnectionPending>::Element *pending_entry = nullptr;
	};

	struct Connection {
		P *a_polygon = nullptr;
		int a_edge = -1;
		P *b_polygon = nullptr;
		int b_edge = -1;
		List<ConnectionPending> pending;
	};

	Map<EdgeKey, Connection> connections;

	static EdgeKey edge_key(const P &p_polygon, int p_edge) {
		int n = p_polygon.edges.size();
		return EdgeKey(p_polygon.edges[p_edge].key, p_polygon.edges[(p_edge + 1) % n].key);
	}

	/* Enters every edge of a polygon whose keys are set. */
	void link_polygon(P *p_polygon) {
		for (int j = 0; j < p_polygon->edges.size(); j++)
			_link_edge(p_polygon, j);
	}

	/* Takes a linked polygon's edges out again, promoting waiting claims. */
	void unlink_polygon(P *p_polygon) {
		for (int j = 0; j < p_polygon->edges.size(); j++) {
			typename Map<EdgeKey, Connection>::Element *C = connections.find(edge_key(*p_polygon, j));
			ERR_CONTINUE(!C);
			_unlink_edge(p_polygon, j, C->get());
			if (!C->get().a_polygon)
				connections.erase(C);
		}
	}

private:
	static void _join(P *p_a, int p_a_edge, P *p_b, int p_b_edge) {
		Edge &a = p_a->edges[p_a_edge];
		a.neighbor = p_b;
		a.neighbor_edge = p_b_edge;
		Edge &b = p_b->edges[p_b_edge];
		b.neighbor = p_a;
		b.neighbor_edge = p_a_edge;
	}

	static void _part(P *p_polygon, int p_edge) {
		Edge &e = p_polygon->edges[p_edge];
		e.neighbor = nullptr;
		e.neighbor_edge = -1;
	}

	void _link_edge(P *p_polygon, int p_edge) {
		EdgeKey key = edge_key(*p_polygon, p_edge);
		typename Map<EdgeKey, Connection>::Element *C = connections.find(key);
		if (!C) {
			Connection c;
			c.a_polygon = p_polygon;
			c.a_edge = p_edge;
			connections.insert(key, c);
		} else if (C->get().b_polygon) {
			ConnectionPending pending;
			pending.polygon = p_polygon;
			pending.edge = p_edge;
			p_polygon->edges[p_edge].pending_entry = C->get().pending.push_back(pending);
		} else {
			Connection &c = C->get();
			c.b_polygon = p_polygon;
			c.b_edge = p_edge;
			_join(c.a_polygon, c.a_edge, p_polygon, p_edge);
		}
	}

	/* Leaves `a_polygon` null when the connection has no claim left. */
	void _unlink_edge(P *p_polygon, int p_edge, Connection &c) {
		Edge &edge = p_polygon->edges[p_edge];
		if (edge.pending_entry) {
			c.pending.erase(edge.pending_entry);
			edge.pending_entry = nullptr;
		} else if (c.b_polygon) {
			_part(c.b_polygon, c.b_edge);
			_part(c.a_polygon, c.a_edge);
			if (c.a_polygon == p_polygon) {
				c.a_polygon = c.b_polygon;
				c.a_edge = c.b_edge;
			}
			c.b_polygon = nullptr;
			c.b_edge = -1;
			if (!c.pending.empty()) {
				ConnectionPending next = c.pending.front()->get();
				c.pending.erase(c.pending.front());
				c.b_polygon = next.polygon;
				c.b_edge = next.edge;
				next.polygon->edges[next.edge].pending_entry = nullptr;
				_join(c.a_polygon, c.a_edge, next.polygon, next.edge);
			}
		} else {
			c.a_polygon = nullptr;
			c.a_edge = -1;
		}
	}
};

#endif // NAVIGATION_LINKS_H
