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
	Map<StringName, StringName> message_map;

	DVector<String> _get_message_list() const;

protected:
	static void _bind_methods();

public:
	virtual String get_save_type() const override { return "Translation"; }
	virtual String get_base_extension() const override { return "xl"; }

	/* A code that is not listed, whole or as its first two characters,
	 * is refused with a report and the locale stays. */
	void set_locale(const String &p_locale);
	String get_locale() const { return locale; }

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

public:
	static TranslationServer *get_singleton() { return singleton; }

	/* Whether the code is a row of the engine's locale table, exactly. */
	static bool is_valid_locale(const String &p_locale);

	void set_locale(const String &p_locale);
	String get_locale() const { return locale; }

	/* The project's translation of the message for the current locale. */
	StringName translate(const StringName &p_message) const;
	/* The editor tools' translation of the message. */
	StringName tool_translate(const StringName &p_message) const;

	TranslationServer();
	~TranslationServer();
};

#endif // TRANSLATION_H
