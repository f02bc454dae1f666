/* TranslationServer: the singleton's life and the lookups. No catalogue can be
 * loaded yet, so both lookups answer with the message itself. */
#include "core/translation.h"

TranslationServer *TranslationServer::singleton = nullptr;

StringName TranslationServer::translate(const StringName &p_message) const {
	return p_message;
}

StringName TranslationServer::tool_translate(const StringName &p_message) const {
	return p_message;
}

TranslationServer::TranslationServer() {
	singleton = this;
}

TranslationServer::~TranslationServer() {
	if (singleton == this)
		singleton = nullptr;
}
