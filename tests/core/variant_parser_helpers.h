/* What the text-form tests share: parsing from a string or from a real file,
 * token lists, and a temporary file that removes itself. */
#ifndef VARIANT_PARSER_HELPERS_H
#define VARIANT_PARSER_HELPERS_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/os/file_access.h"
#include "core/variant_parser.h"

/* A file holding the given bytes, open for reading while this lives. */
class TextFile {
	std::string path;

public:
	FileAccess *file = nullptr;
	VariantParser::StreamFile stream;

	explicit TextFile(const std::string &p_bytes) {
		char tmpl[] = "/tmp/tarvo-parser-XXXXXX";
		int fd = mkstemp(tmpl);
		EXPECT_GE(fd, 0);
		path = tmpl;
		if (fd >= 0) {
			EXPECT_EQ(write(fd, p_bytes.data(), p_bytes.size()), (ssize_t)p_bytes.size());
			close(fd);
		}
		file = FileAccess::open(String::utf8(path.c_str()), FileAccess::READ);
		EXPECT_NE(file, nullptr);
		stream.file = file;
	}
	~TextFile() {
		if (file) {
			file->close();
			memdelete(file);
		}
		unlink(path.c_str());
	}
};

inline std::string utf8_of(const String &p_text) {
	return p_text.utf8().get_data();
}

/* The outcome of reading one value. */
struct ParseResult {
	Error err = OK;
	Variant value;
	std::string message;
	int line = 0;
};

inline ParseResult parse_stream(VariantParser::Stream *p_stream, const VariantParser::ResourcePaths &p_paths = VariantParser::ResourcePaths::project(), VariantParser::ResourceParser *p_res = nullptr) {
	ParseResult result;
	String message;
	result.err = VariantParser::parse(p_stream, result.value, message, result.line, p_res, p_paths);
	result.message = utf8_of(message);
	return result;
}

inline ParseResult parse_text(const String &p_text, const VariantParser::ResourcePaths &p_paths = VariantParser::ResourcePaths::project(), VariantParser::ResourceParser *p_res = nullptr) {
	VariantParser::StreamString ss;
	ss.text = p_text;
	return parse_stream(&ss, p_paths, p_res);
}

inline ParseResult parse_file(const std::string &p_bytes, const VariantParser::ResourcePaths &p_paths = VariantParser::ResourcePaths::project()) {
	TextFile tf(p_bytes);
	return parse_stream(&tf.stream, p_paths);
}

inline std::string write_text(const Variant &p_value) {
	String text;
	EXPECT_EQ(VariantWriter::write_to_string(p_value, text), OK);
	return utf8_of(text);
}

#endif // VARIANT_PARSER_HELPERS_H
