/* The language table of ScriptServer, the default behaviour of script
 * instances and languages, and the completion cache singleton. */
#include "core/script_language.h"

#include "core/script_debugger.h"

// Keeps the registered languages in a small array and passes thread and start-up calls on to each
// of them. The slots from 0 up to _language_count are the ones in use, so every loop is bounded by
// that count. The rest supplies what a language gets without writing it: argument packing and
// stored-property listing for instances, and the ending of calls still suspended when an instance
// goes. The placeholder instance answers from its own map of values, which update must fill before
// set and get find anything.
ScriptLanguage *ScriptServer::_languages[MAX_LANGUAGES];
// Lowering or raising this count is what hides or publishes a slot, so the order of writes around
// it matters.
std::atomic<int> ScriptServer::_language_count{ 0 };
bool ScriptServer::scripting_enabled = true;
bool ScriptServer::reload_scripts_on_save = false;
// Null until a host sets it.
void (*ScriptServer::edit_request_func)(const String &p_path) = nullptr;

void ScriptServer::set_scripting_enabled(bool p_enabled) {
	scripting_enabled = p_enabled;
}

bool ScriptServer::is_scripting_enabled() {
	return scripting_enabled;
}

int ScriptServer::get_language_count() {
	return _language_count;
}

ScriptLanguage *ScriptServer::get_language(int p_idx) {
	// An index outside the registered languages gives null, even if it lies within the array.
	ERR_FAIL_INDEX_V(p_idx, _language_count, NULL);
	return _languages[p_idx];
}

void ScriptServer::register_language(ScriptLanguage *p_language) {
	ERR_FAIL_COND(_language_count >= MAX_LANGUAGES);
	// A relaxed read is enough, as registration happens on one thread and nobody else writes the
	// count.
	const int count = _language_count.load(std::memory_order_relaxed);
	_languages[count] = p_language;
	// The slot is filled before the count is raised with release order. A thread that reads the
	// new count therefore also sees the pointer; the other way round it could call through an
	// empty slot.
	_language_count.store(count + 1, std::memory_order_release);
}

void ScriptServer::unregister_language(ScriptLanguage *p_language) {
	for (int i = 0; i < _language_count; i++) {
		if (_languages[i] == p_language) {
			// With A, B, C registered, removing A lowers the count to 2 and moves C into place 0,
			// giving C, B. Removing C needs no move, since its index then equals the count. A
			// language that is not registered changes nothing, and none is deleted here.
			_language_count--;
			if (i < _language_count)
				_languages[i] = _languages[_language_count];
			return;
		}
	}
}

void ScriptServer::set_reload_scripts_on_save(bool p_enable) {
	reload_scripts_on_save = p_enable;
}

bool ScriptServer::is_reload_scripts_on_save_enabled() {
	return reload_scripts_on_save;
}

// Reaches only the languages registered so far: a language added later gets no call for a thread
// that has already entered.
void ScriptServer::thread_enter() {
	for (int i = 0; i < _language_count; i++)
		_languages[i]->thread_enter();
}

void ScriptServer::thread_exit() {
	for (int i = 0; i < _language_count; i++)
		_languages[i]->thread_exit();
}

// The count is read again on each pass, so a language registered during another's init() is
// started too.
void ScriptServer::init_languages() {
	for (int i = 0; i < _language_count; i++)
		_languages[i]->init();
}

// Appends to state without clearing it. The names come from the virtual get_property_list and the
// values from the virtual get, so a derived instance need not override this.
void ScriptInstance::get_property_state(List<Pair<StringName, Variant>> &state) {
	List<PropertyInfo> pinfo;
	get_property_list(&pinfo);
	for (List<PropertyInfo>::Element *E = pinfo.front(); E; E = E->next()) {
		if (!(E->get().usage & PROPERTY_USAGE_STORAGE))
			continue;
		Pair<StringName, Variant> p;
		p.first = E->get().name;
		// A listed property that the instance does not answer for is left out instead of being
		// stored as NIL.
		if (get(p.first, p.second))
			state.push_back(p);
	}
}

Variant ScriptInstance::call(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	// Holds the pointer array for the call, so it must live until the call returns. With 1, NIL, 3
	// only the 1 is passed.
	VariantLeadingArgs leading(p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
	Variant::CallError error;
	return call(p_method, leading.ptrs, leading.count, error);
}

void ScriptInstance::call_multilevel(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	VariantLeadingArgs leading(p_arg1, p_arg2, p_arg3, p_arg4, p_arg5);
	// Goes to the array overload, so a language that overrides only that one also serves this
	// form.
	call_multilevel(p_method, leading.ptrs, leading.count);
}

// The default treats the instance as a single level and makes one call; an instance with several
// script levels has to override it.
void ScriptInstance::call_multilevel(const StringName &p_method, const Variant **p_args, int p_argcount) {
	Variant::CallError ce;
	call(p_method, p_args, p_argcount, ce); // the result and the error are dropped
}

// With a single level there is no order to reverse, so this makes the same call as the forward
// form.
void ScriptInstance::call_multilevel_reversed(const StringName &p_method, const Variant **p_args, int p_argcount) {
	Variant::CallError ce;
	call(p_method, p_args, p_argcount, ce);
}

void ScriptInstance::drop_suspended_calls() {
	// Takes the head anew on each pass instead of following next, because letting go of one call
	// may free its record or take others off the list.
	while (ScriptSuspendedCall *call = suspended_calls) {
		// Unlinked before anything else, so the loop moves on even when the pass ends early. It
		// also makes a later removal of the same record do nothing.
		remove_suspended_call(*call);
		call->dropped = true;
		// Held here: the connections' binds may hold its last count. One
		// being freed already holds no connection, and frees its values.
		Ref<Reference> state(call->state);
		if (state.is_null())
			continue;
		// The signals are disconnected before the values go, so none of them can resume a call
		// that is being emptied. The record lives in the state object, and the reference above
		// keeps it valid for the next line.
		state->_disconnect_incoming();
		call->drop(state.ptr());
	}
}

ScriptInstance::~ScriptInstance() {
	// The derived part is already destroyed here. A language whose values must go while its own
	// instance is intact calls this in its own destructor, and this second call then finds an
	// empty list.
	drop_suspended_calls();
}

// The default for a language without completion: the options and the hint stay as the caller
// passed them.
Error ScriptLanguage::complete_code(const String &p_code, const String &p_base_path, Object *p_owner, List<String> *r_options, String &r_call_hint) {
	(void)p_code;
	(void)p_base_path;
	(void)p_owner;
	(void)r_options;
	(void)r_call_hint;
	return ERR_UNAVAILABLE;
}

// As with complete_code, r_result is not touched, so the caller must look at the returned error
// first.
Error ScriptLanguage::lookup_code(const String &p_code, const String &p_symbol, const String &p_base_path, Object *p_owner, LookupResult &r_result) {
	(void)p_code;
	(void)p_symbol;
	(void)p_base_path;
	(void)p_owner;
	(void)r_result;
	return ERR_UNAVAILABLE;
}

ScriptCodeCompletionCache *ScriptCodeCompletionCache::singleton = nullptr;

ScriptCodeCompletionCache::ScriptCodeCompletionCache() {
	// The newest cache takes the place of an earlier one.
	singleton = this;
}

// Clears the pointer only if it still names this cache, so the end of an older one leaves its
// successor in place.
ScriptCodeCompletionCache::~ScriptCodeCompletionCache() {
	// A parser must never reach a cache that is gone.
	if (singleton == this)
		singleton = nullptr;
}

void Script::_bind_methods() {
	ObjectTypeDB::bind_method("can_instance", &Script::can_instance);
	ObjectTypeDB::bind_method("instance_has", &Script::instance_has);
	ObjectTypeDB::bind_method("has_source_code", &Script::has_source_code);
	ObjectTypeDB::bind_method("get_source_code", &Script::get_source_code);
	ObjectTypeDB::bind_method("set_source_code", &Script::set_source_code);
	// The false is the default for the keep-state argument, so scripts can call reload() without
	// one.
	ObjectTypeDB::bind_method("reload", &Script::reload, false);
}

void Script::_notification(int p_what) {
	// Done on this notification and not in the constructor, because get_language is pure virtual
	// here and needs the finished derived object.
	if (p_what == NOTIFICATION_POSTINITIALIZE && ScriptDebugger::get_singleton())
		ScriptDebugger::get_singleton()->set_break_language(get_language());
}

bool PlaceHolderScriptInstance::set(const StringName &p_name, const Variant &p_value) {
	Map<StringName, Variant>::Element *E = values.find(p_name);
	if (!E)
		return false; // names come only from update
	E->get() = p_value;
	return true;
}

// On an unknown name r_ret keeps whatever the caller had in it.
bool PlaceHolderScriptInstance::get(const StringName &p_name, Variant &r_ret) const {
	const Map<StringName, Variant>::Element *E = values.find(p_name);
	if (!E)
		return false;
	r_ret = E->get();
	return true;
}

// Appends to the caller's list, in the order the last update gave.
void PlaceHolderScriptInstance::get_property_list(List<PropertyInfo> *p_properties) const {
	for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next())
		p_properties->push_back(E->get());
}

// The type is that of the stored value, not of the listed property. NIL may also be the type of a
// real entry, so only r_is_valid tells an unknown name apart.
Variant::Type PlaceHolderScriptInstance::get_property_type(const StringName &p_name, bool *r_is_valid) const {
	const Map<StringName, Variant>::Element *E = values.find(p_name);
	if (r_is_valid)
		*r_is_valid = E != nullptr;
	return E ? E->get().get_type() : Variant::NIL;
}

Variant PlaceHolderScriptInstance::call(const StringName &p_method, const Variant &p_arg1, const Variant &p_arg2, const Variant &p_arg3, const Variant &p_arg4, const Variant &p_arg5) {
	(void)p_method;
	(void)p_arg1;
	(void)p_arg2;
	(void)p_arg3;
	(void)p_arg4;
	(void)p_arg5;
	// This form has no way to report an error, so a caller sees only NIL.
	return Variant();
}

Variant PlaceHolderScriptInstance::call(const StringName &p_method, const Variant **p_args, int p_argcount, Variant::CallError &r_error) {
	(void)p_method;
	(void)p_args;
	(void)p_argcount;
	r_error.error = Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND;
	return Variant();
}

void PlaceHolderScriptInstance::update(const List<PropertyInfo> &p_properties, const Map<StringName, Variant> &p_values) {
	// Collects the names in the new list; the last step drops every value whose name is not in it.
	Set<StringName> new_values;
	for (const List<PropertyInfo>::Element *E = p_properties.front(); E; E = E->next()) {
		StringName n = E->get().name;
		new_values.insert(n);
		const Map<StringName, Variant>::Element *stored = values.find(n);
		// A stored INT 5 survives while the property stays INT, and gives way to the default once
		// it is listed as REAL. Without a default in p_values the entry is left as it was.
		if (!stored || stored->get().get_type() != E->get().type) {
			if (const Map<StringName, Variant>::Element *def = p_values.find(n))
				values[n] = def->get();
		}
	}

	properties = p_properties;

	// The names are gathered first and erased afterwards, because erasing the element the walk
	// stands on would break its step to the next.
	List<StringName> to_remove;
	for (Map<StringName, Variant>::Element *E = values.front(); E; E = E->next()) {
		if (!new_values.has(E->key()))
			to_remove.push_back(E->key());
	}
	for (List<StringName>::Element *E = to_remove.front(); E; E = E->next())
		values.erase(E->get());
}

// Starts with no properties and no values, so set and get refuse every name until the first
// update.
PlaceHolderScriptInstance::PlaceHolderScriptInstance(ScriptLanguage *p_language, Ref<Script> p_script, Object *p_owner)
    : owner(p_owner), language(p_language), script(p_script) {
}

PlaceHolderScriptInstance::~PlaceHolderScriptInstance() {
	// The script is told while the members still exist, and the reference held here keeps it alive
	// for the call.
	if (script.is_valid())
		script->_placeholder_erased(this);
}
