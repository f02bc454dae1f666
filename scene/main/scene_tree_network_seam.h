/* A way into SceneTree's multiplayer tables for the tests and the
 * benchmarks: the peer ids and paths each table keeps a record of, the ids
 * of paths on either side, and the next path id. Nothing in the engine calls it. */
#ifndef SCENE_TREE_NETWORK_SEAM_H
#define SCENE_TREE_NETWORK_SEAM_H

#include "core/set.h"
#include "core/ustring.h"

class SceneTree;

class SceneTreeNetworkSeam {
public:
	/* Every peer id a table holds: the connected peers, the peers each
	 * sent path was taught to, and the peers whose taught paths are kept. */
	static Set<int> peers_recorded(const SceneTree *p_tree);
	/* The report budgets the tree keeps, one per sender that caused one. */
	static int report_budgets(const SceneTree *p_tree);
	/* The paths of the send cache. */
	static Set<String> paths_sent(const SceneTree *p_tree);
	/* The nodes recorded as sending from a path of the send cache. */
	static int sending_nodes(const SceneTree *p_tree);
	/* The id the send cache holds for p_path, -1 when it has no entry. */
	static int path_id(const SceneTree *p_tree, const String &p_path);
	/* The next id never given before (0: none is left). */
	static int next_path_id(const SceneTree *p_tree);
	static void set_next_path_id(SceneTree *p_tree, int p_id);
	/* How many path ids the tree holds that p_sender taught it. */
	static int paths_taught_by(const SceneTree *p_tree, int p_sender);
	/* Records p_count ids from p_first_id as taught by p_sender, each for
	 * p_path, as that many accepted teachings would (without their answers). */
	static void fill_taught_paths(SceneTree *p_tree, int p_sender, int p_first_id, int p_count, const String &p_path);
};

#endif // SCENE_TREE_NETWORK_SEAM_H
