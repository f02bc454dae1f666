/* Pair: two values of any types, kept together in containers. */
#ifndef PAIR_H
#define PAIR_H

template <class F, class S>
struct Pair {
	F first;
	S second;

	Pair()
	    : first(), second() {}
	Pair(F p_first, const S &p_second)
	    : first(p_first), second(p_second) {}
};

#endif // PAIR_H
