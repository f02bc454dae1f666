// The GUI's lists at 100, 1,000, 10,000 and 100,000 items, one call (or one
// batch) a time, so that the time a call shows how the call grows with the
// list: a Tree's flat list of items (select, get_prev and get_prev_visible
// near the end, create_item under two parents in turn, freeing the last
// items, move_to_bottom of the first), a TabContainer's tabs (the count, a
// look-up near the end, switching between the last two, the last page or
// the middle one taken out and put back, beside a plain Control's middle
// child, and the container freed), an OptionButton's select, a PopupMenu's
// get_item_index and its first row renumbered, an ItemList's single select,
// a GraphEdit's is_node_connected and disconnect_node of the newest or the
// middle connection, and the GUI's search for the control under a point,
// which tests every control it passes. No peer: these are timed against
// earlier builds of the engine, so they use only what every build has.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/scene_setup.h"
#include "core/message_queue.h"
#include "scene/gui/graph_edit.h"
#include "scene/gui/item_list.h"
#include "scene/gui/option_button.h"
#include "scene/gui/popup_menu.h"
#include "scene/gui/tab_container.h"
#include "scene/gui/tree.h"
#include "scene/main/scene_main_loop.h"
#include "scene/main/viewport.h"

namespace {

const int BATCH = 100; // the items a batch makes and frees again

Viewport *root() {
	return bench_running_tree(Rect2(0, 0, 1000, 1000))->get_root();
}

void flush() {
	MessageQueue::get_singleton()->flush();
}

void sizes(benchmark::internal::Benchmark *p_bench) {
	for (int n : { 100, 1000, 10000, 100000 })
		p_bench->Arg(n);
}

/* A tree in the root with a root item and p_count items under it. */
struct FlatTree {
	Tree *tree = nullptr;
	TreeItem *top = nullptr;
	std::vector<TreeItem *> items;

	explicit FlatTree(int p_count) {
		Viewport *r = root(); // the scene layer first
		tree = memnew(Tree);
		r->add_child(tree);
		top = tree->create_item();
		items.reserve(p_count);
		for (int i = 0; i < p_count; i++)
			items.push_back(tree->create_item(top));
		flush();
	}
	~FlatTree() {
		memdelete(tree);
		flush();
	}
	/* One of the last eight items, in turn. */
	TreeItem *near_end(int64_t p_step) const { return items[items.size() - 1 - size_t(p_step % 8)]; }
};

void BM_TreeSelect(benchmark::State &state) {
	FlatTree t(int(state.range(0)));
	int64_t step = 0;
	for (auto _ : state)
		t.near_end(step++)->select(0);
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TreeSelect)->Apply(sizes);

void BM_TreeGetPrev(benchmark::State &state) {
	FlatTree t(int(state.range(0)));
	int64_t step = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(t.near_end(step++)->get_prev());
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TreeGetPrev)->Apply(sizes);

void BM_TreeGetPrevVisible(benchmark::State &state) {
	FlatTree t(int(state.range(0)));
	int64_t step = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(t.near_end(step++)->get_prev_visible());
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TreeGetPrevVisible)->Apply(sizes);

/* BATCH items under each of two parents of half the list each, in turn;
 * the new ones are freed again untimed. */
void BM_TreeCreateUnderTwoParents(benchmark::State &state) {
	FlatTree t(0);
	TreeItem *a = t.tree->create_item(t.top);
	TreeItem *b = t.tree->create_item(t.top);
	for (int i = 0; i < int(state.range(0)) / 2; i++) {
		t.tree->create_item(a);
		t.tree->create_item(b);
	}
	std::vector<TreeItem *> made;
	for (auto _ : state) {
		for (int i = 0; i < BATCH; i++) {
			made.push_back(t.tree->create_item(a));
			made.push_back(t.tree->create_item(b));
		}
		state.PauseTiming();
		for (size_t i = made.size(); i-- > 0;)
			memdelete(made[i]);
		made.clear();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * 2 * BATCH);
}
BENCHMARK(BM_TreeCreateUnderTwoParents)->Apply(sizes);

/* BATCH items put after the list untimed, then freed, the last first. */
void BM_TreeFreeLast(benchmark::State &state) {
	FlatTree t(int(state.range(0)));
	std::vector<TreeItem *> made;
	for (auto _ : state) {
		state.PauseTiming();
		for (int i = 0; i < BATCH; i++)
			made.push_back(t.tree->create_item(t.top));
		state.ResumeTiming();
		for (size_t i = made.size(); i-- > 0;)
			memdelete(made[i]);
		made.clear();
	}
	state.SetItemsProcessed(state.iterations() * BATCH);
}
BENCHMARK(BM_TreeFreeLast)->Apply(sizes);

void BM_TreeMoveToBottom(benchmark::State &state) {
	FlatTree t(int(state.range(0)));
	for (auto _ : state)
		t.top->get_children()->move_to_bottom();
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TreeMoveToBottom)->Apply(sizes);

/* A container in the root with p_count plain pages, its strip shown. The
 * strip is hidden while the pages arrive: each page is fitted below the
 * strip's height as it comes, which an earlier build measured over every
 * tab, so that building a large container took the square of its size. */
TabContainer *make_tabs(int p_count, Node *p_parent) {
	TabContainer *tabs = memnew(TabContainer);
	tabs->set_tabs_visible(false);
	if (p_parent)
		p_parent->add_child(tabs);
	for (int i = 0; i < p_count; i++) {
		Control *page = memnew(Control);
		page->set_name("P" + itos(i));
		tabs->add_child(page);
	}
	tabs->set_tabs_visible(true);
	tabs->set_size(Size2(800, 600));
	flush();
	return tabs;
}

/* Freed with its pages made top-level first, so that no page leaves as a
 * tab: an earlier build's removal of a tab read every tab twice over,
 * which made freeing 10,000 of them take many minutes. */
void free_tabs(TabContainer *p_tabs) {
	for (int i = 0; i < p_tabs->get_child_count(); i++)
		if (Control *c = p_tabs->get_child(i)->cast_to<Control>())
			c->set_as_toplevel(true);
	memdelete(p_tabs);
	flush();
}

struct Tabs {
	TabContainer *tabs;
	explicit Tabs(int p_count)
	    : tabs(make_tabs(p_count, root())) {}
	~Tabs() { free_tabs(tabs); }
};

void BM_TabCount(benchmark::State &state) {
	Tabs t(int(state.range(0)));
	for (auto _ : state)
		benchmark::DoNotOptimize(t.tabs->get_tab_count());
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TabCount)->Apply(sizes);

void BM_TabLookup(benchmark::State &state) {
	const int n = int(state.range(0));
	Tabs t(n);
	int64_t step = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(t.tabs->get_tab_control(n - 1 - int(step++ % 8)));
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TabLookup)->Apply(sizes);

/* Between the last two tabs, each switch followed by the frame's flush. */
void BM_TabSwitch(benchmark::State &state) {
	const int n = int(state.range(0));
	Tabs t(n);
	int64_t step = 0;
	for (auto _ : state) {
		t.tabs->set_current_tab(n - 1 - int(step++ & 1));
		flush();
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TabSwitch)->Apply(sizes);

/* The last page taken out and put back, then the flush, in a container out
 * of the tree: in the tree each page is also a child of the container's
 * canvas item in the visual server, whose own list of children is another
 * matter. */
void BM_TabRemoveAndAdd(benchmark::State &state) {
	const int n = int(state.range(0));
	root(); // the scene layer
	TabContainer *tabs = make_tabs(n, nullptr);
	Node *last = tabs->get_tab_control(n - 1);
	for (auto _ : state) {
		tabs->remove_child(last);
		tabs->add_child(last);
		flush();
	}
	state.SetItemsProcessed(state.iterations());
	free_tabs(tabs);
}
BENCHMARK(BM_TabRemoveAndAdd)->Apply(sizes);

/* The page in the middle taken out and put back (it goes last), then the
 * flush, out of the tree as above; and the same with a plain Control for
 * the container, what taking a child out of the middle costs a node. */
void BM_TabRemoveMiddleAndAdd(benchmark::State &state) {
	const int n = int(state.range(0));
	root(); // the scene layer
	TabContainer *tabs = make_tabs(n, nullptr);
	for (auto _ : state) {
		Node *middle = tabs->get_tab_control(n / 2);
		tabs->remove_child(middle);
		tabs->add_child(middle);
		flush();
	}
	state.SetItemsProcessed(state.iterations());
	free_tabs(tabs);
}
BENCHMARK(BM_TabRemoveMiddleAndAdd)->Apply(sizes);

void BM_ControlRemoveMiddleAndAdd(benchmark::State &state) {
	const int n = int(state.range(0));
	root(); // the scene layer
	Control *holder = memnew(Control);
	for (int i = 0; i < n; i++) {
		Control *child = memnew(Control);
		child->set_name("P" + itos(i));
		holder->add_child(child);
	}
	flush();
	for (auto _ : state) {
		Node *middle = holder->get_child(n / 2);
		holder->remove_child(middle);
		holder->add_child(middle);
		flush();
	}
	state.SetItemsProcessed(state.iterations());
	memdelete(holder);
	flush();
}
BENCHMARK(BM_ControlRemoveMiddleAndAdd)->Apply(sizes);

/* A container in the tree freed with its pages (built untimed), and the
 * flush: what leaving the tree at the exit does. */
void BM_TabFree(benchmark::State &state) {
	const int n = int(state.range(0));
	for (auto _ : state) {
		state.PauseTiming();
		TabContainer *tabs = make_tabs(n, root());
		state.ResumeTiming();
		memdelete(tabs);
		flush();
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TabFree)->Apply(sizes)->Unit(benchmark::kMillisecond);

/* The same with a plain Control for the container: what freeing that many
 * controls costs whatever holds them, the memory they span included. */
void BM_ControlFree(benchmark::State &state) {
	const int n = int(state.range(0));
	for (auto _ : state) {
		state.PauseTiming();
		Viewport *r = root(); // the scene layer first
		Control *holder = memnew(Control);
		r->add_child(holder);
		for (int i = 0; i < n; i++) {
			Control *page = memnew(Control);
			page->set_name("P" + itos(i));
			holder->add_child(page);
		}
		holder->set_size(Size2(800, 600));
		flush();
		state.ResumeTiming();
		memdelete(holder);
		flush();
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ControlFree)->Apply(sizes)->Unit(benchmark::kMillisecond);

void BM_OptionButtonSelect(benchmark::State &state) {
	const int n = int(state.range(0));
	Viewport *r = root(); // the scene layer first
	OptionButton *ob = memnew(OptionButton);
	r->add_child(ob);
	for (int i = 0; i < n; i++)
		ob->add_item("Choice " + itos(i), i);
	flush();
	int64_t step = 0;
	for (auto _ : state)
		ob->select(n - 1 - int(step++ & 1));
	state.SetItemsProcessed(state.iterations());
	memdelete(ob);
	flush();
}
BENCHMARK(BM_OptionButtonSelect)->Apply(sizes);

void BM_PopupMenuItemIndex(benchmark::State &state) {
	const int n = int(state.range(0));
	Viewport *r = root(); // the scene layer first
	PopupMenu *menu = memnew(PopupMenu);
	r->add_child(menu);
	for (int i = 0; i < n; i++)
		menu->add_item("Row " + itos(i), i);
	flush();
	int64_t step = 0;
	for (auto _ : state)
		benchmark::DoNotOptimize(menu->get_item_index(n - 1 - int(step++ % 8)));
	state.SetItemsProcessed(state.iterations());
	memdelete(menu);
	flush();
}
BENCHMARK(BM_PopupMenuItemIndex)->Apply(sizes);

/* The first row given another id in turn, each change followed by the
 * look-up of the new id: the rows keep ids 0 to p_count - 1, so each change
 * takes the first row of one id and gives the row to another. */
void BM_PopupMenuRenumberFirst(benchmark::State &state) {
	const int n = int(state.range(0));
	Viewport *r = root(); // the scene layer first
	PopupMenu *menu = memnew(PopupMenu);
	r->add_child(menu);
	for (int i = 0; i < n; i++)
		menu->add_item("Row " + itos(i), i % 2 ? i : 0);
	flush();
	menu->get_item_index(0);
	int64_t step = 0;
	for (auto _ : state) {
		const int id = step++ & 1 ? 0 : n;
		menu->set_item_ID(0, id);
		benchmark::DoNotOptimize(menu->get_item_index(id));
	}
	state.SetItemsProcessed(state.iterations());
	memdelete(menu);
	flush();
}
BENCHMARK(BM_PopupMenuRenumberFirst)->Apply(sizes);

void BM_ItemListSelectSingle(benchmark::State &state) {
	const int n = int(state.range(0));
	Viewport *r = root(); // the scene layer first
	ItemList *list = memnew(ItemList);
	r->add_child(list);
	for (int i = 0; i < n; i++)
		list->add_item("Entry " + itos(i));
	flush();
	int64_t step = 0;
	for (auto _ : state)
		list->select(n - 1 - int(step++ & 1));
	state.SetItemsProcessed(state.iterations());
	memdelete(list);
	flush();
}
BENCHMARK(BM_ItemListSelectSingle)->Apply(sizes);

/* p_count connections between distinct names, the last one looked for. */
void BM_GraphIsNodeConnected(benchmark::State &state) {
	const int n = int(state.range(0));
	Viewport *r = root(); // the scene layer first
	GraphEdit *edit = memnew(GraphEdit);
	r->add_child(edit);
	for (int i = 0; i < n; i++)
		edit->connect_node("from" + itos(i), 0, "to" + itos(i), 0);
	const StringName from = "from" + itos(n - 1), to = "to" + itos(n - 1);
	// No flush before the loop: a draw drops the connections of nodes that
	// do not exist.
	for (auto _ : state)
		benchmark::DoNotOptimize(edit->is_node_connected(from, 0, to, 0));
	state.SetItemsProcessed(state.iterations());
	memdelete(edit);
	flush();
}
BENCHMARK(BM_GraphIsNodeConnected)->Apply(sizes);

/* p_count connections as above, the newest (or the one in the middle of
 * the list) unmade and made again, so that it becomes the newest. Taking
 * the one at place m to the end in turn leaves at m the next one made
 * after it, round the last n - m. */
void graph_disconnect(benchmark::State &state, bool p_middle) {
	const int n = int(state.range(0));
	Viewport *r = root(); // the scene layer first
	GraphEdit *edit = memnew(GraphEdit);
	r->add_child(edit);
	std::vector<StringName> from, to;
	for (int i = 0; i < n; i++) {
		from.push_back("from" + itos(i));
		to.push_back("to" + itos(i));
		edit->connect_node(from.back(), 0, to.back(), 0);
	}
	const int m = p_middle ? n / 2 : n - 1;
	int64_t step = 0;
	for (auto _ : state) {
		const int at = m + int(step++ % (n - m));
		edit->disconnect_node(from[at], 0, to[at], 0);
		edit->connect_node(from[at], 0, to[at], 0);
	}
	state.SetItemsProcessed(state.iterations());
	memdelete(edit);
	flush();
}

void BM_GraphDisconnectNewest(benchmark::State &state) {
	graph_disconnect(state, false);
}
BENCHMARK(BM_GraphDisconnectNewest)->Apply(sizes);

void BM_GraphDisconnectMiddle(benchmark::State &state) {
	graph_disconnect(state, true);
}
BENCHMARK(BM_GraphDisconnectMiddle)->Apply(sizes);

/* The controls under a node of the root, a grid of 8 x 8 ones 10 apart,
 * each a root control of the viewport's GUI; the point lies over the first,
 * drawn first and so tested last: the search passes every control. */
void BM_GuiHitTest(benchmark::State &state) {
	const int n = int(state.range(0));
	Viewport *r = root();
	Node *holder = memnew(Node);
	for (int i = 0; i < n; i++) {
		Control *c = memnew(Control);
		c->set_pos(Point2((i % 100) * 10, (i / 100) * 10));
		c->set_size(Size2(8, 8));
		holder->add_child(c);
	}
	r->add_child(holder);
	flush();
	const Point2 p(3, 3);
	for (auto _ : state)
		benchmark::DoNotOptimize(r->_gui_find_control(p));
	if (r->_gui_find_control(p) != holder->get_child(0))
		state.SkipWithError("the first control was not found");
	state.SetItemsProcessed(state.iterations() * n);
	memdelete(holder);
	flush();
}
BENCHMARK(BM_GuiHitTest)->Apply(sizes);

} // namespace
