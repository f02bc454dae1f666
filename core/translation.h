/* TranslationServer: the process-wide translation service. There is at most one;
 * get_singleton() is null outside start-up and clean-up. While no translation
 * is loaded every message translates to itself. */
#ifndef TRANSLATION_H
#define TRANSLATION_H

#include "core/object.h"
#include "core/string_db.h"

class TranslationServer : public Object {
	OBJ_TYPE(TranslationServer, Object);

	static TranslationServer *singleton;

public:
	static TranslationServer *get_singleton() { return singleton; }

	/* The project's translation of the message for the current locale. */
	StringName translate(const StringName &p_message) const;
	/* The editor tools' translation of the message. */
	StringName tool_translate(const StringName &p_message) const;

	TranslationServer();
	~TranslationServer();
};

#endif // TRANSLATION_H
