/* The island chains a plain recursive depth-first walk of a space gives: from
 * each active body not yet reached, the bodies and constraints in the order
 * the walk meets them (static and kinematic bodies link nothing), each
 * pointing at the one met before it in its island. A step's own walk keeps
 * that order, so after a step every body's and constraint's next in its
 * island is the one recorded here. */
#ifndef TESTS_ISLAND_CHAINS_H
#define TESTS_ISLAND_CHAINS_H

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

template <class Body, class Constraint>
struct IslandChains {
	std::map<Body *, Body *> body_next;
	std::map<Constraint *, Constraint *> constraint_next;

	/* p_bodies_of(c) gives the bodies of constraint c. */
	template <class PS, class Space, class BodiesOf>
	void walk_space(Space &p_space, BodiesOf p_bodies_of) {
		std::set<Body *> seen;
		std::set<Constraint *> seen_c;
		Body *head = nullptr;
		Constraint *c_head = nullptr;
		std::function<void(Body *)> walk = [&](Body *p_b) {
			seen.insert(p_b);
			body_next[p_b] = head;
			head = p_b;
			for (auto *E = p_b->get_constraint_map().front(); E; E = E->next()) {
				Constraint *c = E->key();
				if (seen_c.count(c))
					continue;
				seen_c.insert(c);
				constraint_next[c] = c_head;
				c_head = c;
				for (int j = 0; j < c->get_body_count(); j++) {
					Body *other = p_bodies_of(c)[j];
					if (j == E->get() || seen.count(other) || other->get_mode() == PS::BODY_MODE_STATIC || other->get_mode() == PS::BODY_MODE_KINEMATIC)
						continue;
					walk(other);
				}
			}
		};
		for (const SelfList<Body> *n = p_space.get_active_body_list().first(); n; n = n->next()) {
			if (seen.count(n->owner()))
				continue;
			head = nullptr;
			c_head = nullptr;
			walk(n->owner());
		}
	}

	/* After the step: the chains are the recorded ones, and there are enough
	 * of them to say so. */
	void expect_followed() const {
		ASSERT_GT(body_next.size(), 20u);
		for (const auto &entry : body_next)
			EXPECT_EQ(entry.first->get_island_next(), entry.second);
		for (const auto &entry : constraint_next)
			EXPECT_EQ(entry.first->get_island_next(), entry.second);
	}
};

#endif // TESTS_ISLAND_CHAINS_H
