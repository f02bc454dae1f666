/* Translation: one message catalogue, a resource holding the locale it serves
 * and a map from each source message to its translated text. Its locale is
 * always a code of the engine's locale table ("en" until set).
 * TranslationServer: the process-wide translation service. There is at most
 * one; get_singleton() is null outside start-up and clean-up. Its current
 * locale follows the same rule as a catalogue's. While no catalogue is held
 * every message translates to itself. */
#ifndef TRANSLATION_H
#define TRANSLATION_H

#include "core/map.h"
#include "core/resource.h"
#include "core/string_db.h"

class Translation : public Resource {
	OBJ_TYPE(Translation, Resource);

	String locale = "en";
	// The locale and its language (the text before its first "_") interned,
	// so that the server's scan compares them by identity.
	StringName locale_name = "en";
	StringName language = "en";
	Map<StringName, StringName> message_map;

	DVector<String> _get_message_list() const;

protected:
	static void _bind_methods();

public:
	/* Translations saved under the base extension load back through the
	 * loaders that take the recorded extensions. */
	static void register_custom_data_to_otdb();
	virtual String get_save_type() const override { return "Translation"; }
	virtual String get_base_extension() const override { return "xl"; }

	/* A code that is not listed, whole or as its first two characters,
	 * is refused with a report and the locale stays. */
	void set_locale(const String &p_locale);
	String get_locale() const { return locale; }
	/* The locale and its language (the text before the first "_"), interned. */
	const StringName &get_locale_name() const { return locale_name; }
	const StringName &get_language() const { return language; }

	void add_message(const StringName &p_src_text, const StringName &p_xlated_text);
	/* The empty name when the source is absent. */
	virtual StringName get_message(const StringName &p_src_text) const;
	void erase_message(const StringName &p_src_text);
	void get_message_list(List<StringName> *r_messages) const;
	int get_message_count() const { return message_map.size(); }

	/* The "messages" property: source and translation, pair after pair. */
	void _set_messages(const DVector<String> &p_messages);
	DVector<String> _get_messages() const;

	Translation() {}
};

class TranslationServer : public Object {
	OBJ_TYPE(TranslationServer, Object);

	static TranslationServer *singleton;

	String locale = "en";
	StringName locale_name = "en";
	StringName language = "en";
	String fallback;
	StringName fallback_name;
	StringName fallback_language;
	/* In the order they were added, each once. */
	Vector<Ref<Translation>> translations;
	Ref<Translation> tool_translation;
	bool enabled = true;

	/* One scan of the translations for a target locale: an answer from a
	 * translation of exactly that locale wins, else the first answer from
	 * another variant of its language. */
	StringName _scan(const StringName &p_message, const StringName &p_target, const StringName &p_language) const;

protected:
	static void _bind_methods();

public:
	static TranslationServer *get_singleton() { return singleton; }

	/* Whether the code is a row of the engine's locale table, exactly. */
	static bool is_valid_locale(const String &p_locale);
	/* The 354 codes and their English names, in table order. */
	Vector<String> get_all_locales() const;
	Vector<String> get_all_locale_names() const;

	/* "locale/test" (else the system's locale) and "locale/fallback". */
	void setup();

	void set_locale(const String &p_locale);
	String get_locale() const { return locale; }
	String get_fallback() const { return fallback; }

	/* The project's translation of the message for the current locale,
	 * then for the fallback; the message itself when none answers. */
	StringName translate(const StringName &p_message) const;
	/* The editor tools' translation of the message. */
	StringName tool_translate(const StringName &p_message) const;
	void set_tool_translation(const Ref<Translation> &p_translation);

	/* A null reference is ignored; one already held stays there once. */
	void add_translation(const Ref<Translation> &p_translation);
	void remove_translation(const Ref<Translation> &p_translation);
	void clear();

	/* The translations the project lists for every locale, for the current
	 * language and for the whole current locale. */
	void load_translations();
	/* False when the settings have no such key. */
	bool _load_translations(const String &p_from);

	TranslationServer();
	~TranslationServer();
};

#endif // TRANSLATION_H
