// What a GUI's frame does to controls already laid out, each step followed by
// the frame's flush: a panel of 100 rows (a box of a label and a button each)
// hidden and shown; one button of a list of 1,000 hidden and shown; a label
// added to and removed from that list, and a row to the panel; 10,000
// controls each asking to be redrawn; 1,000 labels each given a new text;
// the panel's combined minimum size asked with nothing changed and after one
// label's minimum size changed. No peer: these are timed against earlier
// builds of the engine, so they use only what every build has.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "scene/gui/box_container.h"
#include "scene/gui/button.h"
#include "scene/gui/control.h"
#include "scene/gui/label.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

namespace {

const int ROWS = 100;
const int LIST = 1000;
const int REDRAWN = 10000;

SceneTree *tree() {
	return bench_running_tree(Rect2(0, 0, 2000, 40000));
}

void flush() {
	MessageQueue::get_singleton()->flush();
}

HBoxContainer *row(int p_index) {
	HBoxContainer *r = memnew(HBoxContainer);
	Label *l = memnew(Label);
	l->set_text(String("Row ") + itos(p_index));
	l->set_h_size_flags(Control::SIZE_EXPAND_FILL);
	r->add_child(l);
	Button *b = memnew(Button);
	b->set_text("Open");
	r->add_child(b);
	return r;
}

/* The panel of ROWS rows in the root, laid out. */
VBoxContainer *panel() {
	Viewport *root = tree()->get_root();
	VBoxContainer *p = memnew(VBoxContainer);
	for (int i = 0; i < ROWS; i++)
		p->add_child(row(i));
	root->add_child(p);
	p->set_size(Size2(600, 0));
	flush();
	return p;
}

/* A box of LIST controls of class T in the root, laid out. */
template <class T>
VBoxContainer *list() {
	Viewport *root = tree()->get_root();
	VBoxContainer *box = memnew(VBoxContainer);
	for (int i = 0; i < LIST; i++) {
		T *c = memnew(T);
		c->set_text(String("Item ") + itos(i));
		box->add_child(c);
	}
	root->add_child(box);
	box->set_size(Size2(400, 0));
	flush();
	return box;
}

void done(Node *p_node) {
	memdelete(p_node);
	flush();
}

void BM_PanelHideShow(benchmark::State &state) {
	VBoxContainer *p = panel();
	for (auto _ : state) {
		p->hide();
		flush();
		p->show();
		flush();
	}
	state.SetItemsProcessed(state.iterations());
	done(p);
}
BENCHMARK(BM_PanelHideShow)->Unit(benchmark::kMicrosecond);

void BM_ListButtonHideShow(benchmark::State &state) {
	VBoxContainer *box = list<Button>();
	Control *middle = box->get_child(LIST / 2)->cast_to<Control>();
	for (auto _ : state) {
		middle->hide();
		flush();
		middle->show();
		flush();
	}
	state.SetItemsProcessed(state.iterations());
	done(box);
}
BENCHMARK(BM_ListButtonHideShow)->Unit(benchmark::kMicrosecond);

void BM_ListLabelAddRemove(benchmark::State &state) {
	VBoxContainer *box = list<Label>();
	Label *extra = memnew(Label);
	extra->set_text("Extra");
	for (auto _ : state) {
		box->add_child(extra);
		flush();
		box->remove_child(extra);
		flush();
	}
	state.SetItemsProcessed(state.iterations());
	memdelete(extra);
	done(box);
}
BENCHMARK(BM_ListLabelAddRemove)->Unit(benchmark::kMicrosecond);

void BM_PanelRowAddRemove(benchmark::State &state) {
	VBoxContainer *p = panel();
	HBoxContainer *extra = row(ROWS);
	for (auto _ : state) {
		p->add_child(extra);
		flush();
		p->remove_child(extra);
		flush();
	}
	state.SetItemsProcessed(state.iterations());
	memdelete(extra);
	done(p);
}
BENCHMARK(BM_PanelRowAddRemove)->Unit(benchmark::kMicrosecond);

/* REDRAWN controls, ten rows of ten under each of a hundred, each asking to
 * be redrawn: the queue's updates pushed and flushed. */
void BM_ControlsRedraw(benchmark::State &state) {
	Viewport *root = tree()->get_root();
	Control *top = memnew(Control);
	std::vector<Control *> all;
	for (int i = 0; i < REDRAWN / 100; i++) {
		Control *group = memnew(Control);
		top->add_child(group);
		all.push_back(group);
		for (int j = 0; j < 99; j++) {
			Control *c = memnew(Control);
			group->add_child(c);
			all.push_back(c);
		}
	}
	root->add_child(top);
	flush();
	for (auto _ : state) {
		for (Control *c : all)
			c->update();
		flush();
	}
	state.SetItemsProcessed(state.iterations() * all.size());
	done(top);
}
BENCHMARK(BM_ControlsRedraw)->Unit(benchmark::kMicrosecond);

/* Every label of the list given a new text of the same width: each asks for
 * its minimum size to be measured again and the box to sort. */
void BM_ListLabelsNewText(benchmark::State &state) {
	VBoxContainer *box = list<Label>();
	int step = 0;
	for (auto _ : state) {
		step++;
		for (int i = 0; i < LIST; i++)
			box->get_child(i)->cast_to<Label>()->set_text(String(step & 1 ? "Meti " : "Item ") + itos(i));
		flush();
	}
	state.SetItemsProcessed(state.iterations() * LIST);
	done(box);
}
BENCHMARK(BM_ListLabelsNewText)->Unit(benchmark::kMicrosecond);

void BM_PanelMinimumSize(benchmark::State &state) {
	VBoxContainer *p = panel();
	for (auto _ : state)
		benchmark::DoNotOptimize(p->get_combined_minimum_size());
	state.SetItemsProcessed(state.iterations());
	done(p);
}
BENCHMARK(BM_PanelMinimumSize)->Unit(benchmark::kMicrosecond);

/* One label's minimum size changed and the panel's asked before the flush,
 * which then lays the panel out. */
void BM_PanelMinimumSizeAfterChange(benchmark::State &state) {
	VBoxContainer *p = panel();
	Control *label = p->get_child(ROWS / 2)->get_child(0)->cast_to<Control>();
	int step = 0;
	for (auto _ : state) {
		step++;
		label->set_custom_minimum_size(Size2(0, 20 + (step & 1)));
		benchmark::DoNotOptimize(p->get_combined_minimum_size());
		flush();
	}
	state.SetItemsProcessed(state.iterations());
	done(p);
}
BENCHMARK(BM_PanelMinimumSizeAfterChange)->Unit(benchmark::kMicrosecond);

} // namespace
