// Many siblings under one parent in the tree, below the size from which the
// children are found by name through a table, just past it and far past it:
// the children's order, places and unique names through a mix of adds,
// removals, frees, moves and renames, checked against a plain list; look-ups
// by name after each change; the human-readable names with each separator;
// two children of one name, as a scene file may give them; the children a
// move notifies; and a parent of many children freed, each child once and
// first to last, also as its tree finishes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/globals.h"
#include "scene/main/node.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"
#include "tests/scene/scene_tree_fixture.h"

namespace {

/* The large size is as small as the sanitizer builds want it while far past
 * the table's threshold. */
const int SIZES[] = { 10, 100, 20000 };

std::string name_of(const Node *p_node) {
	return String(p_node->get_name()).utf8().get_data();
}

/* The fast form's name for the next clash of p_name. */
std::string next_fast_name(const std::string &p_name) {
	return "@" + p_name + "@" + std::to_string(Node::_get_node_hrcr_count() + 1);
}

Node *named_node(const std::string &p_name) {
	Node *n = memnew(Node);
	n->_set_name_nocheck(String(p_name.c_str()));
	return n;
}

NodePath path_of(const std::string &p_name) {
	return NodePath(String(p_name.c_str()));
}

class SiblingsTest : public SceneTreeFixture {
protected:
	Node *parent = nullptr;
	std::vector<Node *> expect; // the children as they should be, in order

	/* p_count children named C0, C1, ... under a parent in the tree. */
	void make_parent(int p_count, Node *(*p_make)() = nullptr) {
		parent = named_node("P");
		root()->add_child(parent);
		for (int i = 0; i < p_count; i++) {
			Node *c = p_make ? p_make() : memnew(Node);
			c->_set_name_nocheck(String(("C" + std::to_string(i)).c_str()));
			parent->add_child(c);
			expect.push_back(c);
		}
	}
	void free_parent() {
		memdelete(parent);
		parent = nullptr;
		expect.clear();
	}
	void TearDown() override {
		if (parent)
			free_parent();
		SceneTreeFixture::TearDown();
	}

	/* Every child at its place, named uniquely and found by its name. */
	void check_all(const std::string &p_step) {
		SCOPED_TRACE(p_step);
		ASSERT_EQ(parent->get_child_count(), int(expect.size()));
		std::unordered_set<std::string> names;
		int wrong = 0;
		for (int i = 0; i < int(expect.size()); i++) {
			Node *c = expect[i];
			if (parent->get_child(i) != c || c->get_index() != i || !names.insert(name_of(c)).second || parent->_get_child_by_name(c->get_name()) != c)
				wrong++;
		}
		EXPECT_EQ(wrong, 0);
	}
	/* One child at its place and found through a path of its name. */
	void check_child(Node *p_child) {
		int at = -1;
		for (int i = 0; i < int(expect.size()); i++) {
			if (expect[i] == p_child)
				at = i;
		}
		ASSERT_GE(at, 0);
		EXPECT_EQ(p_child->get_index(), at);
		EXPECT_EQ(parent->get_child(at), p_child);
		EXPECT_TRUE(parent->has_node(path_of(name_of(p_child))));
		EXPECT_EQ(parent->get_node(path_of(name_of(p_child))), p_child);
	}
	void check_around(int p_at) {
		for (int i = p_at - 1; i <= p_at; i++) {
			if (i >= 0 && i < int(expect.size()))
				check_child(expect[i]);
		}
	}
	bool taken(const std::string &p_name) const {
		for (const Node *c : expect) {
			if (name_of(c) == p_name)
				return true;
		}
		return false;
	}
	int place(const Node *p_child) const {
		for (int i = 0; i < int(expect.size()); i++) {
			if (expect[i] == p_child)
				return i;
		}
		return -1;
	}
};

enum Step {
	ADD_NAMED,
	ADD_UNNAMED,
	ADD_CLASHING, // a sibling's name: the fast form
	REMOVE,
	ADD_REMOVED, // back under its own name, or the fast form if taken meanwhile
	FREE,
	MOVE,
	RAISE,
	RENAME_FRESH,
	RENAME_TO_SIBLING, // the fast form; the sibling keeps its name
	RENAME_TO_OWN,
	STEP_COUNT
};

/* Records the children that hear NOTIFICATION_MOVED_IN_PARENT, in order. */
class MoveProbe : public Node {
public:
	std::vector<Node *> *heard = nullptr;

	void _notificationv(int p_notification, bool p_reversed) override {
		Node::_notificationv(p_notification, p_reversed);
		if (p_notification == NOTIFICATION_MOVED_IN_PARENT && heard)
			heard->push_back(this);
	}
};

std::vector<Node *> *move_log = nullptr;

Node *make_move_probe() {
	MoveProbe *p = memnew(MoveProbe);
	p->heard = move_log;
	return p;
}

/* Records its own end and, as it leaves its parent, whether the parent's
 * list is what the freeing leaves of it: this child first, the next one
 * found by its name. */
class FreeProbe : public Node {
public:
	std::vector<std::string> *log = nullptr;
	int *mismatches = nullptr;

	void _notificationv(int p_notification, bool p_reversed) override {
		Node::_notificationv(p_notification, p_reversed);
		if (p_notification == NOTIFICATION_EXIT_TREE)
			log->push_back("exit " + name_of(this));
		if (p_notification != NOTIFICATION_UNPARENTED || !get_parent() || get_parent()->get_child(0) != this)
			return;
		Node *p = get_parent();
		if (get_index() != 0 || (p->get_child_count() > 1 && p->_get_child_by_name(p->get_child(1)->get_name()) != p->get_child(1)))
			(*mismatches)++;
	}
	~FreeProbe() { log->push_back("free " + name_of(this)); }
};

} // namespace

TEST_F(SiblingsTest, MixedChangesKeepOrderPlacesAndUniqueNames) {
	for (int size : SIZES) {
		SCOPED_TRACE(size);
		make_parent(size);
		check_all("built");
		std::mt19937 rng(size);
		auto pick = [&]() { return expect[rng() % expect.size()]; };
		std::vector<Node *> removed;
		int fresh = 0;
		for (int i = 0; i < 300; i++) {
			const int step = expect.size() < 2 ? ADD_NAMED : int(rng() % STEP_COUNT);
			SCOPED_TRACE("step " + std::to_string(i) + ", kind " + std::to_string(step));
			switch (step) {
				case ADD_NAMED:
				case ADD_UNNAMED:
				case ADD_CLASHING: {
					std::string name = step == ADD_NAMED ? "N" + std::to_string(fresh++) : step == ADD_UNNAMED ? ""
					                                                                                           : name_of(pick());
					const std::string expected = step == ADD_NAMED ? name : next_fast_name(name);
					Node *n = named_node(name);
					parent->add_child(n);
					expect.push_back(n);
					EXPECT_EQ(name_of(n), expected);
					check_child(n);
					if (step == ADD_CLASHING) {
						EXPECT_NE(parent->_get_child_by_name(String(name.c_str())), n);
					}
				} break;
				case REMOVE:
				case FREE: {
					Node *c = pick();
					const std::string name = name_of(c);
					const int at = place(c);
					parent->remove_child(c);
					expect.erase(expect.begin() + at);
					EXPECT_EQ(c->get_index(), -1);
					if (step == FREE)
						memdelete(c);
					else
						removed.push_back(c);
					EXPECT_FALSE(parent->has_node(path_of(name)));
					check_around(at);
				} break;
				case ADD_REMOVED: {
					if (removed.empty())
						break;
					Node *c = removed.back();
					removed.pop_back();
					const std::string name = name_of(c);
					const std::string expected = taken(name) || name[0] == '@' ? next_fast_name(name) : name;
					parent->add_child(c);
					expect.push_back(c);
					EXPECT_EQ(name_of(c), expected);
					check_child(c);
				} break;
				case MOVE:
				case RAISE: {
					Node *c = pick();
					const int to = int(rng() % (expect.size() + 1)); // the count too: last
					if (step == MOVE)
						parent->move_child(c, to);
					else
						c->raise();
					expect.erase(expect.begin() + place(c));
					if (step == RAISE || to >= int(expect.size()))
						expect.push_back(c);
					else
						expect.insert(expect.begin() + to, c);
					check_child(c);
				} break;
				case RENAME_FRESH:
				case RENAME_TO_SIBLING:
				case RENAME_TO_OWN: {
					Node *c = pick();
					Node *other = pick();
					const std::string old = name_of(c);
					const std::string asked = step == RENAME_FRESH ? "R" + std::to_string(fresh++) : step == RENAME_TO_OWN ? old
					                                                                                                       : name_of(other);
					if (asked.find('@') != std::string::npos || (step == RENAME_TO_SIBLING && other == c))
						break; // set_name takes "@" out: another case
					const std::string expected = step == RENAME_TO_SIBLING ? next_fast_name(asked) : asked;
					c->set_name(String(asked.c_str()));
					EXPECT_EQ(name_of(c), expected);
					check_child(c);
					if (step == RENAME_TO_SIBLING) {
						EXPECT_EQ(name_of(other), asked);
						check_child(other);
					}
					if (old != name_of(c)) {
						EXPECT_FALSE(parent->has_node(path_of(old)));
					}
				} break;
			}
			if (i % 50 == 49)
				check_all("after step " + std::to_string(i));
		}
		check_all("at the end");
		for (Node *c : removed)
			memdelete(c);
		free_parent();
	}
}

/* The children grow past the table's threshold, shrink below half of it
 * and grow past it again, from the front and from the back: each count
 * answers by name and by place. */
TEST_F(SiblingsTest, LookUpsHoldAsTheTableComesAndGoes) {
	make_parent(0);
	int made = 0;
	auto grow_to = [&](int p_count) {
		while (int(expect.size()) < p_count) {
			Node *c = named_node("G" + std::to_string(made++));
			parent->add_child(c);
			expect.push_back(c);
			check_all("grown to " + std::to_string(expect.size()));
		}
	};
	auto shrink_to = [&](int p_count, bool p_from_front) {
		while (int(expect.size()) > p_count) {
			Node *c = p_from_front ? expect.front() : expect.back();
			const std::string name = name_of(c);
			memdelete(c);
			expect.erase(p_from_front ? expect.begin() : expect.end() - 1);
			EXPECT_FALSE(parent->has_node(path_of(name)));
			check_all("shrunk to " + std::to_string(expect.size()));
		}
	};
	grow_to(70);
	shrink_to(10, true);
	grow_to(40);
	shrink_to(5, false);
	grow_to(33);
	shrink_to(0, true);
	EXPECT_EQ(parent->get_child_count(), 0);
}

TEST_F(SiblingsTest, HumanReadableNamesAmongManySiblings) {
	Globals *own = Globals::get_singleton() ? nullptr : memnew(Globals);
	Variant saved = Globals::get_singleton()->get("node/name_num_separator");
	struct Row {
		int separator;
		const char *names[4]; // four children asking for "Sprite"
	} rows[] = {
		{ 0, { "Sprite", "Sprite2", "Sprite3", "Sprite4" } },
		{ 1, { "Sprite", "Sprite 2", "Sprite 3", "Sprite 4" } },
		{ 2, { "Sprite", "Sprite_2", "Sprite_3", "Sprite_4" } },
		{ 3, { "Sprite", "Sprite-2", "Sprite-3", "Sprite-4" } },
	};
	for (int size : SIZES) {
		for (const Row &row : rows) {
			SCOPED_TRACE(std::to_string(size) + " siblings, separator " + std::to_string(row.separator));
			Globals::get_singleton()->set("node/name_num_separator", row.separator);
			make_parent(size);
			Node *sprites[3];
			for (int i = 0; i < 3; i++) {
				sprites[i] = named_node("Sprite");
				parent->add_child(sprites[i], true);
				EXPECT_EQ(name_of(sprites[i]), row.names[i]);
			}
			// The second goes and a new one takes its name; the others keep theirs.
			parent->remove_child(sprites[1]);
			memdelete(sprites[1]);
			sprites[1] = named_node("Sprite");
			parent->add_child(sprites[1], true);
			EXPECT_EQ(name_of(sprites[1]), row.names[1]);
			// With the process-wide switch, a rename takes the form too; a
			// child renamed to its own name keeps it.
			Node::set_human_readable_collision_renaming(true);
			sprites[2]->set_name("Sprite");
			EXPECT_EQ(name_of(sprites[2]), row.names[2]);
			Node *later = named_node("Later");
			parent->add_child(later);
			later->set_name("Sprite");
			Node::set_human_readable_collision_renaming(false);
			EXPECT_EQ(name_of(later), row.names[3]);
			for (Node *n : { sprites[0], sprites[1], sprites[2], later })
				EXPECT_EQ(parent->get_node(path_of(name_of(n))), n);
			free_parent();
		}
	}
	Globals::get_singleton()->set("node/name_num_separator", saved);
	if (own)
		memdelete(own);
}

/* Many children asking for the same human-readable names, among removals,
 * frees, renames, a change of separator and the table going and coming:
 * each new name is the lowest number free, as a search from 2 up finds it. */
TEST_F(SiblingsTest, HumanReadableNamesTakeTheLowestFreeNumber) {
	Globals *own = Globals::get_singleton() ? nullptr : memnew(Globals);
	Variant saved = Globals::get_singleton()->get("node/name_num_separator");
	const char *const SEPARATORS[] = { "", " ", "_", "-" };
	const char *const ASKED[] = { "Enemy", "Enemy", "Enemy", "Enemy5", "Boss", "Enemy0" };
	for (int size : { 40, 2000 }) {
		SCOPED_TRACE(size);
		int separator = 0;
		Globals::get_singleton()->set("node/name_num_separator", separator);
		make_parent(size);
		std::mt19937 rng(size);
		auto lowest_free = [&](const std::string &p_asked) {
			const std::string sep = SEPARATORS[separator];
			size_t digits = p_asked.find_first_of("0123456789");
			const std::string base = digits == std::string::npos ? p_asked : p_asked.substr(0, digits);
			if (digits == std::string::npos && !taken(base))
				return base;
			uint64_t k = digits == std::string::npos ? 2 : std::stoull(p_asked.substr(digits));
			if (k == 0) {
				if (!taken(base + "0"))
					return base + "0";
				k = 1;
			}
			while (taken(base + (k ? sep + std::to_string(k) : std::string())))
				k = k == 1 ? 2 : k + 1;
			return base + sep + std::to_string(k);
		};
		for (int i = 0; i < 1500; i++) {
			const int kind = int(rng() % 10);
			SCOPED_TRACE("step " + std::to_string(i) + ", kind " + std::to_string(kind));
			if (kind < 5 || expect.size() < 2) {
				const std::string asked = ASKED[rng() % 6];
				if (separator != 0 && asked.find_first_of("0123456789") != std::string::npos)
					continue; // "Enemy5" has no separator: not a number then
				const std::string expected = lowest_free(asked);
				Node *n = named_node(asked);
				parent->add_child(n, true);
				expect.push_back(n);
				ASSERT_EQ(name_of(n), expected);
			} else if (kind < 8) {
				const int at = int(rng() % expect.size());
				Node *c = expect[at];
				expect.erase(expect.begin() + at);
				if (kind == 6) {
					memdelete(c);
				} else {
					parent->remove_child(c);
					memdelete(c);
				}
			} else if (kind == 8) {
				Node *c = expect[rng() % expect.size()];
				c->set_name(String(("R" + std::to_string(i)).c_str()));
			} else if (rng() % 8 == 0) {
				separator = int(rng() % 4);
				Globals::get_singleton()->set("node/name_num_separator", separator);
				for (Node *c : expect)
					c->set_name(String(("S" + std::to_string(i) + "_" + std::to_string(place(c))).c_str()));
			} else if (rng() % 4 == 0) {
				// Below half the table's threshold: the table goes, and comes again.
				while (expect.size() > 10) {
					memdelete(expect.back());
					expect.pop_back();
				}
			}
		}
		check_all("at the end");
		free_parent();
	}
	Globals::get_singleton()->set("node/name_num_separator", saved);
	if (own)
		memdelete(own);
}

/* The number a human-readable name ends in may have any number of digits:
 * each clash counts it up, leading zeros go, and no two children ever share
 * a name, among few children or among enough to have the table of names. */
TEST_F(SiblingsTest, HumanReadableNumbersOfAnyLength) {
	const std::string zeros199(199, '0'), nines40(40, '9'), nines200(200, '9');
	const struct {
		std::string asked;
		std::vector<std::string> names; // three children asking for it
	} rows[] = {
		{ "x18446744073709551615", { "x18446744073709551615", "x18446744073709551616", "x18446744073709551617" } },
		{ "a18446744073709551616", { "a18446744073709551616", "a18446744073709551617", "a18446744073709551618" } },
		{ "a99999999999999999999", { "a99999999999999999999", "a100000000000000000000", "a100000000000000000001" } },
		{ "b000" + nines40, { "b" + nines40, "b1" + std::string(40, '0'), "b1" + std::string(39, '0') + "1" } },
		{ "c" + nines200, { "c" + nines200, "c1" + std::string(200, '0'), "c1" + zeros199 + "1" } },
		{ "d1" + zeros199, { "d1" + zeros199, "d1" + std::string(198, '0') + "1", "d1" + std::string(198, '0') + "2" } },
	};
	for (int size : { 2, 40 }) {
		for (const auto &row : rows) {
			SCOPED_TRACE(std::to_string(size) + " children, " + row.asked.substr(0, 30));
			make_parent(size);
			Node *added[3];
			for (int i = 0; i < 3; i++) {
				added[i] = named_node(row.asked);
				parent->add_child(added[i], true);
				expect.push_back(added[i]);
				EXPECT_EQ(name_of(added[i]), row.names[i]);
			}
			// The second goes: its number is the first free one again.
			parent->remove_child(added[1]);
			memdelete(added[1]);
			expect.erase(expect.begin() + size + 1);
			added[1] = named_node(row.asked);
			parent->add_child(added[1], true);
			expect.push_back(added[1]);
			EXPECT_EQ(name_of(added[1]), row.names[1]);
			// A rename to a taken name under the switch counts up as well.
			Node::set_human_readable_collision_renaming(true);
			added[2]->set_name(String(row.names[0].c_str()));
			Node::set_human_readable_collision_renaming(false);
			EXPECT_EQ(name_of(added[2]), row.names[2]);
			check_all("after the adds");
			for (Node *n : added)
				EXPECT_EQ(parent->get_node(path_of(name_of(n))), n);
			free_parent();
		}
	}
}

TEST_F(SiblingsTest, TwoChildrenOfOneNameAnswerInChildOrder) {
	for (int size : SIZES) {
		SCOPED_TRACE(size);
		make_parent(size);
		Node *a = memnew(Node);
		Node *b = memnew(Node);
		parent->_add_child_nocheck(a, "Twin");
		parent->_add_child_nocheck(b, "Twin");
		EXPECT_EQ(parent->get_node(NodePath("Twin")), a);
		parent->move_child(b, 0);
		EXPECT_EQ(parent->get_node(NodePath("Twin")), b);
		Node *c = named_node("Twin");
		const std::string clash = next_fast_name("Twin");
		parent->add_child(c);
		EXPECT_EQ(name_of(c), clash);
		parent->remove_child(b);
		EXPECT_EQ(parent->get_node(NodePath("Twin")), a);
		a->set_name("Solo");
		EXPECT_FALSE(parent->has_node(NodePath("Twin")));
		EXPECT_EQ(parent->get_node(NodePath("Solo")), a);
		// A second Solo under the names a scene's instancing gives: the
		// first in order answers until it goes.
		parent->_add_child_nocheck(b, "Solo");
		c->_set_name_nocheck("Solo");
		EXPECT_EQ(parent->get_node(NodePath("Solo")), a);
		memdelete(a); // the children are ..., c, b now
		EXPECT_EQ(parent->get_node(NodePath("Solo")), c);
		parent->move_child(b, 0);
		EXPECT_EQ(parent->get_node(NodePath("Solo")), b);
		b->_set_name_nocheck("Other");
		EXPECT_EQ(parent->get_node(NodePath("Solo")), c);
		EXPECT_EQ(parent->get_node(NodePath("Other")), b);
		free_parent();
	}
}

/* The spec of a move: every child hears it, in order, once; the places are
 * right before the first hears it. */
TEST_F(SiblingsTest, AMoveTellsEveryChildInOrder) {
	std::vector<Node *> heard;
	move_log = &heard;
	for (int size : SIZES) {
		SCOPED_TRACE(size);
		make_parent(size, make_move_probe);
		const int n = size;
		struct Row {
			const char *what;
			int from;
			int to; // as move_child takes it; -1: raise
		} rows[] = {
			{ "first to last", 0, n },
			{ "last to first", n - 1, 0 },
			{ "the one before last raised", n - 2, -1 },
			{ "the middle one a place on", n / 2, n / 2 + 1 },
			{ "one to its own place", n / 3, n / 3 },
			{ "one to the last index", 1, n - 1 },
		};
		for (const Row &row : rows) {
			SCOPED_TRACE(row.what);
			Node *c = expect[row.from];
			heard.clear();
			if (row.to < 0)
				c->raise();
			else
				parent->move_child(c, row.to);
			expect.erase(expect.begin() + row.from);
			if (row.to < 0 || row.to >= int(expect.size()))
				expect.push_back(c);
			else
				expect.insert(expect.begin() + row.to, c);
			EXPECT_TRUE(heard == expect);
			check_all(row.what);
		}
		free_parent();
	}
	move_log = nullptr;
}

TEST_F(SiblingsTest, FreeingManyChildrenFreesEachOnceFirstToLast) {
	for (int size : SIZES) {
		for (bool at_finish : { false, true }) {
			SCOPED_TRACE(std::to_string(size) + (at_finish ? " children, as the tree finishes" : " children"));
			std::vector<std::string> log;
			int mismatches = 0;
			auto probe = [&](const std::string &p_name) {
				FreeProbe *p = memnew(FreeProbe);
				p->log = &log;
				p->mismatches = &mismatches;
				p->_set_name_nocheck(String(p_name.c_str()));
				return p;
			};
			SceneTree *own = nullptr;
			Node *top = root();
			if (at_finish) {
				own = memnew(SceneTree);
				own->init();
				top = own->get_root();
			}
			Node *p = probe("P");
			std::vector<std::string> exits, frees;
			for (int i = 0; i < size; i++) {
				const std::string name = "C" + std::to_string(i);
				Node *c = probe(name);
				p->add_child(c);
				if (i % 997 == 3) { // a few with a child of their own
					c->add_child(probe("G" + std::to_string(i)));
					frees.push_back("free G" + std::to_string(i));
				}
				frees.push_back("free " + name);
			}
			frees.push_back("free P");
			// Leaving the tree: last child first, each after its own child.
			for (int i = size - 1; i >= 0; i--) {
				if (i % 997 == 3)
					exits.push_back("exit G" + std::to_string(i));
				exits.push_back("exit C" + std::to_string(i));
			}
			exits.push_back("exit P");
			top->add_child(p);
			if (at_finish) {
				own->finish();
				memdelete(own);
			} else {
				memdelete(p);
			}
			std::vector<std::string> expected = exits;
			expected.insert(expected.end(), frees.begin(), frees.end());
			ASSERT_EQ(log.size(), expected.size());
			EXPECT_TRUE(log == expected);
			EXPECT_EQ(mismatches, 0);
		}
	}
}
