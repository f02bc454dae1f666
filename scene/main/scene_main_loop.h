/* SceneTree: the default main loop, holding the tree of nodes a game runs
 * in. It owns the root (a Viewport named "root"), the current scene and the
 * start-up settings it is given, the group table with its realtime, deferred
 * and unique group calls, the count of nodes inside it, the queue of
 * deletions waiting for a safe point, the pending transform notifications and
 * the one-shot timers. Each fixed step and idle frame runs its pass in a fixed
 * order; pause stops no pass, each node's can_process decides. The newest
 * tree is the singleton. */
#ifndef SCENE_MAIN_LOOP_H
#define SCENE_MAIN_LOOP_H

#include "core/color.h"
#include "core/hash_map.h"
#include "core/io/networked_multiplayer_peer.h"
#include "core/io/peer_report_limiter.h"
#include "core/list.h"
#include "core/map.h"
#include "core/math/math_2d.h"
#include "core/os/main_loop.h"
#include "core/os/thread_safe.h"
#include "core/reference.h"
#include "core/self_list.h"
#include "core/set.h"
#include "core/vector.h"

class Node;
class Material;
class Mesh;
class PackedScene;
class Viewport;

/* A one-shot countdown the tree runs in its idle passes, paused or not:
 * "timeout" is emitted in the first pass that takes time_left below 0, and
 * the tree lets go of it then. One of infinite time never fires: the tree
 * lets go of it once nothing else holds it or waits on its "timeout". */
class SceneTreeTimer : public Reference {
	OBJ_TYPE(SceneTreeTimer, Reference);

	friend class SceneTree;

	float time_left = 0;
	bool fired = false; // its "timeout" was emitted: it leaves the tree's list

protected:
	static void _bind_methods();

public:
	/* A NaN is refused: nothing would ever take it below 0. */
	void set_time_left(float p_time);
	float get_time_left() const { return time_left; }

	SceneTreeTimer() {}
};

/* One group of the tree: its members, put into tree order lazily. Beside
 * them, each member's place in `nodes`, so that joining, leaving and the
 * membership check cost the same at any size: a member that leaves leaves a
 * hole (null), and `settle` closes the holes (keeping the order) and sorts
 * before the members are read. */
struct SceneTreeGroup {
	struct PlaceHasher {
		// Node addresses share their low bits (the allocator's alignment) and
		// the table picks buckets by the low bits: mix the address first.
		static _FORCE_INLINE_ uint32_t hash(const Node *p_node) { return (uint32_t)(((uint64_t)(uintptr_t)p_node * 0x9E3779B97F4A7C15ull) >> 32); }
	};

	Vector<Node *> nodes; // in tree order when settled and not `changed`
	HashMap<const Node *, int, PlaceHasher> places;
	int holes = 0;
	bool changed = false;

	bool has(const Node *p_node) const { return places.has(p_node); }
	int size() const { return places.size(); }
	bool empty() const { return places.size() == 0; }
	/* False when the node is a member already. */
	bool add(Node *p_node);
	/* False when the node is not a member. */
	bool remove(Node *p_node);
	/* Closes the holes; sorts into tree order when members joined or moved. */
	void settle();

private:
	void _close_holes();
	/* Sorts the members from p_ordered on, which follow a run in tree
	 * order, and merges them into it; gives the first place that changed. */
	int _merge_into_ordered(int p_ordered);
};

class SceneTree : public MainLoop {
	OBJ_TYPE(SceneTree, MainLoop);

public:
	enum StretchMode : int {
		STRETCH_MODE_DISABLED = 0,
		STRETCH_MODE_2D = 1,
		STRETCH_MODE_VIEWPORT = 2,
	};

	enum StretchAspect : int {
		STRETCH_ASPECT_IGNORE = 0,
		STRETCH_ASPECT_KEEP = 1,
		STRETCH_ASPECT_KEEP_WIDTH = 2,
		STRETCH_ASPECT_KEEP_HEIGHT = 3,
	};

	enum CallGroupFlags {
		GROUP_CALL_DEFAULT = 0,
		GROUP_CALL_REVERSE = 1,
		GROUP_CALL_REALTIME = 2,
		GROUP_CALL_UNIQUE = 4,
		GROUP_CALL_MULTILEVEL = 8,
	};

	typedef SceneTreeGroup Group;

private:
	/* The key of a pending unique call: group first, then method, both in
	 * interned-name order. */
	struct UGCall {
		StringName group;
		StringName call;

		bool operator<(const UGCall &p_with) const { return group == p_with.group ? call < p_with.call : group < p_with.group; }
	};

	static SceneTree *singleton;

	/* The names the passes use, interned once with the tree. */
	struct PassNames {
		StringName fixed_frame = "fixed_frame";
		StringName idle_frame = "idle_frame";
		StringName fixed_process = "fixed_process";
		StringName idle_process = "idle_process";
		StringName viewports = "_viewports";
		StringName update_worlds = "update_worlds";
		StringName vp_input = "_vp_input";
		StringName vp_unhandled_input = "_vp_unhandled_input";
		StringName vp_input_text = "_vp_input_text";
		StringName files_dropped = "files_dropped";
		StringName screen_resized = "screen_resized";
		StringName timeout = "timeout";
		StringName input = "input";
		StringName notify_group = "notify_group"; // what a deferred one's refusals are reported as
	};

	ThreadSafe _thread_safe; // the delete queue's lock
	Viewport *root = nullptr; // owned
	Node *current_scene = nullptr; // below the root
	float fixed_process_time = 1.0;
	float idle_process_time = 1.0;
	bool accept_quit = true;
	uint32_t last_event_id = 1;
	bool editor_hint = false;
	bool debug_collisions_hint = false;
	bool debug_navigation_hint = false;
	bool paused = false;
	bool quit_requested = false;
	bool input_handled = false;
	Size2 last_screen_size;
	StringName tree_changed_name = "tree_changed";
	StringName node_removed_name = "node_removed";
	PassNames names;
	int64_t current_frame = 0;
	int node_count = 0;
	Vector<uint32_t> delete_queue; // instance ids, in queue order
	List<Ref<SceneTreeTimer>> timers;
	int timers_passes = 0; // passes over `timers` under way, one inside another
	StretchMode stretch_mode = STRETCH_MODE_DISABLED;
	StretchAspect stretch_aspect = STRETCH_ASPECT_IGNORE;
	Size2 stretch_min;
	Color debug_collisions_color;
	Color debug_collision_contact_color;
	Color debug_navigation_color;
	Color debug_navigation_disabled_color;
	int collision_debug_contacts = 0;
	Ref<Mesh> debug_contact_mesh;
	Ref<Material> navigation_material;
	Ref<Material> navigation_disabled_material;
	Ref<Material> collision_material;

	Map<StringName, Group> group_map;
	int call_lock = 0;
	Set<Node *> call_skip;
	Map<UGCall, Vector<Variant>> unique_group_calls;
	bool ugc_locked = false;

	/* The multiplayer transport (scene_tree_network.cpp): the peer, who is
	 * connected, the ids this tree gave the paths it sent and the ids each
	 * sender taught it, and the buffer outgoing calls are built in. Nothing
	 * outlives what it is about: a peer that leaves is dropped from every
	 * table, and a path's entry outlives its node only while some peer holds
	 * its id or may still answer for it. */
public:
	enum NetworkCommands {
		NETWORK_COMMAND_CALL = 0,
		NETWORK_COMMAND_SET = 1,
		NETWORK_COMMAND_SIMPLIFY_PATH = 2,
		NETWORK_COMMAND_CONFIRM_PATH = 3,
	};
	enum {
		// What one sender may teach: beyond it, its simplify-path packets go
		// unconfirmed and it keeps sending paths inline.
		PATH_GET_CACHE_MAX_IDS = 16384,
		PATH_GET_CACHE_MAX_TEXT = 1 << 20,
		// How many peers that left, and for how long, are remembered so that
		// packets they sent before leaving are dropped without a report.
		DEPARTED_PEERS_MAX = 256,
		DEPARTED_PEER_USEC = 5000000,
		// For how long after a peer is announced a call by a path id it
		// never taught is taken for one it sent before it knew this side (a
		// client's call to everyone, passed on by the server to the clients
		// that joined meanwhile), and dropped without a report.
		ARRIVED_PEER_USEC = 5000000,
		// How many paths one peer may have been taught without answering
		// yet; past it, new paths reach that peer inline until it answers.
		PATH_TEACHINGS_PENDING_MAX = 1024,
		// How many paths no node sends from keep their ids for a node there
		// again (more while more nodes send); past that, a new path takes
		// over the id of the one unused longest.
		PATH_IDS_IDLE_KEPT = 1024,
		// How many paths whose node left are kept for their own path alone
		// (an unreliable call went out by the id, so the id is never given
		// to another path); the oldest is forgotten past it.
		PATH_IDS_HELD_MAX = 4096,
	};

private:
	/* What one peer was told of a path's id. */
	enum PathTaught : uint8_t {
		PATH_TAUGHT_PENDING, // sent; the peer's answer is on the way
		PATH_TAUGHT_CONFIRMED, // the peer holds the id for the path
		PATH_TAUGHT_REFUSED, // the peer did not take it: the path goes inline to it
	};
	struct PathSentCache {
		Map<int, PathTaught> taught_peers; // the peers sent the id, and what came of it
		int id = 0; // 0 once the ids ran out: the path always travels inline
		int pending = 0; // the peers of taught_peers whose answer is on the way
		// The node that sends from the path; null once it left the tree.
		const Node *node = nullptr;
		// An unreliable call went out by the id: one may still be on the way
		// after anything sent later, so the id stays this path's.
		bool unreliable_by_id = false;
		// Its place in idle_paths or held_paths while no node sends from the
		// path and no peer's answer is awaited.
		List<NodePath>::Element *idle = nullptr;
	};
	struct PathGetCache {
		struct NodeInfo {
			NodePath path;
			int text_size = 0; // bytes of path text the sender spent on it
		};
		Map<int, NodeInfo> nodes;
		int text_size = 0;
		uint64_t announced_usec = 0; // when the sender was announced
	};
	struct DepartedPeer {
		int id = 0; // 0: a free slot
		uint64_t left_usec = 0;
	};
	typedef ::NodePathHasher NodePathHasher;

	Ref<NetworkedMultiplayerPeer> network_peer;
	Set<int> connected_peers;
	HashMap<NodePath, PathSentCache, NodePathHasher> path_send_cache;
	int last_send_cache_id = 1; // the next path id never given; 0 once all were
	// The path each node that sent is recorded under in path_send_cache,
	// so that its entry is let go when the node leaves the tree. Only nodes
	// inside the tree are keys; their addresses are never followed.
	HashMap<const Node *, NodePath, SceneTreeGroup::PlaceHasher> sent_paths;
	// For each peer, the paths taught it that it has not answered yet, in
	// the order they were sent: it answers in that order, for those it took.
	Map<int, List<NodePath>> teachings_pending;
	// Entries no node sends from, oldest first: a node at the path takes its
	// entry back with the id the peers hold, and a new path may take the
	// oldest idle one's id. Held ones are kept for their own path alone.
	List<NodePath> idle_paths;
	List<NodePath> held_paths;
	// Ids of entries that went while no peer held them, to be given again.
	Vector<int> free_path_ids;
	Map<int, PathGetCache> path_get_cache;
	Vector<uint8_t> packet_cache;
	// Reports a sender's packets cause, limited per sender.
	PeerReportLimiter peer_reports;
	// The peers that left most recently, each slot taken over in turn: a
	// fixed size, however many peers come and go.
	DepartedPeer departed_peers[DEPARTED_PEERS_MAX];
	int departed_next = 0;
	// The peer whose remote call or set is running, 0 while none is.
	int rpc_sender_id = 0;

	/* Sets the sender get_rpc_sender_id gives while it lives; the one before
	 * comes back after, so that a call made inside another keeps both right. */
	class RPCSenderScope {
		SceneTree *tree;
		int saved;

	public:
		RPCSenderScope(SceneTree *p_tree, int p_sender)
		    : tree(p_tree), saved(p_tree->rpc_sender_id) { tree->rpc_sender_id = p_sender; }
		~RPCSenderScope() { tree->rpc_sender_id = saved; }
		RPCSenderScope(const RPCSenderScope &) = delete;
		RPCSenderScope &operator=(const RPCSenderScope &) = delete;
	};

	/* The budget the reports p_from's packets cause count against. */
	int _peer_report_key(int p_from) const;
	/* Whether p_id was connected and left less than DEPARTED_PEER_USEC ago. */
	bool _peer_just_left(int p_id) const;
	void _forget_departed_peer(int p_id);
	/* Drops p_id from what every path's entry was taught: a peer that
	 * connects under the id again is taught each path anew. */
	void _forget_taught_peer(int p_id);
	/* The entry of p_path, made when missing, recorded as p_node's: the node
	 * sending from the path. */
	PathSentCache *_claim_sent_path(const NodePath &p_path, const Node *p_node);
	/* The id a new path is given: a free one, the oldest idle entry's (which
	 * goes) once there are enough of them, or one never given; 0 when none
	 * is left. */
	int _take_path_id();
	/* p_node no longer sends from p_path: its entry waits for the peers' answers,
	 * goes idle, or goes. */
	void _release_sent_path(const NodePath &p_path, const Node *p_node);
	/* Puts an entry no node sends from and no answer is awaited for among
	 * the idle ones, or lets it go when no peer holds its id. */
	void _settle_sent_path(const NodePath &p_path, PathSentCache *p_psc);
	/* p_id answered for nothing of p_path it was taught before a later
	 * path's confirmation: it did not take the id. */
	void _refuse_taught_path(int p_id, const NodePath &p_path);
	/* Called for every node leaving the tree, once any node has sent. */
	void _network_node_removed(const Node *p_node);

	void _network_peer_connected(int p_id);
	void _network_peer_disconnected(int p_id);
	/* Forgets p_id in every table, remembering it as just gone when it was
	 * connected. */
	void _drop_peer(int p_id);
	void _connected_to_server();
	void _connection_failed();
	void _server_disconnected();
	void _network_send(int p_target, NetworkedMultiplayerPeer::TransferMode p_mode, const uint8_t *p_packet, int p_len);
	/* Reads a call or a set and, with p_run, runs it. */
	void _network_process_call_or_set(int p_from, const uint8_t *p_packet, int p_packet_len, bool p_run);
	/* The peer's relay check (p_tree, a SceneTree): whether a receiver
	 * could read p_packet from its bytes alone. */
	static bool _network_packet_readable(void *p_tree, const uint8_t *p_packet, int p_packet_len);
	void _network_simplify_path(int p_from, const uint8_t *p_packet, int p_packet_len);
	void _network_confirm_path(int p_from, const uint8_t *p_packet, int p_packet_len);
	static void _bind_network_methods();

public:
	void set_network_peer(const Ref<NetworkedMultiplayerPeer> &p_network_peer);
	Ref<NetworkedMultiplayerPeer> get_network_peer() const { return network_peer; }
	bool is_network_server() const;
	int get_network_unique_id() const;
	/* The id of the peer that sent the remote call or set being run, as the
	 * transport checked it; 0 outside one, and in a local call of a sync
	 * method or property. */
	int get_rpc_sender_id() const { return rpc_sender_id; }
	void set_refuse_new_network_connections(bool p_refuse);
	bool is_refusing_new_network_connections() const;
	void _rpc(Node *p_from, int p_to, bool p_unreliable, bool p_set, const StringName &p_name, const Variant **p_arg, int p_argcount);
	void _network_poll();
	/* Reads one packet of p_from in its report scope and runs what it asks;
	 * the reports its reading made (what the node it runs says is its own). */
	int _network_process_packet(int p_from, const uint8_t *p_packet, int p_packet_len);

private:
	void _network_read_packet(int p_from, const uint8_t *p_packet, int p_packet_len);
	friend class Node;
	friend class SceneTreeNetworkSeam;

	void _flush_delete_queue();
	void _flush_transform_notifications();
	void _update_root_rect();
	static void _debugger_request_tree(void *p_userdata);
	void _timers_pass(float p_time);
	/* The group by name, sorted into tree order; null when missing or empty. */
	Group *_sorted_group(const StringName &p_group);
	void _end_walk();
	template <class Realtime, class Deferred>
	void _walk_group(uint32_t p_call_flags, const Vector<Node *> &p_nodes, Realtime p_realtime, Deferred p_deferred);

	Variant _call_group(const Variant **p_args, int p_argcount, Variant::CallError &r_error);
	/* A script's notify_group: all or nothing, as propagate_notification. */
	void _notify_group_bind(uint32_t p_call_flags, const StringName &p_group, int p_notification);
	Array _get_nodes_in_group(const StringName &p_group);

	/* What nodes keep the tree informed of. */
	void tree_changed();
	void node_removed(Node *p_node);

	Group *add_to_group(const StringName &p_group, Node *p_node);
	void remove_from_group(const StringName &p_group, Node *p_node);

protected:
	void _notification(int p_notification);
	static void _bind_methods();

public:
	/* 2D canvas items and 3D spatial nodes whose global transform changed
	 * enter this list themselves (once) and leave it when they leave the
	 * tree; the passes send each NOTIFICATION_TRANSFORM_CHANGED. */
	SelfList<Node>::List xform_change_list;

	enum {
		NOTIFICATION_TRANSFORM_CHANGED = 29,
	};

	static SceneTree *get_singleton() { return singleton; }

	void input_event(const InputEvent &p_event) override;
	void input_text(const String &p_text) override;
	void init() override;
	bool iteration(float p_time) override;
	bool idle(float p_time) override;
	/* With a network peer, the pause between frames is the peer's wait
	 * (scene_tree_network.cpp). */
	void delay_usec(uint32_t p_usec) override;
	void finish() override;
	void drop_files(const Vector<String> &p_files, int p_from_screen = 0) override;

	/* The nodes inside the tree: the root and everything below it once the
	 * tree is running. */
	int get_node_count() const { return node_count; }
	Viewport *get_root() const { return root; }

	float get_fixed_process_time() const { return fixed_process_time; }
	float get_idle_process_time() const { return idle_process_time; }

	/* Ends the run once the current pass returns; never undone. */
	void quit() { quit_requested = true; }
	bool is_quit_requested() const { return quit_requested; }
	/* Fixed passes run so far. */
	int64_t get_frame() const { return current_frame; }
	uint32_t get_last_event_id() const { return last_event_id; }
	Ref<SceneTreeTimer> create_timer(float p_delay_sec);
	bool is_node_being_edited(const Node *p_node) const {
		(void)p_node;
		return false;
	}
	void set_editor_hint(bool p_enabled) { editor_hint = p_enabled; }
	bool is_editor_hint() const { return editor_hint; }

	void set_pause(bool p_enabled);
	bool is_paused() const { return paused; }
	void set_input_as_handled() { input_handled = true; }
	bool is_input_handled() const { return input_handled; }

	/* Deletes the object at the next safe point, from any thread; a counted
	 * object is refused as "free" refuses it. */
	void queue_delete(Object *p_object);

	/* Groups. */
	bool has_group(const StringName &p_identifier) const;
	void get_nodes_in_group(const StringName &p_group, List<Node *> *p_list);
	void call_group(uint32_t p_call_flags, const StringName &p_group, const StringName &p_function, const Variant &p_arg1 = Variant(), const Variant &p_arg2 = Variant(), const Variant &p_arg3 = Variant(), const Variant &p_arg4 = Variant(), const Variant &p_arg5 = Variant());
	void notify_group(uint32_t p_call_flags, const StringName &p_group, int p_notification);
	void set_group(uint32_t p_call_flags, const StringName &p_group, const String &p_name, const Variant &p_value);
	void _flush_ugc();
	void _notify_group_pause(const StringName &p_group, int p_notification);
	void _call_input_pause(const StringName &p_group, const StringName &p_method, const InputEvent &p_input);

	void set_debug_collisions_hint(bool p_enabled) { debug_collisions_hint = p_enabled; }
	bool is_debugging_collisions_hint() const { return debug_collisions_hint; }
	void set_debug_navigation_hint(bool p_enabled) { debug_navigation_hint = p_enabled; }
	bool is_debugging_navigation_hint() const { return debug_navigation_hint; }

	void set_screen_stretch(StretchMode p_mode, StretchAspect p_aspect, const Size2 p_minsize);
	StretchMode get_stretch_mode() const { return stretch_mode; }
	StretchAspect get_stretch_aspect() const { return stretch_aspect; }
	Size2 get_stretch_min() const { return stretch_min; }
	void set_auto_accept_quit(bool p_enable) { accept_quit = p_enable; }
	bool is_auto_accept_quit() const { return accept_quit; }

	/* Adds the node under the root and makes it the current scene. */
	void add_current_scene(Node *p_current);
	Node *get_current_scene() const { return current_scene; }
	void set_current_scene(Node *p_scene);
	/* Scene changes happen at the next message-queue flush: until then the
	 * old scene stays current. */
	Error change_scene(const String &p_path);
	Error change_scene_to(const Ref<PackedScene> &p_scene);
	Error reload_current_scene();
	void _change_scene(Node *p_to);

	void set_debug_collisions_color(const Color &p_color) { debug_collisions_color = p_color; }
	Color get_debug_collisions_color() const { return debug_collisions_color; }
	void set_debug_collision_contact_color(const Color &p_color) { debug_collision_contact_color = p_color; }
	Color get_debug_collision_contact_color() const { return debug_collision_contact_color; }
	void set_debug_navigation_color(const Color &p_color) { debug_navigation_color = p_color; }
	Color get_debug_navigation_color() const { return debug_navigation_color; }
	void set_debug_navigation_disabled_color(const Color &p_color) { debug_navigation_disabled_color = p_color; }
	Color get_debug_navigation_disabled_color() const { return debug_navigation_disabled_color; }
	int get_collision_debug_contacts() const { return collision_debug_contacts; }
	/* Built on the first request and kept: a colour changed later does not
	 * reach them. */
	Ref<Material> get_debug_navigation_material();
	Ref<Material> get_debug_navigation_disabled_material();
	Ref<Material> get_debug_collision_material();
	Ref<Mesh> get_debug_contact_mesh();

	SceneTree();
	~SceneTree();
};

#endif // SCENE_MAIN_LOOP_H
