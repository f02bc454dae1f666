/* The texture kinds and the cube map. Every pixel lives in the visual server:
 * a kind only keeps what it needs to answer its size, alpha and flags, and
 * turns each draw into texture-rectangle commands on a canvas item. */
#include "scene/resources/texture.h"

#include "core/io/image_loader.h"
#include "core/math/real_to_int.h"
#include "core/object_type_db.h"

// Looked up on each call instead of being kept, so the server must exist whenever a texture is
// built, used or destroyed; both constructors and destructors here go through it.
static VisualServer *vs() {
	return VisualServer::get_singleton();
}

/* The overlap of two rectangles that intersect: the larger position and the
 * smaller far edge, per axis. */
static Rect2 _overlap(const Rect2 &p_a, const Rect2 &p_b) {
	// Callers test intersects() first, because rectangles that lie apart would give a far edge
	// before the near one and so a negative size. For (0, 0) sized 10 x 10 and (6, 4) sized 10 x
	// 10, the corners are (6, 4) and (10, 10), a 4 x 6 overlap.
	Point2 from(MAX(p_a.pos.x, p_b.pos.x), MAX(p_a.pos.y, p_b.pos.y));
	Point2 to(MIN(p_a.pos.x + p_a.size.x, p_b.pos.x + p_b.size.x), MIN(p_a.pos.y + p_a.size.y, p_b.pos.y + p_b.size.y));
	return Rect2(from, to - from);
}

/* The quality in a hint text: six decimals, trailing zeros and point gone. */
static String _quality_hint(float p_quality) {
	return String::num(p_quality, 6);
}

// Takes an int because ImageTexture and CubeMap each declare their own Storage enum. Both list the
// same modes in the same order, so one comparison serves the two; keep them in step.
static PropertyHint _storage_hint(int p_storage) {
	if (p_storage == ImageTexture::STORAGE_COMPRESS_LOSSY)
		return PROPERTY_HINT_IMAGE_COMPRESS_LOSSY;
	if (p_storage == ImageTexture::STORAGE_COMPRESS_LOSSLESS)
		return PROPERTY_HINT_IMAGE_COMPRESS_LOSSLESS;
	return PROPERTY_HINT_NONE;
}

/* Texture */

Size2 Texture::get_size() const {
	return Size2(get_width(), get_height());
}

// The base draws suit a kind whose get_rid() is the picture itself. The size comes from the
// virtual get_size(), so a kind that reports another width or height is stretched to it.
void Texture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose) const {
	vs()->canvas_item_add_texture_rect(p_canvas_item, Rect2(p_pos, get_size()), get_rid(), false, p_modulate, p_transpose);
}

void Texture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose) const {
	vs()->canvas_item_add_texture_rect(p_canvas_item, p_rect, get_rid(), p_tile, p_modulate, p_transpose);
}

void Texture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) const {
	vs()->canvas_item_add_texture_rect_region(p_canvas_item, p_rect, get_rid(), p_src_rect, p_modulate, p_transpose);
}

// For a plain texture the request is already what gets drawn, so it is handed back unchanged.
// AtlasTexture overrides this to shift and clip it.
bool Texture::get_rect_region(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const {
	r_rect = p_rect;
	r_src_rect = p_src_rect;
	return true;
}

void Texture::_bind_methods() {
	ObjectTypeDB::bind_method("get_width", &Texture::get_width);
	ObjectTypeDB::bind_method("get_height", &Texture::get_height);
	ObjectTypeDB::bind_method("get_size", &Texture::get_size);
	ObjectTypeDB::bind_method("get_rid", &Texture::get_rid);
	ObjectTypeDB::bind_method("has_alpha", &Texture::has_alpha);
	ObjectTypeDB::bind_method("set_flags", &Texture::set_flags);
	ObjectTypeDB::bind_method("get_flags", &Texture::get_flags);
	// The trailing values are the defaults for the last parameters, here p_modulate as opaque
	// white and p_transpose as false; they have to follow the order of the C++ signature.
	ObjectTypeDB::bind_method("draw", &Texture::draw, Color(1, 1, 1, 1), false);
	ObjectTypeDB::bind_method("draw_rect", &Texture::draw_rect, Color(1, 1, 1, 1), false);
	ObjectTypeDB::bind_method("draw_rect_region", &Texture::draw_rect_region, Color(1, 1, 1, 1), false);

	BIND_CONSTANT(FLAG_MIPMAPS);
	BIND_CONSTANT(FLAG_REPEAT);
	BIND_CONSTANT(FLAG_FILTER);
	BIND_CONSTANT(FLAG_VIDEO_SURFACE);
	BIND_CONSTANT(FLAGS_DEFAULT);
	BIND_CONSTANT(FLAG_ANISOTROPIC_FILTER);
	BIND_CONSTANT(FLAG_CONVERT_TO_LINEAR);
	BIND_CONSTANT(FLAG_MIRRORED_REPEAT);
}

/* ImageTexture */

void ImageTexture::create(int p_width, int p_height, Image::Format p_format, uint32_t p_flags) {
	flags = p_flags;
	vs()->texture_allocate(texture, p_width, p_height, p_format, p_flags);
	format = p_format;
	w = p_width;
	h = p_height;
}

// The common path for loading, reloading and converting. It takes size and format from the image,
// so an earlier size override is lost and a caller that wants to keep one must set it again
// afterwards.
void ImageTexture::create_from_image(const Image &p_image, uint32_t p_flags) {
	flags = p_flags;
	w = p_image.get_width();
	h = p_image.get_height();
	format = p_image.get_format();
	// Allocation comes before the upload, since the pixels go into storage of this size and
	// format. A plain texture has a single face, and the left cube side stands for it.
	vs()->texture_allocate(texture, w, h, format, flags);
	vs()->texture_set_data(texture, p_image, VisualServer::CUBEMAP_LEFT);
}

// Replaces the pixels inside the present allocation. The format, w and h kept here do not change,
// so an image of another size or format belongs in create_from_image().
void ImageTexture::set_data(const Image &p_image) {
	vs()->texture_set_data(texture, p_image, VisualServer::CUBEMAP_LEFT);
	vs()->texture_set_reload_hook(texture, 0, StringName()); // the data no longer comes from the file
}

Image ImageTexture::get_data() const {
	return vs()->texture_get_data(texture, VisualServer::CUBEMAP_LEFT);
}

// Goes back to the default flags, unlike reload_from_file(), which carries the current ones over.
void ImageTexture::load(const String &p_path) {
	Image image;
	image.load(p_path); // a file that does not load gives the empty image
	create_from_image(image, FLAGS_DEFAULT);
}

// Answers from the format recorded at the last create, not from the pixels: an RGBA image that is
// opaque everywhere still counts as having alpha.
bool ImageTexture::has_alpha() const {
	return format == Image::FORMAT_GRAYSCALE_ALPHA || format == Image::FORMAT_RGBA || format == Image::FORMAT_INDEXED_ALPHA;
}

void ImageTexture::set_flags(uint32_t p_flags) {
	flags = p_flags;
	vs()->texture_set_flags(texture, flags);
}

void ImageTexture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose) const {
	// With both sides zero, as before the first create, there is nothing to draw and no command is
	// added.
	if (w == 0 && h == 0)
		return;
	vs()->canvas_item_add_texture_rect(p_canvas_item, Rect2(p_pos, Size2(w, h)), texture, false, p_modulate, p_transpose);
}

void ImageTexture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose) const {
	if (w == 0 && h == 0)
		return;
	vs()->canvas_item_add_texture_rect(p_canvas_item, p_rect, texture, p_tile, p_modulate, p_transpose);
}

void ImageTexture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) const {
	if (w == 0 && h == 0)
		return;
	vs()->canvas_item_add_texture_rect_region(p_canvas_item, p_rect, texture, p_src_rect, p_modulate, p_transpose);
}

// Fetches the pixels from the server, edits them and uploads them again. Formats other than RGBA
// are left alone without a report. Since set_data() also removes the reload hook, the edited
// pixels are not later replaced by those of the file.
void ImageTexture::fix_alpha_edges() {
	if (format != Image::FORMAT_RGBA)
		return;
	Image image = get_data();
	image.fix_alpha_edges();
	set_data(image);
}

// Not repeatable: each call multiplies the colours by alpha once more, and nothing here records
// that it was already done.
void ImageTexture::premultiply_alpha() {
	if (format != Image::FORMAT_RGBA)
		return;
	Image image = get_data();
	image.premultiply_alpha();
	set_data(image);
}

void ImageTexture::normal_to_xy() {
	Image image = get_data();
	image.normalmap_to_xy();
	// Creates the texture anew instead of calling set_data(), so that the format recorded here and
	// on the server is the one the converted image has.
	create_from_image(image, flags);
}

// Halves the stored pixels while the texture goes on reporting its old size. A 64 x 32 texture
// ends with a 32 x 16 image on the server, and w and h back at 64 and 32, so layouts that use it
// do not move.
void ImageTexture::shrink_x2_and_keep_size() {
	// Read before create_from_image(), which overwrites w and h with the halved size.
	Size2 size = get_size();
	Image image = get_data();
	image.resize(image.get_width() / 2, image.get_height() / 2, Image::INTERPOLATE_BILINEAR);
	create_from_image(image, flags);
	set_size_override(size);
}

// Changes the reported and drawn size, not the pixels. On a 64 x 64 texture, (128, 0) gives 128 x
// 64, because the zero height keeps the present one.
void ImageTexture::set_size_override(const Size2 &p_size) {
	if (p_size.x != 0)
		w = real_to_int32_wrap(p_size.x);
	if (p_size.y != 0)
		h = real_to_int32_wrap(p_size.y);
	vs()->texture_set_size_override(texture, w, h);
}

void ImageTexture::set_path(const String &p_path, bool p_take_over) {
	if (texture.is_valid())
		vs()->texture_set_path(texture, p_path);
	Resource::set_path(p_path, p_take_over);
}

// Keeps the server's reload hook in line with the path. Servers that do not need hooks are
// skipped; on the others, a project file with a recognized image extension gets the hook and any
// other path removes it.
void ImageTexture::_resource_path_changed() {
	if (!vs()->has_feature(VisualServer::FEATURE_NEEDS_RELOAD_HOOK))
		return;
	String path = get_path();
	// The server is given the object's ID and a method name, so _reload_hook must stay bound under
	// exactly this name in _bind_methods().
	if (path.is_resource_file() && ImageLoader::recognize(path.extension()))
		vs()->texture_set_reload_hook(texture, get_instance_ID(), "_reload_hook");
	else
		vs()->texture_set_reload_hook(texture, 0, StringName());
}

void ImageTexture::_reload_hook(const RID &p_hook) {
	(void)p_hook;
	String path = get_path();
	if (!path.is_resource_file())
		return;
	Image image;
	Error err = ImageLoader::load_image(path, &image);
	ERR_FAIL_COND_SQUEEZED(err != OK);
	// Uploads directly because set_data() would remove the very hook that led here, and a second
	// reload would then find none. The allocation, flags and size stay as they are.
	vs()->texture_set_data(texture, image, VisualServer::CUBEMAP_LEFT);
}

void ImageTexture::reload_from_file() {
	String path = get_path();
	if (!path.is_resource_file())
		return;
	uint32_t current = get_flags();
	Image image;
	Error err = ImageLoader::load_image(path, &image);
	ERR_FAIL_COND_SQUEEZED(err != OK);
	// Allocates again, so a file whose size or format has changed is taken in properly; w and h
	// become those of the file.
	create_from_image(image, current);
}

// Unpacks a whole texture from one dictionary. The image goes first because creating from it
// resets w and h; the size goes last so that it can override them, and a missing or zero size
// leaves the image's own.
void ImageTexture::_set_data(const Dictionary &p_data) {
	Dictionary data = p_data; // a missing key reads as an empty value
	Image image = data["image"];
	create_from_image(image, (uint32_t)(int)data["flags"]);
	set_storage(Storage((int)data["storage"]));
	set_lossy_storage_quality(data["lossy_quality"]);
	set_size_override(data["size"]);
}

bool ImageTexture::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	if (name == "image") {
		// Refused here because converting another type would give an empty image and wipe the
		// current texture.
		if (p_value.get_type() != Variant::IMAGE)
			return false;
		create_from_image(p_value, flags);
	} else if (name == "flags") {
		// The product is taken in 64 bits: 65536 x 65536 is 4294967296, which does not fit an int
		// and could pass for zero. Without an area there is nothing allocated to apply the flags
		// to, so they wait for the image.
		if ((int64_t)w * h == 0)
			flags = p_value; // kept for the "image" that follows
		else
			set_flags(p_value);
	} else if (name == "size") {
		// Unlike set_size_override(), a zero side is taken as it stands. This value has to arrive
		// after "image", whose creation would overwrite it.
		Size2 size = p_value;
		w = real_to_int32_wrap(size.x);
		h = real_to_int32_wrap(size.y);
		vs()->texture_set_size_override(texture, w, h);
	} else if (name == "storage") {
		storage = Storage((int)p_value);
	} else if (name == "lossy_quality") {
		lossy_storage_quality = p_value;
	} else if (name == "_data") {
		// A form that is accepted but not produced: neither _get() nor the property list offers
		// "_data".
		_set_data(p_value);
	} else {
		return false;
	}
	return true;
}

bool ImageTexture::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	if (name == "image_data")
		r_ret = Variant();
	else if (name == "image")
		r_ret = get_data();
	else if (name == "flags")
		r_ret = flags;
	else if (name == "size")
		r_ret = Size2(w, h);
	else if (name == "storage")
		r_ret = (int)storage;
	else if (name == "lossy_quality")
		r_ret = lossy_storage_quality;
	else
		return false;
	return true;
}

// The order matters when properties are set back in sequence: flags first, so that the image is
// created with them, then the image, then the size that overrides the image's.
void ImageTexture::_get_property_list(List<PropertyInfo> *p_list) const {
	// The hint names bits by position, so the names must stay in the order of the flag bits.
	p_list->push_back(PropertyInfo(Variant::INT, "flags", PROPERTY_HINT_FLAGS, "Mipmaps,Repeat,Filter,Anisotropic,sRGB,Mirrored Repeat"));
	p_list->push_back(PropertyInfo(Variant::IMAGE, "image", _storage_hint(storage), _quality_hint(lossy_storage_quality)));
	p_list->push_back(PropertyInfo(Variant::VECTOR2, "size", PROPERTY_HINT_NONE, ""));
	p_list->push_back(PropertyInfo(Variant::INT, "storage", PROPERTY_HINT_ENUM, "Uncompressed,Compress Lossy,Compress Lossless"));
	p_list->push_back(PropertyInfo(Variant::REAL, "lossy_quality", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"));
}

void ImageTexture::register_custom_data_to_otdb() {
	// The extension has to match the one get_base_extension() returns; the same holds for the
	// other kinds.
	ObjectTypeDB::add_resource_base_extension("tex", "ImageTexture");
}

void ImageTexture::_bind_methods() {
	const uint32_t editor = METHOD_FLAG_NORMAL | METHOD_FLAG_EDITOR;
	ObjectTypeDB::bind_method("create", &ImageTexture::create, (int)FLAGS_DEFAULT);
	ObjectTypeDB::bind_method("create_from_image", &ImageTexture::create_from_image, (int)FLAGS_DEFAULT);
	ObjectTypeDB::bind_method("get_format", &ImageTexture::get_format);
	ObjectTypeDB::bind_method("load", &ImageTexture::load);
	ObjectTypeDB::bind_method("set_data", &ImageTexture::set_data);
	ObjectTypeDB::bind_method("get_data", &ImageTexture::get_data);
	ObjectTypeDB::bind_method("set_storage", &ImageTexture::set_storage);
	ObjectTypeDB::bind_method("get_storage", &ImageTexture::get_storage);
	ObjectTypeDB::bind_method("set_lossy_storage_quality", &ImageTexture::set_lossy_storage_quality);
	ObjectTypeDB::bind_method("get_lossy_storage_quality", &ImageTexture::get_lossy_storage_quality);
	ObjectTypeDB::bind_method("fix_alpha_edges", &ImageTexture::fix_alpha_edges)->set_hint_flags(editor);
	ObjectTypeDB::bind_method("premultiply_alpha", &ImageTexture::premultiply_alpha)->set_hint_flags(editor);
	ObjectTypeDB::bind_method("normal_to_xy", &ImageTexture::normal_to_xy)->set_hint_flags(editor);
	ObjectTypeDB::bind_method("shrink_x2_and_keep_size", &ImageTexture::shrink_x2_and_keep_size)->set_hint_flags(editor);
	ObjectTypeDB::bind_method("set_size_override", &ImageTexture::set_size_override);
	ObjectTypeDB::bind_method("_reload_hook", &ImageTexture::_reload_hook);

	BIND_CONSTANT(STORAGE_RAW);
	BIND_CONSTANT(STORAGE_COMPRESS_LOSSY);
	BIND_CONSTANT(STORAGE_COMPRESS_LOSSLESS);
}

ImageTexture::ImageTexture() {
	// Reserves the server texture without size or pixels; later creates reuse this RID, so clients
	// that hold it need not fetch it again.
	texture = vs()->texture_create();
}

ImageTexture::~ImageTexture() {
	// The RID handed out by get_rid() ends here, so whoever draws with it must keep the resource
	// referenced.
	vs()->free(texture);
}

/* Whether p_texture is p_target or holds it, as an atlas or a piece, at any
 * depth. A texture that held itself would recurse without end in every query
 * of what it holds (its size, its alpha, its flags, its drawing). Each
 * texture is looked into once, however many hold it. */
static bool _texture_holds(const Ref<Texture> &p_texture, const Texture *p_target) {
	// Plain pointers are enough for the walk, since p_texture and the holders it reaches keep
	// their own references. For a large texture L offered an atlas cut from L, the atlas is taken
	// first, then L is pushed and matches p_target.
	Vector<const Texture *> pending;
	Set<const Texture *> seen;
	pending.push_back(p_texture.ptr());
	while (pending.size()) {
		const Texture *t = pending[pending.size() - 1];
		pending.resize(pending.size() - 1);
		// An atlas texture with no atlas pushes null, which is dropped here.
		if (!t || seen.has(t))
			continue;
		if (t == p_target)
			return true;
		seen.insert(t);
		if (const AtlasTexture *atlas = t->cast_to<AtlasTexture>())
			pending.push_back(atlas->get_atlas().ptr());
		else if (const LargeTexture *large = t->cast_to<LargeTexture>()) {
			for (int i = 0; i < large->get_piece_count(); i++)
				pending.push_back(large->get_piece_texture(i).ptr());
		}
	}
	return false;
}

/* True, with the report in p_function's name, when p_texture is p_self or
 * holds it: the change that would make p_self hold itself is refused. */
static bool _refused_as_holding_itself(const Ref<Texture> &p_texture, const Texture *p_self, const char *p_function) {
	if (likely(!_texture_holds(p_texture, p_self)))
		return false;
	_err_print_error(p_function, __FILE__, __LINE__, "The texture given is this one or holds it: a texture cannot hold itself.");
	return true;
}

/* AtlasTexture */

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

// Setting the same atlas again is silent. A real change emits the general changed signal and then
// "atlas_changed", which region and margin changes do not emit.
void AtlasTexture::set_atlas(const Ref<Texture> &p_atlas) {
	if (atlas == p_atlas)
		return;
	if (_refused_as_holding_itself(p_atlas, this, FUNCTION_STR))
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

// Reads the atlas without checking it, so callers return early when there is none.
Rect2 AtlasTexture::_effective_region() const {
	Rect2 rc = region;
	if (rc.size.width == 0)
		rc.size.width = atlas->get_width();
	if (rc.size.height == 0)
		rc.size.height = atlas->get_height();
	return rc;
}

void AtlasTexture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose) const {
	if (atlas.is_null())
		return;
	Rect2 rc = _effective_region();
	// The margin's position moves the picture and its size is left blank. A 16 x 16 region with
	// margin position (2, 2) and size (4, 4), drawn at (100, 100), fills 16 x 16 pixels from (102,
	// 102) inside a 20 x 20 area.
	vs()->canvas_item_add_texture_rect_region(p_canvas_item, Rect2(p_pos + margin.pos, rc.size), atlas->get_rid(), rc, p_modulate, p_transpose);
}

void AtlasTexture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose) const {
	(void)p_tile; // an atlas region is always stretched
	if (atlas.is_null())
		return;
	Rect2 rc = _effective_region();
	// The rectangle covers region and margins together. With region width 16, margin position 2
	// and margin width 4, a 40-wide rectangle gives scale 2: the picture starts 4 pixels in and is
	// 32 wide, leaving 4 blank at the end.
	Vector2 scale = p_rect.size / (rc.size + margin.size);
	Rect2 dst(p_rect.pos + margin.pos * scale, rc.size * scale);
	vs()->canvas_item_add_texture_rect_region(p_canvas_item, dst, atlas->get_rid(), rc, p_modulate, p_transpose);
}

/* The source comes in this texture's own pixels, margins included, and is
 * clipped to the region as stored. A mirrored destination keeps the region
 * at its mirrored place inside the margins. */
bool AtlasTexture::_region_for(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const {
	Rect2 src = p_src_rect;
	// Turns own pixels into atlas pixels: pixel 0 of this texture is the first of the margin,
	// which lies margin.pos before the region. With the region at x 32 and a margin of 2, it maps
	// to atlas x 30.
	src.pos += region.pos - margin.pos;
	if (!src.intersects(region))
		return false;
	Rect2 clipped = _overlap(src, region);
	if (clipped.size == Size2())
		return false;
	// How much of the source was cut off before the region, in source pixels; the destination must
	// start that much later, times the scale.
	Vector2 ofs = clipped.pos - src.pos;
	Vector2 scale = p_rect.size / p_src_rect.size;
	// On a mirrored axis the blank after the region comes first. For a source covering the whole
	// texture, margin position 2 and width 5 give -(2 + 5 - 4) = -3; times a scale of -1, the
	// picture starts 3 pixels in, the width of the trailing margin.
	if (scale.x < 0)
		ofs.x = -(ofs.x + margin.size.x - 2 * margin.pos.x);
	if (scale.y < 0)
		ofs.y = -(ofs.y + margin.size.y - 2 * margin.pos.y);
	// The outputs are written after the last early return, which keeps the promise that a false
	// answer leaves them untouched.
	r_rect = Rect2(p_rect.pos + ofs * scale, clipped.size * scale);
	r_src_rect = clipped;
	return true;
}

bool AtlasTexture::get_rect_region(const Rect2 &p_rect, const Rect2 &p_src_rect, Rect2 &r_rect, Rect2 &r_src_rect) const {
	return atlas.is_valid() && _region_for(p_rect, p_src_rect, r_rect, r_src_rect);
}

void AtlasTexture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) const {
	Rect2 dst, src;
	// A true answer also means there is an atlas, so it can be used below without another check.
	if (get_rect_region(p_rect, p_src_rect, dst, src))
		vs()->canvas_item_add_texture_rect_region(p_canvas_item, dst, atlas->get_rid(), src, p_modulate, p_transpose);
}

void AtlasTexture::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("atex", "AtlasTexture");
}

void AtlasTexture::_bind_methods() {
	ObjectTypeDB::bind_method("set_atlas", &AtlasTexture::set_atlas);
	// The part after the colon names the returned type for the binding; the property below refers
	// to the method as plain "get_atlas".
	ObjectTypeDB::bind_method("get_atlas:Texture", &AtlasTexture::get_atlas);
	ObjectTypeDB::bind_method("set_region", &AtlasTexture::set_region);
	ObjectTypeDB::bind_method("get_region", &AtlasTexture::get_region);
	ObjectTypeDB::bind_method("set_margin", &AtlasTexture::set_margin);
	ObjectTypeDB::bind_method("get_margin", &AtlasTexture::get_margin);

	ObjectTypeDB::add_signal("AtlasTexture", MethodInfo("atlas_changed"));

	ObjectTypeDB::add_property("AtlasTexture", PropertyInfo(Variant::OBJECT, "atlas", PROPERTY_HINT_RESOURCE_TYPE, "Texture"), "set_atlas", "get_atlas");
	ObjectTypeDB::add_property("AtlasTexture", PropertyInfo(Variant::RECT2, "region"), "set_region", "get_region");
	ObjectTypeDB::add_property("AtlasTexture", PropertyInfo(Variant::RECT2, "margin"), "set_margin", "get_margin");
}

/* LargeTexture */

bool LargeTexture::has_alpha() const {
	for (int i = 0; i < pieces.size(); i++) {
		if (pieces[i].texture->has_alpha())
			return true;
	}
	return false;
}

void LargeTexture::set_flags(uint32_t p_flags) {
	for (int i = 0; i < pieces.size(); i++)
		pieces[i].texture->set_flags(p_flags);
}

uint32_t LargeTexture::get_flags() const {
	// The first piece speaks for all. That holds after set_flags(), but a piece whose flags were
	// changed on its own can differ.
	return pieces.size() ? pieces[0].texture->get_flags() : 0;
}

// Returns the index of the new piece, or -1 when the texture is null or would make this one hold
// itself. Pieces are drawn in index order, so a later one covers an earlier one where they
// overlap.
int LargeTexture::add_piece(const Point2 &p_offset, const Ref<Texture> &p_texture) {
	ERR_FAIL_COND_V(p_texture.is_null(), -1);
	if (_refused_as_holding_itself(p_texture, this, FUNCTION_STR))
		return -1;
	Piece piece;
	piece.offset = p_offset;
	piece.texture = p_texture;
	pieces.push_back(piece);
	return pieces.size() - 1;
}

void LargeTexture::set_piece_offset(int p_idx, const Point2 &p_offset) {
	ERR_FAIL_INDEX(p_idx, pieces.size());
	pieces[p_idx].offset = p_offset;
}

void LargeTexture::set_piece_texture(int p_idx, const Ref<Texture> &p_texture) {
	ERR_FAIL_INDEX(p_idx, pieces.size());
	ERR_FAIL_NULL_TEXT(p_texture.is_valid(), "p_texture"); // every piece holds a texture
	if (_refused_as_holding_itself(p_texture, this, FUNCTION_STR))
		return;
	pieces[p_idx].texture = p_texture;
}

// The size is set by the caller and not worked out from the pieces. Until it is set, draw_rect()
// draws nothing, while draw() does not look at it.
void LargeTexture::set_size(const Size2 &p_size) {
	size = Size2i(real_to_int32_wrap(p_size.x), real_to_int32_wrap(p_size.y));
}

void LargeTexture::clear() {
	pieces.clear();
	size = Size2i();
}

Vector2 LargeTexture::get_piece_offset(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, pieces.size(), Vector2());
	return pieces[p_idx].offset;
}

Ref<Texture> LargeTexture::get_piece_texture(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, pieces.size(), Ref<Texture>());
	return pieces[p_idx].texture;
}

// Flattens the pieces to offset, texture, offset, texture and so on, with the size as the last
// entry. Two pieces give five entries, and _set_data() relies on that odd count.
Array LargeTexture::_get_data() const {
	Array data;
	for (int i = 0; i < pieces.size(); i++) {
		data.push_back(pieces[i].offset);
		data.push_back(pieces[i].texture);
	}
	data.push_back(Size2(size.width, size.height));
	return data;
}

void LargeTexture::_set_data(const Array &p_array) {
	ERR_FAIL_COND_SQUEEZED(p_array.size() < 1);
	ERR_FAIL_COND_SQUEEZED(!(p_array.size() & 1));
	clear();
	// Stops before the last entry, which is the size: with five entries, i takes 0 and 2 and the
	// size is read at 4. A skipped piece moves the later ones down by one index.
	for (int i = 0; i < p_array.size() - 1; i += 2)
		add_piece(p_array[i], p_array[i + 1]); // a null texture is refused and skipped
	set_size(p_array[p_array.size() - 1]);
}

// Each piece draws itself through its own virtual draw, so atlas regions and nested large textures
// work as pieces. This texture has no RID of its own to draw with.
void LargeTexture::draw(RID p_canvas_item, const Point2 &p_pos, const Color &p_modulate, bool p_transpose) const {
	for (int i = 0; i < pieces.size(); i++)
		pieces[i].texture->draw(p_canvas_item, pieces[i].offset + p_pos, p_modulate, p_transpose);
}

void LargeTexture::draw_rect(RID p_canvas_item, const Rect2 &p_rect, bool p_tile, const Color &p_modulate, bool p_transpose) const {
	(void)p_tile; // pieces are always stretched
	// A zero side would make the division below meaningless.
	if (size.width == 0 || size.height == 0)
		return;
	Vector2 scale = p_rect.size / Size2(size.width, size.height);
	for (int i = 0; i < pieces.size(); i++) {
		const Piece &piece = pieces[i];
		// Offsets and piece sizes take the same scale, so neighbours still meet. A 200 x 100
		// texture drawn into 100 x 50 has scale 0.5: a 72 x 100 piece at offset (128, 0) lands 64
		// pixels in, 36 x 50 large.
		piece.texture->draw_rect(p_canvas_item, Rect2(piece.offset * scale + p_rect.pos, piece.texture->get_size() * scale), false, p_modulate, p_transpose);
	}
}

void LargeTexture::draw_rect_region(RID p_canvas_item, const Rect2 &p_rect, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose) const {
	if (p_src_rect.size.width == 0 || p_src_rect.size.height == 0)
		return;
	Vector2 scale = p_rect.size / p_src_rect.size;
	for (int i = 0; i < pieces.size(); i++) {
		const Piece &piece = pieces[i];
		Rect2 rect(piece.offset, piece.texture->get_size());
		if (!p_src_rect.intersects(rect))
			continue;
		// Take a 100 x 50 source from (100, 0), drawn into 200 x 100, and a 128 x 128 piece at
		// (128, 0). The part is 72 x 50 at (128, 0), and with scale 2 its target starts 56 pixels
		// in and is 144 x 100.
		Rect2 part = _overlap(p_src_rect, rect);
		Rect2 target(p_rect.pos + (part.pos - p_src_rect.pos) * scale, part.size * scale);
		// Moves the part into the piece's own pixels. This must follow the target's computation,
		// which needs it in the large texture's pixels.
		part.pos -= piece.offset;
		piece.texture->draw_rect_region(p_canvas_item, target, part, p_modulate, p_transpose);
	}
}

void LargeTexture::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("ltex", "LargeTexture");
}

void LargeTexture::_bind_methods() {
	ObjectTypeDB::bind_method("add_piece", &LargeTexture::add_piece);
	ObjectTypeDB::bind_method("set_piece_offset", &LargeTexture::set_piece_offset);
	ObjectTypeDB::bind_method("set_piece_texture", &LargeTexture::set_piece_texture);
	ObjectTypeDB::bind_method("set_size", &LargeTexture::set_size);
	ObjectTypeDB::bind_method("clear", &LargeTexture::clear);
	ObjectTypeDB::bind_method("get_piece_count", &LargeTexture::get_piece_count);
	ObjectTypeDB::bind_method("get_piece_offset", &LargeTexture::get_piece_offset);
	ObjectTypeDB::bind_method("get_piece_texture:Texture", &LargeTexture::get_piece_texture);
	ObjectTypeDB::bind_method("_set_data", &LargeTexture::_set_data);
	ObjectTypeDB::bind_method("_get_data", &LargeTexture::_get_data);

	ObjectTypeDB::add_property("LargeTexture", PropertyInfo(Variant::ARRAY, "_data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR), "_set_data", "_get_data");
}

/* CubeMap */

static const char *const side_names[6] = { "left", "right", "bottom", "top", "front", "back" };

// Also tells whether the server texture has been allocated, since set_side() allocates on the
// first side and sides are not unset afterwards.
bool CubeMap::_is_valid() const {
	for (bool side : valid) {
		if (side)
			return true;
	}
	return false;
}

// Before any side is set the flags are just remembered, and the first set_side() allocates with
// them. The cube-map bit is added on the way to the server, so get_flags() returns what the caller
// gave.
void CubeMap::set_flags(uint32_t p_flags) {
	flags = p_flags;
	if (_is_valid())
		vs()->texture_set_flags(cubemap, flags | VisualServer::TEXTURE_FLAG_CUBEMAP);
}

void CubeMap::set_side(Side p_side, const Image &p_image) {
	ERR_FAIL_COND(p_image.empty());
	ERR_FAIL_INDEX(p_side, 6);
	// The first side decides the size and format of the whole cube. Later sides are uploaded into
	// that allocation without changing either, so the six images should agree.
	if (!_is_valid()) {
		format = p_image.get_format();
		w = p_image.get_width();
		h = p_image.get_height();
		vs()->texture_allocate(cubemap, w, h, format, flags | VisualServer::TEXTURE_FLAG_CUBEMAP);
	}
	// The cast relies on Side and the server's CubeMapSide using the same order.
	vs()->texture_set_data(cubemap, p_image, VisualServer::CubeMapSide(p_side));
	// Marked after the allocation test above, which would otherwise see the cube as already
	// allocated.
	valid[p_side] = true;
}

Image CubeMap::get_side(Side p_side) const {
	ERR_FAIL_INDEX_V(p_side, 6, Image());
	// An unset side is answered here without asking the server for pixels it was not given.
	if (!valid[p_side])
		return Image();
	return vs()->texture_get_data(cubemap, VisualServer::CubeMapSide(p_side));
}

void CubeMap::set_path(const String &p_path, bool p_take_over) {
	if (cubemap.is_valid())
		vs()->texture_set_path(cubemap, p_path);
	Resource::set_path(p_path, p_take_over);
}

/* The side a "side/NAME" property names, or -1. */
static int _side_of(const String &p_name) {
	if (!p_name.begins_with("side/"))
		return -1;
	// Drops the five characters of "side/": "side/top" leaves "top", found at index 3, which is
	// SIDE_TOP. The names must therefore stay in the order of the Side enum.
	String side = p_name.substr(5, p_name.length() - 5);
	for (int i = 0; i < 6; i++) {
		if (side == side_names[i])
			return i;
	}
	return -1;
}

bool CubeMap::_set(const StringName &p_name, const Variant &p_value) {
	String name = p_name;
	int side = _side_of(name);
	// The property counts as handled even when set_side() refuses the image.
	if (side >= 0)
		set_side(Side(side), p_value); // another type gives the empty image, refused there
	else if (name == "flags")
		set_flags(p_value);
	else if (name == "storage")
		storage = Storage((int)p_value);
	else if (name == "lossy_quality")
		lossy_storage_quality = p_value;
	else
		return false;
	return true;
}

bool CubeMap::_get(const StringName &p_name, Variant &r_ret) const {
	String name = p_name;
	int side = _side_of(name);
	if (side >= 0)
		r_ret = get_side(Side(side));
	else if (name == "flags")
		r_ret = flags;
	else if (name == "storage")
		r_ret = (int)storage;
	else if (name == "lossy_quality")
		r_ret = lossy_storage_quality;
	else
		return false;
	return true;
}

// Flags are listed before the sides, so that setting the properties back in order has them ready
// when the first side allocates the cube. All six sides are listed, and one not set reads as an
// empty image.
void CubeMap::_get_property_list(List<PropertyInfo> *p_list) const {
	p_list->push_back(PropertyInfo(Variant::INT, "flags", PROPERTY_HINT_FLAGS, "Mipmaps,Repeat,Filter"));
	for (const char *side : side_names)
		p_list->push_back(PropertyInfo(Variant::IMAGE, String("side/") + side, _storage_hint(storage), _quality_hint(lossy_storage_quality)));
	p_list->push_back(PropertyInfo(Variant::INT, "storage", PROPERTY_HINT_ENUM, "Uncompressed,Compress Lossy,Compress Lossless", PROPERTY_USAGE_EDITOR));
	p_list->push_back(PropertyInfo(Variant::REAL, "lossy_quality", PROPERTY_HINT_RANGE, "0.0,1.0,0.01"));
}

void CubeMap::register_custom_data_to_otdb() {
	ObjectTypeDB::add_resource_base_extension("cbm", "CubeMap");
}

void CubeMap::_bind_methods() {
	ObjectTypeDB::bind_method("get_width", &CubeMap::get_width);
	ObjectTypeDB::bind_method("get_height", &CubeMap::get_height);
	ObjectTypeDB::bind_method("get_rid", &CubeMap::get_rid);
	ObjectTypeDB::bind_method("set_flags", &CubeMap::set_flags);
	ObjectTypeDB::bind_method("get_flags", &CubeMap::get_flags);
	ObjectTypeDB::bind_method("set_side", &CubeMap::set_side);
	ObjectTypeDB::bind_method("get_side", &CubeMap::get_side);
	ObjectTypeDB::bind_method("set_storage", &CubeMap::set_storage);
	ObjectTypeDB::bind_method("get_storage", &CubeMap::get_storage);
	ObjectTypeDB::bind_method("set_lossy_storage_quality", &CubeMap::set_lossy_storage_quality);
	ObjectTypeDB::bind_method("get_lossy_storage_quality", &CubeMap::get_lossy_storage_quality);

	BIND_CONSTANT(STORAGE_RAW);
	BIND_CONSTANT(STORAGE_COMPRESS_LOSSY);
	BIND_CONSTANT(STORAGE_COMPRESS_LOSSLESS);
	BIND_CONSTANT(SIDE_LEFT);
	BIND_CONSTANT(SIDE_RIGHT);
	BIND_CONSTANT(SIDE_BOTTOM);
	BIND_CONSTANT(SIDE_TOP);
	BIND_CONSTANT(SIDE_FRONT);
	BIND_CONSTANT(SIDE_BACK);
	BIND_CONSTANT(FLAG_MIPMAPS);
	BIND_CONSTANT(FLAG_REPEAT);
	BIND_CONSTANT(FLAG_FILTER);
	BIND_CONSTANT(FLAGS_DEFAULT);
}

CubeMap::CubeMap() {
	// The RID exists from here on, while size, format and storage wait for the first side.
	cubemap = vs()->texture_create();
}

CubeMap::~CubeMap() {
	vs()->free(cubemap);
}
