#pragma once

/* Chains of nodes spelled by letters, for the tables of what a node finds
 * above it: each letter's node is the only child of the one before. */

#include <vector>

#include <gtest/gtest.h>

#include "scene/main/node.h"

/* The nodes of p_letters, top first, each made by p_make(letter). */
template <class Make>
std::vector<Node *> letter_chain(const char *p_letters, Make p_make) {
	std::vector<Node *> nodes;
	for (const char *k = p_letters; *k; k++) {
		Node *n = p_make(*k);
		if (!nodes.empty())
			nodes.back()->add_child(n);
		nodes.push_back(n);
	}
	return nodes;
}

/* The place among p_items of the one p_holds is true of, -1 for none; a
 * failure when two are. */
template <class T, class Holds>
int the_one_that(const std::vector<T *> &p_items, Holds p_holds) {
	int found = -1;
	for (size_t i = 0; i < p_items.size(); i++) {
		if (p_holds(p_items[i])) {
			EXPECT_EQ(found, -1) << "two answer";
			found = int(i);
		}
	}
	return found;
}
