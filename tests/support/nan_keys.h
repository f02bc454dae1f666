/* Dictionaries holding keys that do not equal themselves (a float NaN, a
 * Vector2 with a NaN component) beside an ordinary key, for the writers' tests:
 * a look-up of such a key finds nothing, so a writer that lists the keys and
 * looks each up again loses the value or reads through a null entry. */
#ifndef TESTS_SUPPORT_NAN_KEYS_H
#define TESTS_SUPPORT_NAN_KEYS_H

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/dictionary.h"
#include "core/variant.h"

/* { NaN: 1, Vector2(NaN, 0): 2, "a": 3 } */
inline Dictionary dictionary_with_nan_keys() {
	Dictionary d;
	d[Variant(NAN)] = 1;
	d[Variant(Vector2(NAN, 0))] = 2;
	d["a"] = 3;
	return d;
}

/* Each entry of p_dict as "key type:key text=value text", sorted: two
 * dictionaries with NaN keys hold the same entries when these agree. */
inline std::vector<std::string> entry_texts(const Dictionary &p_dict) {
	std::vector<std::string> texts;
	p_dict.for_each([&texts](const Variant &p_key, const Variant &p_value) {
		String text = itos(p_key.get_type()) + ":" + p_key.operator String() + "=" + p_value.operator String();
		texts.push_back(text.utf8().get_data());
		return true;
	});
	std::sort(texts.begin(), texts.end());
	return texts;
}

#endif // TESTS_SUPPORT_NAN_KEYS_H
