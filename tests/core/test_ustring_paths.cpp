// String path helpers: the parts of a path, joining, normalising and relative
// paths, and the property the resource savers rely on: a relative path stored
// by path_to_file, joined to its source folder and simplified, gives the
// target back.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/ustring.h"

namespace {

// Copies the UTF-8 bytes into a std::string before the temporary buffer from utf8() is destroyed,
// so the result can be kept, compared and printed by the test macros.
std::string str(const String &p_s) {
	return p_s.utf8().get_data();
}

} // namespace

TEST(StringPaths, Tests) {
	struct Row {
		const char *path;
		bool abs;
		bool resource_file;
	};
	const Row rows[] = {
		{ "/", true, false },
		{ "\\", true, false },
		{ "res://x", true, true },
		{ "C:\\x", true, false },
		{ "C:/x", true, false },
		{ "a:/b", true, false }, // any ":/" counts
		{ "a/b:\\c", true, false },
		{ "a/b", false, false },
		{ "", false, false },
		{ "a", false, false },
		{ ":", false, false },
		{ "/abs/path", true, false },
		{ "\\abs", true, false },
		{ "res://a.tres", true, true },
		{ "res://a.tscn::1", true, false },
		{ "user://a.tres", true, false },
	};
	for (const Row &r : rows) {
		EXPECT_EQ(String(r.path).is_abs_path(), r.abs) << r.path;
		EXPECT_EQ(String(r.path).is_rel_path(), !r.abs) << r.path;
		EXPECT_EQ(String(r.path).is_resource_file(), r.resource_file) << r.path;
	}
}

TEST(StringPaths, Parts) {
	struct Row {
		const char *path;
		const char *file;
		const char *base_dir;
		const char *extension;
		const char *basename;
	};
	const Row rows[] = {
		{ "res://a/b.png", "b.png", "res://a", "png", "res://a/b" },
		{ "res://a/b/c.png", "c.png", "res://a/b", "png", "res://a/b/c" },
		{ "res://c.png", "c.png", "res://", "png", "res://c" },
		{ "a\\b", "b", "a", "a\\b", "a\\b" },
		{ "file", "file", "", "file", "file" },
		{ "/a", "a", "/", "/a", "/a" },
		{ "a", "a", "", "a", "a" },
		{ "a/b/", "", "a/b", "a/b/", "a/b/" },
		{ "a.tar.gz", "a.tar.gz", "", "gz", "a.tar" },
		{ "res://dir.old/file", "file", "res://dir.old", "old/file", "res://dir" },
		{ "README", "README", "", "README", "README" },
		{ "/usr/lib/x.so", "x.so", "/usr/lib", "so", "/usr/lib/x" },
		{ "user://saves\\slot.dat", "slot.dat", "user://saves", "dat", "user://saves\\slot" },
		{ ".hidden", ".hidden", "", "hidden", "" },
		{ "", "", "", "", "" },
	};
	for (const Row &r : rows) {
		String p(r.path);
		EXPECT_EQ(str(p.get_file()), r.file) << r.path;
		EXPECT_EQ(str(p.get_base_dir()), r.base_dir) << r.path;
		EXPECT_EQ(str(p.extension()), r.extension) << r.path;
		EXPECT_EQ(str(p.basename()), r.basename) << r.path;
	}
}

TEST(StringPaths, Joining) {
	struct Row {
		const char *path;
		const char *file;
		const char *joined;
	};
	// Only a forward slash at the end counts as a separator, so "a\" still gets one added. An
	// empty path gets one too, which makes the result absolute: "/b".
	const Row rows[] = {
		{ "a", "b", "a/b" },
		{ "a/", "b", "a/b" },
		{ "", "b", "/b" },
		{ "a\\", "b", "a\\/b" },
		{ "res://", "x.png", "res://x.png" },
		{ "res://a", "", "res://a/" },
	};
	for (const Row &r : rows)
		EXPECT_EQ(str(String(r.path).plus_file(r.file)), r.joined) << r.path;
}

TEST(StringPaths, Simplifying) {
	struct Row {
		const char *path;
		const char *simplified;
	};
	const Row rows[] = {
		{ "res://a/./b/../c", "res://a/c" },
		{ "a\\b\\\\c", "a/b/c" },
		{ "../a", "a" },
		{ "/a/../../b", "/b" },
		{ "", "" },
		{ "C:\\x\\..\\y", "C:/y" },
		{ "C:\\..\\y", "y" },
		{ "C:/x/../y", "C:/y" },
		{ "C:\\x/y", "C:\\x/y" },
		{ "user:////a//b", "user://a/b" },
		{ "local://a/../b", "local://b" },
		{ "res://../a", "res://a" },
		{ "res://a/b/..", "res://a" },
		{ "res://", "res://" },
		{ "abc://x/a", "abc:/x/a" },
		{ "\\a\\b", "\\a/b" },
		{ "a/./././b/", "a/b" },
		{ "a/b/c/../../d", "a/d" },
		{ "./", "" },
		// resource paths that are simple already, and near misses
		{ "res://a/b.tres", "res://a/b.tres" },
		{ "res://.a/..b/.../c.", "res://.a/..b/.../c." },
		{ "local://1", "local://1" },
		{ "res://a/", "res://a" },
		{ "res:///a", "res://a" },
		{ "res://./a", "res://a" },
		{ "res://a/.", "res://a" },
		{ "user://a\\b", "user://a/b" },
	};
	for (const Row &r : rows)
		EXPECT_EQ(str(String(r.path).simplify_path()), r.simplified) << r.path;
}

TEST(StringPaths, RelativePaths) {
	struct Row {
		const char *from;
		const char *to;
		const char *relative;
	};
	// The shared leading folders are dropped, each folder left in the source becomes "..", and the
	// rest of the target follows: from "/usr/lib/x" to "/opt" is three steps up, then "opt/".
	// Under different roots the target comes back unchanged. A target at the root itself gives
	// "..//", whose double slash simplify_path later removes.
	const Row dirs[] = {
		{ "res://a/b", "res://a/c", "../c/" },
		{ "res://a", "res://a/b/c", "b/c/" },
		{ "res://a", "res://a", "./" },
		{ "res://a", "user://a", "user://a" },
		{ "res://a", "res://", "..//" },
		{ "user://x/y", "user://x", "../" },
		{ "/usr/lib", "/usr/share/doc", "../share/doc/" },
		{ "/usr/lib/x", "/opt", "../../../opt/" },
		{ "C:\\games\\a", "C:\\games\\b", "../b/" },
		{ "C:/a", "D:/a", "D:/a" },
		{ "a/b", "a/c/d", "../c/d/" },
	};
	for (const Row &r : dirs)
		EXPECT_EQ(str(String(r.from).path_to(r.to)), r.relative) << r.from << " -> " << r.to;

	// The folder of the first file is the starting point, not the file itself, so two files in one
	// folder give "./b.png".
	const Row files[] = {
		{ "res://scenes/a.tscn", "res://textures/b.png", "../textures/b.png" },
		{ "res://a.tscn", "res://b.png", "./b.png" },
		{ "res://a.tscn", "user://b.png", "user://b.png" },
		{ "res://a/b/c.tscn", "res://a/b/c/d.png", "c/d.png" },
		{ "res://x/a.tscn", "res://b.png", "..//b.png" },
	};
	for (const Row &r : files)
		EXPECT_EQ(str(String(r.from).path_to_file(r.to)), r.relative) << r.from << " -> " << r.to;
}

TEST(StringPaths, StoredRelativePathsResolveToTheTarget) {
	// Random pairs of paths under one root, over a few folder names, so that
	// they share prefixes of every length, sit at the root or several levels down.
	std::mt19937 rng(7);
	const char *const roots[] = { "res://", "user://", "/" };
	const char *const names[] = { "a", "b", "ab", "scenes", "x.y" };
	const char *root = roots[0];
	// Captures root by reference, so both paths of a round use the root chosen for it. Paths with
	// different roots would be stored as absolute, and the check for a relative path would fail.
	auto random_path = [&]() {
		std::string p = root;
		// Zero to three folders. Zero puts the file at the root, which is where the "./" and
		// "..//" forms arise.
		int depth = (int)(rng() % 4);
		for (int i = 0; i < depth; i++)
			p += std::string(names[rng() % 5]) + "/";
		return p + names[rng() % 5] + ".res";
	};
	for (int round = 0; round < 1500; round++) {
		root = roots[round % 3];
		String from = random_path().c_str();
		String to = random_path().c_str();
		String stored = from.path_to_file(to);
		// Checked before joining, because plus_file would append even an absolute path to the
		// source folder.
		ASSERT_TRUE(stored.is_rel_path()) << str(from) << " -> " << str(to) << ": " << str(stored);
		String resolved = from.get_base_dir().plus_file(stored).simplify_path();
		ASSERT_EQ(str(resolved), str(to)) << str(from) << " -> " << str(to) << " stored as " << str(stored);
	}
}
