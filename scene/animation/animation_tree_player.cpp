/* AnimationTreePlayer: the graph and its connection check, the per-frame walk
 * that times the animation nodes and weights their tracks, the target cache
 * with its clear, accumulate and write steps, and the stored form. Weight
 * maps stay empty unless a filter is in play, so an unfiltered walk only
 * multiplies fallback weights down the branches. */
#include "scene/animation/animation_tree_player.h"

#include "core/object_type_db.h"
#include "scene/3d/skeleton.h"
#include "scene/3d/spatial.h"
#include "scene/animation/animation_player.h"
#include "scene/animation/animation_target.h"
#include "scene/scene_string_names.h"

/* The weight under which a track is left out of a frame. */
static const double CMP_EPSILON_WEIGHT = 0.00001;

/* Type names of the stored form, in NodeType order. */
static const char *const node_type_names[AnimationTreePlayer::NODE_MAX] = {
	"output", "animation", "oneshot", "mix", "blend2", "blend3", "blend4", "timescale", "timeseek", "transition"
};

/* Node records */

AnimationTreePlayer::NodeOut::NodeOut() {
	// The walk reads inputs[0] of the output without a size check, so the slot has to exist from
	// construction on.
	type = NODE_OUTPUT;
	inputs.resize(1);
}

// It has no input slots, so it is a leaf: the cycle test returns CONNECT_OK here, and the walk
// ends here by putting the record on the active list.
AnimationTreePlayer::AnimationNode::AnimationNode() {
	type = NODE_ANIMATION;
}

// Slot 0 is the main branch, which plays whether or not the shot is active; slot 1 is the shot
// laid over it.
AnimationTreePlayer::OneShotNode::OneShotNode() {
	type = NODE_ONESHOT;
	inputs.resize(2);
}

// Slot 0 passes on at its full incoming weight, and slot 1 is added on top, scaled by amount.
AnimationTreePlayer::MixNode::MixNode() {
	type = NODE_MIX;
	inputs.resize(2);
}

// Slot 0 gets 1 - value and slot 1 gets value.
AnimationTreePlayer::Blend2Node::Blend2Node() {
	type = NODE_BLEND2;
	inputs.resize(2);
}

// Slot 1 is the middle, heard alone at value 0; a negative value leans towards slot 0 and a
// positive one towards slot 2.
AnimationTreePlayer::Blend3Node::Blend3Node() {
	type = NODE_BLEND3;
	inputs.resize(3);
}

// The slots form two independent pairs: 0 and 1 are blended by value.x, 2 and 3 by value.y.
AnimationTreePlayer::Blend4Node::Blend4Node() {
	type = NODE_BLEND4;
	inputs.resize(4);
}

AnimationTreePlayer::TimeScaleNode::TimeScaleNode() {
	type = NODE_TIMESCALE;
	inputs.resize(1);
}

AnimationTreePlayer::TimeSeekNode::TimeSeekNode() {
	type = NODE_TIMESEEK;
	inputs.resize(1);
}

// inputs and input_data are parallel arrays under one slot index, so code that resizes or removes
// from one must do the same to the other.
AnimationTreePlayer::TransitionNode::TransitionNode() {
	type = NODE_TRANSITION;
	inputs.resize(1);
	input_data.resize(1);
}

// Starts a cross-fade from the current input to p_current. With xfade 0.5 and current 0, a call
// with 2 gives prev 0, prev_xfading 0.5 and current 2; the walk then counts prev_xfading down.
// Naming the current input again does nothing, so it does not restart it. A call during a running
// fade replaces prev, which drops the input that was still fading out.
void AnimationTreePlayer::TransitionNode::set_current(int p_current) {
	ERR_FAIL_INDEX(p_current, inputs.size());
	if (current == p_current)
		return;
	prev = current;
	prev_xfading = xfade;
	current = p_current;
	// The next walk reads this once to start the new input from time 0, then clears it.
	switched = true;
}

// Brings the indices back into range after the slots have shrunk. With three inputs left, a
// current of 3 becomes 2; if prev was 2 as well, the fade is ended, since an input cannot fade
// into itself.
void AnimationTreePlayer::TransitionNode::clamp_to_inputs() {
	if (current >= inputs.size())
		current = inputs.size() > 0 ? inputs.size() - 1 : 0;
	// The input a cross-fade faded out is gone, or is now the current one.
	if (prev >= inputs.size() || prev == current) {
		prev = -1;
		prev_xfading = 0;
	}
}

/* Graph */

#define FIND_NODE(m_type, m_record)                                                \
	NodeBase *base_ = node_map.has(p_node) ? node_map[p_node] : nullptr;           \
	ERR_FAIL_COND_TEXT(!base_, "!node_map.has(p_node)");                           \
	ERR_FAIL_COND_TEXT(base_->type != m_type, "node_map[p_node]->type!=" #m_type); \
	m_record *n = static_cast<m_record *>(base_);

// The const counterpart of FIND_NODE. It goes through find() and a const element, and takes both
// the value to return on failure and the text of that value for the error message. It declares E_
// and n in the caller's scope, so it can be used once per scope.
#define FIND_NODE_V(m_type, m_record, m_ret_text, m_ret)                            \
	const Map<StringName, NodeBase *>::Element *E_ = node_map.find(p_node);         \
	ERR_FAIL_COND_TEXT_RETURNED_V(!E_, "!node_map.has(p_node)", m_ret_text, m_ret); \
	ERR_FAIL_COND_TEXT_RETURNED_V(E_->get()->type != m_type,                        \
	        "node_map[p_node]->type!=" #m_type, m_ret_text, m_ret);                 \
	const m_record *n = static_cast<const m_record *>(E_->get());

// The constructor makes the one output node, so that type is refused here, and a name in use is
// refused because overwriting the entry would lose the old record. A new node feeds nothing yet,
// so the connection state found from the output does not change.
void AnimationTreePlayer::add_node(NodeType p_type, const StringName &p_node) {
	ERR_FAIL_COND(p_type == NODE_OUTPUT);
	ERR_FAIL_COND(node_map.has(p_node));

	NodeBase *n = nullptr;
	switch (p_type) {
		case NODE_ANIMATION: n = memnew(AnimationNode); break;
		case NODE_ONESHOT: n = memnew(OneShotNode); break;
		case NODE_MIX: n = memnew(MixNode); break;
		case NODE_BLEND2: n = memnew(Blend2Node); break;
		case NODE_BLEND3: n = memnew(Blend3Node); break;
		case NODE_BLEND4: n = memnew(Blend4Node); break;
		case NODE_TIMESCALE: n = memnew(TimeScaleNode); break;
		case NODE_TIMESEEK: n = memnew(TimeSeekNode); break;
		case NODE_TRANSITION: n = memnew(TransitionNode); break;
		// An out-of-range type leaves before the map is touched, so no null record is stored under
		// the name.
		default: return;
	}
	node_map[p_node] = n;
}

bool AnimationTreePlayer::node_exists(const StringName &p_name) const {
	return node_map.has(p_name);
}

// Connections are held by name, so each slot that names the node is rewritten along with the map
// key. The record itself stays where it is in memory, which keeps its track references and the
// frame's active list usable without a cache rebuild.
Error AnimationTreePlayer::node_rename(const StringName &p_node, const StringName &p_new_name) {
	if (p_new_name == p_node)
		return OK;
	ERR_FAIL_COND_V(!node_map.has(p_node), ERR_ALREADY_EXISTS);
	ERR_FAIL_COND_V(node_map.has(p_new_name), ERR_ALREADY_EXISTS);
	// An empty name is the mark of an unconnected slot, so a node called that would look like a
	// missing connection.
	ERR_FAIL_COND_SQUEEZED_V(p_new_name == StringName(), ERR_INVALID_DATA);
	// The cycle test, the cache rebuild and the walk start by looking up out_name, so the output
	// must stay filed under it and no other node may take it.
	ERR_FAIL_COND_SQUEEZED_V(p_node == out_name, ERR_INVALID_DATA);
	ERR_FAIL_COND_SQUEEZED_V(p_new_name == out_name, ERR_INVALID_DATA);

	for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
		NodeBase *nb = E->get();
		for (int i = 0; i < nb->inputs.size(); i++) {
			if (nb->inputs[i].node == p_node)
				nb->inputs[i].node = p_new_name;
		}
	}
	NodeBase *moved = node_map[p_node];
	node_map.erase(p_node);
	node_map[p_new_name] = moved;
	return OK;
}

AnimationTreePlayer::NodeType AnimationTreePlayer::node_get_type(const StringName &p_node) const {
	ERR_FAIL_COND_V(!node_map.has(p_node), NODE_OUTPUT);
	return node_map[p_node]->type;
}

int AnimationTreePlayer::node_get_input_count(const StringName &p_node) const {
	ERR_FAIL_COND_V(!node_map.has(p_node), -1);
	return node_map[p_node]->inputs.size();
}

StringName AnimationTreePlayer::node_get_input_source(const StringName &p_node, int p_input) const {
	ERR_FAIL_COND_V(!node_map.has(p_node), StringName());
	const NodeBase *nb = node_map[p_node];
	ERR_FAIL_INDEX_TEXT_V(p_input, nb->inputs.size(), "p_input", "node_map[p_node]->inputs.size()", StringName());
	return nb->inputs[p_input].node;
}

void AnimationTreePlayer::node_set_pos(const StringName &p_node, const Vector2 &p_pos) {
	ERR_FAIL_COND(!node_map.has(p_node));
	node_map[p_node]->pos = p_pos;
}

Vector2 AnimationTreePlayer::node_get_pos(const StringName &p_node) const {
	ERR_FAIL_COND_TEXT_RETURNED_V(!node_map.has(p_node), "!node_map.has(p_node)", "Point2()", Vector2());
	return node_map[p_node]->pos;
}

// Disposes of a record that has already left node_map. Records set aside here are freed by
// _free_released when the outermost frame ends.
void AnimationTreePlayer::_release_node(NodeBase *p_node) {
	// A method track may remove a node mid-frame: the frame's active list
	// still runs through it.
	if (frame_depth > 0)
		released_nodes.push_back(p_node);
	else
		memdelete(p_node);
}

// Empties the slots that name the node before its record goes, so that no connection points at a
// missing name. The output cannot be removed, because the graph is read from it.
void AnimationTreePlayer::remove_node(const StringName &p_node) {
	ERR_FAIL_COND(!node_map.has(p_node));
	ERR_FAIL_COND(p_node == out_name);

	for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
		NodeBase *nb = E->get();
		for (int i = 0; i < nb->inputs.size(); i++) {
			if (nb->inputs[i].node == p_node)
				nb->inputs[i].node = StringName();
		}
	}
	NodeBase *removed = node_map[p_node];
	node_map.erase(p_node);
	_release_node(removed);

	// If the node was part of the branch leading to the output, its consumer now has an empty slot
	// and the state becomes CONNECT_INCOMPLETE, which holds frames back until the slot is filled.
	// Removing a loose node leaves the state as the output's branch gives it.
	_recompute_last_error();
	dirty_caches = true;
}

// Depth-first check from p_at_node down through the inputs, stopping at the first problem. A mix
// with slot 0 empty and slot 1 in a loop thus reports CONNECT_INCOMPLETE, not CONNECT_CYCLE.
// CONNECT_OK means that each slot reached is filled and the recursion ends, which the walk and the
// cache rebuild rely on.
AnimationTreePlayer::ConnectError AnimationTreePlayer::_cycle_test(const StringName &p_at_node, int p_depth) {
	ERR_FAIL_COND_V(!node_map.has(p_at_node), CONNECT_INCOMPLETE);
	// The walks of a frame recurse as deep as the graph: a chain past the
	// engine's nesting limit (only a hostile stored graph builds one) never plays.
	ERR_FAIL_COND_V(p_depth >= MAX_NESTING_DEPTH, CONNECT_INCOMPLETE);

	NodeBase *nb = node_map[p_at_node];
	// Marks are not taken back on the way up, so a node reached a second time counts as a cycle
	// even if it merely feeds two slots. connect keeps that from arising by allowing a node one
	// consumer.
	if (nb->cycletest)
		return CONNECT_CYCLE;
	nb->cycletest = true;

	for (int i = 0; i < nb->inputs.size(); i++) {
		if (nb->inputs[i].node == StringName())
			return CONNECT_INCOMPLETE;
		const ConnectError err = _cycle_test(nb->inputs[i].node, p_depth + 1);
		if (err != CONNECT_OK)
			return err;
	}
	return CONNECT_OK;
}

// The marks of the previous test are still set, so they are cleared on the whole map first;
// otherwise the output itself would be reported as a cycle at once.
void AnimationTreePlayer::_recompute_last_error() {
	for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next())
		E->get()->cycletest = false;
	last_error = _cycle_test(out_name);
}

// Checks both names and the slot before changing anything. After that the link is stored whatever
// is returned, so ERR_UNCONFIGURED is the usual answer while a graph is still being built. A
// source already in the target slot is replaced and left loose.
Error AnimationTreePlayer::connect(const StringName &p_src_node, const StringName &p_dst_node, int p_dst_input) {
	ERR_FAIL_COND_V(!node_map.has(p_src_node), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_V(!node_map.has(p_dst_node), ERR_INVALID_PARAMETER);
	ERR_FAIL_COND_SQUEEZED_V(p_src_node == p_dst_node, ERR_INVALID_PARAMETER);

	NodeBase *dst = node_map[p_dst_node];
	ERR_FAIL_INDEX_SQUEEZED_V(p_dst_input, dst->inputs.size(), ERR_INVALID_PARAMETER);

	// One consumer per node: the source leaves whatever slot it fed.
	for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
		NodeBase *nb = E->get();
		for (int i = 0; i < nb->inputs.size(); i++) {
			if (nb->inputs[i].node == p_src_node)
				nb->inputs[i].node = StringName();
		}
	}
	dst->inputs[p_dst_input].node = p_src_node;
	dirty_caches = true;

	_recompute_last_error();
	// The result describes everything reachable from the output, not this link alone. A loop among
	// nodes that do not lead to the output therefore does not show up here.
	switch (last_error) {
		case CONNECT_INCOMPLETE: return ERR_UNCONFIGURED;
		case CONNECT_CYCLE: return ERR_CYCLIC_LINK;
		default: return OK;
	}
}

// Unknown names are reported as errors, but a slot index out of range is simply answered with
// false.
bool AnimationTreePlayer::is_connected(const StringName &p_src_node, const StringName &p_dst_node, int p_dst_input) const {
	ERR_FAIL_COND_V(!node_map.has(p_src_node), false);
	ERR_FAIL_COND_V(!node_map.has(p_dst_node), false);
	ERR_FAIL_COND_SQUEEZED_V(p_src_node == p_dst_node, false);

	const NodeBase *dst = node_map[p_dst_node];
	if (p_dst_input < 0 || p_dst_input >= dst->inputs.size())
		return false;
	return dst->inputs[p_dst_input].node == p_src_node;
}

void AnimationTreePlayer::disconnect(const StringName &p_node, int p_input) {
	ERR_FAIL_COND(!node_map.has(p_node));
	NodeBase *dst = node_map[p_node];
	ERR_FAIL_INDEX_SQUEEZED(p_input, dst->inputs.size());
	dst->inputs[p_input].node = StringName();
	last_error = CONNECT_INCOMPLETE;
	dirty_caches = true;
}

AnimationTreePlayer::ConnectError AnimationTreePlayer::get_last_error() const {
	return last_error;
}

void AnimationTreePlayer::get_node_list(List<StringName> *p_node_list) const {
	for (const Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next())
		p_node_list->push_back(E->key());
}

// Appends one entry for each filled slot and leaves empty ones out. The stored form is built from
// this list.
void AnimationTreePlayer::get_connection_list(List<Connection> *p_connections) const {
	for (const Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
		const NodeBase *nb = E->get();
		for (int i = 0; i < nb->inputs.size(); i++) {
			if (nb->inputs[i].node == StringName())
				continue;
			Connection c;
			c.src_node = nb->inputs[i].node;
			c.dst_node = E->key();
			c.dst_input = i;
			p_connections->push_back(c);
		}
	}
}

// Copies the names into an array of strings, a form scripts can take; it is bound under the public
// name get_node_list.
DVector<String> AnimationTreePlayer::_get_node_list() {
	List<StringName> names;
	get_node_list(&names);
	DVector<String> ret;
	for (List<StringName>::Element *E = names.front(); E; E = E->next())
		ret.push_back(E->get());
	return ret;
}

/* Filters, shared by the three node kinds that have one */

template <class M>
static void filter_set(M &r_filter, const NodePath &p_path, bool p_filter) {
	// Only enabled paths are kept, and disabling one erases it. That is why has() alone answers
	// whether a path is filtered and why a size of 0 means that no filter is in play.
	if (p_filter)
		r_filter[p_path] = true;
	else
		r_filter.erase(p_path);
}

// Appends to r_paths without clearing it, so a caller wanting just this filter passes an empty
// list.
template <class M>
static void filter_list(const M &p_filter, List<NodePath> *r_paths) {
	List<NodePath> keys;
	p_filter.get_key_list(&keys);
	for (List<NodePath>::Element *E = keys.front(); E; E = E->next())
		r_paths->push_back(E->get());
}

/* Animation nodes */

void AnimationTreePlayer::animation_node_set_animation(const StringName &p_node, const Ref<Animation> &p_animation) {
	FIND_NODE(NODE_ANIMATION, AnimationNode);
	n->animation = p_animation;
	// The track references belong to the old animation's tracks, so they are rebuilt before the
	// next walk.
	dirty_caches = true;
}

Ref<Animation> AnimationTreePlayer::animation_node_get_animation(const StringName &p_node) const {
	FIND_NODE_V(NODE_ANIMATION, AnimationNode, "Ref<Animation>()", Ref<Animation>());
	return n->animation;
}

void AnimationTreePlayer::animation_node_set_master_animation(const StringName &p_node, const String &p_master_animation) {
	FIND_NODE(NODE_ANIMATION, AnimationNode);
	n->from = p_master_animation;
	dirty_caches = true;
	// Without a master the name is merely kept; set_master_player looks it up later. The same
	// holds outside the tree, where _update_sources returns early and the ready notification runs
	// it again.
	if (master != NodePath())
		_update_sources();
}

String AnimationTreePlayer::animation_node_get_master_animation(const StringName &p_node) const {
	FIND_NODE_V(NODE_ANIMATION, AnimationNode, "String()", String());
	return n->from;
}

// A path filtered here is muted: the walk gives its track weight 0 in this animation, whatever
// weight comes down the branch. In one-shots and blend2 nodes a filter instead decides which input
// drives the path.
void AnimationTreePlayer::animation_node_set_filter_path(const StringName &p_node, const NodePath &p_track_path, bool p_filter) {
	FIND_NODE(NODE_ANIMATION, AnimationNode);
	filter_set(n->filter, p_track_path, p_filter);
}

bool AnimationTreePlayer::animation_node_is_path_filtered(const StringName &p_node, const NodePath &p_path) const {
	FIND_NODE_V(NODE_ANIMATION, AnimationNode, "0", false);
	return n->filter.has(p_path);
}

void AnimationTreePlayer::animation_node_set_get_filtered_paths(const StringName &p_node, List<NodePath> *r_paths) const {
	const Map<StringName, NodeBase *>::Element *E_ = node_map.find(p_node);
	ERR_FAIL_COND_TEXT(!E_, "!node_map.has(p_node)");
	ERR_FAIL_COND_TEXT(E_->get()->type != NODE_ANIMATION, "node_map[p_node]->type!=NODE_ANIMATION");
	filter_list(static_cast<const AnimationNode *>(E_->get())->filter, r_paths);
}

/* One-shots */

void AnimationTreePlayer::oneshot_node_set_fadein_time(const StringName &p_node, float p_time) {
	FIND_NODE(NODE_ONESHOT, OneShotNode);
	n->fade_in = p_time;
}

float AnimationTreePlayer::oneshot_node_get_fadein_time(const StringName &p_node) const {
	FIND_NODE_V(NODE_ONESHOT, OneShotNode, "0", 0);
	return n->fade_in;
}

void AnimationTreePlayer::oneshot_node_set_fadeout_time(const StringName &p_node, float p_time) {
	FIND_NODE(NODE_ONESHOT, OneShotNode);
	n->fade_out = p_time;
}

float AnimationTreePlayer::oneshot_node_get_fadeout_time(const StringName &p_node) const {
	FIND_NODE_V(NODE_ONESHOT, OneShotNode, "0", 0);
	return n->fade_out;
}

// In mix mode the main branch keeps its full weight while the shot is added on top. Otherwise the
// main branch gives way by the amount the shot fades in.
void AnimationTreePlayer::oneshot_node_set_mix_mode(const StringName &p_node, bool p_mix) {
	FIND_NODE(NODE_ONESHOT, OneShotNode);
	n->mix = p_mix;
}

bool AnimationTreePlayer::oneshot_node_get_mix_mode(const StringName &p_node) const {
	FIND_NODE_V(NODE_ONESHOT, OneShotNode, "0", false);
	return n->mix;
}

void AnimationTreePlayer::oneshot_node_set_autorestart(const StringName &p_node, bool p_active) {
	FIND_NODE(NODE_ONESHOT, OneShotNode);
	n->autorestart = p_active;
}

bool AnimationTreePlayer::oneshot_node_has_autorestart(const StringName &p_node) const {
	FIND_NODE_V(NODE_ONESHOT, OneShotNode, "0", false);
	return n->autorestart;
}

void AnimationTreePlayer::oneshot_node_set_autorestart_delay(const StringName &p_node, float p_time) {
	FIND_NODE(NODE_ONESHOT, OneShotNode);
	n->autorestart_delay = p_time;
}

float AnimationTreePlayer::oneshot_node_get_autorestart_delay(const StringName &p_node) const {
	FIND_NODE_V(NODE_ONESHOT, OneShotNode, "0", 0);
	return n->autorestart_delay;
}

void AnimationTreePlayer::oneshot_node_set_autorestart_random_delay(const StringName &p_node, float p_time) {
	FIND_NODE(NODE_ONESHOT, OneShotNode);
	n->autorestart_random_delay = p_time;
}

float AnimationTreePlayer::oneshot_node_get_autorestart_random_delay(const StringName &p_node) const {
	FIND_NODE_V(NODE_ONESHOT, OneShotNode, "0", 0);
	return n->autorestart_random_delay;
}

// Arms the shot for the next walk, which sets its time to 0, seeks its branch and clears start.
// Calling this while the shot is running starts it over.
void AnimationTreePlayer::oneshot_node_start(const StringName &p_node) {
	FIND_NODE(NODE_ONESHOT, OneShotNode);
	n->active = true;
	n->start = true;
}

// Ends the shot without a fade-out: from the next walk on, slot 0 alone is visited, at its full
// incoming weight.
void AnimationTreePlayer::oneshot_node_stop(const StringName &p_node) {
	FIND_NODE(NODE_ONESHOT, OneShotNode);
	n->active = false;
}

// Turns false by itself as well, when the walk finds that no time remains in the shot's branch.
bool AnimationTreePlayer::oneshot_node_is_active(const StringName &p_node) const {
	FIND_NODE_V(NODE_ONESHOT, OneShotNode, "0", false);
	return n->active;
}

// A filtered path stays with the main branch: while the shot is active the main input keeps its
// full weight for that path and the shot gets 0.
void AnimationTreePlayer::oneshot_node_set_filter_path(const StringName &p_node, const NodePath &p_filter, bool p_enable) {
	FIND_NODE(NODE_ONESHOT, OneShotNode);
	filter_set(n->filter, p_filter, p_enable);
}

bool AnimationTreePlayer::oneshot_node_is_path_filtered(const StringName &p_node, const NodePath &p_path) const {
	FIND_NODE_V(NODE_ONESHOT, OneShotNode, "0", false);
	return n->filter.has(p_path);
}

void AnimationTreePlayer::oneshot_node_set_get_filtered_paths(const StringName &p_node, List<NodePath> *r_paths) const {
	const Map<StringName, NodeBase *>::Element *E_ = node_map.find(p_node);
	ERR_FAIL_COND_TEXT(!E_, "!node_map.has(p_node)");
	ERR_FAIL_COND_TEXT(E_->get()->type != NODE_ONESHOT, "node_map[p_node]->type!=NODE_ONESHOT");
	filter_list(static_cast<const OneShotNode *>(E_->get())->filter, r_paths);
}

/* Mixes, blends, time scale and seek */

void AnimationTreePlayer::mix_node_set_amount(const StringName &p_node, float p_amount) {
	FIND_NODE(NODE_MIX, MixNode);
	n->amount = p_amount;
}

float AnimationTreePlayer::mix_node_get_amount(const StringName &p_node) const {
	FIND_NODE_V(NODE_MIX, MixNode, "0", 0);
	return n->amount;
}

void AnimationTreePlayer::blend2_node_set_amount(const StringName &p_node, float p_amount) {
	FIND_NODE(NODE_BLEND2, Blend2Node);
	n->value = p_amount;
}

float AnimationTreePlayer::blend2_node_get_amount(const StringName &p_node) const {
	FIND_NODE_V(NODE_BLEND2, Blend2Node, "0", 0);
	return n->value;
}

// A filtered path is left out of the blend: slot 0 drives it at full incoming weight whatever the
// amount is, and slot 1 gets 0.
void AnimationTreePlayer::blend2_node_set_filter_path(const StringName &p_node, const NodePath &p_filter, bool p_enable) {
	FIND_NODE(NODE_BLEND2, Blend2Node);
	filter_set(n->filter, p_filter, p_enable);
}

bool AnimationTreePlayer::blend2_node_is_path_filtered(const StringName &p_node, const NodePath &p_path) const {
	FIND_NODE_V(NODE_BLEND2, Blend2Node, "0", false);
	return n->filter.has(p_path);
}

void AnimationTreePlayer::blend2_node_set_get_filtered_paths(const StringName &p_node, List<NodePath> *r_paths) const {
	const Map<StringName, NodeBase *>::Element *E_ = node_map.find(p_node);
	ERR_FAIL_COND_TEXT(!E_, "!node_map.has(p_node)");
	ERR_FAIL_COND_TEXT(E_->get()->type != NODE_BLEND2, "node_map[p_node]->type!=NODE_BLEND2");
	filter_list(static_cast<const Blend2Node *>(E_->get())->filter, r_paths);
}

void AnimationTreePlayer::blend3_node_set_amount(const StringName &p_node, float p_amount) {
	FIND_NODE(NODE_BLEND3, Blend3Node);
	n->value = p_amount;
}

float AnimationTreePlayer::blend3_node_get_amount(const StringName &p_node) const {
	FIND_NODE_V(NODE_BLEND3, Blend3Node, "0", 0);
	return n->value;
}

void AnimationTreePlayer::blend4_node_set_amount(const StringName &p_node, const Vector2 &p_amount) {
	FIND_NODE(NODE_BLEND4, Blend4Node);
	n->value = p_amount;
}

Vector2 AnimationTreePlayer::blend4_node_get_amount(const StringName &p_node) const {
	FIND_NODE_V(NODE_BLEND4, Blend4Node, "Vector2()", Vector2());
	return n->value;
}

void AnimationTreePlayer::timescale_node_set_scale(const StringName &p_node, float p_scale) {
	FIND_NODE(NODE_TIMESCALE, TimeScaleNode);
	n->scale = p_scale;
}

float AnimationTreePlayer::timescale_node_get_scale(const StringName &p_node) const {
	FIND_NODE_V(NODE_TIMESCALE, TimeScaleNode, "0", 0);
	return n->scale;
}

// Leaves a request that the next walk through the node consumes. A negative position means that no
// request is pending, so it cannot be sought to.
void AnimationTreePlayer::timeseek_node_seek(const StringName &p_node, float p_pos) {
	FIND_NODE(NODE_TIMESEEK, TimeSeekNode);
	n->seek_pos = p_pos;
}

/* Transitions */

void AnimationTreePlayer::transition_node_set_input_count(const StringName &p_node, int p_inputs) {
	FIND_NODE(NODE_TRANSITION, TransitionNode);
	// The walk indexes the slots with current and has no case for an empty list, so a transition
	// keeps at least one input.
	ERR_FAIL_COND_SQUEEZED(p_inputs < 1);
	n->inputs.resize(p_inputs);
	n->input_data.resize(p_inputs);
	n->clamp_to_inputs();
	// Added slots start out empty, so enlarging a transition that leads to the output makes the
	// graph incomplete until the new slots are connected.
	_recompute_last_error();
}

int AnimationTreePlayer::transition_node_get_input_count(const StringName &p_node) const {
	FIND_NODE_V(NODE_TRANSITION, TransitionNode, "0", 0);
	return n->inputs.size();
}

// Deleting the last remaining input is quietly ignored, which keeps the minimum of one slot.
void AnimationTreePlayer::transition_node_delete_input(const StringName &p_node, int p_input) {
	FIND_NODE(NODE_TRANSITION, TransitionNode);
	ERR_FAIL_INDEX_SQUEEZED(p_input, n->inputs.size());
	if (n->inputs.size() <= 1)
		return;
	// Both arrays drop the same index, so that the later slots keep their own auto-advance flags
	// as they move down.
	n->inputs.remove(p_input);
	n->input_data.remove(p_input);
	n->clamp_to_inputs();
	_recompute_last_error();
}

// With the flag set, the walk moves on to the following input once the time left in this one is no
// more than the cross-fade time.
void AnimationTreePlayer::transition_node_set_input_auto_advance(const StringName &p_node, int p_input, bool p_auto_advance) {
	FIND_NODE(NODE_TRANSITION, TransitionNode);
	ERR_FAIL_INDEX_SQUEEZED(p_input, n->input_data.size());
	n->input_data[p_input].auto_advance = p_auto_advance;
}

bool AnimationTreePlayer::transition_node_has_input_auto_advance(const StringName &p_node, int p_input) const {
	FIND_NODE_V(NODE_TRANSITION, TransitionNode, "false", false);
	ERR_FAIL_INDEX_SQUEEZED_V(p_input, n->inputs.size(), false);
	return n->input_data[p_input].auto_advance;
}

void AnimationTreePlayer::transition_node_set_xfade_time(const StringName &p_node, float p_time) {
	FIND_NODE(NODE_TRANSITION, TransitionNode);
	n->xfade = p_time;
}

float AnimationTreePlayer::transition_node_get_xfade_time(const StringName &p_node) const {
	FIND_NODE_V(NODE_TRANSITION, TransitionNode, "0", 0);
	return n->xfade;
}

void AnimationTreePlayer::transition_node_set_current(const StringName &p_node, int p_current) {
	FIND_NODE(NODE_TRANSITION, TransitionNode);
	n->set_current(p_current);
}

int AnimationTreePlayer::transition_node_get_current(const StringName &p_node) const {
	FIND_NODE_V(NODE_TRANSITION, TransitionNode, "-1", -1);
	return n->current;
}

/* The walk */

void AnimationTreePlayer::_compute_weights(float *p_fallback_weight, WeightMap *p_weights, float p_coeff, const FilterMap *p_filter, float p_filtered_coeff) {
	// Scales one branch's weights by p_coeff, and the filtered paths by p_filtered_coeff. A
	// filtered path without an entry gets one made from the incoming fallback weight, so this pass
	// must come before the fallback is scaled. With fallback 0.5, p_coeff 0.25 and
	// p_filtered_coeff 1, the path is entered at 0.5 while the fallback ends at 0.125.
	if (p_filter) {
		for (const NodePath *K = p_filter->next(nullptr); K; K = p_filter->next(K)) {
			float *w = p_weights->getptr(*K);
			if ((*p_filter)[*K]) {
				if (w)
					*w *= p_filtered_coeff;
				else
					p_weights->set(*K, *p_fallback_weight * p_filtered_coeff);
			} else if (w) {
				*w *= p_coeff;
			}
		}
	}
	// The remaining entries come from filters further up the graph and scale like the rest of the
	// branch. Paths in this node's own filter were handled above and would be scaled twice.
	for (const NodePath *K = p_weights->next(nullptr); K; K = p_weights->next(K)) {
		if (p_filter && p_filter->has(*K))
			continue;
		(*p_weights)[*K] *= p_coeff;
	}
	*p_fallback_weight *= p_coeff;
}

// Visits p_node and what feeds it, and returns the time left in that branch. p_time is a step, or
// a position when p_seek is set. Weights go down: p_weights holds the paths that filters set
// apart, and p_fallback_weight covers all others. p_weights is changed in place, so a node with
// several inputs copies it first. r_prev_anim is the tail of the active list, shared by the whole
// recursion.
float AnimationTreePlayer::_process_node(const StringName &p_node, AnimationNode **r_prev_anim, float p_time, bool p_seek, float p_fallback_weight, WeightMap *p_weights) {
	ERR_FAIL_COND_V(!node_map.has(p_node), 0);
	NodeBase *nb = node_map[p_node];

	switch (nb->type) {
		case NODE_OUTPUT: {
			// The weight map of the frame begins here, empty; the first filtering node below adds
			// entries to it.
			WeightMap weights;
			return _process_node(nb->inputs[0].node, r_prev_anim, p_time, p_seek, p_fallback_weight, &weights);
		}
		case NODE_ANIMATION: {
			AnimationNode *an = static_cast<AnimationNode *>(nb);
			float rem = 0;
			if (an->animation.is_valid()) {
				// A seek sets the position and a step of 0, while normal play keeps the step,
				// because _accumulate hands it to the method tracks. A step can be negative below
				// a negative time scale; the time then stops at 0, so 0.2 with a step of -0.5
				// gives 0.
				if (p_seek) {
					an->time = p_time;
					an->step = 0;
				} else {
					an->step = p_time;
					an->time = MAX(an->time + p_time, 0.0f);
				}
				const float len = an->animation->get_length();
				if (an->animation->has_loop()) {
					// A looping time wraps into the length: with length 2, a time of 2.3 becomes
					// 0.3. An animation of length 0 has nothing to wrap into and would make the
					// modulus divide by zero.
					if (len != 0)
						an->time = (float)Math::fposmod((double)an->time, (double)len);
				} else if (an->time > len) {
					an->time = len;
				}

				// Stays true unless one track has a weight above the threshold, and _accumulate
				// then passes the node over. The time above has already moved on, so a branch
				// faded to silence keeps its place and does not jump when it is blended back in.
				an->skip = true;
				TrackRef *refs = an->tref.ptr();
				const int ref_count = an->tref.size();
				// Paths are looked at only when a filter is in play somewhere.
				const bool by_path = an->filter.size() || (p_weights && p_weights->size());
				for (int i = 0; i < ref_count; i++) {
					TrackRef &tr = refs[i];
					tr.weight = p_fallback_weight;
					if (by_path) {
						const bool *filtered = an->filter.getptr(tr.path);
						const float *w = p_weights ? p_weights->getptr(tr.path) : nullptr;
						// The animation's own filter comes first, then a weight set for the path
						// further up, and last the fallback weight.
						if (filtered && *filtered)
							tr.weight = 0;
						else if (w)
							tr.weight = *w;
					}
					if ((double)tr.weight > CMP_EPSILON_WEIGHT)
						an->skip = false;
				}
				rem = len - an->time;
			}

			// Appends in visiting order, which is also the order in which _accumulate applies the
			// animations. It matters there for rotations, which are multiplied together, and for
			// stepped values, where a later one replaces an earlier one.
			if (!*r_prev_anim)
				active_list = an;
			else
				(*r_prev_anim)->next = an;
			// The link of the previous frame is still in the record and would tie old nodes onto
			// the new list.
			an->next = nullptr;
			*r_prev_anim = an;
			return rem;
		}
		case NODE_ONESHOT: {
			OneShotNode *osn = static_cast<OneShotNode *>(nb);
			// The shot's branch is not visited at all while inactive, so its animations neither
			// advance nor join the active list.
			if (!osn->active)
				return _process_node(osn->inputs[0].node, r_prev_anim, p_time, p_seek, p_fallback_weight, p_weights);

			if (p_seek)
				osn->time = p_time;
			// A pending start wins over a seek, so the fade-in begins from 0.
			if (osn->start)
				osn->time = 0;

			float blend;
			// The blend rises with the time played and falls with the time left. With fade_in 0.5,
			// a time of 0.1 gives 0.2; with fade_out 0.4, 0.1 remaining gives 0.25. remaining is
			// what the previous walk found, so it is ignored on the starting frame, when it still
			// belongs to an earlier shot.
			if (osn->time < osn->fade_in) {
				blend = osn->fade_in > 0 ? osn->time / osn->fade_in : 0;
			} else if (!osn->start && osn->remaining < osn->fade_out) {
				blend = osn->fade_out != 0 ? osn->remaining / osn->fade_out : 1;
			} else {
				blend = 1;
			}

			const FilterMap *filter = osn->filter.size() ? &osn->filter : nullptr;
			// The shot's weights are copied before the main ones are computed, because
			// _compute_weights overwrites its arguments.
			WeightMap one_weights = *p_weights;
			float one_fallback = p_fallback_weight;
			const float main_coeff = osn->mix ? 1.0f : (float)(1.0 - (double)blend);
			// The filtered coefficients are 1 for the main branch and 0 for the shot, which leaves
			// filtered paths to the main branch.
			_compute_weights(&p_fallback_weight, p_weights, main_coeff, filter, 1.0);
			_compute_weights(&one_fallback, &one_weights, blend, filter, 0.0);

			const float main_rem = _process_node(osn->inputs[0].node, r_prev_anim, p_time, p_seek, p_fallback_weight, p_weights);
			// On the starting frame the shot's branch is sought, not stepped, so its animations
			// leave the position where an earlier shot ended.
			const float one_rem = _process_node(osn->inputs[1].node, r_prev_anim, p_time, osn->start || p_seek, one_fallback, &one_weights);

			if (osn->start) {
				osn->remaining = one_rem;
				osn->start = false;
			}
			// Under a seek the position was set above, so it is not advanced, and the shot is not
			// ended either. In normal play the shot switches itself off once its branch has no
			// time left.
			if (!p_seek) {
				osn->time += p_time;
				osn->remaining = one_rem;
				if (one_rem <= 0)
					osn->active = false;
			}
			return MAX(osn->remaining, main_rem);
		}
		// The weights are not normalised: with amount 0.5 and an incoming weight of 1, the inputs
		// get 1 and 0.5. The time left is that of slot 0 alone, so the added input does not hold
		// back a transition above.
		case NODE_MIX: {
			MixNode *mn = static_cast<MixNode *>(nb);
			WeightMap mix_weights = *p_weights;
			float mix_fallback = p_fallback_weight;
			_compute_weights(&mix_fallback, &mix_weights, mn->amount);
			const float rem = _process_node(mn->inputs[0].node, r_prev_anim, p_time, p_seek, p_fallback_weight, p_weights);
			_process_node(mn->inputs[1].node, r_prev_anim, p_time, p_seek, mix_fallback, &mix_weights);
			return rem;
		}
		case NODE_BLEND2: {
			Blend2Node *bn = static_cast<Blend2Node *>(nb);
			const FilterMap *filter = bn->filter.size() ? &bn->filter : nullptr;
			// Copied first, since the next call scales the incoming weights in place. With value
			// 0.25 and an incoming weight of 1 the inputs get 0.75 and 0.25, while a filtered path
			// gets 1 and 0.
			WeightMap second_weights = *p_weights;
			float second_fallback = p_fallback_weight;
			_compute_weights(&p_fallback_weight, p_weights, 1.0f - bn->value, filter, 1.0);
			_compute_weights(&second_fallback, &second_weights, bn->value, filter, 0.0);
			const float rem = _process_node(bn->inputs[0].node, r_prev_anim, p_time, p_seek, p_fallback_weight, p_weights);
			_process_node(bn->inputs[1].node, r_prev_anim, p_time, p_seek, second_fallback, &second_weights);
			return rem;
		}
		case NODE_BLEND3: {
			Blend3Node *bn = static_cast<Blend3Node *>(nb);
			const float v = bn->value;
			float lower, middle, upper;
			// A value of -0.3 gives lower 0.3, middle 0.7 and upper 0; 0.3 gives the mirror image.
			// The value is not clamped: 1.5 makes the middle -0.5, a weight under the threshold,
			// so that input adds nothing.
			if (v < 0) {
				lower = -v;
				middle = 1 + v;
				upper = 0;
			} else {
				lower = 0;
				middle = 1 - v;
				upper = v;
			}
			WeightMap lower_weights = *p_weights;
			WeightMap upper_weights = *p_weights;
			float lower_fallback = p_fallback_weight;
			float upper_fallback = p_fallback_weight;
			_compute_weights(&upper_fallback, &upper_weights, upper);
			_compute_weights(&p_fallback_weight, p_weights, middle);
			_compute_weights(&lower_fallback, &lower_weights, lower);
			// The middle input is visited first, so its animations come before the others in the
			// active list, and it alone supplies the time left.
			const float rem = _process_node(bn->inputs[1].node, r_prev_anim, p_time, p_seek, p_fallback_weight, p_weights);
			_process_node(bn->inputs[0].node, r_prev_anim, p_time, p_seek, lower_fallback, &lower_weights);
			_process_node(bn->inputs[2].node, r_prev_anim, p_time, p_seek, upper_fallback, &upper_weights);
			return rem;
		}
		case NODE_BLEND4: {
			Blend4Node *bn = static_cast<Blend4Node *>(nb);
			WeightMap weights1 = *p_weights;
			WeightMap weights2 = *p_weights;
			WeightMap weights3 = *p_weights;
			float fallback1 = p_fallback_weight;
			float fallback2 = p_fallback_weight;
			float fallback3 = p_fallback_weight;
			// Each pair shares out the whole incoming weight by itself. An amount of (0.25, 0.5)
			// gives the four inputs 0.75, 0.25, 0.5 and 0.5.
			_compute_weights(&p_fallback_weight, p_weights, 1.0f - bn->value.x);
			_compute_weights(&fallback1, &weights1, bn->value.x);
			_compute_weights(&fallback2, &weights2, 1.0f - bn->value.y);
			_compute_weights(&fallback3, &weights3, bn->value.y);
			const float rem0 = _process_node(bn->inputs[0].node, r_prev_anim, p_time, p_seek, p_fallback_weight, p_weights);
			_process_node(bn->inputs[1].node, r_prev_anim, p_time, p_seek, fallback1, &weights1);
			const float rem2 = _process_node(bn->inputs[2].node, r_prev_anim, p_time, p_seek, fallback2, &weights2);
			_process_node(bn->inputs[3].node, r_prev_anim, p_time, p_seek, fallback3, &weights3);
			// The first input of each pair speaks for its pair, and the longer of the two is the
			// time left.
			return MAX(rem0, rem2);
		}
		case NODE_TIMESCALE: {
			TimeScaleNode *tsn = static_cast<TimeScaleNode *>(nb);
			float rem;
			// A seek position is passed on as it is; only steps are scaled.
			if (p_seek)
				rem = _process_node(tsn->inputs[0].node, r_prev_anim, p_time, true, p_fallback_weight, p_weights);
			else
				rem = _process_node(tsn->inputs[0].node, r_prev_anim, p_time * tsn->scale, false, p_fallback_weight, p_weights);
			// A scale of 0 freezes the branch, so it never finishes, and dividing by the scale is
			// avoided. Otherwise the time left is converted to the caller's pace: 4 left at scale
			// 2 is returned as 2.
			if (tsn->scale == 0)
				return Math_INF;
			return rem / tsn->scale;
		}
		case NODE_TIMESEEK: {
			TimeSeekNode *tsn = static_cast<TimeSeekNode *>(nb);
			// A seek already coming from above takes precedence over the pending request. The
			// request is cleared in both cases, so it cannot fire on a later frame.
			if (tsn->seek_pos >= 0 && !p_seek) {
				p_time = tsn->seek_pos;
				p_seek = true;
			}
			tsn->seek_pos = -1;
			return _process_node(tsn->inputs[0].node, r_prev_anim, p_time, p_seek, p_fallback_weight, p_weights);
		}
		case NODE_TRANSITION: {
			TransitionNode *tn = static_cast<TransitionNode *>(nb);
			// Slots shrink only through the operations that clamp these, but a
			// stale index must never reach the slots.
			tn->clamp_to_inputs();
			// Taken before the incoming weights are scaled for the current input; the input being
			// faded out needs them unscaled.
			WeightMap prev_weights = *p_weights;
			float prev_fallback = p_fallback_weight;

			if (tn->prev < 0) {
				const float rem = _process_node(tn->inputs[tn->current].node, r_prev_anim, p_time, p_seek, p_fallback_weight, p_weights);
				// Moves on while xfade is still left to play, so that the cross-fade can overlap
				// the end of this input. The index wraps, so the last input leads back to 0; with
				// a single input the next one is the current one and set_current does nothing. The
				// switch shows from the next walk on.
				if (tn->input_data[tn->current].auto_advance && rem <= tn->xfade)
					tn->set_current((tn->current + 1) % tn->inputs.size());
				return rem;
			}

			// The share of the outgoing input falls from 1 to 0 as the fade runs. With xfade 0.4
			// and 0.1 left it is 0.25, and the current input gets 0.75.
			const float blend = tn->xfade != 0 ? tn->prev_xfading / tn->xfade : 1;
			_compute_weights(&p_fallback_weight, p_weights, 1.0f - blend);
			_compute_weights(&prev_fallback, &prev_weights, blend);

			float rem;
			// The first walk after a switch seeks the new input to 0, so it plays from its
			// beginning and not from where it last stopped.
			if (!p_seek && tn->switched)
				rem = _process_node(tn->inputs[tn->current].node, r_prev_anim, 0, true, p_fallback_weight, p_weights);
			else
				rem = _process_node(tn->inputs[tn->current].node, r_prev_anim, p_time, p_seek, p_fallback_weight, p_weights);
			tn->switched = false;

			// A seek goes to the current input only. The outgoing one is stepped by 0, so it holds
			// its pose, and the fade does not advance.
			if (p_seek) {
				_process_node(tn->inputs[tn->prev].node, r_prev_anim, 0, false, prev_fallback, &prev_weights);
			} else {
				_process_node(tn->inputs[tn->prev].node, r_prev_anim, p_time, false, prev_fallback, &prev_weights);
				tn->prev_xfading -= p_time;
				// The fade is over; the next walk takes the single-input path above.
				if (tn->prev_xfading < 0)
					tn->prev = -1;
			}
			return rem;
		}
		default:
			return 0;
	}
}

/* Target caches */

AnimationTreePlayer::Track *AnimationTreePlayer::_find_track(const NodePath &p_path) {
	Node *parent = get_node(base_path);
	ERR_FAIL_COND_V(!parent, NULL);

	Ref<Resource> resource;
	Node *child = parent->get_node_and_resource(p_path, resource);
	if (!child) {
		WARN_PRINTS("Animation track references unknown Node: '" + String(p_path) + "'.");
		return nullptr;
	}

	TrackKey key;
	key.id = child->get_instance_ID();
	const StringName property = p_path.get_property();
	if (property != StringName()) {
		Skeleton *skeleton = child->cast_to<Skeleton>();
		// A name that is not a bone is a property of the Skeleton itself.
		const int bone_idx = skeleton ? skeleton->find_bone(property) : -1;
		if (bone_idx >= 0)
			key.bone_idx = bone_idx;
		else
			key.property = property;
	}

	Map<TrackKey, Track *>::Element *E = track_map.find(key);
	if (!E) {
		// The record keeps the node's instance id and not its pointer, so that a node freed later
		// can be noticed by lookup.
		Track *tr = memnew(Track);
		tr->node_id = key.id;
		tr->resource = resource;
		tr->bone_idx = key.bone_idx;
		tr->property = key.property;
		E = track_map.insert(key, tr);
		// One connection per node is enough, however many of its properties or bones are targets.
		// When the node leaves the tree, the callback marks the caches for rebuilding; the
		// connection is one-shot and is made again by a later lookup.
		if (!child->is_connected(SceneStringNames::get_singleton()->exit_tree, this, "_node_removed"))
			child->connect(SceneStringNames::get_singleton()->exit_tree, this, "_node_removed", varray(child), CONNECT_ONESHOT);
	}
	return E->get();
}

// Rebuilds the track references of the animation nodes reachable from p_node. The graph must have
// passed the cycle test: an empty slot would fail the name check, and a loop would not end.
void AnimationTreePlayer::_recompute_caches(const StringName &p_node) {
	ERR_FAIL_COND(!node_map.has(p_node));
	NodeBase *nb = node_map[p_node];

	if (nb->type == NODE_ANIMATION) {
		AnimationNode *an = static_cast<AnimationNode *>(nb);
		// Cleared before anything else, since the old references point at records that
		// _clear_caches has just released.
		an->tref.clear();
		if (an->animation.is_null())
			return;
		const Ref<Animation> &a = an->animation;
		for (int i = 0; i < a->get_track_count(); i++) {
			const NodePath path = a->track_get_path(i);
			Track *tr = _find_track(path);
			// Skipped tracks leave gaps, so a reference stores its own track index instead of
			// relying on its place in the list.
			if (!tr)
				continue;
			TrackRef ref;
			ref.path = path;
			ref.local_track = i;
			ref.track = tr;
			ref.weight = 0;
			an->tref.push_back(ref);
		}
		return;
	}
	for (int i = 0; i < nb->inputs.size(); i++)
		_recompute_caches(nb->inputs[i].node);
}

// Empties the target map but leaves the references in the animation nodes, which still point at
// the old records. During play _recompute_caches must therefore follow before the next walk, as it
// does in _process_animation.
void AnimationTreePlayer::_clear_caches() {
	for (Map<TrackKey, Track *>::Element *E = track_map.front(); E; E = E->next()) {
		// A frame running below this one may still walk the old entries.
		if (frame_depth > 0)
			released_tracks.push_back(E->get());
		else
			memdelete(E->get());
	}
	track_map.clear();
}

// Bound to the exit_tree signal of the target nodes. Which node left does not matter, because the
// whole cache is rebuilt at the next frame.
void AnimationTreePlayer::_node_removed(Node *p_node) {
	(void)p_node;
	dirty_caches = true;
}

// A track that leads into a resource acts on the resource, which the record's reference keeps
// alive. Otherwise the object is looked up by id on each call, and callers must expect null once
// it has been freed.
Object *AnimationTreePlayer::_track_object(const Track &p_track) const {
	if (p_track.resource.is_valid())
		return const_cast<Resource *>(p_track.resource.ptr());
	return ObjectDB::get_instance(p_track.node_id);
}

/* The frame */

void AnimationTreePlayer::_clear_targets() {
	// Puts each target in the state that adds up from nothing: no offset, identity rotation, and a
	// scale of 0, because scales are summed as differences from 1.
	for (Map<TrackKey, Track *>::Element *E = track_map.front(); E; E = E->next()) {
		Track &t = *E->get();
		t.loc = Vector3();
		t.rot = Quat();
		t.scale = Vector3();
		if (t.property == StringName()) {
			t.value = Variant();
			continue;
		}
		Object *obj = _track_object(t);
		// The current value is read for its type alone and then zeroed, so that blending starts
		// from a zero of the type the property has.
		t.value = obj ? obj->get(t.property) : Variant();
		t.value.zero();
	}
}

// Adds the sampled tracks of the active animations to their targets, each by the weight the walk
// gave it. Nothing is written to transforms or properties here, but method tracks do call their
// objects straight away, so script code can run in the middle of this loop.
void AnimationTreePlayer::_accumulate() {
	List<int> indices;
	for (AnimationNode *an = active_list; an; an = an->next) {
		if (an->animation.is_null() || an->skip)
			continue;
		// Held for the node's whole turn: a method call may replace the
		// animation or rebuild the references.
		const Ref<Animation> anim = an->animation;
		const Vector<TrackRef> refs = an->tref;
		const float time = an->time;
		const float step = an->step;

		for (int i = 0; i < refs.size(); i++) {
			const TrackRef &tr = refs[i];
			if (!tr.track || tr.local_track < 0 || (double)tr.weight < CMP_EPSILON_WEIGHT)
				continue;
			// The animation may have lost tracks since the references were built.
			if (tr.local_track >= anim->get_track_count())
				continue;
			Track &t = *tr.track;

			switch (anim->track_get_type(tr.local_track)) {
				case Animation::TYPE_TRANSFORM: {
					Vector3 loc;
					Quat rot;
					Vector3 scale;
					// A track without keys adds nothing (its zero scale would shrink the target).
					if (anim->transform_track_interpolate(tr.local_track, time, &loc, &rot, &scale) != OK)
						continue;
					t.loc += loc * tr.weight;
					// Summing the difference from 1 lets a resting scale add nothing. A scale of 2
					// at weight 0.5 adds 0.5, which _apply_targets turns into 1.5.
					t.scale += (scale - Vector3(1, 1, 1)) * tr.weight;
					// The weight picks a point between no rotation and the sampled one, and the
					// result is multiplied on. Rotations do not commute, so the order of the
					// active list can affect the outcome.
					t.rot = t.rot * Quat().slerp(rot, tr.weight);
				} break;
				case Animation::TYPE_VALUE: {
					if (anim->value_track_get_update_mode(tr.local_track) == Animation::UPDATE_CONTINUOUS) {
						const Variant sample = anim->value_track_interpolate(tr.local_track, time);
						Variant::blend(t.value, sample, tr.weight, t.value);
					} else {
						// Stepped values cannot be blended: a track above the threshold replaces
						// the value outright with that of the key found, and the later animation
						// in the list wins. A negative index means no key was found, and the value
						// stays as it is.
						const int key = anim->track_find_key(tr.local_track, time);
						if (key >= 0)
							t.value = anim->track_get_key_value(tr.local_track, key);
					}
				} break;
				case Animation::TYPE_METHOD: {
					indices.clear();
					anim->method_track_get_key_indices(tr.local_track, time, step, &indices);
					for (List<int>::Element *F = indices.front(); F; F = F->next()) {
						const StringName method = anim->method_track_get_name(tr.local_track, F->get());
						const Vector<Variant> params = anim->method_track_get_params(tr.local_track, F->get());
						const Variant *argptrs[5];
						int argc = 0;
						// At most five arguments are passed, and the first nil ends the list:
						// parameters 1, nil, 3 make a call with one argument. The pointers lead
						// into params, which has to outlive the call.
						while (argc < 5 && argc < params.size() && params[argc].get_type() != Variant::NIL) {
							argptrs[argc] = &params[argc];
							argc++;
						}
						// Looked up at each call: an earlier call may have freed it.
						Object *obj = _track_object(t);
						if (!obj) {
							// The remaining keys of this track are dropped, and the rebuild at the
							// next frame looks the path up again.
							dirty_caches = true;
							break;
						}
						Variant::CallError err;
						obj->call(method, argptrs, argc, err);
					}
				} break;
				default: {
				}
			}
		}
	}
}

// Writes the accumulated state of the targets once all animations have been added, so that a
// target sees one blended value per frame and not the separate contributions.
void AnimationTreePlayer::_apply_targets() {
	for (Map<TrackKey, Track *>::Element *E = track_map.front(); E; E = E->next()) {
		const Track &t = *E->get();
		Object *obj = _track_object(t);
		if (!obj) {
			// Freed since the cache was built: passed over, found again next frame.
			dirty_caches = true;
			continue;
		}
		if (t.property != StringName()) {
			obj->set(t.property, t.value);
			continue;
		}
		Node *node = obj->cast_to<Node>();
		if (!node)
			continue;
		// Adds back the 1 that was taken off when the scales were accumulated, so a target without
		// scale contributions ends at scale 1.
		const Transform xform = animation_make_transform(t.loc, t.rot, t.scale + Vector3(1, 1, 1));
		animation_write_transform(node->cast_to<Spatial>(), node->cast_to<Skeleton>(), t.bone_idx, xform);
	}
}

// Frees the node and track records set aside during frames. It must run only when no frame is in
// progress, since the active list and the copied references may still lead to them.
void AnimationTreePlayer::_free_released() {
	while (released_nodes.size()) {
		memdelete(released_nodes.front()->get());
		released_nodes.erase(released_nodes.front());
	}
	while (released_tracks.size()) {
		memdelete(released_tracks.front()->get());
		released_tracks.erase(released_tracks.front());
	}
}

void AnimationTreePlayer::_process_animation(float p_delta) {
	// An incomplete or cyclic graph is not played at all, because the walk relies on filled slots
	// and an end to the recursion.
	if (last_error != CONNECT_OK)
		return;

	// The tracks' setters and methods may free the player: its deletion
	// waits for the frame, which goes on with it whole.
	ObjectBusy busy(this);
	// Raised before the caches are cleared, so that a frame started from within another one sets
	// the old track records aside instead of freeing them under the outer frame.
	frame_depth++;
	if (dirty_caches) {
		_clear_caches();
		_recompute_caches(out_name);
		// Reset before the walk and the writes, so that a change made by a setter or method during
		// this frame is kept for the next one.
		dirty_caches = false;
	}

	active_list = nullptr;
	AnimationNode *prev = nullptr;
	// A pending reset replaces this frame's step with a seek to 0 through the whole graph, and
	// p_delta is dropped.
	if (reset_request) {
		_process_node(out_name, &prev, 0, true);
		reset_request = false;
	} else {
		_process_node(out_name, &prev, p_delta);
	}

	// The walk has fixed times and weights, so the targets can be zeroed, summed and written, in
	// this order. The clear also has to follow the cache rebuild, because it runs over the target
	// map.
	_clear_targets();
	_accumulate();
	_apply_targets();

	frame_depth--;
	if (frame_depth == 0) {
		// The list named records that may be released now.
		active_list = nullptr;
		_free_released();
	}
}

/* Playback */

void AnimationTreePlayer::_set_process(bool p_process, bool p_force) {
	// Does nothing when the state is unchanged, unless p_force is set for a caller that has
	// already stored the new state.
	if (processing == p_process && !p_force)
		return;
	// Switches only the kind of processing the current mode uses. Changing the mode therefore
	// takes a switch-off before it and a switch-on after it.
	switch (animation_process_mode) {
		case ANIMATION_PROCESS_FIXED:
			set_fixed_process(p_process && active);
			break;
		case ANIMATION_PROCESS_IDLE:
			set_process(p_process && active);
			break;
	}
	processing = p_process;
}

void AnimationTreePlayer::set_active(bool p_active) {
	if (active == p_active)
		return;
	active = p_active;
	processing = active;
	// Activating starts the graph from time 0 at the next frame, and deactivating withdraws a
	// pending reset.
	reset_request = p_active;
	// Forced, because processing was set to the new value just above and the call would otherwise
	// see no change.
	_set_process(processing, true);
}

bool AnimationTreePlayer::is_active() const {
	return active;
}

void AnimationTreePlayer::set_base_path(const NodePath &p_path) {
	base_path = p_path;
	// Track paths are resolved relative to this node, so the targets must be looked up again.
	dirty_caches = true;
}

NodePath AnimationTreePlayer::get_base_path() const {
	return base_path;
}

void AnimationTreePlayer::set_master_player(const NodePath &p_path) {
	if (p_path == master)
		return;
	master = p_path;
	_update_sources();
	dirty_caches = true;
}

NodePath AnimationTreePlayer::get_master_player() const {
	return master;
}

// Fetches animations by name from the master player. Outside the tree it does nothing, and the
// ready notification calls it again. A master that is missing or is not an AnimationPlayer is
// forgotten, along with an error. The track caches are not marked here; the callers do that.
void AnimationTreePlayer::_update_sources() {
	if (master == NodePath() || !is_inside_tree())
		return;

	Node *m = get_node(master);
	if (!m) {
		master = NodePath();
		ERR_FAIL_COND(!m);
	}
	AnimationPlayer *ap = m->cast_to<AnimationPlayer>();
	if (!ap) {
		master = NodePath();
		ERR_FAIL_COND(!ap);
	}

	for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
		if (E->get()->type != NODE_ANIMATION)
			continue;
		AnimationNode *an = static_cast<AnimationNode *>(E->get());
		// A node without a master animation name keeps the animation it was given directly.
		if (an->from == "")
			continue;
		an->animation = ap->get_animation(an->from);
	}
}

void AnimationTreePlayer::set_animation_process_mode(AnimationProcessMode p_mode) {
	// Any other value would withdraw both kinds of processing for good.
	ERR_FAIL_COND(p_mode != ANIMATION_PROCESS_FIXED && p_mode != ANIMATION_PROCESS_IDLE);
	if (animation_process_mode == p_mode)
		return;
	// Processing is stopped under the old mode before the mode changes; afterwards _set_process
	// would address only the new kind and leave the old one running.
	if (processing) {
		_set_process(false);
		animation_process_mode = p_mode;
		_set_process(true);
	} else {
		animation_process_mode = p_mode;
	}
}

AnimationTreePlayer::AnimationProcessMode AnimationTreePlayer::get_animation_process_mode() const {
	return animation_process_mode;
}

// Runs one frame at once by p_time, whether or not the player is active, so the graph can be
// driven by hand.
void AnimationTreePlayer::advance(float p_time) {
	_process_animation(p_time);
}

// Takes effect at the next frame, when the graph is sought to 0.
void AnimationTreePlayer::reset() {
	reset_request = true;
}

// For changes the player is not told about, such as tracks added to an animation it already uses.
void AnimationTreePlayer::recompute_caches() {
	dirty_caches = true;
}

void AnimationTreePlayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			// Makes sure that a player which is not playing receives no process notifications.
			if (!processing) {
				set_fixed_process(false);
				set_process(false);
			}
		} break;
		case NOTIFICATION_READY: {
			// The nodes named by the base, master and track paths may not have been reachable
			// before now, so the targets are resolved afresh and the master's animations fetched.
			dirty_caches = true;
			if (master != NodePath())
				_update_sources();
		} break;
		case NOTIFICATION_FIXED_PROCESS: {
			if (animation_process_mode != ANIMATION_PROCESS_IDLE && processing)
				_process_animation(get_fixed_process_delta_time());
		} break;
		case NOTIFICATION_PROCESS: {
			if (animation_process_mode != ANIMATION_PROCESS_FIXED && processing)
				_process_animation(get_process_delta_time());
		} break;
	}
}

/* Stored form */

Dictionary AnimationTreePlayer::_get_data() const {
	// Builds the dictionary that _set_data reads back. The output node is in the list as well,
	// since its position is stored, and types go by name, so the names in node_type_names are part
	// of the format.
	Array nodes;
	for (const Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next()) {
		const NodeBase *nb = E->get();
		Dictionary d;
		d["id"] = String(E->key());
		d["pos"] = nb->pos;
		d["type"] = node_type_names[nb->type];

		Array filter;
		switch (nb->type) {
			case NODE_ANIMATION: {
				const AnimationNode *an = static_cast<const AnimationNode *>(nb);
				// While a master is set, the name is stored and not the animation, which is
				// fetched again from the master after loading.
				if (master != NodePath() && an->from != "")
					d["from"] = an->from;
				else
					d["animation"] = an->animation;
				List<NodePath> paths;
				filter_list(an->filter, &paths);
				for (List<NodePath>::Element *F = paths.front(); F; F = F->next())
					filter.push_back(F->get());
				d["filter"] = filter;
			} break;
			case NODE_ONESHOT: {
				const OneShotNode *osn = static_cast<const OneShotNode *>(nb);
				d["fade_in"] = osn->fade_in;
				d["fade_out"] = osn->fade_out;
				d["mix"] = osn->mix;
				d["autorestart"] = osn->autorestart;
				d["autorestart_delay"] = osn->autorestart_delay;
				d["autorestart_random_delay"] = osn->autorestart_random_delay;
				List<NodePath> paths;
				filter_list(osn->filter, &paths);
				for (List<NodePath>::Element *F = paths.front(); F; F = F->next())
					filter.push_back(F->get());
				d["filter"] = filter;
			} break;
			case NODE_MIX: d["mix"] = static_cast<const MixNode *>(nb)->amount; break;
			case NODE_BLEND2: {
				const Blend2Node *bn = static_cast<const Blend2Node *>(nb);
				d["blend"] = bn->value;
				List<NodePath> paths;
				filter_list(bn->filter, &paths);
				for (List<NodePath>::Element *F = paths.front(); F; F = F->next())
					filter.push_back(F->get());
				d["filter"] = filter;
			} break;
			case NODE_BLEND3: d["blend"] = static_cast<const Blend3Node *>(nb)->value; break;
			case NODE_BLEND4: d["blend"] = static_cast<const Blend4Node *>(nb)->value; break;
			case NODE_TIMESCALE: d["scale"] = static_cast<const TimeScaleNode *>(nb)->scale; break;
			case NODE_TRANSITION: {
				const TransitionNode *tn = static_cast<const TransitionNode *>(nb);
				d["xfade"] = tn->xfade;
				Array transitions;
				for (int i = 0; i < tn->input_data.size(); i++) {
					Dictionary t;
					t["auto_advance"] = tn->input_data[i].auto_advance;
					transitions.push_back(t);
				}
				// There is one entry for each input, so the length of this array also records the
				// number of inputs.
				d["transitions"] = transitions;
			} break;
			default: {
			}
		}
		nodes.push_back(d);
	}

	List<Connection> connections;
	get_connection_list(&connections);
	Array conns;
	// Connections are stored flat, three entries each: source, destination, slot. Two connections
	// make six entries.
	conns.resize(connections.size() * 3);
	int idx = 0;
	for (List<Connection>::Element *E = connections.front(); E; E = E->next()) {
		conns[idx++] = String(E->get().src_node);
		conns[idx++] = String(E->get().dst_node);
		conns[idx++] = E->get().dst_input;
	}

	Dictionary data;
	data["nodes"] = nodes;
	data["connections"] = conns;
	data["active"] = active;
	data["master"] = master;
	return data;
}

// Adds each stored path through the given member setter, so that the three node kinds with a
// filter share one loader.
static void filter_load(const Variant &p_filter, AnimationTreePlayer *p_player, void (AnimationTreePlayer::*p_setter)(const StringName &, const NodePath &, bool), const StringName &p_id) {
	const Array paths = p_filter;
	for (int i = 0; i < paths.size(); i++)
		(p_player->*p_setter)(p_id, paths[i], true);
}

// Rebuilds the graph in the order its parts depend on: nodes, then connections, then activity and
// master. Data that is not a dictionary is treated as an empty one.
bool AnimationTreePlayer::_set_data(const Variant &p_data) {
	const Dictionary data = p_data.get_type() == Variant::DICTIONARY ? (Dictionary)p_data : Dictionary();

	const Array nodes = data.get_valid("nodes");
	for (int i = 0; i < nodes.size(); i++) {
		const Dictionary d = nodes[i];
		const StringName id = d.get_valid("id");
		const Vector2 pos = d.get_valid("pos");
		const String type_name = d.get_valid("type");

		int nt = 0;
		while (nt < NODE_MAX && type_name != node_type_names[nt])
			nt++;
		// The search ran off the end of the names, so the type is unknown and loading stops before
		// the number is used as a NodeType.
		ERR_FAIL_COND_SQUEEZED_V(nt == NODE_MAX, false);

		// The output exists since construction and add_node refuses its type, so only its position
		// is restored.
		if (nt != NODE_OUTPUT)
			add_node((NodeType)nt, id);
		node_set_pos(id, pos);

		switch (nt) {
			case NODE_ANIMATION: {
				if (d.has("from"))
					animation_node_set_master_animation(id, d.get_valid("from"));
				else
					animation_node_set_animation(id, d.get_valid("animation"));
				filter_load(d.get_valid("filter"), this, &AnimationTreePlayer::animation_node_set_filter_path, id);
			} break;
			case NODE_ONESHOT: {
				oneshot_node_set_fadein_time(id, d.get_valid("fade_in"));
				oneshot_node_set_fadeout_time(id, d.get_valid("fade_out"));
				oneshot_node_set_mix_mode(id, d.get_valid("mix"));
				oneshot_node_set_autorestart(id, d.get_valid("autorestart"));
				oneshot_node_set_autorestart_delay(id, d.get_valid("autorestart_delay"));
				oneshot_node_set_autorestart_random_delay(id, d.get_valid("autorestart_random_delay"));
				filter_load(d.get_valid("filter"), this, &AnimationTreePlayer::oneshot_node_set_filter_path, id);
			} break;
			case NODE_MIX: mix_node_set_amount(id, d.get_valid("mix")); break;
			case NODE_BLEND2: {
				blend2_node_set_amount(id, d.get_valid("blend"));
				filter_load(d.get_valid("filter"), this, &AnimationTreePlayer::blend2_node_set_filter_path, id);
			} break;
			case NODE_BLEND3: blend3_node_set_amount(id, d.get_valid("blend")); break;
			case NODE_BLEND4: blend4_node_set_amount(id, d.get_valid("blend")); break;
			case NODE_TIMESCALE: timescale_node_set_scale(id, d.get_valid("scale")); break;
			case NODE_TRANSITION: {
				transition_node_set_xfade_time(id, d.get_valid("xfade"));
				const Array transitions = d.get_valid("transitions");
				// The slots must exist before their flags can be set here and before the
				// connections below can name them.
				transition_node_set_input_count(id, transitions.size());
				for (int j = 0; j < transitions.size(); j++) {
					const Dictionary t = transitions[j];
					transition_node_set_input_auto_advance(id, j, t.get_valid("auto_advance"));
				}
			} break;
			default: {
			}
		}
	}

	const Array connections = data.get_valid("connections");
	// A length that is not a multiple of three would make the loop read past the last complete
	// connection.
	ERR_FAIL_COND_SQUEEZED_V(connections.size() % 3, false);
	for (int i = 0; i < connections.size(); i += 3)
		connect(StringName(connections[i]), StringName(connections[i + 1]), (int)connections[i + 2]);

	set_active(data.get_valid("active"));
	// Comes after the nodes, whose master animation names have to be in place for _update_sources
	// to resolve them.
	set_master_player(data.get_valid("master"));
	return true;
}

// Handles the properties that are not registered in _bind_methods; false tells the caller that the
// name is not one of them.
bool AnimationTreePlayer::_set(const StringName &p_name, const Variant &p_value) {
	const String name = p_name;
	if (name == "base_path") {
		set_base_path(p_value);
		return true;
	}
	if (name == "master_player") {
		set_master_player(p_value);
		return true;
	}
	if (name == "playback/active") {
		set_active(p_value);
		return true;
	}
	if (name == "data")
		return _set_data(p_value);
	return false;
}

bool AnimationTreePlayer::_get(const StringName &p_name, Variant &r_ret) const {
	const String name = p_name;
	if (name == "base_path") {
		r_ret = base_path;
		return true;
	}
	if (name == "master_player") {
		r_ret = master;
		return true;
	}
	if (name == "playback/active") {
		r_ret = active;
		return true;
	}
	if (name == "data") {
		r_ret = _get_data();
		return true;
	}
	return false;
}

void AnimationTreePlayer::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::NODE_PATH, "base_path"));
	p_list->push_back(PropertyInfo(Variant::NODE_PATH, "master_player"));
	// Kept out of the editor's property list but still saved with the scene. Whether the player is
	// active is saved inside this dictionary, so playback/active is not listed separately.
	p_list->push_back(PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR));
}

/* Script interface */

void AnimationTreePlayer::_bind_methods() {
	// Not meant for scripts: _find_track connects exit_tree to this method by name, which needs it
	// to be registered.
	ObjectTypeDB::bind_method("_node_removed", &AnimationTreePlayer::_node_removed);

	ObjectTypeDB::bind_method("add_node", &AnimationTreePlayer::add_node);
	ObjectTypeDB::bind_method("node_exists", &AnimationTreePlayer::node_exists);
	ObjectTypeDB::bind_method("node_rename", &AnimationTreePlayer::node_rename);
	ObjectTypeDB::bind_method("node_get_type", &AnimationTreePlayer::node_get_type);
	ObjectTypeDB::bind_method("node_get_input_count", &AnimationTreePlayer::node_get_input_count);
	ObjectTypeDB::bind_method("node_get_input_source", &AnimationTreePlayer::node_get_input_source);

	ObjectTypeDB::bind_method("animation_node_set_animation", &AnimationTreePlayer::animation_node_set_animation);
	ObjectTypeDB::bind_method("animation_node_get_animation:Animation", &AnimationTreePlayer::animation_node_get_animation);
	ObjectTypeDB::bind_method("animation_node_set_master_animation", &AnimationTreePlayer::animation_node_set_master_animation);
	ObjectTypeDB::bind_method("animation_node_get_master_animation", &AnimationTreePlayer::animation_node_get_master_animation);
	ObjectTypeDB::bind_method("animation_node_set_filter_path", &AnimationTreePlayer::animation_node_set_filter_path);

	ObjectTypeDB::bind_method("oneshot_node_set_fadein_time", &AnimationTreePlayer::oneshot_node_set_fadein_time);
	ObjectTypeDB::bind_method("oneshot_node_get_fadein_time", &AnimationTreePlayer::oneshot_node_get_fadein_time);
	ObjectTypeDB::bind_method("oneshot_node_set_fadeout_time", &AnimationTreePlayer::oneshot_node_set_fadeout_time);
	ObjectTypeDB::bind_method("oneshot_node_get_fadeout_time", &AnimationTreePlayer::oneshot_node_get_fadeout_time);
	ObjectTypeDB::bind_method("oneshot_node_set_autorestart", &AnimationTreePlayer::oneshot_node_set_autorestart);
	ObjectTypeDB::bind_method("oneshot_node_set_autorestart_delay", &AnimationTreePlayer::oneshot_node_set_autorestart_delay);
	ObjectTypeDB::bind_method("oneshot_node_set_autorestart_random_delay", &AnimationTreePlayer::oneshot_node_set_autorestart_random_delay);
	ObjectTypeDB::bind_method("oneshot_node_has_autorestart", &AnimationTreePlayer::oneshot_node_has_autorestart);
	ObjectTypeDB::bind_method("oneshot_node_get_autorestart_delay", &AnimationTreePlayer::oneshot_node_get_autorestart_delay);
	ObjectTypeDB::bind_method("oneshot_node_get_autorestart_random_delay", &AnimationTreePlayer::oneshot_node_get_autorestart_random_delay);
	ObjectTypeDB::bind_method("oneshot_node_start", &AnimationTreePlayer::oneshot_node_start);
	ObjectTypeDB::bind_method("oneshot_node_stop", &AnimationTreePlayer::oneshot_node_stop);
	ObjectTypeDB::bind_method("oneshot_node_is_active", &AnimationTreePlayer::oneshot_node_is_active);
	ObjectTypeDB::bind_method("oneshot_node_set_filter_path", &AnimationTreePlayer::oneshot_node_set_filter_path);

	ObjectTypeDB::bind_method("mix_node_set_amount", &AnimationTreePlayer::mix_node_set_amount);
	ObjectTypeDB::bind_method("mix_node_get_amount", &AnimationTreePlayer::mix_node_get_amount);
	ObjectTypeDB::bind_method("blend2_node_set_amount", &AnimationTreePlayer::blend2_node_set_amount);
	ObjectTypeDB::bind_method("blend2_node_get_amount", &AnimationTreePlayer::blend2_node_get_amount);
	ObjectTypeDB::bind_method("blend2_node_set_filter_path", &AnimationTreePlayer::blend2_node_set_filter_path);
	ObjectTypeDB::bind_method("blend3_node_set_amount", &AnimationTreePlayer::blend3_node_set_amount);
	ObjectTypeDB::bind_method("blend3_node_get_amount", &AnimationTreePlayer::blend3_node_get_amount);
	ObjectTypeDB::bind_method("blend4_node_set_amount", &AnimationTreePlayer::blend4_node_set_amount);
	ObjectTypeDB::bind_method("blend4_node_get_amount", &AnimationTreePlayer::blend4_node_get_amount);
	ObjectTypeDB::bind_method("timescale_node_set_scale", &AnimationTreePlayer::timescale_node_set_scale);
	ObjectTypeDB::bind_method("timescale_node_get_scale", &AnimationTreePlayer::timescale_node_get_scale);
	ObjectTypeDB::bind_method("timeseek_node_seek", &AnimationTreePlayer::timeseek_node_seek);

	ObjectTypeDB::bind_method("transition_node_set_input_count", &AnimationTreePlayer::transition_node_set_input_count);
	ObjectTypeDB::bind_method("transition_node_get_input_count", &AnimationTreePlayer::transition_node_get_input_count);
	ObjectTypeDB::bind_method("transition_node_delete_input", &AnimationTreePlayer::transition_node_delete_input);
	ObjectTypeDB::bind_method("transition_node_set_input_auto_advance", &AnimationTreePlayer::transition_node_set_input_auto_advance);
	ObjectTypeDB::bind_method("transition_node_has_input_auto_advance", &AnimationTreePlayer::transition_node_has_input_auto_advance);
	ObjectTypeDB::bind_method("transition_node_set_xfade_time", &AnimationTreePlayer::transition_node_set_xfade_time);
	ObjectTypeDB::bind_method("transition_node_get_xfade_time", &AnimationTreePlayer::transition_node_get_xfade_time);
	ObjectTypeDB::bind_method("transition_node_set_current", &AnimationTreePlayer::transition_node_set_current);
	ObjectTypeDB::bind_method("transition_node_get_current", &AnimationTreePlayer::transition_node_get_current);

	ObjectTypeDB::bind_method("node_set_pos", &AnimationTreePlayer::node_set_pos);
	ObjectTypeDB::bind_method("node_get_pos", &AnimationTreePlayer::node_get_pos);
	ObjectTypeDB::bind_method("remove_node", &AnimationTreePlayer::remove_node);
	ObjectTypeDB::bind_method("connect", &AnimationTreePlayer::connect);
	ObjectTypeDB::bind_method("is_connected", &AnimationTreePlayer::is_connected);
	ObjectTypeDB::bind_method("disconnect", &AnimationTreePlayer::disconnect);

	ObjectTypeDB::bind_method("set_active", &AnimationTreePlayer::set_active);
	ObjectTypeDB::bind_method("is_active", &AnimationTreePlayer::is_active);
	ObjectTypeDB::bind_method("set_base_path", &AnimationTreePlayer::set_base_path);
	ObjectTypeDB::bind_method("get_base_path", &AnimationTreePlayer::get_base_path);
	ObjectTypeDB::bind_method("set_master_player", &AnimationTreePlayer::set_master_player);
	ObjectTypeDB::bind_method("get_master_player", &AnimationTreePlayer::get_master_player);
	// Binds the variant that returns an array, because the public one fills a native list passed
	// by pointer.
	ObjectTypeDB::bind_method("get_node_list", &AnimationTreePlayer::_get_node_list);
	ObjectTypeDB::bind_method("set_animation_process_mode", &AnimationTreePlayer::set_animation_process_mode);
	ObjectTypeDB::bind_method("get_animation_process_mode", &AnimationTreePlayer::get_animation_process_mode);
	ObjectTypeDB::bind_method("advance", &AnimationTreePlayer::advance);
	ObjectTypeDB::bind_method("reset", &AnimationTreePlayer::reset);
	ObjectTypeDB::bind_method("recompute_caches", &AnimationTreePlayer::recompute_caches);

	// The labels stand for the values 0 and 1 in that order, so they must follow the order of the
	// process mode constants.
	ObjectTypeDB::add_property("AnimationTreePlayer", PropertyInfo(Variant::INT, "playback/process_mode", PROPERTY_HINT_ENUM, "Fixed,Idle"), "set_animation_process_mode", "get_animation_process_mode");

	ObjectTypeDB::bind_integer_constant("AnimationTreePlayer", "NODE_OUTPUT", NODE_OUTPUT);
	ObjectTypeDB::bind_integer_constant("AnimationTreePlayer", "NODE_ANIMATION", NODE_ANIMATION);
	ObjectTypeDB::bind_integer_constant("AnimationTreePlayer", "NODE_ONESHOT", NODE_ONESHOT);
	ObjectTypeDB::bind_integer_constant("AnimationTreePlayer", "NODE_MIX", NODE_MIX);
	ObjectTypeDB::bind_integer_constant("AnimationTreePlayer", "NODE_BLEND2", NODE_BLEND2);
	ObjectTypeDB::bind_integer_constant("AnimationTreePlayer", "NODE_BLEND3", NODE_BLEND3);
	ObjectTypeDB::bind_integer_constant("AnimationTreePlayer", "NODE_BLEND4", NODE_BLEND4);
	ObjectTypeDB::bind_integer_constant("AnimationTreePlayer", "NODE_TIMESCALE", NODE_TIMESCALE);
	ObjectTypeDB::bind_integer_constant("AnimationTreePlayer", "NODE_TIMESEEK", NODE_TIMESEEK);
	ObjectTypeDB::bind_integer_constant("AnimationTreePlayer", "NODE_TRANSITION", NODE_TRANSITION);
}

AnimationTreePlayer::AnimationTreePlayer() {
	out = memnew(NodeOut);
	out->pos = Vector2(40, 40);
	// The output is filed in the map like other nodes, so lookups by name find it and the
	// destructor frees it together with them.
	node_map[out_name] = out;
}

// Frees the nodes still in the map, the output among them, then the targets. _free_released comes
// last, so that it also takes records that _clear_caches may have set aside.
AnimationTreePlayer::~AnimationTreePlayer() {
	for (Map<StringName, NodeBase *>::Element *E = node_map.front(); E; E = E->next())
		memdelete(E->get());
	_clear_caches();
	_free_released();
}
