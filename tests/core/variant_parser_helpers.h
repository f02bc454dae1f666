/* What the text-form tests share: parsing from a string or from a real file,
 * token lists, a temporary file that removes itself, and builders of the
 * values the tables compare against. */
#ifndef VARIANT_PARSER_HELPERS_H
#define VARIANT_PARSER_HELPERS_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/os/file_access.h"
#include "core/os/input_event.h"
#include "core/variant_parser.h"
#include "tests/support/temp_folder.h"

/* A file holding the given bytes, open for reading while this lives. */
class TextFile {
	// Members are built in the order declared, so the folder exists before path asks it for a
	// name. Both are destroyed after the destructor's body, so the file is closed by then.
	TempFolder folder{ "tarvo-parser" };
	std::string path = folder.at("text");

public:
	FileAccess *file = nullptr;
	VariantParser::StreamFile stream;

	// The bytes go through the system calls with their length, so a zero byte or invalid UTF-8
	// reaches the file unchanged. The checks are EXPECT ones, as gtest's ASSERT macros cannot be
	// used in a constructor; after a failure the object still exists, possibly with file null.
	explicit TextFile(const std::string &p_bytes) {
		int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		EXPECT_GE(fd, 0);
		if (fd >= 0) {
			EXPECT_EQ(write(fd, p_bytes.data(), p_bytes.size()), (ssize_t)p_bytes.size());
			close(fd);
		}
		file = FileAccess::open(String::utf8(path.c_str()), FileAccess::READ);
		EXPECT_NE(file, nullptr);
		stream.file = file;
	}
	// stream.file is the same pointer as file, so neither may be used once this has run.
	~TextFile() {
		if (file) {
			file->close();
			memdelete(file);
		}
	}
};

inline std::string utf8_of(const String &p_text) {
	// The std::string copies the bytes before the temporary UTF-8 buffer goes. The copy ends at
	// the first zero byte.
	return p_text.utf8().get_data();
}

/* The outcome of reading one value. */
struct ParseResult {
	Error err = OK;
	Variant value;
	std::string message;
	int line = 0;
};

// A failed parse is not a test failure here: the caller checks err, and message and line tell what
// parse reported.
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
	// tf must outlive the call, since the parser reads through its stream.
	TextFile tf(p_bytes);
	return parse_stream(&tf.stream, p_paths);
}

/* Equality by contents where Variant's own compares identity (dictionaries,
 * images); reals as the floats the text form keeps, NaN equal to NaN. */
inline bool deep_equal(const Variant &p_a, const Variant &p_b) {
	// Types are compared first so that an INT 1 and a REAL 1.0 differ, which Variant's own
	// comparison may accept.
	if (p_a.get_type() != p_b.get_type())
		return false;
	switch (p_a.get_type()) {
		case Variant::REAL: {
			float a = p_a;
			float b = p_b;
			// Narrowing makes 0.1 and 0.10000000149011612 equal, as both give the same float.
			// Comparing bytes keeps 0.0 apart from -0.0, which == would not; NaN needs its own
			// test because its bit patterns can differ.
			return (std::isnan(a) && std::isnan(b)) || memcmp(&a, &b, sizeof(float)) == 0;
		}
		case Variant::IMAGE: {
			Image a = p_a;
			Image b = p_b;
			// Two empty images are equal whatever their size or format.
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
			// Order does not count: {1: "a", 2: "b"} equals {2: "b", 1: "a"}. Keys are matched by
			// contents too, so the search tries b's keys in turn instead of looking up a's key in
			// b.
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

template <class T>
Variant pool(std::initializer_list<T> p_values) {
	DVector<T> out;
	for (const T &v : p_values)
		out.push_back(v);
	return out;
}

inline Array array_of(std::initializer_list<Variant> p_values) {
	Array a;
	for (const Variant &v : p_values)
		a.push_back(v);
	return a;
}

// Nothing here checks that the bytes fit the size, format and mipmaps; the caller must pass a
// matching count.
inline Image image_of(int p_w, int p_h, int p_mipmaps, Image::Format p_format, std::initializer_list<uint8_t> p_bytes) {
	DVector<uint8_t> data;
	for (uint8_t b : p_bytes)
		data.push_back(b);
	return Image(p_w, p_h, p_mipmaps, p_format, data);
}

inline InputEvent key_event(uint32_t p_scancode, bool p_shift, bool p_control, bool p_alt = false, bool p_meta = false) {
	InputEvent ie;
	ie.type = InputEvent::KEY;
	ie.key.scancode = p_scancode;
	ie.key.mod.shift = p_shift;
	ie.key.mod.control = p_control;
	ie.key.mod.alt = p_alt;
	ie.key.mod.meta = p_meta;
	return ie;
}

/* A mouse or joystick button of p_index, or a joystick axis p_index at p_value. */
inline InputEvent event_of(int p_type, int p_index, float p_value = 0) {
	InputEvent ie;
	ie.type = p_type;
	// p_value matters only for joystick motion. Another type gets an event with nothing but its
	// type set.
	if (p_type == InputEvent::MOUSE_BUTTON)
		ie.mouse_button.button_index = p_index;
	else if (p_type == InputEvent::JOYSTICK_BUTTON)
		ie.joy_button.button_index = p_index;
	else if (p_type == InputEvent::JOYSTICK_MOTION) {
		ie.joy_motion.axis = p_index;
		ie.joy_motion.axis_value = p_value;
	}
	return ie;
}

// A failed write is recorded by EXPECT_EQ, and the text written so far is still returned.
inline std::string write_text(const Variant &p_value) {
	String text;
	EXPECT_EQ(VariantWriter::write_to_string(p_value, text), OK);
	return utf8_of(text);
}

#endif // VARIANT_PARSER_HELPERS_H
