/* The walk shared by the resource savers: post-order collection of the stored
 * and the external resources, the property filter, the refusal of a resource
 * that holds itself, the nesting limit and the keys a form would store alike,
 * and the files a load of the saved one would load, followed in memory and on
 * disk. Containers are counted from the value a holder holds, as the readers
 * count them; resources inside resources are not counted, and are walked on
 * the walk's own path. */
#include "core/io/resource_saver_walk.h"

#include <cstring>

#include "core/hash_map.h"
#include "core/io/resource_loader.h"
#include "core/io/written_size.h"
#include "core/script_language.h"

namespace {

/* The containers a walk has looked at, known by where their elements lie,
 * which copies share until one is written; each is kept while the walk lasts,
 * so that no other takes its place in memory. */
struct SeenContainers {
	Set<const void *> at;
	Vector<Variant> kept;

	/* False when p_container was looked at already. */
	bool enter(const void *p_elements, const Variant &p_container) {
		if (at.has(p_elements))
			return false;
		at.insert(p_elements);
		kept.push_back(p_container);
		return true;
	}
};

/* The resources p_value holds, itself or in its Arrays and Dictionaries (keys
 * too), appended to r_found. A container looked at already is not looked at
 * again, so a diamond of shared arrays costs a look a container, and one that
 * holds itself ends there. A value of another file deeper than any reader
 * builds is not followed. */
void _held_resources(const Variant &p_value, int p_depth, SeenContainers &r_seen, Vector<RES> &r_found) {
	if (p_depth > 2 * MAX_NESTING_DEPTH)
		return;
	switch (p_value.get_type()) {
		case Variant::OBJECT: {
			RES res = resource_format::held_resource(p_value);
			if (res.is_valid())
				r_found.push_back(res);
		} break;
		case Variant::ARRAY: {
			const Array a = p_value;
			if (a.empty() || !r_seen.enter(&a[0], p_value))
				return;
			for (int i = 0; i < a.size(); i++)
				_held_resources(a[i], p_depth + 1, r_seen, r_found);
		} break;
		case Variant::DICTIONARY: {
			const Dictionary d = p_value;
			const Variant *first = d.next(nullptr);
			if (!first || !r_seen.enter(first, p_value))
				return;
			d.for_each([&](const Variant &p_key, const Variant &p_held) {
				_held_resources(p_key, p_depth + 1, r_seen, r_found);
				_held_resources(p_held, p_depth + 1, r_seen, r_found);
				return true;
			});
		} break;
		default: {
		}
	}
}

struct HeldValuesEntry {
	const char *type;
	const char *property;
	ResourceSaverWalk::HeldValuesFunc func;
};

// Few classes lay a property out this way: a small table, no allocation.
HeldValuesEntry held_values[4];
int held_values_count = 0;

} // namespace

void ResourceSaverWalk::register_held_values(const char *p_type, const char *p_property, HeldValuesFunc p_func) {
	for (int i = 0; i < held_values_count; i++) {
		if (strcmp(held_values[i].type, p_type) == 0 && strcmp(held_values[i].property, p_property) == 0) {
			held_values[i].func = p_func;
			return;
		}
	}
	ERR_FAIL_COND(held_values_count >= (int)(sizeof(held_values) / sizeof(held_values[0])));
	held_values[held_values_count++] = { p_type, p_property, p_func };
}

template <class F>
void ResourceSaverWalk::_each_value(const RES &p_resource, const PropertyInfo &p_property, F p_func) {
	// Each value counted from itself: a meta's dictionary, and a scene's
	// bundle and table of values, are the holder's containers, not the value's.
	for (int i = 0; i < held_values_count; i++) {
		if (p_property.name != held_values[i].property || !p_resource->is_type(held_values[i].type))
			continue;
		Vector<HeldValue> values;
		held_values[i].func(p_resource, values);
		for (int j = 0; j < values.size(); j++)
			p_func(values[j].value, values[j].wrapping);
		return;
	}
	p_func(p_resource->get(p_property.name), p_property.name == "__meta__" ? int(resource_format::WRAPPING_META) : 0);
}

Error ResourceSaverWalk::_walk(const RES &p_resource, const String &p_path, const Rules &p_rules) {
	rules = p_rules;
	saved_path = resource_format::localized(p_path);
	key_files.clear();
	key_file_set.clear();
	// A scene without nodes instances nothing, and as text it would not even
	// load: no form stores one over a good scene. Asked by name, as the
	// scene classes live above core.
	RES main = p_resource; // a call by name takes a resource that is not const
	if (main.is_valid() && main->is_type("PackedScene") && !main->call("can_instance").operator bool())
		_refuse(ERR_INVALID_PARAMETER, "The scene holds no nodes (pack a node into it first); it is not saved.");
	else
		_walk_resources(p_resource);
	if (search_error == OK)
		_follow_files(p_resource);
	return search_error;
}

void ResourceSaverWalk::_refuse(Error p_error, const String &p_report) {
	if (search_error != OK)
		return;
	ERR_PRINT(p_report);
	search_error = p_error;
}

void ResourceSaverWalk::_refuse_nesting() {
	_refuse(ERR_INVALID_PARAMETER, "The resource nests deeper than the engine allows; it is not saved.");
}

void ResourceSaverWalk::_refuse_self() {
	_refuse(ERR_INVALID_PARAMETER, "The resource holds itself, directly or through the resources it holds; it is not saved.");
}

void ResourceSaverWalk::_walk_resources(const RES &p_main) {
	// Depth first, in the order the values hold them, as a recursion would:
	// a resource whose values are walked waits on the walk's path while the
	// resources they hold are walked, and is stored after them.
	_enter(p_main, true);
	while (walking_count && search_error == OK) {
		Walking &top = walking.ptr()[walking_count - 1];
		if (top.next < top.end) {
			// Entering it grows met and walking: _meet takes what it needs first.
			_meet(met.ptr()[top.next++]);
			continue;
		}
		for (int i = top.begin; i < met_count; i++)
			met.ptr()[i].resource.unref();
		met_count = top.begin;
		RES done = top.resource;
		top.resource.unref();
		walking_count--;
		being_searched.erase(done);
		resource_set.insert(done);
		saved_resources.push_back(done);
	}
	// The rooms are kept for the next walk; what they hold is let go.
	for (int i = 0; i < walking_count; i++)
		walking.ptr()[i].resource.unref();
	for (int i = 0; i < met_count; i++)
		met.ptr()[i].resource.unref();
	walking_count = 0;
	met_count = 0;
}

void ResourceSaverWalk::_meet(const Met &p_met) {
	if (!p_met.by_path) {
		_enter(p_met.resource, false);
		return;
	}
	// This form names a resource in a key only by its path: one it would
	// have to store inside the file would come back as null. Named by its
	// path, one being walked would still hold itself.
	const RES &res = p_met.resource;
	if (being_searched.has(res))
		_refuse_self();
	else if (bundle_resources || resource_format::is_builtin_path(res->get_path()))
		_refuse(ERR_INVALID_PARAMETER, "A dictionary key holds a resource without a file of its own, which this form does not store (save it to a file first, or use a binary file); it is not saved.");
	else if (!key_file_set.has(res)) {
		key_file_set.insert(res);
		key_files.push_back(res);
	}
}

void ResourceSaverWalk::_enter(const RES &p_resource, bool p_main) {
	if (p_resource.is_null() || external_resources.has(p_resource))
		return;
	// Met again while its own properties are walked: stored, it would come
	// back as a resource that keeps itself alive, which the loaders refuse.
	// The saved one too, though a path of its own would name it as a file.
	if (being_searched.has(p_resource)) {
		_refuse_self();
		return;
	}
	if (!p_main && !bundle_resources && !resource_format::is_builtin_path(p_resource->get_path())) {
		int idx = external_resources.size();
		external_resources[p_resource] = idx;
		return;
	}
	if (resource_set.has(p_resource))
		return;
	being_searched.insert(p_resource);

	// p_resource may lie in met, which its values grow: from here on, the copy.
	Walking entered;
	entered.resource = p_resource;
	entered.begin = met_count;
	const RES &res = entered.resource;
	List<PropertyInfo> property_list;
	res->get_property_list(&property_list);
	if (rules.sorted_properties)
		property_list.sort_custom<resource_format::PropertyNameOrder>();
	for (List<PropertyInfo>::Element *E = property_list.front(); E; E = E->next()) {
		const PropertyInfo &pi = E->get();
		if (!resource_format::is_saved_property(pi, bundle_resources))
			continue;
		_each_value(res, pi, [this](const Variant &p_value, int p_wrapping) { _walk_held_value(p_value, -p_wrapping); });
	}
	entered.next = entered.begin;
	entered.end = met_count;
	if (walking_count == walking.size() && walking.resize(MAX(16, walking_count * 2)) != OK) {
		_refuse(ERR_OUT_OF_MEMORY, "The resources inside one another take more memory than there is; it is not saved.");
		return;
	}
	walking.ptr()[walking_count++] = entered;
}

void ResourceSaverWalk::_walk_held_value(const Variant &p_value, int p_depth) {
	// Counted before it is walked: a walk of all it would write could take
	// longer than the disk lasts. fits() says why it does not.
	if (search_error == OK && !WrittenSize::fits(p_value)) {
		search_error = ERR_OUT_OF_MEMORY;
		return;
	}
	_walk_value(p_value, p_depth);
}

void ResourceSaverWalk::_walk_value(const Variant &p_value, int p_depth, bool p_in_key) {
	// Once refused, nothing more is looked at: a container that holds itself
	// twice would otherwise be walked twice at every level.
	if (search_error != OK)
		return;
	Variant::Type type = p_value.get_type();
	bool container = type == Variant::ARRAY || type == Variant::DICTIONARY;
	if (container && p_depth >= MAX_NESTING_DEPTH) {
		_refuse_nesting();
		return;
	}

	switch (type) {
		case Variant::OBJECT: {
			// Made in place, in room that is kept: a resource a value holds is met often.
			if (met_count == met.size() && met.resize(MAX(16, met_count * 2)) != OK) {
				_refuse(ERR_OUT_OF_MEMORY, "The resources inside one another take more memory than there is; it is not saved.");
				break;
			}
			Met &m = met.ptr()[met_count];
			m.resource = resource_format::held_resource(p_value);
			m.by_path = p_in_key && !rules.dictionary_keys;
			if (m.resource.is_valid())
				met_count++;
		} break;
		case Variant::ARRAY: {
			Array varray = p_value;
			for (int i = 0; i < varray.size(); i++)
				_walk_value(varray.get(i), p_depth + 1, p_in_key);
		} break;
		case Variant::DICTIONARY: {
			Dictionary d = p_value;
			// Keys and values as the dictionary lists them, side by side: a key
			// that does not equal itself (a NaN) would not be found again by a
			// look-up, and a resource's getter may change a shared dictionary.
			// Keys are written as values are, so they nest and are refused
			// alike in every format; only some store the resources they hold.
			const Array keys = d.keys();
			const Array values = d.values();
			bool as_is = true;
			for (int i = 0; i < keys.size(); i++) {
				_walk_value(keys[i], p_depth + 1, true);
				_walk_value(values[i], p_depth + 1, p_in_key);
				as_is = as_is && resource_format::is_kept_as_is(keys[i].get_type(), rules.key_form);
			}
			// Two keys the form gives back as one would lose an entry.
			if (!as_is && search_error == OK && resource_format::has_keys_stored_alike(d, rules.key_form))
				search_error = ERR_INVALID_PARAMETER;
		} break;
		default: {
			_met_value(p_value);
		}
	}
}

namespace {

/* A file that a load of the saved one would reach. */
struct FileNode {
	String path;
	int referrer = -1; // the file that named it first; -1 for the saved one
	bool named_on_disk = false; // and names it only in its file on disk
	bool in_memory = false; // a resource of its own was met
	bool read = false; // its file on disk looked at
	bool queued = false;
	Vector<RES> unwalked; // its resources met, still to walk
	Vector<int> memory_next; // the files its resources name
	Vector<int> disk_next; // the files its file names
	int memory_noted_from = -2, disk_noted_from = -2; // the last file an edge to it was noted for
};

/* The files, each once by its path, and the references among them. */
struct FileGraph {
	Vector<FileNode> files;
	HashMap<String, int> at;
	Vector<int> saved_next; // the files the saved one names

	/* The file at p_path, made when new (r_made). */
	int file(const String &p_path, int p_referrer, bool p_on_disk, bool &r_made) {
		const int *known = at.getptr(p_path);
		r_made = !known;
		if (known)
			return *known;
		FileNode node;
		node.path = p_path;
		node.referrer = p_referrer;
		node.named_on_disk = p_on_disk;
		files.push_back(node);
		at.set(p_path, files.size() - 1);
		return files.size() - 1;
	}
	/* Notes that p_from (-1: the saved one) names p_to, once a kind. */
	void refer(int p_from, int p_to, bool p_on_disk) {
		FileNode &to = files[p_to];
		if (p_from == -1) {
			if (to.memory_noted_from != -1)
				saved_next.push_back(p_to);
			to.memory_noted_from = -1;
			return;
		}
		int &noted = p_on_disk ? to.disk_noted_from : to.memory_noted_from;
		if (noted == p_from)
			return;
		noted = p_from;
		(p_on_disk ? files[p_from].disk_next : files[p_from].memory_next).push_back(p_to);
	}
	bool names_in_memory(int p_from, int p_to) const { return files[p_from].memory_next.find(p_to) != -1; }

	/* The paths from the saved one (p_saved_path) to p_file (-1: itself),
	 * through the files that named each first. */
	Vector<String> chain_to(const String &p_saved_path, int p_file) const {
		Vector<String> reversed;
		for (int i = p_file; i != -1; i = files[i].referrer)
			reversed.push_back(files[i].path);
		Vector<String> chain;
		chain.push_back(p_saved_path);
		for (int i = reversed.size() - 1; i >= 0; i--)
			chain.push_back(reversed[i]);
		return chain;
	}
	/* "B names C on disk (save B first)": p_from's file names p_to; saving
	 * it first mends that when its resource is in memory and does not hold
	 * p_to (p_held_in_memory). */
	String disk_note(int p_from, const String &p_to, bool p_held_in_memory) const {
		const FileNode &from = files[p_from];
		return from.path + " names " + p_to + " on disk" + (from.in_memory && !p_held_in_memory ? " (save " + from.path + " first)" : String());
	}
};

/* The files as they would stand on disk after the save: the saved one's
 * references, and each other file's own. A cycle among them, which a load
 * of the saved one would meet, is told as the chain to it and the file on
 * disk that closes it; empty when there is none. Depth first, without
 * recursion. */
String _disk_cycle(const FileGraph &p_graph, const String &p_saved_path) {
	enum {
		NEW,
		ON_PATH,
		DONE,
	};
	struct Step {
		int file;
		int next; // its next reference to follow
	};
	Vector<uint8_t> state;
	state.resize(p_graph.files.size());
	for (int i = 0; i < state.size(); i++)
		state.set(i, NEW);
	Vector<Step> path;
	for (int s = 0; s < p_graph.saved_next.size(); s++) {
		if (state[p_graph.saved_next[s]] != NEW)
			continue;
		path.push_back({ p_graph.saved_next[s], 0 });
		state.set(p_graph.saved_next[s], ON_PATH);
		while (!path.empty()) {
			Step &top = path[path.size() - 1];
			const Vector<int> &next = p_graph.files[top.file].disk_next;
			if (top.next == next.size()) {
				state.set(top.file, DONE);
				path.resize(path.size() - 1);
				continue;
			}
			const int to = next[top.next++];
			if (state[to] == NEW) {
				state.set(to, ON_PATH);
				path.push_back({ to, 0 });
			} else if (state[to] == ON_PATH) {
				Vector<String> chain;
				chain.push_back(p_saved_path);
				for (int i = 0; i < path.size(); i++)
					chain.push_back(p_graph.files[path[i].file].path);
				chain.push_back(p_graph.files[to].path);
				const int from = path[path.size() - 1].file;
				const String note = p_graph.disk_note(from, p_graph.files[to].path, p_graph.names_in_memory(from, to));
				return "The files the resource names refer to one another in a cycle, which would not load: " + resource_format::chain_text(chain, false) + ", where " + note + "; it is not saved.";
			}
		}
	}
	return String();
}

/* A load of the saved file loads the files it names inside it, and theirs
 * inside those: the longest chain of files, the saved one first, through
 * what the files hold in memory or on disk (a reference back along the
 * chain, which only a file's own save is refused for, is not followed).
 * Told when longer than a load takes; empty when it is not. */
String _too_deep(const FileGraph &p_graph, const String &p_saved_path) {
	struct Step {
		int file;
		int next; // its next reference to follow, memory ones first
	};
	const int count = p_graph.files.size();
	Vector<int> longest; // of each file done: the files of the longest chain from it, itself included; 0 while on the path, -1 before
	Vector<int> best; // the next file of that chain; -1 at its end
	longest.resize(count);
	best.resize(count);
	for (int i = 0; i < count; i++) {
		longest.set(i, -1);
		best.set(i, -1);
	}
	auto reference = [&p_graph](int p_file, int p_index) {
		const FileNode &node = p_graph.files[p_file];
		return p_index < node.memory_next.size() ? node.memory_next[p_index] : node.disk_next[p_index - node.memory_next.size()];
	};
	Vector<Step> path;
	int first = -1;
	for (int s = 0; s < p_graph.saved_next.size(); s++) {
		const int start = p_graph.saved_next[s];
		if (longest[start] == -1) {
			path.push_back({ start, 0 });
			longest.set(start, 0);
		}
		while (!path.empty()) {
			Step &top = path[path.size() - 1];
			const FileNode &node = p_graph.files[top.file];
			if (top.next == node.memory_next.size() + node.disk_next.size()) {
				int length = 1;
				for (int i = 0; i < node.memory_next.size() + node.disk_next.size(); i++) {
					const int to = reference(top.file, i);
					if (longest[to] + 1 > length) {
						length = longest[to] + 1;
						best.set(top.file, to);
					}
				}
				longest.set(top.file, length);
				path.resize(path.size() - 1);
				continue;
			}
			const int to = reference(top.file, top.next++);
			if (longest[to] == -1) {
				longest.set(to, 0);
				path.push_back({ to, 0 });
			}
		}
		if (first == -1 || longest[start] > longest[first])
			first = start;
	}
	if (first == -1 || longest[first] + 1 <= MAX_NESTING_DEPTH)
		return String();
	// Up to the first file past the limit, as a load reports it.
	Vector<String> chain;
	chain.push_back(p_saved_path);
	for (int i = first; i != -1 && chain.size() <= MAX_NESTING_DEPTH; i = best[i])
		chain.push_back(p_graph.files[i].path);
	return "The files would load inside one another deeper than the engine allows (" + itos(MAX_NESTING_DEPTH) + "): " + resource_format::chain_text(chain, true) + "; it is not saved.";
}

} // namespace

void ResourceSaverWalk::_follow_files(const RES &p_main) {
	FileGraph graph;
	Set<RES> seen; // resources met: each walked once
	SeenContainers seen_containers;
	Vector<int> queue;

	// Refuses with the chain when p_from (-1: the saved one) names the saved
	// one, or a file at its path.
	auto leads_back = [&](int p_from, const RES &p_held, const String &p_path, bool p_on_disk) {
		if (!(p_held.is_valid() && p_held == p_main) && p_path != saved_path)
			return false;
		Vector<String> chain = graph.chain_to(saved_path, p_from);
		chain.push_back(saved_path);
		// Where a file's disk, not its resources, made a link of the chain.
		Vector<int> files;
		for (int i = p_from; i != -1; i = graph.files[i].referrer)
			files.push_back(i);
		String notes;
		for (int k = files.size() - 1; k >= 0; k--) {
			const FileNode &node = graph.files[files[k]];
			if (node.named_on_disk)
				notes += (notes.empty() ? "" : " and ") + graph.disk_note(node.referrer, node.path, false);
		}
		if (p_on_disk)
			notes += (notes.empty() ? "" : " and ") + graph.disk_note(p_from, saved_path, false);
		_refuse(ERR_INVALID_PARAMETER, "The resource holds itself through other files, which would not load: " + resource_format::chain_text(chain, false) + (notes.empty() ? "" : ", where " + notes) + "; it is not saved.");
		return true;
	};
	// Hands p_res to its file to walk, once.
	auto meet = [&](int p_file, const RES &p_res) {
		if (p_res.is_null() || seen.has(p_res))
			return;
		seen.insert(p_res);
		FileNode &node = graph.files[p_file];
		node.unwalked.push_back(p_res);
		node.in_memory = true;
		if (!node.queued) {
			node.queued = true;
			queue.push_back(p_file);
		}
	};
	// p_from names the file p_path, through p_held when it is a resource of it.
	auto name = [&](int p_from, const RES &p_held, const String &p_path, bool p_on_disk) {
		if (leads_back(p_from, p_held, p_path, p_on_disk))
			return false;
		bool made;
		int to = graph.file(p_path, p_from, p_on_disk, made);
		graph.refer(p_from, to, p_on_disk);
		if (made) {
			FileNode &node = graph.files[to];
			node.queued = true;
			queue.push_back(to);
			meet(to, ResourceCache::get(p_path)); // the file's own, as loaded
		}
		meet(to, p_held);
		return true;
	};
	// The files a script's compile loads.
	auto name_script_files = [&](int p_from, const RES &p_res) {
		const Script *script = p_res->cast_to<Script>();
		if (!script)
			return true;
		List<String> paths;
		script->get_loaded_files(&paths);
		for (const List<String>::Element *E = paths.front(); E; E = E->next()) {
			if (!name(p_from, RES(), resource_format::localized(E->get()), false))
				return false;
		}
		return true;
	};

	// What the saved file names: the files numbered in it, those its keys
	// name by path, and those its scripts load.
	Vector<RES> named;
	named.resize(external_resources.size());
	for (const Map<RES, int>::Element *E = external_resources.front(); E; E = E->next())
		named.set(E->get(), E->key());
	for (int i = 0; i < named.size(); i++) {
		if (!name(-1, named[i], named[i]->get_path(), false))
			return;
	}
	for (int i = 0; i < key_files.size(); i++) {
		if (!name(-1, key_files[i], key_files[i]->get_path(), false))
			return;
	}
	for (const List<RES>::Element *E = saved_resources.front(); E; E = E->next()) {
		if (!name_script_files(-1, E->get()))
			return;
	}

	// Breadth first, so that the chain reported is a shortest one; each
	// file's resources before its file on disk, so that a reference both
	// make is told as its resources'.
	Vector<RES> stored; // resources stored in the file being looked at, still to look at
	Vector<RES> held; // what one of them holds
	for (int q = 0; q < queue.size(); q++) {
		const int i = queue[q];
		graph.files[i].queued = false;
		while (!graph.files[i].unwalked.empty()) {
			FileNode &node = graph.files[i];
			stored.push_back(node.unwalked[node.unwalked.size() - 1]);
			node.unwalked.resize(node.unwalked.size() - 1);
			while (!stored.empty()) {
				const RES res = stored[stored.size() - 1];
				stored.resize(stored.size() - 1);
				held.clear();
				List<PropertyInfo> property_list;
				res->get_property_list(&property_list);
				for (const List<PropertyInfo>::Element *E = property_list.front(); E; E = E->next()) {
					if (resource_format::is_saved_property(E->get(), false))
						_each_value(res, E->get(), [&](const Variant &p_value, int) { _held_resources(p_value, 0, seen_containers, held); });
				}
				if (!name_script_files(i, res))
					return;
				for (int j = 0; j < held.size(); j++) {
					const RES &h = held[j];
					const String path = h->get_path();
					if (resource_format::is_builtin_path(path) && !(h == p_main)) {
						if (!seen.has(h)) {
							seen.insert(h);
							stored.push_back(h);
						}
					} else if (!name(i, h, path, false)) {
						return;
					}
				}
			}
		}
		if (!graph.files[i].read) {
			graph.files[i].read = true;
			List<String> paths;
			ResourceLoader::get_loaded_files(graph.files[i].path, &paths);
			for (const List<String>::Element *E = paths.front(); E; E = E->next()) {
				if (!name(i, RES(), E->get(), true))
					return;
			}
		}
	}
	String refusal = _disk_cycle(graph, saved_path);
	if (refusal.empty())
		refusal = _too_deep(graph, saved_path);
	if (!refusal.empty())
		_refuse(ERR_INVALID_PARAMETER, refusal);
}
