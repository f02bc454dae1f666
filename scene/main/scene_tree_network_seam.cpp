/* The seam's look into SceneTree's multiplayer tables; it only reads them,
 * but for the next path id and the paths a sender taught. */
#include "scene/main/scene_tree_network_seam.h"

#include "scene/main/scene_main_loop.h"

// Reads SceneTree's path and peer tables directly and hands back plain sets and numbers. The
// functions are static and keep no state: each result is a fresh copy or a count. Two functions
// write: one replaces the path id counter, the other plants taught paths for a sender. The readers
// look entries up without adding any, and an absent entry comes back as -1 or 0.
Set<int> SceneTreeNetworkSeam::peers_recorded(const SceneTree *p_tree) {
	Set<int> peers;
	for (const Set<int>::Element *E = p_tree->connected_peers.front(); E; E = E->next())
		peers.insert(E->get());
	// next(nullptr) gives the first key and next(K) the one after it, so the loop ends on null.
	for (const NodePath *K = p_tree->path_send_cache.next(nullptr); K; K = p_tree->path_send_cache.next(K)) {
		const SceneTree::PathSentCache *psc = p_tree->path_send_cache.getptr(*K);
		for (const Map<int, SceneTree::PathTaught>::Element *E = psc->taught_peers.front(); E; E = E->next())
			peers.insert(E->key());
	}
	for (const Map<int, List<NodePath>>::Element *E = p_tree->teachings_pending.front(); E; E = E->next())
		peers.insert(E->key());
	for (const Map<int, SceneTree::PathGetCache>::Element *E = p_tree->path_get_cache.front(); E; E = E->next())
		peers.insert(E->key());
	return peers;
}

int SceneTreeNetworkSeam::report_budgets(const SceneTree *p_tree) {
	return p_tree->peer_reports.size();
}

Set<String> SceneTreeNetworkSeam::paths_sent(const SceneTree *p_tree) {
	Set<String> paths;
	for (const NodePath *K = p_tree->path_send_cache.next(nullptr); K; K = p_tree->path_send_cache.next(K))
		paths.insert(String(*K));
	return paths;
}

int SceneTreeNetworkSeam::sending_nodes(const SceneTree *p_tree) {
	return p_tree->sent_paths.size();
}

void SceneTreeNetworkSeam::set_next_path_id(SceneTree *p_tree, int p_id) {
	p_tree->last_send_cache_id = p_id;
}

int SceneTreeNetworkSeam::path_id(const SceneTree *p_tree, const String &p_path) {
	const SceneTree::PathSentCache *psc = p_tree->path_send_cache.getptr(NodePath(p_path));
	return psc ? psc->id : -1;
}

int SceneTreeNetworkSeam::next_path_id(const SceneTree *p_tree) {
	return p_tree->last_send_cache_id;
}

int SceneTreeNetworkSeam::paths_taught_by(const SceneTree *p_tree, int p_sender) {
	const Map<int, SceneTree::PathGetCache>::Element *E = p_tree->path_get_cache.find(p_sender);
	return E ? E->get().nodes.size() : 0;
}

void SceneTreeNetworkSeam::fill_taught_paths(SceneTree *p_tree, int p_sender, int p_first_id, int p_count, const String &p_path) {
	// Indexing creates the sender's record when there is none, even for a p_count of 0.
	SceneTree::PathGetCache &cache = p_tree->path_get_cache[p_sender];
	SceneTree::PathGetCache::NodeInfo info;
	info.path = NodePath(p_path);
	info.text_size = p_path.utf8().length();
	for (int i = 0; i < p_count; i++) {
		Map<int, SceneTree::PathGetCache::NodeInfo>::Element *E = cache.nodes.find(p_first_id + i);
		// Keeps the cache's text_size equal to the sum over its entries: a new id adds its full
		// size, while replacing a 6-byte path by a 10-byte one adds 4.
		cache.text_size += info.text_size - (E ? E->get().text_size : 0);
		cache.nodes[p_first_id + i] = info;
	}
}
