// The input path beside SDL2: InputDefault::parse_input_event of key presses
// and releases with the 11 default actions and no main loop, beside
// SDL_PushEvent + SDL_PollEvent of as many key events (SDL_INIT_EVENTS,
// headless); key names to codes and back (find_keycode, keycode_get_string)
// beside SDL_GetKeyFromName and SDL_GetKeyName over the names both know;
// controller mapping lines read by parse_mapping beside
// SDL_GameControllerAddMapping. The engine rows count the static-pool
// allocations of their work; copying and comparing events must make none.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/input_map.h"
#include "core/os/keyboard.h"
#include "main/input_default.h"
#include "tests/support/pool_probe.h"

namespace {

const int BATCH = 1000;

/* Presses and releases over the default actions' keys and a few others. */
std::vector<InputEvent> key_events() {
	static const uint32_t keys[] = { KEY_RETURN, KEY_SPACE, KEY_ESCAPE, KEY_TAB, KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_A, KEY_W, KEY_S, KEY_D, KEY_PAGEUP, KEY_F1, KEY_SHIFT, KEY_ENTER };
	std::vector<InputEvent> out;
	for (int i = 0; out.size() < (size_t)BATCH; i++) {
		InputEvent ev;
		ev.type = InputEvent::KEY;
		ev.ID = i;
		ev.key.scancode = keys[(i / 2) % 16];
		ev.key.pressed = (i & 1) == 0;
		ev.key.mod.shift = (i % 7) == 0;
		out.push_back(ev);
	}
	return out;
}

size_t allocations(const std::function<void()> &p_work) {
	PoolProbe::Session probe;
	p_work();
	return probe->alloc_sizes.size() + probe->realloc_sizes.size();
}

void BM_ParseInputEvent_Engine(benchmark::State &state) {
	InputMap *map = memnew(InputMap);
	map->load_default();
	InputDefault *input = memnew(InputDefault);
	const std::vector<InputEvent> events = key_events();
	const auto batch = [&]() {
		for (const InputEvent &ev : events)
			input->parse_input_event(ev);
	};
	batch(); // every action has its state entry from here on
	size_t allocs = allocations(batch);
	for (auto _ : state)
		batch();
	state.SetItemsProcessed(state.iterations() * BATCH);
	state.counters["allocs_per_event"] = (double)allocs / BATCH;
	memdelete(input);
	memdelete(map);
}

void BM_ParseInputEvent_SDLPushPoll(benchmark::State &state) {
	if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
		state.SkipWithError(SDL_GetError());
		return;
	}
	const std::vector<InputEvent> source = key_events();
	std::vector<SDL_Event> events;
	for (const InputEvent &ev : source) {
		SDL_Event e = {};
		e.type = ev.key.pressed ? SDL_KEYDOWN : SDL_KEYUP;
		e.key.state = ev.key.pressed ? SDL_PRESSED : SDL_RELEASED;
		e.key.keysym.sym = (SDL_Keycode)(ev.key.scancode & 0xffff);
		e.key.keysym.mod = ev.key.mod.shift ? KMOD_LSHIFT : KMOD_NONE;
		events.push_back(e);
	}
	SDL_Event out;
	while (SDL_PollEvent(&out)) {
	}
	for (auto _ : state) {
		for (SDL_Event &e : events) {
			SDL_PushEvent(&e);
			SDL_PollEvent(&out);
			benchmark::DoNotOptimize(out);
		}
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
	SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

void BM_EventCopyCompare_Engine(benchmark::State &state) {
	const std::vector<InputEvent> events = key_events();
	int equal = 0;
	const auto batch = [&]() {
		for (size_t i = 0; i + 1 < events.size(); i++) {
			InputEvent copy = events[i];
			benchmark::DoNotOptimize(copy);
			equal += copy == events[i + 1];
		}
	};
	size_t allocs = allocations(batch);
	for (auto _ : state)
		batch();
	benchmark::DoNotOptimize(equal);
	state.SetItemsProcessed(state.iterations() * (BATCH - 1));
	state.counters["allocs_per_event"] = (double)allocs / BATCH;
}

/* The key names of the engine's table that SDL knows as well, with SDL's
 * code for each. */
struct KeyNames {
	std::vector<String> engine;
	std::vector<std::string> sdl;
	std::vector<uint32_t> engine_codes;
	std::vector<SDL_Keycode> sdl_codes;
};

const KeyNames &key_names() {
	static KeyNames names;
	if (!names.engine.empty())
		return names;
	for (int i = 0; i < keycode_get_count(); i++) {
		const char *name = keycode_get_name_by_index(i);
		SDL_Keycode code = SDL_GetKeyFromName(name);
		if (code == SDLK_UNKNOWN)
			continue;
		names.engine.push_back(name);
		names.sdl.push_back(name);
		names.engine_codes.push_back(keycode_get_value_by_index(i));
		names.sdl_codes.push_back(code);
	}
	return names;
}

void BM_FindKeycode_Engine(benchmark::State &state) {
	const KeyNames &names = key_names();
	int64_t found = 0;
	for (auto _ : state) {
		for (const String &name : names.engine)
			found += find_keycode(name) != 0;
	}
	benchmark::DoNotOptimize(found);
	state.SetItemsProcessed(state.iterations() * names.engine.size());
	state.counters["names"] = names.engine.size();
}

void BM_FindKeycode_SDLGetKeyFromName(benchmark::State &state) {
	const KeyNames &names = key_names();
	int64_t found = 0;
	for (auto _ : state) {
		for (const std::string &name : names.sdl)
			found += SDL_GetKeyFromName(name.c_str()) != SDLK_UNKNOWN;
	}
	benchmark::DoNotOptimize(found);
	state.SetItemsProcessed(state.iterations() * names.sdl.size());
	state.counters["names"] = names.sdl.size();
}

void BM_KeycodeGetString_Engine(benchmark::State &state) {
	const KeyNames &names = key_names();
	int64_t length = 0;
	for (auto _ : state) {
		for (uint32_t code : names.engine_codes)
			length += keycode_get_string(code).length();
	}
	benchmark::DoNotOptimize(length);
	state.SetItemsProcessed(state.iterations() * names.engine_codes.size());
}

void BM_KeycodeGetString_SDLGetKeyName(benchmark::State &state) {
	const KeyNames &names = key_names();
	int64_t length = 0;
	for (auto _ : state) {
		for (SDL_Keycode code : names.sdl_codes) {
			// SDL answers a pointer into a buffer it reuses: the engine makes
			// a String, so the peer reads its text once too.
			length += strlen(SDL_GetKeyName(code));
		}
	}
	benchmark::DoNotOptimize(length);
	state.SetItemsProcessed(state.iterations() * names.sdl_codes.size());
}

/* A hundred mapping lines of a common pad layout, each with its own GUID. */
const std::vector<std::string> &mapping_lines() {
	static std::vector<std::string> lines;
	if (!lines.empty())
		return lines;
	for (int i = 0; i < 100; i++) {
		char guid[33];
		snprintf(guid, sizeof(guid), "030000005e040000%04x000000000000", i);
		lines.push_back(std::string(guid) + ",Pad " + std::to_string(i) + ",a:b0,b:b1,x:b2,y:b3,back:b6,guide:b8,start:b7,leftstick:b9,rightstick:b10,leftshoulder:b4,rightshoulder:b5,dpup:h0.1,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a3,righty:a4,lefttrigger:a2,righttrigger:a5,");
	}
	return lines;
}

void BM_ParseMapping_Engine(benchmark::State &state) {
	std::vector<String> lines;
	for (const std::string &line : mapping_lines())
		lines.push_back(String::utf8(line.c_str()));
	for (auto _ : state) {
		state.PauseTiming();
		InputDefault *input = memnew(InputDefault);
		state.ResumeTiming();
		for (const String &line : lines)
			input->parse_mapping(line);
		state.PauseTiming();
		memdelete(input);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * lines.size());
}

void BM_ParseMapping_SDLAddMapping(benchmark::State &state) {
	if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
		state.SkipWithError(SDL_GetError());
		return;
	}
	const std::vector<std::string> &lines = mapping_lines();
	for (const std::string &line : lines)
		SDL_GameControllerAddMapping(line.c_str()); // later rounds replace these
	for (auto _ : state) {
		for (const std::string &line : lines)
			benchmark::DoNotOptimize(SDL_GameControllerAddMapping(line.c_str()));
	}
	state.SetItemsProcessed(state.iterations() * lines.size());
	SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

} // namespace

BENCHMARK(BM_ParseInputEvent_Engine);
BENCHMARK(BM_ParseInputEvent_SDLPushPoll);
BENCHMARK(BM_EventCopyCompare_Engine);
BENCHMARK(BM_FindKeycode_Engine);
BENCHMARK(BM_FindKeycode_SDLGetKeyFromName);
BENCHMARK(BM_KeycodeGetString_Engine);
BENCHMARK(BM_KeycodeGetString_SDLGetKeyName);
BENCHMARK(BM_ParseMapping_Engine);
BENCHMARK(BM_ParseMapping_SDLAddMapping);
