/* The visual-server calls a texture test expects, as short texts: each call's
 * name and arguments, rectangles and vectors with their numbers, images by
 * size and format, and the RIDs a test names ("T" for a texture, "C" for a
 * canvas item) by those names. */
#ifndef TEXTURE_CALLS_H
#define TEXTURE_CALLS_H

#include <map>
#include <string>
#include <vector>

#include "core/image.h"
#include "core/math/math_2d.h"
#include "tests/scene/scene_servers.h"

class TextureCalls {
	static std::string num(double p_v) {
		char buf[32];
		snprintf(buf, sizeof(buf), "%g", p_v);
		return buf;
	}

public:
	std::map<RID, std::string> names;

	std::string arg(const Variant &p_v) const {
		switch (p_v.get_type()) {
			case Variant::_RID: {
				RID rid = p_v;
				auto found = names.find(rid);
				return found == names.end() ? (rid.is_valid() ? "rid" : "none") : found->second;
			}
			case Variant::RECT2: {
				Rect2 r = p_v;
				return "(" + num(r.pos.x) + " " + num(r.pos.y) + " " + num(r.size.x) + " " + num(r.size.y) + ")";
			}
			case Variant::VECTOR2: {
				Vector2 v = p_v;
				return "(" + num(v.x) + " " + num(v.y) + ")";
			}
			case Variant::COLOR: {
				Color c = p_v;
				return "#" + num(c.r) + "," + num(c.g) + "," + num(c.b) + "," + num(c.a);
			}
			case Variant::IMAGE: {
				Image i = p_v;
				return "img" + std::to_string(i.get_width()) + "x" + std::to_string(i.get_height()) + "/" + std::to_string(i.get_format());
			}
			case Variant::BOOL: return (bool)p_v ? "true" : "false";
			default: {
				CharString text = String(p_v).utf8();
				return text.get_data();
			}
		}
	}

	/* The calls recorded since the last take, forgetting them. */
	std::vector<std::string> take() {
		std::vector<std::string> out;
		CallRecord &rec = scene_servers()->visual.rec;
		for (const RecordedCall &c : rec.calls) {
			std::string text = c.name;
			for (size_t i = 0; i < c.args.size(); i++)
				text += (i ? " " : ": ") + arg(c.args[i]);
			out.push_back(text);
		}
		rec.calls.clear();
		return out;
	}
};

#endif // TEXTURE_CALLS_H
