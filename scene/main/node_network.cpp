/* Node's side of remote calls: which peer is a node's master (its network
 * mode, inherited down the tree through the network owner), which methods
 * and properties other peers may call or set, and whether a call made here
 * also runs here before the tree sends it. The node's own entry is read
 * before its script's mode; the receiving node alone decides what runs. */
#include "core/script_language.h"
#include "scene/main/node.h"
#include "scene/main/node_walk.h"
#include "scene/main/scene_main_loop.h"

namespace {

/* What a mode asks of a call made on this peer: whether it runs here too,
 * and whether it is still sent afterwards. The master question is asked
 * only of the modes that depend on it. */
template <class Mode>
bool mode_runs_locally(Mode p_mode, const Node *p_node, bool &r_send) {
	switch ((int)p_mode) {
		case Node::RPC_MODE_SYNC:
			return true;
		case Node::RPC_MODE_MASTER:
			if (p_node->is_network_master()) {
				r_send = false;
				return true;
			}
			return false;
		case Node::RPC_MODE_SLAVE:
			return !p_node->is_network_master();
		default:
			return false;
	}
}

/* Whether a received call or set is allowed by a mode; false in r_known for
 * a value outside the five modes. */
template <class Mode>
bool mode_accepts(Mode p_mode, const Node *p_node, bool &r_known) {
	r_known = true;
	switch ((int)p_mode) {
		case Node::RPC_MODE_DISABLED:
			return false;
		case Node::RPC_MODE_REMOTE:
		case Node::RPC_MODE_SYNC:
			return true;
		case Node::RPC_MODE_MASTER:
			return p_node->is_network_master();
		case Node::RPC_MODE_SLAVE:
			return !p_node->is_network_master();
		default:
			r_known = false;
			return false;
	}
}

} // namespace

bool Node::is_network_master() const {
	ERR_FAIL_COND_V(!is_inside_tree(), false);
	switch (data.network_mode) {
		case NETWORK_MODE_MASTER:
			return true;
		case NETWORK_MODE_SLAVE:
			return false;
		case NETWORK_MODE_INHERIT:
			break;
	}
	if (data.network_owner)
		return data.network_owner->is_network_master();
	return get_tree()->is_network_server();
}

void Node::set_network_mode(NetworkMode p_mode) {
	// Inherit, master or slave: a node of another mode would be its own
	// network owner with no mode to answer by, and ask itself without end.
	const int mode = p_mode;
	ERR_FAIL_INDEX(mode, 3);
	if (data.network_mode == p_mode)
		return;
	bool prev_inherits = data.network_mode == NETWORK_MODE_INHERIT;
	data.network_mode = p_mode;
	if (!is_inside_tree())
		return;
	if ((p_mode == NETWORK_MODE_INHERIT) == prev_inherits)
		return;
	Node *owner = this;
	if (p_mode == NETWORK_MODE_INHERIT)
		owner = data.parent ? data.parent->data.network_owner : nullptr;
	_propagate_network_owner(owner);
}

void Node::_propagate_network_owner(Node *p_owner) {
	auto enter = [p_owner](Node *p_node) {
		if (p_node != p_owner && p_node->data.network_mode != NETWORK_MODE_INHERIT)
			return false;
		p_node->data.network_owner = p_owner;
		return true;
	};
	_walk<false>(enter, NodeWalkNoLeave());
}

void Node::rpc_config(const StringName &p_method, RPCMode p_mode) {
	if (p_mode == RPC_MODE_DISABLED)
		data.rpc_methods.erase(p_method);
	else
		data.rpc_methods[p_method] = p_mode;
}

void Node::rset_config(const StringName &p_property, RPCMode p_mode) {
	if (p_mode == RPC_MODE_DISABLED)
		data.rpc_properties.erase(p_property);
	else
		data.rpc_properties[p_property] = p_mode;
}

bool Node::can_call_rpc(const StringName &p_method, bool *r_unconfigured) const {
	if (r_unconfigured)
		*r_unconfigured = false;
	bool known = false;
	const Map<StringName, RPCMode>::Element *E = data.rpc_methods.find(p_method);
	if (E) {
		bool accepted = mode_accepts(E->get(), this, known);
		if (known)
			return accepted;
	}
	if (get_script_instance()) {
		bool accepted = mode_accepts(get_script_instance()->get_rpc_mode(p_method), this, known);
		if (known)
			return accepted;
	}
	if (r_unconfigured)
		*r_unconfigured = true; // the receiver reports this refusal
	return false;
}

bool Node::can_call_rset(const StringName &p_property, bool *r_unconfigured) const {
	if (r_unconfigured)
		*r_unconfigured = false;
	bool known = false;
	const Map<StringName, RPCMode>::Element *E = data.rpc_properties.find(p_property);
	if (E) {
		bool accepted = mode_accepts(E->get(), this, known);
		if (known)
			return accepted;
	}
	if (get_script_instance()) {
		bool accepted = mode_accepts(get_script_instance()->get_rset_mode(p_property), this, known);
		if (known)
			return accepted;
	}
	if (r_unconfigured)
		*r_unconfigured = true; // the receiver reports this refusal
	return false;
}

/* Whether a call addressed to p_peer_id reaches this peer too: every peer,
 * this peer by its id, or every peer but another. Ids are compared in 64
 * bits, so that the negation of the lowest int is defined. */
static bool addresses_this_peer(const Node *p_node, int p_peer_id) {
	if (p_peer_id == 0)
		return true;
	int64_t self = p_node->get_tree()->get_network_unique_id();
	int64_t peer = p_peer_id;
	return peer == self || (peer < 0 && -peer != self);
}

void Node::rpcp(int p_peer_id, bool p_unreliable, const StringName &p_method, const Variant **p_args, int p_argcount) {
	ERR_FAIL_COND(!is_inside_tree());

	bool send = true;
	if (addresses_this_peer(this, p_peer_id)) {
		// A local call has no remote sender, even inside a remote call.
		SceneTree::RPCSenderScope no_sender(get_tree(), 0);
		bool called = false;
		const Map<StringName, RPCMode>::Element *E = data.rpc_methods.find(p_method);
		if (E && mode_runs_locally(E->get(), this, send)) {
			called = true;
			Variant::CallError ce;
			call(p_method, p_args, p_argcount, ce);
			if (ce.error != Variant::CallError::CALL_OK) {
				ERR_PRINT("rpc() aborted in local call:  - " + Variant::get_call_error_text(this, p_method, p_args, p_argcount, ce));
				return;
			}
		}
		ScriptInstance *si = get_script_instance();
		if (!called && si && mode_runs_locally(si->get_rpc_mode(p_method), this, send)) {
			Variant::CallError ce;
			si->call(p_method, p_args, p_argcount, ce);
			if (ce.error != Variant::CallError::CALL_OK) {
				ERR_PRINT("rpc() aborted in script local call:  - " + Variant::get_call_error_text(this, p_method, p_args, p_argcount, ce));
				return;
			}
		}
	}
	if (send) {
		// The local part may have taken the node out of the tree: there is
		// no path left to send from.
		ERR_FAIL_COND(!is_inside_tree());
		get_tree()->_rpc(this, p_peer_id, p_unreliable, false, p_method, p_args, p_argcount);
	}
}

void Node::rsetp(int p_peer_id, bool p_unreliable, const StringName &p_property, const Variant &p_value) {
	ERR_FAIL_COND(!is_inside_tree());

	bool send = true;
	if (addresses_this_peer(this, p_peer_id)) {
		SceneTree::RPCSenderScope no_sender(get_tree(), 0);
		bool set_here = false;
		const Map<StringName, RPCMode>::Element *E = data.rpc_properties.find(p_property);
		if (E && mode_runs_locally(E->get(), this, send)) {
			set_here = true;
			bool valid = false;
			set(p_property, p_value, &valid);
			if (!valid) {
				ERR_PRINT("rset() aborted in local set, property not found:  - " + String(p_property));
				return;
			}
		}
		ScriptInstance *si = get_script_instance();
		if (!set_here && si && mode_runs_locally(si->get_rset_mode(p_property), this, send)) {
			if (!si->set(p_property, p_value)) {
				ERR_PRINT("rset() aborted in local script set, property not found:  - " + String(p_property));
				return;
			}
		}
	}
	if (send) {
		ERR_FAIL_COND(!is_inside_tree()); // as for a call: the setter may have moved it out
		const Variant *vptr = &p_value;
		get_tree()->_rpc(this, p_peer_id, p_unreliable, true, p_property, &vptr, 1);
	}
}

/* The five-argument forms pass the arguments before the first NIL. */
#define NODE_RPC_ARGS                                                         \
	const Variant *args[5] = { &p_arg1, &p_arg2, &p_arg3, &p_arg4, &p_arg5 }; \
	int argc = 0;                                                             \
	while (argc < 5 && args[argc]->get_type() != Variant::NIL)                \
		argc++;

void Node::rpc(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	NODE_RPC_ARGS
	rpcp(0, false, p_method, args, argc);
}

void Node::rpc_unreliable(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	NODE_RPC_ARGS
	rpcp(0, true, p_method, args, argc);
}

void Node::rpc_id(int p_peer_id, const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	NODE_RPC_ARGS
	rpcp(p_peer_id, false, p_method, args, argc);
}

void Node::rpc_unreliable_id(int p_peer_id, const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	NODE_RPC_ARGS
	rpcp(p_peer_id, true, p_method, args, argc);
}

#undef NODE_RPC_ARGS

void Node::rset(const StringName &p_property, const Variant &p_value) {
	rsetp(0, false, p_property, p_value);
}

void Node::rset_id(int p_peer_id, const StringName &p_property, const Variant &p_value) {
	rsetp(p_peer_id, false, p_property, p_value);
}

void Node::rset_unreliable(const StringName &p_property, const Variant &p_value) {
	rsetp(0, true, p_property, p_value);
}

void Node::rset_unreliable_id(int p_peer_id, const StringName &p_property, const Variant &p_value) {
	rsetp(p_peer_id, true, p_property, p_value);
}

/* The variadic forms: check the leading arguments (the peer id, then the
 * method's name), then hand the rest to rpcp. */
static bool rpc_bind_arguments(const Variant **p_args, int p_argcount, bool p_with_id, Variant::CallError &r_error) {
	int needed = p_with_id ? 2 : 1;
	if (p_argcount < needed) {
		r_error.error = Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS;
		r_error.argument = needed;
		return false;
	}
	if (p_with_id && p_args[0]->get_type() != Variant::INT) {
		r_error.error = Variant::CallError::CALL_ERROR_BAD_ARGUMENT;
		r_error.argument = 0;
		r_error.expected = Variant::INT;
		return false;
	}
	if (p_args[needed - 1]->get_type() != Variant::STRING) {
		r_error.error = Variant::CallError::CALL_ERROR_BAD_ARGUMENT;
		r_error.argument = needed - 1;
		r_error.expected = Variant::STRING;
		return false;
	}
	r_error.error = Variant::CallError::CALL_OK;
	return true;
}

Variant Node::_rpc_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (rpc_bind_arguments(p_args, p_argcount, false, r_error))
		rpcp(0, false, StringName(String(*p_args[0])), &p_args[1], p_argcount - 1);
	return Variant();
}

Variant Node::_rpc_unreliable_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (rpc_bind_arguments(p_args, p_argcount, false, r_error))
		rpcp(0, true, StringName(String(*p_args[0])), &p_args[1], p_argcount - 1);
	return Variant();
}

Variant Node::_rpc_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (rpc_bind_arguments(p_args, p_argcount, true, r_error))
		rpcp(*p_args[0], false, StringName(String(*p_args[1])), &p_args[2], p_argcount - 2);
	return Variant();
}

Variant Node::_rpc_unreliable_id_bind(const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	if (rpc_bind_arguments(p_args, p_argcount, true, r_error))
		rpcp(*p_args[0], true, StringName(String(*p_args[1])), &p_args[2], p_argcount - 2);
	return Variant();
}
