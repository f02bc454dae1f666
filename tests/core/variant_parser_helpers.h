/* What the text-form tests share: parsing from a string or from a real file,
 * token lists, and a temporary file that removes itself. */
#ifndef VARIANT_PARSER_HELPERS_H
#define VARIANT_PARSER_HELPERS_H

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/image.h"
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

/* Equality by contents where Variant's own compares identity (dictionaries,
 * images); reals as the floats the text form keeps, NaN equal to NaN. */
inline bool deep_equal(const Variant &p_a, const Variant &p_b) {
	if (p_a.get_type() != p_b.get_type())
		return false;
	switch (p_a.get_type()) {
		case Variant::REAL: {
			float a = p_a;
			float b = p_b;
			return (std::isnan(a) && std::isnan(b)) || memcmp(&a, &b, sizeof(float)) == 0;
		}
		case Variant::IMAGE: {
			Image a = p_a;
			Image b = p_b;
			if (a.empty() || b.empty())
				return a.empty() == b.empty();
			if (a.get_width() != b.get_width() || a.get_height() != b.get_height() || a.get_format() != b.get_format() || a.get_mipmaps() != b.get_mipmaps())
				return false;
			return Variant(a.get_data()) == Variant(b.get_data());
		}
		case Variant::ARRAY: {
			Array a = p_a;
			Array b = p_b;
			if (a.size() != b.size())
				return false;
			for (int i = 0; i < a.size(); i++) {
				if (!deep_equal(a[i], b[i]))
					return false;
			}
			return true;
		}
		case Variant::DICTIONARY: {
			Dictionary a = p_a;
			Dictionary b = p_b;
			if (a.size() != b.size())
				return false;
			Array ka = a.keys();
			Array kb = b.keys();
			for (int i = 0; i < ka.size(); i++) {
				bool found = false;
				for (int j = 0; j < kb.size() && !found; j++)
					found = deep_equal(ka[i], kb[j]) && deep_equal(a[ka[i]], b[kb[j]]);
				if (!found)
					return false;
			}
			return true;
		}
		default:
			return p_a == p_b;
	}
}

inline std::string write_text(const Variant &p_value) {
	String text;
	EXPECT_EQ(VariantWriter::write_to_string(p_value, text), OK);
	return utf8_of(text);
}

#endif // VARIANT_PARSER_HELPERS_H
