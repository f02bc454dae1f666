/* The size of a value written out in full, as every writer of values writes
 * it: an Array or Dictionary is written each time it is reached, so one held
 * in several places of a value is written once for each (a list of n arrays,
 * each holding the one before twice, is 2^n elements written). The size is
 * the byte count of the engine's binary value encoding; it is counted with a
 * container that is reached again taken from its first count, so the count
 * takes time linear in the value's distinct containers, not in its written
 * size. No writer writes a value past LIMIT: one asks before it writes, or
 * walks with a Budget, which counts the value once the walk grows long. */
#ifndef WRITTEN_SIZE_H
#define WRITTEN_SIZE_H

#include "core/variant.h"

class WrittenSize {
public:
	/* The most any writer writes of one value: the binary encoding's own
	 * bound, whose lengths are 32-bit. */
	static const uint64_t LIMIT = 2147483647;

	/* The binary encoding's byte count for p_value written out in full,
	 * saturating at UINT64_MAX. Containers nested MAX_NESTING_DEPTH deep
	 * and more, and a container met again inside itself, are not followed:
	 * every writer refuses those by its own rule. */
	static uint64_t of(const Variant &p_value);

	/* Whether p_value, written out in full, takes at most LIMIT bytes; if not,
	 * reports it. Values without containers fit without a count. */
	static _FORCE_INLINE_ bool fits(const Variant &p_value) {
		Variant::Type type = p_value.get_type();
		if (likely(type != Variant::ARRAY && type != Variant::DICTIONARY))
			return true;
		return _container_fits(p_value);
	}

	/* The report of a refused value, as fits() prints it. */
	static const char *report();

	/* The most characters one String holds: a text made whole in memory
	 * (var2str, to_json, a ConfigFile's or the settings' value) is never
	 * longer. */
	static const uint64_t TEXT_LIMIT = (2147483648u - 8) / sizeof(CharType) - 1;

	/* The text forms, as far as the fewest characters each writes goes. */
	enum TextForm {
		TEXT_VALUES, // var2str, ConfigFile, the text resource files
		TEXT_JSON, // to_json: keys that are not Strings printed
		TEXT_SETTINGS, // the project settings' text file
	};

	/* The fewest characters p_form writes of p_value written out in full (a
	 * String, pool, Array or Dictionary each time it is reached), counted
	 * in time linear in its distinct containers. */
	static uint64_t text_floor(const Variant &p_value, TextForm p_form);

	/* Whether p_value fits both as fits() says and as a text of p_form in
	 * one String; if not, reports it (report() or text_report()). */
	static bool fits_text(const Variant &p_value, TextForm p_form);
	static const char *text_report();

	/* The elements a writer walking p_value may write before it asks: as
	 * many as values of ordinary size hold, so that such a value is never
	 * counted, and a value that is written far past its size is counted
	 * before the walk has taken long. A writer takes each container's
	 * elements as it comes to them, each String's share (take_text) and
	 * each pool's elements; past the budget the value is counted (a writer of
	 * text in one String as that text too), and the walk goes on without a
	 * budget if it fits. */
	class Budget {
		const Variant &value;
		uint64_t left;
		const int text_form; // a TextForm counted past the budget, or -1: fits() alone
		bool counted = false;
		bool refused = false; // counted, and found not to fit: nothing more passes

		bool _spent();

	public:
		enum : uint64_t {
			ELEMENTS = 1 << 22,
			LONG_TEXT = 1 << 16
		};

		/* False, with the report, when the value turns out not to fit. */
		_FORCE_INLINE_ bool take(uint64_t p_elements) {
			if (likely(left >= p_elements)) {
				left -= p_elements;
				return true;
			}
			return _spent();
		}

		/* The share of a text of p_chars characters: a long text all of
		 * them (one held in many places is what makes a value far larger
		 * written out than held), a short one a sixteenth and one, so that
		 * a document of ordinary texts is not counted, as its elements are
		 * not. */
		_FORCE_INLINE_ bool take_text(uint64_t p_chars) {
			return take(p_chars >= LONG_TEXT ? p_chars : 1 + (p_chars >> 4));
		}

		/* Counts the value now, unless it was: before a step that costs
		 * what the whole value is written out (a key looked at whole). */
		_FORCE_INLINE_ bool settle() {
			if (counted)
				return !refused;
			return _spent();
		}

		explicit Budget(const Variant &p_value, int p_text_form = -1)
		    : value(p_value), left(ELEMENTS), text_form(p_text_form) {}
	};

private:
	static bool _container_fits(const Variant &p_value);
};

#endif // WRITTEN_SIZE_H
