/* class_notes: the hand-written notes of the class reference's pages, one
 * file a page, docs/class_notes/<Page>.md, which the reference program merges
 * into the page. A file is its title line `# <Page>`, then `##` sections: `## Methods` holds one
 * item a method, "- `name`: text", whose text may go on over lines indented
 * by two spaces and is joined into one line; every other section is kept as
 * written, in the file's order. Reading checks the file's own form (the
 * title, the items, one item a name); whether the page lists an item's
 * method is for the reference program to check. */
#ifndef CLASS_NOTES_H
#define CLASS_NOTES_H

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct MethodNote {
	std::string method;
	std::string text; // one line
	int line = 0; // of the item's first line, from 1
};

struct ClassNotes {
	std::string page;
	std::string path; // the file, for reports
	std::vector<MethodNote> methods; // in the file's order
	std::string sections; // the other sections as written, each ending in a blank line
};

/* Reads one notes file's text; false, with r_error naming the file and the
 * line, when it is not of the form. */
bool parse_class_notes(const std::string &p_path, const std::string &p_page, const std::string &p_text, ClassNotes &r_notes, std::string &r_error);

/* Every <Page>.md of p_dir by page; a folder that does not exist has none.
 * False, with one report a file, when a file cannot be read or parsed. */
bool read_class_notes(const std::filesystem::path &p_dir, std::map<std::string, ClassNotes> &r_notes, std::vector<std::string> &r_errors);

#endif // CLASS_NOTES_H
