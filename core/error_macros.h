/* The one road by which failed checks, warnings and script errors are reported.
 * Every check macro states its condition once; the report text is the condition
 * as written (macros expanded), so checks must use the names their texts show.
 * A macro whose condition does not fire clears _err_error_exists, so a stored
 * explanation applies only to the report that directly follows it. */
#ifndef ERROR_MACROS_H
#define ERROR_MACROS_H

#include <atomic>

#include "core/typedefs.h"

class String;

enum ErrorHandlerType : int {
	ERR_HANDLER_ERROR = 0,
	ERR_HANDLER_WARNING = 1,
	ERR_HANDLER_SCRIPT = 2,
};

typedef void (*ErrorHandlerFunc)(void *p_userdata, const char *p_function, const char *p_file, int p_line,
        const char *p_error, const char *p_explanation, ErrorHandlerType p_type);

struct ErrorHandlerList {
	ErrorHandlerFunc errfunc = nullptr;
	void *userdata = nullptr;
	ErrorHandlerList *next = nullptr;
};

void add_error_handler(ErrorHandlerList *p_handler);
void remove_error_handler(ErrorHandlerList *p_handler);

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error,
        ErrorHandlerType p_type = ERR_HANDLER_ERROR);
void _err_print_error(const char *p_function, const char *p_file, int p_line, const String &p_error,
        ErrorHandlerType p_type = ERR_HANDLER_ERROR);
/* Script errors, from the start until the finish (start-up and clean-up call
 * them): the same report (function, file, line, text) passes once a second;
 * the ones held back are then reported as a count. The flush reports the
 * counts of seconds that are over (the main loop calls it each frame); the
 * finish reports what is left and frees the bookkeeping. */
void _err_start_repeated_script_errors();
void _err_flush_repeated_script_errors();
void _err_finish_repeated_script_errors();
void _err_set_last_error(const char *p_error);
void _err_clear_last_error();

/* A thread's gate on what it reports: while one is set on a thread, each
 * report and each printed line made on that thread is delivered only when
 * the gate's allow says so (PeerReportScope sets one, so that what reading
 * a sender's bytes causes counts against the sender's budget). What allow
 * itself reports passes. */
struct ReportGate {
	bool (*allow)(void *p_userdata) = nullptr;
	void *userdata = nullptr;
};
/* Makes p_gate (null: none) this thread's gate; returns the one it replaces. */
ReportGate *_err_swap_report_gate(ReportGate *p_gate);
/* While it lives, a gate of p_allow (none when null) is this thread's; the
 * one it replaced is put back after. */
class ReportGateScope {
	ReportGate gate;
	ReportGate *outer;

public:
	ReportGateScope(bool (*p_allow)(void *p_userdata), void *p_userdata) {
		gate.allow = p_allow;
		gate.userdata = p_userdata;
		outer = _err_swap_report_gate(p_allow ? &gate : nullptr);
	}
	~ReportGateScope() { _err_swap_report_gate(outer); }
	ReportGateScope(const ReportGateScope &) = delete;
	ReportGateScope &operator=(const ReportGateScope &) = delete;
};
/* Whether a report or line made now on this thread is delivered. */
bool _err_report_gate_passes();

extern std::atomic<bool> _err_error_exists;
extern bool _print_error_enabled;

#define FUNCTION_STR __FUNCTION__

/* The texts of the check macros' reports, each spelled once. m_text is an
 * expression as the report shows it (a string literal); the tails end the
 * reports of checks that go on, leave a loop or return a value. */
#define _ERR_COND_TEXT(m_text) "Condition ' " m_text " ' is true."
#define _ERR_INDEX_TEXT(m_index_text, m_size_text) "Index " m_index_text " out of size (" m_size_text ")."
#define _ERR_NULL_TEXT(m_text) "Parameter ' " m_text " ' is null."
#define ERR_TAIL_CONTINUING " Continuing..:"
#define ERR_TAIL_BREAKING " Breaking..:"
#define ERR_TAIL_RETURNED(m_returned_text) " returned: " m_returned_text

/* What a check that does not fire does to a pending explanation. The flag is
 * read before it is written: passing checks, nearly all of them, then only
 * read its cache line, which threads share instead of trading it back and forth.
 * The flag is shared by every thread, so it is atomic (relaxed: it orders nothing). */
#define _ERR_CHECK_PASSED()                                              \
	do {                                                                 \
		if (unlikely(_err_error_exists.load(std::memory_order_relaxed))) \
			_err_error_exists.store(false, std::memory_order_relaxed);   \
	} while (0)

/* Stores an explanation that replaces the text of the next report. */
#define ERR_EXPLAIN(m_text)                                       \
	{                                                             \
		_err_set_last_error(m_text);                              \
		_err_error_exists.store(true, std::memory_order_relaxed); \
	}

#define ERR_FAIL_INDEX(m_index, m_size)                            \
	do {                                                           \
		if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {    \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__,     \
			        _ERR_INDEX_TEXT(_STR(m_index), _STR(m_size))); \
			return;                                                \
		} else                                                     \
			_ERR_CHECK_PASSED();                                   \
	} while (0)

#define ERR_FAIL_INDEX_V(m_index, m_size, m_retval)                \
	do {                                                           \
		if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {    \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__,     \
			        _ERR_INDEX_TEXT(_STR(m_index), _STR(m_size))); \
			return m_retval;                                       \
		} else                                                     \
			_ERR_CHECK_PASSED();                                   \
	} while (0)

#define ERR_FAIL_NULL(m_param)                                                                 \
	do {                                                                                       \
		if (unlikely(!(m_param))) {                                                            \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, _ERR_NULL_TEXT(_STR(m_param))); \
			return;                                                                            \
		} else                                                                                 \
			_ERR_CHECK_PASSED();                                                               \
	} while (0)

#define ERR_FAIL_NULL_V(m_param, m_retval)                                                     \
	do {                                                                                       \
		if (unlikely(!(m_param))) {                                                            \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, _ERR_NULL_TEXT(_STR(m_param))); \
			return m_retval;                                                                   \
		} else                                                                                 \
			_ERR_CHECK_PASSED();                                                               \
	} while (0)

#define ERR_FAIL_COND(m_cond)                                                                 \
	do {                                                                                      \
		if (unlikely(m_cond)) {                                                               \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, _ERR_COND_TEXT(_STR(m_cond))); \
			return;                                                                           \
		} else                                                                                \
			_ERR_CHECK_PASSED();                                                              \
	} while (0)

#define ERR_FAIL_COND_V(m_cond, m_retval)                                            \
	do {                                                                             \
		if (unlikely(m_cond)) {                                                      \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__,                       \
			        _ERR_COND_TEXT(_STR(m_cond)) ERR_TAIL_RETURNED(_STR(m_retval))); \
			return m_retval;                                                         \
		} else                                                                       \
			_ERR_CHECK_PASSED();                                                     \
	} while (0)

/* For loops: report and skip this round, or report and leave the loop. */
#define ERR_CONTINUE(m_cond)                                           \
	{                                                                  \
		if (unlikely(m_cond)) {                                        \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__,         \
			        _ERR_COND_TEXT(_STR(m_cond)) ERR_TAIL_CONTINUING); \
			continue;                                                  \
		} else                                                         \
			_ERR_CHECK_PASSED();                                       \
	}

#define ERR_BREAK(m_cond)                                            \
	{                                                                \
		if (unlikely(m_cond)) {                                      \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__,       \
			        _ERR_COND_TEXT(_STR(m_cond)) ERR_TAIL_BREAKING); \
			break;                                                   \
		} else                                                       \
			_ERR_CHECK_PASSED();                                     \
	}

#define ERR_FAIL()                                                                     \
	do {                                                                               \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/Function Failed."); \
		return;                                                                        \
	} while (0)

#define ERR_FAIL_V(m_value)                                                                                      \
	do {                                                                                                         \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, "Method/Function Failed, returning: " _STR(m_value)); \
		return m_value;                                                                                          \
	} while (0)

/* The same checks where the report must read otherwise than the code: the
 * expression as the report shows it is given beside the condition (m_text,
 * a string literal), so the code is written and formatted naturally and the
 * required spelling is data next to it. The returned value is still shown as
 * written (NULL shows as __null). */
#define ERR_FAIL_COND_TEXT(m_cond, m_text)                                              \
	do {                                                                                \
		if (unlikely(m_cond)) {                                                         \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, _ERR_COND_TEXT(m_text)); \
			return;                                                                     \
		} else                                                                          \
			_ERR_CHECK_PASSED();                                                        \
	} while (0)

#define ERR_FAIL_COND_TEXT_V(m_cond, m_text, m_retval)                         \
	do {                                                                       \
		if (unlikely(m_cond)) {                                                \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__,                 \
			        _ERR_COND_TEXT(m_text) ERR_TAIL_RETURNED(_STR(m_retval))); \
			return m_retval;                                                   \
		} else                                                                 \
			_ERR_CHECK_PASSED();                                               \
	} while (0)

/* The same where the report's returned text is not the returned expression
 * as written (m_returned_text, a string literal). */
#define ERR_FAIL_COND_TEXT_RETURNED_V(m_cond, m_text, m_returned_text, m_retval) \
	do {                                                                         \
		if (unlikely(m_cond)) {                                                  \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__,                   \
			        _ERR_COND_TEXT(m_text) ERR_TAIL_RETURNED(m_returned_text));  \
			return m_retval;                                                     \
		} else                                                                   \
			_ERR_CHECK_PASSED();                                                 \
	} while (0)

#define ERR_CONTINUE_TEXT(m_cond, m_text)                        \
	{                                                            \
		if (unlikely(m_cond)) {                                  \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__,   \
			        _ERR_COND_TEXT(m_text) ERR_TAIL_CONTINUING); \
			continue;                                            \
		} else                                                   \
			_ERR_CHECK_PASSED();                                 \
	}

#define ERR_BREAK_TEXT(m_cond, m_text)                         \
	{                                                          \
		if (unlikely(m_cond)) {                                \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, \
			        _ERR_COND_TEXT(m_text) ERR_TAIL_BREAKING); \
			break;                                             \
		} else                                                 \
			_ERR_CHECK_PASSED();                               \
	}

#define ERR_FAIL_INDEX_TEXT(m_index, m_size, m_index_text, m_size_text) \
	do {                                                                \
		if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {         \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__,          \
			        _ERR_INDEX_TEXT(m_index_text, m_size_text));        \
			return;                                                     \
		} else                                                          \
			_ERR_CHECK_PASSED();                                        \
	} while (0)

#define ERR_FAIL_INDEX_TEXT_V(m_index, m_size, m_index_text, m_size_text, m_retval) \
	do {                                                                            \
		if (unlikely((m_index) < 0 || (m_index) >= (m_size))) {                     \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__,                      \
			        _ERR_INDEX_TEXT(m_index_text, m_size_text));                    \
			return m_retval;                                                        \
		} else                                                                      \
			_ERR_CHECK_PASSED();                                                    \
	} while (0)

#define ERR_FAIL_NULL_TEXT(m_param, m_text)                                             \
	do {                                                                                \
		if (unlikely(!(m_param))) {                                                     \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, _ERR_NULL_TEXT(m_text)); \
			return;                                                                     \
		} else                                                                          \
			_ERR_CHECK_PASSED();                                                        \
	} while (0)

#define ERR_FAIL_NULL_TEXT_V(m_param, m_text, m_retval)                                 \
	do {                                                                                \
		if (unlikely(!(m_param))) {                                                     \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, _ERR_NULL_TEXT(m_text)); \
			return m_retval;                                                            \
		} else                                                                          \
			_ERR_CHECK_PASSED();                                                        \
	} while (0)

/* Refuses a value that is not made of finite numbers: a NaN or an infinity in
 * a number, a vector, a transform or a Variant holding them. is_finite
 * (core/math/finite.h, included where the check is made) is chosen by the
 * value's type. The _NAN form refuses a NaN alone, where an infinity means
 * no bound. */
#define ERR_FAIL_NOT_FINITE(m_value) ERR_FAIL_COND_TEXT(!is_finite(m_value), "!is_finite(" #m_value ")")
#define ERR_FAIL_NOT_FINITE_V(m_value, m_retval) ERR_FAIL_COND_TEXT_V(!is_finite(m_value), "!is_finite(" #m_value ")", m_retval)
#define ERR_FAIL_NAN(m_value) ERR_FAIL_COND_TEXT(Math::is_nan(m_value), "Math::is_nan(" #m_value ")")

/* Checks an outside sender can make fire at will: the check acts as ever, but
 * its report is made only while m_allow holds (evaluated only when the check
 * fires), so that a flood of bad input cannot flood the log. */
#define ERR_FAIL_COND_LIMITED_TEXT(m_cond, m_text, m_allow)                                 \
	do {                                                                                    \
		if (unlikely(m_cond)) {                                                             \
			if (m_allow)                                                                    \
				_err_print_error(FUNCTION_STR, __FILE__, __LINE__, _ERR_COND_TEXT(m_text)); \
			return;                                                                         \
		} else                                                                              \
			_ERR_CHECK_PASSED();                                                            \
	} while (0)

#define ERR_FAIL_COND_LIMITED_TEXT_V(m_cond, m_text, m_allow, m_retval)            \
	do {                                                                           \
		if (unlikely(m_cond)) {                                                    \
			if (m_allow)                                                           \
				_err_print_error(FUNCTION_STR, __FILE__, __LINE__,                 \
				        _ERR_COND_TEXT(m_text) ERR_TAIL_RETURNED(_STR(m_retval))); \
			return m_retval;                                                       \
		} else                                                                     \
			_ERR_CHECK_PASSED();                                                   \
	} while (0)

#define ERR_FAIL_COND_LIMITED(m_cond, m_allow) ERR_FAIL_COND_LIMITED_TEXT(m_cond, _STR(m_cond), m_allow)

#define ERR_PRINT_LIMITED(m_text, m_allow)                              \
	do {                                                                \
		if (m_allow)                                                    \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_text); \
	} while (0)

/* A report in the check macros' words where no check macro can stand: the
 * code itself decides what follows (it cleans up first, goes on, or reports
 * after releasing a lock), or the report names another function. m_tail is
 * one of the tails above or "". */
#define ERR_PRINT_COND_TEXT_IN(m_function, m_text, m_tail) \
	_err_print_error(m_function, __FILE__, __LINE__, _ERR_COND_TEXT(m_text) m_tail)
#define ERR_PRINT_COND_TEXT(m_text, m_tail) ERR_PRINT_COND_TEXT_IN(FUNCTION_STR, m_text, m_tail)

/* Checks whose report shows the condition (or the index and size, or the
 * parameter) as written with its blanks removed: "Condition ' a!=b ' is true."
 * for ERR_FAIL_COND_SQUEEZED(a != b). The text is built at compile time. The
 * expressions are shown as written, before any macro in them is expanded. */
template <size_t N>
struct _ErrSqueezedText {
	char text[N] = {};
};

template <size_t A, size_t B, size_t C, size_t D, size_t E>
constexpr _ErrSqueezedText<A + B + C + D + E> _err_squeeze(const char (&p_head)[A], const char (&p_first)[B], const char (&p_middle)[C], const char (&p_second)[D], const char (&p_tail)[E]) {
	_ErrSqueezedText<A + B + C + D + E> r;
	size_t n = 0;
	for (size_t i = 0; i + 1 < A; i++)
		r.text[n++] = p_head[i];
	for (size_t i = 0; i + 1 < B; i++)
		if (p_first[i] != ' ')
			r.text[n++] = p_first[i];
	for (size_t i = 0; i + 1 < C; i++)
		r.text[n++] = p_middle[i];
	for (size_t i = 0; i + 1 < D; i++)
		if (p_second[i] != ' ')
			r.text[n++] = p_second[i];
	for (size_t i = 0; i + 1 < E; i++)
		r.text[n++] = p_tail[i];
	r.text[n] = 0;
	return r;
}

#define _ERR_SQUEEZED(m_head, m_first, m_middle, m_second, m_tail)                               \
	([]() -> const char * {                                                                      \
		static constexpr auto _text = _err_squeeze(m_head, m_first, m_middle, m_second, m_tail); \
		return _text.text;                                                                       \
	}())
#define _ERR_SQUEEZED_COND_TEXT(m_cond_text, m_tail) _ERR_SQUEEZED("Condition ' ", m_cond_text, "", "", " ' is true." m_tail)

#define _ERR_SQUEEZED_CHECK(m_cond, m_text, m_leave)                    \
	do {                                                                \
		if (unlikely(m_cond)) {                                         \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_text); \
			m_leave;                                                    \
		} else                                                          \
			_ERR_CHECK_PASSED();                                        \
	} while (0)

#define ERR_FAIL_COND_SQUEEZED(m_cond) _ERR_SQUEEZED_CHECK(m_cond, _ERR_SQUEEZED_COND_TEXT(#m_cond, ""), return )
#define ERR_FAIL_COND_SQUEEZED_V(m_cond, m_retval) \
	_ERR_SQUEEZED_CHECK(m_cond, _ERR_SQUEEZED_COND_TEXT(#m_cond, ERR_TAIL_RETURNED(_STR(m_retval))), return m_retval)
#define ERR_FAIL_INDEX_SQUEEZED(m_index, m_size)                                                                                    \
	_ERR_SQUEEZED_CHECK((m_index) < 0 || (m_index) >= (m_size), _ERR_SQUEEZED("Index ", #m_index, " out of size (", #m_size, ")."), \
	        return )
#define ERR_FAIL_INDEX_SQUEEZED_V(m_index, m_size, m_retval)                                                                        \
	_ERR_SQUEEZED_CHECK((m_index) < 0 || (m_index) >= (m_size), _ERR_SQUEEZED("Index ", #m_index, " out of size (", #m_size, ")."), \
	        return m_retval)
#define ERR_FAIL_NULL_SQUEEZED(m_param) _ERR_SQUEEZED_CHECK(!(m_param), _ERR_SQUEEZED("Parameter ' ", #m_param, "", "", " ' is null."), return )
#define ERR_FAIL_NULL_SQUEEZED_V(m_param, m_retval) \
	_ERR_SQUEEZED_CHECK(!(m_param), _ERR_SQUEEZED("Parameter ' ", #m_param, "", "", " ' is null."), return m_retval)

/* Loops: report and skip this round, or report and leave the loop. Not
 * wrapped in a loop of their own, so that continue and break reach the caller's. */
#define ERR_CONTINUE_SQUEEZED(m_cond)                                                                                  \
	{                                                                                                                  \
		if (unlikely(m_cond)) {                                                                                        \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, _ERR_SQUEEZED_COND_TEXT(#m_cond, ERR_TAIL_CONTINUING)); \
			continue;                                                                                                  \
		} else                                                                                                         \
			_ERR_CHECK_PASSED();                                                                                       \
	}
#define ERR_BREAK_SQUEEZED(m_cond)                                                                                   \
	{                                                                                                                \
		if (unlikely(m_cond)) {                                                                                      \
			_err_print_error(FUNCTION_STR, __FILE__, __LINE__, _ERR_SQUEEZED_COND_TEXT(#m_cond, ERR_TAIL_BREAKING)); \
			break;                                                                                                   \
		} else                                                                                                       \
			_ERR_CHECK_PASSED();                                                                                     \
	}

/* Free-form reports: an error (kind 0) or a warning (kind 1); the text may be a
 * C string or a String. */
#define ERR_PRINT(m_text)                                           \
	do {                                                            \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_text); \
	} while (0)

#define ERR_PRINTS(m_text) ERR_PRINT(m_text)

#define WARN_PRINT(m_text)                                                               \
	do {                                                                                 \
		_err_print_error(FUNCTION_STR, __FILE__, __LINE__, m_text, ERR_HANDLER_WARNING); \
	} while (0)

#define WARN_PRINTS(m_text) WARN_PRINT(m_text)

#endif // ERROR_MACROS_H
