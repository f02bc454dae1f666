// Dates and times of the script-facing OS: the two conversions against
// Python's calendar and datetime over 1970 to 2100 and far beyond, their
// checks and messages, and the clock readings as dictionaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/bind/core_bind.h"
#include "tests/core/bind/bind_helpers.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/support/report_capture.h"
#include "tests/support/work_clock.h"

namespace {

// Direct calls through this pointer keep 64-bit arguments and results whole, while call_bound
// passes them through Variant and cuts a returned integer to its low 32 bits. The tests choose
// between the two for that reason.
_OS *os() {
	return _OS::get_singleton();
}

// The order of the fields is relied on: civil_of and the expected rows fill them by position, and
// text_of prints them in the order the Python peer does. The weekday counts from Sunday as 0, so
// 1970-01-01, a Thursday, has 4.
struct Civil {
	int64_t year, month, day, hour, minute, second, weekday;
};

Civil civil_of(const Dictionary &p_d) {
	return Civil{ p_d["year"], p_d["month"], p_d["day"], p_d["hour"], p_d["minute"], p_d["second"], p_d["weekday"] };
}

// Single spaces and the weekday last make this text equal to a line of the peer's "civil" mode, so
// a whole date is compared as one string and a failure shows both dates in full.
std::string text_of(const Civil &p_c) {
	std::ostringstream out;
	out << p_c.year << " " << p_c.month << " " << p_c.day << " " << p_c.hour << " " << p_c.minute << " " << p_c.second << " " << p_c.weekday;
	return out.str();
}

// Leaves out the weekday, which the conversion to seconds does not need. Values are stored
// unchecked, since the edge cases pass months such as 13 or -3 through here.
Dictionary datetime(int64_t p_year, int64_t p_month, int64_t p_day, int64_t p_hour = 0, int64_t p_minute = 0, int64_t p_second = 0) {
	Dictionary d;
	d["year"] = p_year;
	d["month"] = p_month;
	d["day"] = p_day;
	d["hour"] = p_hour;
	d["minute"] = p_minute;
	d["second"] = p_second;
	return d;
}

/* The keys of a dictionary filled in this order, as they iterate. */
std::vector<std::string> keys_when_filled(const std::vector<const char *> &p_order) {
	// Filling a real dictionary gives the expected order without assuming that keys iterate as
	// they were inserted. Two dictionaries agree when the same keys went in by the same sequence.
	Dictionary d;
	for (const char *k : p_order)
		d[k] = 0;
	std::vector<std::string> out;
	Array keys = d.keys();
	for (int i = 0; i < keys.size(); i++)
		out.push_back(utf8(keys[i]));
	return out;
}

std::vector<std::string> keys_of(const Dictionary &p_d) {
	std::vector<std::string> out;
	Array keys = p_d.keys();
	for (int i = 0; i < keys.size(); i++)
		out.push_back(utf8(keys[i]));
	return out;
}

/* Python's answers, one line per input line: the civil fields of each time
 * (the cycle of 146097 days carries years beyond what datetime holds), or the
 * seconds of each civil date. */
const char *const python_peer = R"(
import calendar, datetime, sys
CYCLE_DAYS = 146097
mode, path = sys.argv[1], sys.argv[2]
for line in open(path):
    f = [int(x) for x in line.split()]
    if mode == "civil":
        t = f[0]
        days, secs = divmod(t, 86400)
        cycles, rest = divmod(days, CYCLE_DAYS)
        d = datetime.date(1970, 1, 1) + datetime.timedelta(days=rest)
        print(d.year + 400 * cycles, d.month, d.day, secs // 3600, secs % 3600 // 60, secs % 60, (days + 4) % 7)
    else:
        y, mo, d, h, mi, s = f
        cycles, y0 = divmod(y - 1970, 400)
        print(cycles * CYCLE_DAYS * 86400 + calendar.timegm((1970 + y0, mo, d, h, mi, s, 0, 0, 0)))
)";

// Hands the lines over in a file and returns the output split into lines. The run merges standard
// error into the output, so a Python traceback appears in the failure message, but it also adds
// lines; callers therefore compare the count before they index. In "seconds" mode the year 10000
// is 8030 years after 1970, which is 20 cycles of 400 and 30 left, so the peer computes with the
// year 2000 and adds 20 cycles of days.
std::vector<std::string> ask_python(const char *p_mode, const std::vector<std::string> &p_lines) {
	TempFolder tmp;
	std::string text;
	for (const std::string &l : p_lines)
		text += l + "\n";
	tmp.write("in", text);
	PythonRun run = run_python(python_peer, { p_mode, tmp.at("in") });
	EXPECT_EQ(run.status, 0) << run.out;
	std::vector<std::string> out;
	std::istringstream in(run.out);
	std::string line;
	while (std::getline(in, line))
		out.push_back(line);
	return out;
}

} // namespace

// Three comparisons close the circle: time to date against Python, that date back to the same
// time, and Python's own seconds for the dates found here.
TEST(ScriptDates, SeededTimesAgreeWithPythonBothWays) {
	// A fixed seed draws the same times on each run with the same standard library, so a failure
	// can be repeated.
	std::mt19937_64 rng(20240607);
	std::uniform_int_distribution<uint64_t> span(0, 4102444799ull); // 1970 to the end of 2099
	// Picked by hand: the last second of the first minute and of the first day, the start of the
	// second day, 29 February and 1 March 2000, both sides of the signed 32-bit limit, and the
	// last second of 2099.
	std::vector<uint64_t> times = { 0, 59, 86399, 86400, 951782400, 951868800, 2147483647, 2147483648ull, 4102444799ull };
	// The nine fixed times count toward the 2000, so 1991 are drawn.
	while (times.size() < 2000)
		times.push_back(span(rng));

	std::vector<std::string> lines;
	for (uint64_t t : times)
		lines.push_back(std::to_string(t));
	std::vector<std::string> expected = ask_python("civil", lines);
	// Stops the test here on a short or long answer, because the loop below indexes expected by
	// the position in times.
	ASSERT_EQ(expected.size(), times.size());

	std::vector<std::string> civil_lines;
	for (size_t i = 0; i < times.size(); i++) {
		Civil c = civil_of(os()->get_datetime_from_unix_time(times[i]));
		ASSERT_EQ(text_of(c), expected[i]) << times[i];
		// Cuts the weekday off: "1970 1 1 0 0 0 4" becomes "1970 1 1 0 0 0". The peer's "seconds"
		// mode unpacks exactly six numbers and would raise an error on a seventh.
		civil_lines.push_back(text_of(c).substr(0, text_of(c).rfind(' ')));
		// Called directly, as the bound method would return 2147483648 as a negative number.
		EXPECT_EQ(os()->get_unix_time_from_datetime(datetime(c.year, c.month, c.day, c.hour, c.minute, c.second)), times[i]);
	}

	// The other way round from Python's own calendar.
	std::vector<std::string> seconds = ask_python("seconds", civil_lines);
	ASSERT_EQ(seconds.size(), times.size());
	for (size_t i = 0; i < times.size(); i++)
		EXPECT_EQ(seconds[i], std::to_string(times[i]));
}

TEST(ScriptDates, FarTimesAndYearsEndAtOnceAndAgreeWithThePeer) {
	// In order: a round time that a double holds exactly, the largest signed 64-bit value, a year
	// of six digits, and the first second of the year 10000, one past the last that Python's
	// datetime can hold.
	const uint64_t far_times[] = { 1000000000000000000ull, 9223372036854775807ull, 4000000000000ull, 253402300800ull };
	// Each row is year, month, day, hour, minute, second, the order in which both datetime and the
	// peer take them.
	const int64_t far_years[][6] = {
		{ 4000000000ll, 2, 29, 23, 59, 59 }, // a leap year by the 400 rule
		{ 4294967295ll, 12, 31, 0, 0, 0 },
		{ 10000, 3, 1, 12, 0, 0 },
		{ 2100, 2, 28, 1, 2, 3 },
	};

	// Started before the conversions and read before the first Python run, so the peer's start-up
	// does not count against the limit.
	const WorkClock work;
	std::vector<std::string> time_lines, year_lines;
	std::vector<Civil> civils;
	std::vector<uint64_t> seconds;
	for (uint64_t t : far_times) {
		time_lines.push_back(std::to_string(t));
		civils.push_back(civil_of(os()->get_datetime_from_unix_time(t)));
	}
	for (const auto &y : far_years) {
		std::string l;
		for (int64_t v : y)
			l += std::to_string(v) + " ";
		year_lines.push_back(l);
		seconds.push_back(os()->get_unix_time_from_datetime(datetime(y[0], y[1], y[2], y[3], y[4], y[5])));
	}
	// The largest time lies about 292 billion years ahead. A conversion that stepped through the
	// years one at a time would not stay within this second.
	EXPECT_LT(work.seconds(), 1.0);

	std::vector<std::string> civil_expected = ask_python("civil", time_lines);
	ASSERT_EQ(civil_expected.size(), civils.size());
	for (size_t i = 0; i < civils.size(); i++) {
		// Fields reach scripts as their low 32 bits: so does the peer's year.
		std::istringstream in(civil_expected[i]);
		long long year;
		in >> year;
		// What is left of the line starts with the space after the year, so the cut year can be
		// put directly in front of it.
		std::string rest;
		std::getline(in, rest);
		// The casts keep the low 32 bits and read them as signed: a year of 4294967297 would
		// become 1, and one of 2147483648 would become -2147483648. Years that fit stay as they
		// are.
		EXPECT_EQ(text_of(civils[i]), std::to_string((int32_t)(uint32_t)(uint64_t)year) + rest) << far_times[i];
	}
	std::vector<std::string> seconds_expected = ask_python("seconds", year_lines);
	ASSERT_EQ(seconds_expected.size(), seconds.size());
	for (size_t i = 0; i < seconds.size(); i++)
		EXPECT_EQ(std::to_string(seconds[i]), seconds_expected[i]) << year_lines[i];

	// From a script: a year beyond the script integer arrives as a REAL; the
	// result comes back as its low 32 bits.
	Dictionary real_year = datetime(0, 2, 29, 23, 59, 59);
	real_year["year"] = 4000000000.0;
	Variant cut = call_bound(os(), "get_unix_time_from_datetime", { real_year });
	// The dictionary repeats the first row of far_years, so seconds[0], compared with the peer
	// above, gives the expected value once it is cut the same way.
	EXPECT_EQ(int(cut), (int32_t)(uint32_t)seconds[0]);
	// 1e18 is the first entry of far_times and exact as a double, so the date must equal
	// civils[0].
	Variant civil = call_bound(os(), "get_datetime_from_unix_time", { 1e18 });
	EXPECT_EQ(text_of(civil_of(civil)), text_of(civils[0]));
}

TEST(ScriptDates, ConversionEdgeCases) {
	struct TimeRow {
		Variant seconds; // as a script passes it
		Civil civil;
	};
	// The weekdays can be checked by hand: 951782400 is day 11016, and (11016 + 4) % 7 is 2, a
	// Tuesday.
	const TimeRow times[] = {
		{ 0, { 1970, 1, 1, 0, 0, 0, 4 } },
		{ 951782400, { 2000, 2, 29, 0, 0, 0, 2 } },
		{ 951782400 + 86400, { 2000, 3, 1, 0, 0, 0, 3 } },
		{ 86400.9, { 1970, 1, 2, 0, 0, 0, 5 } }, // truncated toward zero
		{ 2147483647, { 2038, 1, 19, 3, 14, 7, 2 } },
	};
	for (const TimeRow &r : times)
		EXPECT_EQ(text_of(civil_of(call_bound(os(), "get_datetime_from_unix_time", { r.seconds }))), text_of(r.civil)) << utf8(r.seconds);

	struct DateRow {
		Dictionary datetime;
		int64_t script_result; // what the script reads
		const char *report; // null when none
	};
	// Without a "day" key the day counts as 0, so this one is refused by the check for a day below
	// 1.
	Dictionary absent_day;
	absent_day["year"] = 2001;
	absent_day["month"] = 5;
	// The day is set as well, because an absent day is an error while an absent month is not.
	Dictionary only_year;
	only_year["year"] = 1971;
	only_year["day"] = 1;
	// The report quotes the source of the failing condition with its macros expanded, so rewording
	// that condition changes this text too. For 1900 the leap expression gives 0: the year divides
	// by 4 and by 100 but not by 400, so 29 February is one day too many.
	const char *day_check = "Condition ' day > MONTH_DAYS_TABLE[(!((year) % 4) && (((year) % 100) || !((year) % 400)))][month] ' is true. returned: 0";
	const DateRow dates[] = {
		{ datetime(2016, 2, 29, 12), 1456747200, nullptr },
		{ datetime(1969, 12, 31), 364 * 86400, nullptr }, // no whole years, its own leap flag
		{ datetime(1968, 12, 31), 365 * 86400, nullptr },
		{ datetime(1970, 1, 1), 0, nullptr },
		{ only_year, 365 * 86400, nullptr }, // an absent month is January
		{ datetime(2038, 1, 19, 3, 14, 8), INT32_MIN, nullptr }, // past the script integer
		{ datetime(1900, 2, 29), 0, day_check },
		{ datetime(2016, 13, 1), 0, "Condition ' month+1 > 12 ' is true. returned: 0" },
		{ datetime(2016, 0, 1), 0, "Condition ' month+1 > 12 ' is true. returned: 0" },
		{ datetime(2016, -3, 1), 0, "Condition ' month+1 > 12 ' is true. returned: 0" },
		{ datetime(2016, 1, 1, 0, 0, 60), 0, "Condition ' second > 59 ' is true. returned: 0" },
		{ datetime(2016, 1, 1, 0, 0, -1), 0, "Condition ' second > 59 ' is true. returned: 0" },
		{ datetime(2016, 1, 1, 0, 60, 0), 0, "Condition ' minute > 59 ' is true. returned: 0" },
		{ datetime(2016, 1, 1, 24, 0, 0), 0, "Condition ' hour > 23 ' is true. returned: 0" },
		{ datetime(2016, 4, 31), 0, day_check },
		{ datetime(2016, 1, 0), 0, "Condition ' day < 1 ' is true. returned: 0" },
		{ absent_day, 0, "Condition ' day < 1 ' is true. returned: 0" },
		{ datetime(2016, 1, 1, 99, 99, 99), 0, "Condition ' second > 59 ' is true. returned: 0" }, // the first failing check
	};
	for (const DateRow &r : dates) {
		SCOPED_TRACE(utf8(Variant(r.datetime)));
		// A new capture for each row, so that the reports of one row are not counted in the next.
		ReportCapture capture;
		// A refused date returns 0, and so does 1970-01-01 itself. Only the report tells the two
		// apart, which is why rows without one require an empty capture.
		EXPECT_EQ(int64_t(int(call_bound(os(), "get_unix_time_from_datetime", { r.datetime }))), r.script_result);
		if (r.report) {
			EXPECT_EQ(capture.texts(), std::vector<std::string>({ r.report }));
			EXPECT_EQ(capture.last().file, "core/bind/core_bind.cpp");
			EXPECT_EQ(capture.last().function, "get_unix_time_from_datetime");
		} else {
			EXPECT_TRUE(capture.empty());
		}
	}

	ReportCapture capture;
	// The check casts the time to a signed 64-bit integer, so -1 is caught as negative instead of
	// being taken for an enormous time. The result is then an empty dictionary, without any of the
	// date keys.
	Variant negative = call_bound(os(), "get_datetime_from_unix_time", { -1 });
	EXPECT_EQ(Dictionary(negative).size(), 0);
	EXPECT_EQ(capture.texts(), std::vector<std::string>({ "Condition ' (int64_t)unix_time_val < 0 ' is true. returned: Dictionary()" }));
}

TEST(ScriptDates, DictionariesKeepTheirKeyOrders) {
	Dictionary converted = os()->get_datetime_from_unix_time(12345678);
	EXPECT_EQ(keys_of(converted), keys_when_filled({ "hour", "minute", "second", "year", "month", "day", "weekday" }));
	// A converted time carries no daylight saving flag; the readings of the clock below do.
	EXPECT_FALSE(converted.has("dst"));
	Array keys = converted.keys();
	for (int i = 0; i < keys.size(); i++)
		EXPECT_EQ(converted[keys[i]].get_type(), Variant::INT);

	EXPECT_EQ(keys_of(os()->get_date()), keys_when_filled({ "year", "month", "day", "weekday", "dst" }));
	EXPECT_EQ(keys_of(os()->get_time()), keys_when_filled({ "hour", "minute", "second" }));
	// The date's dictionary with the time's keys copied in: its order also
	// depends on the copies a write makes, so only the keys are compared.
	std::vector<std::string> both = keys_of(os()->get_datetime());
	// Sorted by name, to match the alphabetical list that follows.
	std::sort(both.begin(), both.end());
	EXPECT_EQ(both, std::vector<std::string>({ "day", "dst", "hour", "minute", "month", "second", "weekday", "year" }));
	EXPECT_EQ(keys_of(os()->get_time_zone_info()), keys_when_filled({ "bias", "name" }));
}

TEST(ScriptDates, ClockReadingsComeFromTheOsLayer) {
	for (bool utc : { true, false }) {
		SCOPED_TRACE(utc);
		// Read until the date does not change around the reading.
		Dictionary d;
		OS::Date before, after;
		// Midnight may pass between the readings: with the 31st before and the 1st after, d could
		// belong to either day, so all three are read again. Once both days agree, d lies between
		// them and its date can be compared exactly.
		do {
			before = OS::get_singleton()->get_date(utc);
			d = call_bound(os(), "get_datetime", { utc });
			after = OS::get_singleton()->get_date(utc);
		} while (before.day != after.day);
		EXPECT_EQ(int(d["year"]), after.year);
		EXPECT_EQ(int(d["month"]), after.month);
		EXPECT_EQ(int(d["day"]), after.day);
		EXPECT_EQ(int(d["weekday"]), after.weekday);
		// Whether daylight saving applies depends on the zone of the machine, so only the type is
		// fixed here. The hour may change between two readings and is checked for its range alone.
		EXPECT_EQ(d["dst"].get_type(), Variant::BOOL);
		EXPECT_GE(int(d["hour"]), 0);
		EXPECT_LT(int(d["hour"]), 24);
	}
	Dictionary utc_date = call_bound(os(), "get_date", { true });
	// UTC has no daylight saving time, so here the value itself is known.
	EXPECT_FALSE(bool(utc_date["dst"]));

	Dictionary zone = call_bound(os(), "get_time_zone_info");
	OS::TimeZoneInfo info = OS::get_singleton()->get_time_zone_info();
	EXPECT_EQ(int(zone["bias"]), info.bias);
	EXPECT_EQ(utf8(zone["name"]), utf8(info.name));

	int64_t now = time(nullptr);
	int64_t unix_time = int(call_bound(os(), "get_unix_time"));
	int64_t system_secs = int(call_bound(os(), "get_system_time_secs"));
	// The bound call returns the low 32 bits, so the clock is cut the same way before the two are
	// compared. The 2 seconds allow for ticks between the readings.
	EXPECT_LE(std::abs(unix_time - (int64_t)(int32_t)now), 2);
	EXPECT_LE(std::abs(system_secs - (int64_t)(int32_t)now), 2);
}
