/* ConfigFile: named sections of named values, read from and written to a
 * small text file: "[section]" headers followed by key=value lines whose
 * values are in the Variant text form. Both levels are kept sorted in String
 * order, and no section is ever stored empty. Loading merges into what is
 * held. Whatever save writes, load reads back as it was: names that cannot
 * be written so are refused. A value may name a resource only inside the
 * project, and a file from outside the project (user://, an absolute path)
 * may name no script. */
#ifndef CONFIG_FILE_H
#define CONFIG_FILE_H

#include "core/map.h"
#include "core/reference.h"

class ConfigFile : public Reference {
	OBJ_TYPE(ConfigFile, Reference);

	Map<String, Map<String, Variant>> values;

	DVector<String> _get_sections() const;
	DVector<String> _get_section_keys(const String &p_section) const;

protected:
	static void _bind_methods();

public:
	/* A NIL value erases the key, and the section with its last key. */
	void set_value(const String &p_section, const String &p_key, const Variant &p_value);
	/* A missing section or key is reported and answered with the default. */
	Variant get_value(const String &p_section, const String &p_key, Variant p_default = Variant()) const;

	bool has_section(const String &p_section) const;
	bool has_section_key(const String &p_section, const String &p_key) const;

	void get_sections(List<String> *r_sections) const;
	void get_section_keys(const String &p_section, List<String> *r_keys) const;

	/* The open's error when the file cannot be written; ERR_INVALID_DATA,
	 * with nothing written, for a section name holding "]" or a line feed
	 * or beginning or ending in blanks, an empty key, or a value that has no
	 * text form; ERR_CANT_CREATE when the writing fails, the file then left
	 * as it was. */
	Error save(const String &p_path);
	/* ERR_CANT_OPEN when the file cannot be opened; on a syntax error the
	 * parser's error, keeping the values read before it. */
	Error load(const String &p_path);

	ConfigFile() {}
};

#endif // CONFIG_FILE_H
