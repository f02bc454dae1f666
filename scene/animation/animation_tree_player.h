/* AnimationTreePlayer: a graph of typed nodes that mixes the animations of
 * its animation nodes and writes the weighted sum onto the nodes, bones and
 * properties under its base path. The player owns every node record; the
 * graph plays only while its connection check passes (last_error is
 * CONNECT_OK). Targets are cached by instance id and resolved at each write,
 * and whatever a frame releases (records, animations, caches) lives on until
 * the frame ends. */
#ifndef ANIMATION_TREE_PLAYER_H
#define ANIMATION_TREE_PLAYER_H

#include "core/hash_map.h"
#include "core/list.h"
#include "core/map.h"
#include "scene/main/node.h"
#include "scene/resources/animation.h"

// Records refer to each other by name and are looked up in node_map, never by stored pointers. A
// frame walks from a node to its sources with _process_node, passing time and weights along and
// chaining the animation nodes into active_list; their tracks are then summed in shared Track
// entries before anything is written to the scene.
class AnimationTreePlayer : public Node {
	// The macro leaves the access level at private, so the public label after it is needed.
	OBJ_TYPE(AnimationTreePlayer, Node);

public:
	enum NodeType : int {
		NODE_OUTPUT = 0,
		NODE_ANIMATION = 1,
		NODE_ONESHOT = 2,
		NODE_MIX = 3,
		NODE_BLEND2 = 4,
		NODE_BLEND3 = 5,
		NODE_BLEND4 = 6,
		NODE_TIMESCALE = 7,
		NODE_TIMESEEK = 8,
		NODE_TRANSITION = 9,
		// Equals the number of types above, so valid types run from 0 to 9. A type added at the
		// end takes 10 and moves this to 11.
		NODE_MAX = 10,
	};

	enum ConnectError : int {
		CONNECT_OK = 0,
		CONNECT_INCOMPLETE = 1,
		CONNECT_CYCLE = 2,
	};

	// Fixed follows the physics step; idle follows the frame, whose length varies.
	enum AnimationProcessMode : int {
		ANIMATION_PROCESS_FIXED = 0,
		ANIMATION_PROCESS_IDLE = 1,
	};

	struct Connection {
		StringName src_node;
		StringName dst_node;
		int dst_input = 0;
	};

private:
	/* Paths hash by their interned pieces, not by their text. */
	struct PathHasher {
		static _FORCE_INLINE_ uint32_t hash(const NodePath &p_path) { return p_path.hash(); }
	};
	typedef HashMap<NodePath, bool, PathHasher> FilterMap;
	// Holds weights only for paths that need their own; other paths use the fallback weight that
	// travels beside the map.
	typedef HashMap<NodePath, float, PathHasher> WeightMap;

	// Identifies a target, so tracks of different animations that drive the same thing share one
	// Track and their weights add up there.
	struct TrackKey {
		uint32_t id = 0;
		StringName property;
		int bone_idx = -1;

		// Compares id, then bone, then property, so keys are equal only when all three match. With
		// id 5 on both sides, bone 2 sorts before bone 3 without looking at property, and -1 (no
		// bone) sorts before bone 0. StringName orders by its interned pointer, so the order is
		// not alphabetical.
		bool operator<(const TrackKey &p_right) const {
			if (id != p_right.id)
				return id < p_right.id;
			if (bone_idx != p_right.bone_idx)
				return bone_idx < p_right.bone_idx;
			return property < p_right.property;
		}
	};

	/* One target. The node is held by its instance id and looked up at each
	 * use, so a freed node is passed over instead of touched. */
	struct Track {
		uint32_t node_id = 0;
		Ref<Resource> resource; // receives the values when the path names one
		int bone_idx = -1;
		StringName property;
		// These four hold the running sum of a frame. They must be cleared before the next one, or
		// the old pose would be added to the new.
		Vector3 loc;
		Quat rot;
		Vector3 scale;
		Variant value;
	};

	struct TrackRef {
		NodePath path; // the track's, for the weight maps and filters
		int local_track = -1;
		// Borrowed from track_map; it dangles if the entry is deleted while this reference
		// remains.
		Track *track = nullptr;
		float weight = 0;
	};

	// Edges are stored only on the receiving side, so finding what a node feeds, as a rename or
	// removal must, means searching the inputs of the other records.
	struct Input {
		StringName node;
	};

	struct NodeBase {
		// Mark for the cycle walk. It lives in the record, so a value left from an earlier walk
		// persists until it is cleared.
		bool cycletest = false;
		// Starts as NODE_OUTPUT in every record, so each other kind must overwrite it before code
		// picks a cast by type.
		NodeType type = NODE_OUTPUT;
		Vector2 pos;
		Vector<Input> inputs;

		// Virtual because node_map holds base pointers; deleting a derived record through one must
		// also destroy its maps, strings and references.
		virtual ~NodeBase() {}
	};

	struct NodeOut : public NodeBase {
		NodeOut();
	};

	struct AnimationNode : public NodeBase {
		Ref<Animation> animation;
		String from;
		FilterMap filter;
		float time = 0;
		float step = 0;
		bool skip = false;
		// Link for active_list. There is one per record, so a record can stand in the list only
		// once; linking it again would cut the list or close it into a loop.
		AnimationNode *next = nullptr;
		Vector<TrackRef> tref;

		AnimationNode();
	};

	struct OneShotNode : public NodeBase {
		bool active = false;
		bool start = false;
		float fade_in = 0;
		float fade_out = 0;
		bool autorestart = false;
		float autorestart_delay = 1.0;
		float autorestart_random_delay = 0;
		bool mix = false;
		FilterMap filter;
		float time = 0;
		float remaining = 0;

		OneShotNode();
	};

	struct MixNode : public NodeBase {
		float amount = 0;
		MixNode();
	};

	struct Blend2Node : public NodeBase {
		float value = 0;
		FilterMap filter;
		Blend2Node();
	};

	struct Blend3Node : public NodeBase {
		float value = 0;
		Blend3Node();
	};

	struct Blend4Node : public NodeBase {
		Vector2 value;
		Blend4Node();
	};

	struct TimeScaleNode : public NodeBase {
		float scale = 1.0;
		TimeScaleNode();
	};

	struct TimeSeekNode : public NodeBase {
		// Negative means no seek is waiting. Zero cannot serve for that, since it is a valid
		// position.
		float seek_pos = -1.0;
		TimeSeekNode();
	};

	struct TransitionNode : public NodeBase {
		struct InputData {
			bool auto_advance = false;
		};
		// Runs parallel to inputs: entry i belongs to slot i, so both must be resized and erased
		// together.
		Vector<InputData> input_data;
		float xfade = 0;
		int current = 0;
		// -1 means there is no earlier input to fade from; check it before using it as an index.
		int prev = -1;
		float prev_xfading = 0;
		bool switched = false;

		// Writing current directly would leave prev, prev_xfading and switched describing the
		// previous change.
		void set_current(int p_current);
		/* After the slots shrank: current and prev name slots that exist. */
		void clamp_to_inputs();
		TransitionNode();
	};

	Map<StringName, NodeBase *> node_map;
	const StringName out_name = "out";
	NodeOut *out = nullptr;
	// Starts as incomplete, so a new graph stays still until a check has passed.
	ConnectError last_error = CONNECT_INCOMPLETE;
	bool dirty_caches = true;

	// The default path leads to the parent node.
	NodePath base_path = NodePath("..");
	NodePath master;
	bool active = false;
	bool processing = false;
	AnimationProcessMode animation_process_mode = ANIMATION_PROCESS_IDLE;
	bool reset_request = true;
	// Head of the chain through AnimationNode::next. It borrows its records from node_map and owns
	// none.
	AnimationNode *active_list = nullptr;
	Map<TrackKey, Track *> track_map; // owns its entries

	/* Depth of the frames running (a method track may call advance); while
	 * above 0, released records and caches wait in these lists. */
	int frame_depth = 0;
	// If a method track calls advance, the depth goes from 1 to 2; the inner frame's end brings it
	// back to 1 and these lists must still wait, since the outer frame may hold pointers to their
	// entries.
	List<NodeBase *> released_nodes;
	List<Track *> released_tracks;

	ConnectError _cycle_test(const StringName &p_at_node, int p_depth = 0);
	// last_error is a stored verdict, so every change to nodes or edges has to be followed by
	// this.
	void _recompute_last_error();
	void _release_node(NodeBase *p_node);
	void _free_released();

	static void _compute_weights(float *p_fallback_weight, WeightMap *p_weights, float p_coeff, const FilterMap *p_filter = nullptr, float p_filtered_coeff = 0);
	// Recurses through the inputs, so it ends only on a graph without cycles. r_prev_anim is a
	// pointer to a pointer so that each animation node reached can append itself and become the
	// new tail. With p_weights null, only the fallback weight applies.
	float _process_node(const StringName &p_node, AnimationNode **r_prev_anim, float p_time, bool p_seek = false, float p_fallback_weight = 1.0, WeightMap *p_weights = nullptr);

	Track *_find_track(const NodePath &p_path);
	void _recompute_caches(const StringName &p_node);
	// TrackRefs point into track_map, so they have to be dropped together with its entries.
	void _clear_caches();
	void _process_animation(float p_delta);
	// Clearing, accumulating and applying depend on that order: applying before all animations are
	// summed would write a partial pose.
	void _clear_targets();
	void _accumulate();
	void _apply_targets();
	// The node may have been freed since the track was cached, so check the result for null.
	Object *_track_object(const Track &p_track) const;

	void _set_process(bool p_process, bool p_force = false);
	void _update_sources();
	void _node_removed(Node *p_node);

	DVector<String> _get_node_list();

	Dictionary _get_data() const;
	bool _set_data(const Variant &p_data);

protected:
	// Returning false tells Object that the name is not handled here, so the lookup goes on.
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	void _notification(int p_what);
	static void _bind_methods();

public:
	/* Graph */
	void add_node(NodeType p_type, const StringName &p_node);
	bool node_exists(const StringName &p_name) const;
	// Names are the keys of node_map, so two nodes cannot share one.
	Error node_rename(const StringName &p_node, const StringName &p_new_name);
	NodeType node_get_type(const StringName &p_node) const;
	int node_get_input_count(const StringName &p_node) const;
	StringName node_get_input_source(const StringName &p_node, int p_input) const;
	void node_set_pos(const StringName &p_node, const Vector2 &p_pos);
	Vector2 node_get_pos(const StringName &p_node) const;
	// A slot still naming the removed node would attach itself to any later node given the same
	// name.
	void remove_node(const StringName &p_node);
	// Together with is_connected and disconnect, this hides the signal methods of the same names
	// in Object. To connect a signal on this type, qualify the call, as in Object::connect.
	Error connect(const StringName &p_src_node, const StringName &p_dst_node, int p_dst_input);
	bool is_connected(const StringName &p_src_node, const StringName &p_dst_node, int p_dst_input) const;
	void disconnect(const StringName &p_node, int p_input);
	ConnectError get_last_error() const;
	void get_node_list(List<StringName> *p_node_list) const;
	void get_connection_list(List<Connection> *p_connections) const;

	/* Animation nodes */
	void animation_node_set_animation(const StringName &p_node, const Ref<Animation> &p_animation);
	Ref<Animation> animation_node_get_animation(const StringName &p_node) const;
	void animation_node_set_master_animation(const StringName &p_node, const String &p_master_animation);
	String animation_node_get_master_animation(const StringName &p_node) const;
	void animation_node_set_filter_path(const StringName &p_node, const NodePath &p_track_path, bool p_filter);
	bool animation_node_is_path_filtered(const StringName &p_node, const NodePath &p_path) const;
	void animation_node_set_get_filtered_paths(const StringName &p_node, List<NodePath> *r_paths) const;

	/* One-shots */
	void oneshot_node_set_fadein_time(const StringName &p_node, float p_time);
	float oneshot_node_get_fadein_time(const StringName &p_node) const;
	void oneshot_node_set_fadeout_time(const StringName &p_node, float p_time);
	float oneshot_node_get_fadeout_time(const StringName &p_node) const;
	void oneshot_node_set_mix_mode(const StringName &p_node, bool p_mix);
	bool oneshot_node_get_mix_mode(const StringName &p_node) const;
	void oneshot_node_set_autorestart(const StringName &p_node, bool p_active);
	bool oneshot_node_has_autorestart(const StringName &p_node) const;
	void oneshot_node_set_autorestart_delay(const StringName &p_node, float p_time);
	float oneshot_node_get_autorestart_delay(const StringName &p_node) const;
	void oneshot_node_set_autorestart_random_delay(const StringName &p_node, float p_time);
	float oneshot_node_get_autorestart_random_delay(const StringName &p_node) const;
	void oneshot_node_start(const StringName &p_node);
	void oneshot_node_stop(const StringName &p_node);
	bool oneshot_node_is_active(const StringName &p_node) const;
	void oneshot_node_set_filter_path(const StringName &p_node, const NodePath &p_filter, bool p_enable);
	bool oneshot_node_is_path_filtered(const StringName &p_node, const NodePath &p_path) const;
	void oneshot_node_set_get_filtered_paths(const StringName &p_node, List<NodePath> *r_paths) const;

	/* Mixes, blends, time scale and seek */
	void mix_node_set_amount(const StringName &p_node, float p_amount);
	float mix_node_get_amount(const StringName &p_node) const;
	void blend2_node_set_amount(const StringName &p_node, float p_amount);
	float blend2_node_get_amount(const StringName &p_node) const;
	void blend2_node_set_filter_path(const StringName &p_node, const NodePath &p_filter, bool p_enable);
	bool blend2_node_is_path_filtered(const StringName &p_node, const NodePath &p_path) const;
	void blend2_node_set_get_filtered_paths(const StringName &p_node, List<NodePath> *r_paths) const;
	void blend3_node_set_amount(const StringName &p_node, float p_amount);
	float blend3_node_get_amount(const StringName &p_node) const;
	void blend4_node_set_amount(const StringName &p_node, const Vector2 &p_amount);
	Vector2 blend4_node_get_amount(const StringName &p_node) const;
	void timescale_node_set_scale(const StringName &p_node, float p_scale);
	float timescale_node_get_scale(const StringName &p_node) const;
	void timeseek_node_seek(const StringName &p_node, float p_pos);

	/* Transitions */
	void transition_node_set_input_count(const StringName &p_node, int p_inputs);
	int transition_node_get_input_count(const StringName &p_node) const;
	// Later slots move down: with four slots, deleting 1 turns old slots 2 and 3 into 1 and 2, so
	// indices kept by callers go stale.
	void transition_node_delete_input(const StringName &p_node, int p_input);
	void transition_node_set_input_auto_advance(const StringName &p_node, int p_input, bool p_auto_advance);
	bool transition_node_has_input_auto_advance(const StringName &p_node, int p_input) const;
	void transition_node_set_xfade_time(const StringName &p_node, float p_time);
	float transition_node_get_xfade_time(const StringName &p_node) const;
	void transition_node_set_current(const StringName &p_node, int p_current);
	int transition_node_get_current(const StringName &p_node) const;

	/* Playback */
	void set_active(bool p_active);
	bool is_active() const;
	void set_base_path(const NodePath &p_path);
	NodePath get_base_path() const;
	void set_master_player(const NodePath &p_path);
	NodePath get_master_player() const;
	void set_animation_process_mode(AnimationProcessMode p_mode);
	AnimationProcessMode get_animation_process_mode() const;
	// Can be re-entered from a method track while a frame is running, so the frame code must
	// tolerate graph changes made during its own calls.
	void advance(float p_time);
	void reset();
	void recompute_caches();

	AnimationTreePlayer();
	// node_map and track_map hold raw pointers, which Map does not delete, so the records and
	// tracks have to be freed explicitly.
	~AnimationTreePlayer();
};

#endif // ANIMATION_TREE_PLAYER_H
