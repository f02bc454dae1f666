/* TranslationLoaderPO: gettext PO files ("po") loaded as Translation
 * resources. Every message id with its text becomes one message; the first
 * entry with an empty id is the header, of which only "X-Language" is read
 * (it sets the locale). Plural forms and contexts are not supported: a file
 * that uses them fails to load. The loader keeps no state. */
#ifndef TRANSLATION_LOADER_PO_H
#define TRANSLATION_LOADER_PO_H

#include "core/io/resource_loader.h"

class FileAccess;

class TranslationLoaderPO : public ResourceFormatLoader {
public:
	/* Takes over the open file and closes it on every path. Null, with
	 * ERR_FILE_CORRUPT, when the file is not a PO file this loader reads. */
	static RES load_translation(FileAccess *f, Error *r_error, const String &p_path = String());

	virtual RES load(const String &p_path, const String &p_original_path = "", Error *r_error = nullptr) override;
	virtual void get_recognized_extensions(List<String> *p_extensions) const override;
	virtual bool handles_type(const String &p_type) const override;
	virtual String get_resource_type(const String &p_path) const override;

	TranslationLoaderPO() {}
};

#endif // TRANSLATION_LOADER_PO_H
