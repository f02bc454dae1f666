/* class_notes: reads the notes files line by line. A `##` line inside a
 * fenced block (``` or ~~~) is the block's text, not a heading; the other
 * sections' text is kept byte for byte but for its trailing blank lines. */
#include "tests/docs/class_notes.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Compared with the whole trimmed heading, so trailing spaces are accepted while "## Methods of
// old" is an ordinary section.
const char *const METHODS_HEADING = "## Methods";

// compare clamps the length, so a text shorter than the prefix simply compares unequal.
bool starts_with(const std::string &p_text, const char *p_prefix) {
	return p_text.compare(0, std::char_traits<char>::length(p_prefix), p_prefix) == 0;
}

bool blank(const std::string &p_line) {
	return p_line.find_first_not_of(" \t") == std::string::npos;
}

// For two spaces, "a b" and a tab, first is 2 and the last kept index is 4, so 4 - 2 + 1 = 3
// characters remain.
std::string trimmed(const std::string &p_text) {
	size_t first = p_text.find_first_not_of(" \t");
	if (first == std::string::npos)
		return std::string();
	return p_text.substr(first, p_text.find_last_not_of(" \t") - first + 1);
}

// Indented fences count, and so do those with a language after the marks, such as "```kx".
bool is_fence(const std::string &p_line) {
	std::string t = trimmed(p_line);
	return starts_with(t, "```") || starts_with(t, "~~~");
}

bool is_name_char(char c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/* "- `name`: text" gives name and text; false for any other line. */
bool parse_item(const std::string &p_line, std::string &r_name, std::string &r_text) {
	if (!starts_with(p_line, "- `"))
		return false;
	// In "- `seek`: Moves." the name starts at 3 and the closing backtick is at 7, so the name has
	// 4 characters and the text starts at 9. An end of 3 means an empty name.
	size_t end = p_line.find('`', 3);
	if (end == std::string::npos || end == 3 || p_line.compare(end, 2, "`:") != 0)
		return false;
	r_name = p_line.substr(3, end - 3);
	if (!std::all_of(r_name.begin(), r_name.end(), is_name_char))
		return false;
	// The text may be empty here, because it can start on the next, indented line.
	r_text = trimmed(p_line.substr(end + 2));
	return true;
}

// Holds references only, so it must not outlive the strings and notes it was made with.
struct Reader {
	const std::string &path;
	ClassNotes &notes;
	std::string &error;

	// Returns false so that a caller can report and stop in one statement.
	bool fail(int p_line, const std::string &p_message) {
		error = path + ":" + std::to_string(p_line) + ": " + p_message;
		return false;
	}

	/* The items of the Methods section, lines [p_begin, p_end). */
	bool read_methods(const std::vector<std::string> &p_lines, size_t p_begin, size_t p_end) {
		std::set<std::string> seen;
		MethodNote *item = nullptr;
		for (size_t i = p_begin; i < p_end; i++) {
			const std::string &line = p_lines[i];
			// p_lines is the whole file, so the index plus one is the file's line number even
			// inside a section.
			const int number = int(i) + 1;
			std::string name;
			std::string text;
			if (parse_item(line, name, text)) {
				if (!seen.insert(name).second)
					return fail(number, "a second item for the method `" + name + "` of " + notes.page);
				notes.methods.push_back({ name, text, number });
				// push_back may move the elements, so the pointer is taken again after each one.
				item = &notes.methods.back();
			} else if (starts_with(line, "  ") && !blank(line) && item) {
				// A blank line does not end an item: an indented line after it still joins the
				// same text, with one space between.
				item->text += (item->text.empty() ? "" : " ") + trimmed(line);
			} else if (!blank(line)) {
				return fail(number, "not a method item (\"- `name`: text\", continued on lines indented by two spaces): " + line);
			}
		}
		// Checked only after the loop, when the continuation lines have been joined.
		for (const MethodNote &m : notes.methods) {
			if (m.text.empty())
				return fail(m.line, "the item for `" + m.method + "` has no text");
		}
		return true;
	}

	bool read(const std::string &p_text) {
		std::vector<std::string> lines;
		std::istringstream in(p_text);
		for (std::string line; std::getline(in, line);) {
			// The files are read as binary, so a CRLF line still ends in a carriage return, which
			// would make the title comparison fail.
			if (!line.empty() && line.back() == '\r')
				line.pop_back();
			lines.push_back(line);
		}
		if (lines.empty() || lines[0] != "# " + notes.page)
			return fail(1, "the first line must be \"# " + notes.page + "\", the page's name");

		// The sections: each heading's line, outside fenced blocks.
		std::vector<size_t> headings;
		bool fenced = false;
		for (size_t i = 1; i < lines.size(); i++) {
			// The fence test comes first, so that a `##` line in an example starts no section. A
			// "### " line does not match "## " and stays in its section's text.
			if (is_fence(lines[i]))
				fenced = !fenced;
			else if (!fenced && starts_with(lines[i], "## "))
				headings.push_back(i);
			else if (!fenced && starts_with(lines[i], "# "))
				return fail(int(i) + 1, "a second title; the sections are `##` headings");
			else if (headings.empty() && !blank(lines[i]))
				return fail(int(i) + 1, "text before the first `##` section");
		}
		if (fenced)
			return fail(int(lines.size()), "a fenced block that is not closed");
		bool had_methods = false;
		for (size_t h = 0; h < headings.size(); h++) {
			const size_t begin = headings[h];
			// With headings at 2 and 9 in 14 lines, the sections are [2, 9) and [9, 14).
			const size_t end = h + 1 < headings.size() ? headings[h + 1] : lines.size();
			if (trimmed(lines[begin]) == METHODS_HEADING) {
				if (had_methods)
					return fail(int(begin) + 1, "a second `## Methods` section");
				had_methods = true;
				if (!read_methods(lines, begin + 1, end))
					return false;
				continue;
			}
			size_t last = end;
			// Stops at begin + 1, so the heading is kept even when the section has nothing but
			// blank lines.
			while (last > begin + 1 && blank(lines[last - 1]))
				last--;
			for (size_t i = begin; i < last; i++)
				notes.sections += lines[i] + "\n";
			notes.sections += "\n";
		}
		return true;
	}
};

} // namespace

bool parse_class_notes(const std::string &p_path, const std::string &p_page, const std::string &p_text, ClassNotes &r_notes, std::string &r_error) {
	// Clears what an earlier call left, since the reader only appends. After a failure r_notes may
	// hold part of the file.
	r_notes = ClassNotes();
	r_notes.page = p_page;
	r_notes.path = p_path;
	Reader reader{ p_path, r_notes, r_error };
	return reader.read(p_text);
}

bool read_class_notes(const std::filesystem::path &p_dir, std::map<std::string, ClassNotes> &r_notes, std::vector<std::string> &r_errors) {
	std::error_code ec;
	if (!std::filesystem::is_directory(p_dir, ec))
		return true;
	std::vector<std::filesystem::path> files;
	for (const auto &entry : std::filesystem::directory_iterator(p_dir, ec)) {
		if (entry.path().extension() == ".md")
			files.push_back(entry.path());
	}
	if (ec) {
		r_errors.push_back(p_dir.string() + ": " + ec.message());
		return false;
	}
	// The directory's order is unspecified; sorting makes the reports come in the same order on
	// each run.
	std::sort(files.begin(), files.end());
	bool ok = true;
	for (const std::filesystem::path &file : files) {
		std::ifstream in(file, std::ios::binary);
		std::stringstream text;
		// An empty file sets the failure flag on text, not on in, so it goes on to the parser and
		// is reported for its missing title.
		text << in.rdbuf();
		if (!in) {
			r_errors.push_back(file.string() + ": cannot be read");
			ok = false;
			continue;
		}
		ClassNotes notes;
		std::string error;
		// The page's name is the file's stem, so Node.md must begin with "# Node". A bad file is
		// skipped and the loop goes on, so one run reports the others too.
		if (!parse_class_notes(file.string(), file.stem().string(), text.str(), notes, error)) {
			r_errors.push_back(error);
			ok = false;
			continue;
		}
		r_notes[notes.page] = notes;
	}
	return ok;
}
