/* What the sprite tests share over the canvas fixture: a texture of any size
 * with its own RID on the recording server, a log of the signals a node
 * emits, and the region draws a node's redraw sends to the server. */
#ifndef SPRITE_PROBE_H
#define SPRITE_PROBE_H

#include <string>
#include <vector>

#include "scene/resources/texture.h"
#include "tests/scene/2d/canvas_probe.h"

class SizedTexture : public Texture {
	OBJ_TYPE(SizedTexture, Texture);

public:
	int width = 0;
	int height = 0;
	RID rid;
	int get_width() const override { return width; }
	int get_height() const override { return height; }
	RID get_rid() const override { return rid; }
	bool has_alpha() const override { return false; }
	void set_flags(uint32_t) override {}
	uint32_t get_flags() const override { return 0; }

	static Ref<SizedTexture> make(int p_width, int p_height) {
		Ref<SizedTexture> t = memnew(SizedTexture);
		t->width = p_width;
		t->height = p_height;
		t->rid = scene_servers()->visual.rec.create("sized_texture");
		return t;
	}
};

/* Logs "signal" for each emission of the signals it watches. */
class SignalLog : public Object {
	OBJ_TYPE(SignalLog, Object);

public:
	std::vector<std::string> heard;
	void _heard(const String &p_name) { heard.push_back(p_name.utf8().get_data()); }
	static void _bind_methods() { ObjectTypeDB::bind_method("_heard", &SignalLog::_heard); }

	void watch(Object *p_object, std::initializer_list<const char *> p_signals) {
		for (const char *s : p_signals) {
			Vector<Variant> binds;
			binds.push_back(String(s));
			p_object->connect(s, this, "_heard", binds);
		}
	}
	std::vector<std::string> take() {
		std::vector<std::string> out;
		out.swap(heard);
		return out;
	}
};

struct RegionDraw {
	Rect2 dest;
	Rect2 src;
	Color modulate;
	RID texture;
};

class SpriteFixture : public CanvasFixture {
protected:
	void SetUp() override {
		CanvasFixture::SetUp();
		ObjectTypeDB::register_type<SizedTexture>();
		ObjectTypeDB::register_type<SignalLog>();
		s->clear_calls();
	}
	/* The region draws of the redraws run since the last call. */
	std::vector<RegionDraw> region_draws() {
		MessageQueue::get_singleton()->flush();
		std::vector<RegionDraw> out;
		for (const std::vector<Variant> &args : calls_of("canvas_item_add_texture_rect_region"))
			out.push_back({ args[1], args[3], args[4], args[2] });
		s->clear_calls();
		return out;
	}
	/* The node drawn again now, and what it drew. */
	std::vector<RegionDraw> redraw(CanvasItem *p_item) {
		MessageQueue::get_singleton()->flush();
		s->clear_calls();
		p_item->update();
		return region_draws();
	}
};

#endif // SPRITE_PROBE_H
