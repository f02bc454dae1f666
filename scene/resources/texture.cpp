/* The texture interface's shared size and the atlas region's answers, each
 * taken from its atlas when it has one. */
#include "scene/resources/texture.h"

#include "core/math/real_to_int.h"
#include "core/object_type_db.h"

Size2 Texture::get_size() const {
	return Size2(get_width(), get_height());
}

int AtlasTexture::get_width() const {
	if (region.size.width == 0)
		return atlas.is_valid() ? atlas->get_width() : 1;
	return real_to_int32_wrap(region.size.width + margin.size.width);
}

int AtlasTexture::get_height() const {
	if (region.size.height == 0)
		return atlas.is_valid() ? atlas->get_height() : 1;
	return real_to_int32_wrap(region.size.height + margin.size.height);
}

RID AtlasTexture::get_rid() const {
	return atlas.is_valid() ? atlas->get_rid() : RID();
}

bool AtlasTexture::has_alpha() const {
	return atlas.is_valid() && atlas->has_alpha();
}

void AtlasTexture::set_flags(uint32_t p_flags) {
	if (atlas.is_valid())
		atlas->set_flags(p_flags);
}

uint32_t AtlasTexture::get_flags() const {
	return atlas.is_valid() ? atlas->get_flags() : 0;
}

void AtlasTexture::set_atlas(const Ref<Texture> &p_atlas) {
	if (atlas == p_atlas)
		return;
	atlas = p_atlas;
	emit_changed();
	emit_signal("atlas_changed");
}

void AtlasTexture::set_region(const Rect2 &p_region) {
	region = p_region;
	emit_changed();
}

void AtlasTexture::set_margin(const Rect2 &p_margin) {
	margin = p_margin;
	emit_changed();
}

void AtlasTexture::_bind_methods() {
	ObjectTypeDB::bind_method("set_atlas", &AtlasTexture::set_atlas);
	ObjectTypeDB::bind_method("get_atlas:Texture", &AtlasTexture::get_atlas);
	ObjectTypeDB::bind_method("set_region", &AtlasTexture::set_region);
	ObjectTypeDB::bind_method("get_region", &AtlasTexture::get_region);
	ObjectTypeDB::bind_method("set_margin", &AtlasTexture::set_margin);
	ObjectTypeDB::bind_method("get_margin", &AtlasTexture::get_margin);

	ObjectTypeDB::add_signal("AtlasTexture", MethodInfo("atlas_changed"));
}
