/* Texture: the abstract picture resource that drawing clients hold, with its
 * size, alpha, sampling flags and the visual-server texture of its pixels.
 * AtlasTexture shows one region of another texture (the atlas) and reports
 * the atlas's server texture as its own. Only what the input singleton's
 * custom cursor needs is here so far: the kinds' drawing comes with them. */
#ifndef TEXTURE_H
#define TEXTURE_H

#include "core/math/math_2d.h"
#include "core/resource.h"

class Texture : public Resource {
	OBJ_TYPE(Texture, Resource);

public:
	enum Flags {
		FLAG_MIPMAPS = 1,
		FLAG_REPEAT = 2,
		FLAG_FILTER = 4,
		FLAG_ANISOTROPIC_FILTER = 8,
		FLAG_CONVERT_TO_LINEAR = 16,
		FLAG_MIRRORED_REPEAT = 32,
		FLAG_VIDEO_SURFACE = 4096,
		FLAGS_DEFAULT = FLAG_MIPMAPS | FLAG_REPEAT | FLAG_FILTER,
	};

	// The operations every kind answers, in the order kinds override them.
	virtual RID get_rid() const override = 0;
	virtual int get_width() const = 0;
	virtual int get_height() const = 0;
	virtual Size2 get_size() const;
	virtual bool has_alpha() const = 0;
	virtual void set_flags(uint32_t p_flags) = 0;
	virtual uint32_t get_flags() const = 0;

	/* Every kind is saved as a Texture. */
	virtual String get_save_type() const override { return "Texture"; }

	Texture() {}
};

class AtlasTexture : public Texture {
	OBJ_TYPE(AtlasTexture, Texture);

	Ref<Texture> atlas;
	Rect2 region; // in the atlas's pixels; a zero side stands for the atlas's
	Rect2 margin; // blank space before (position) and in all (size)

protected:
	static void _bind_methods();

public:
	virtual String get_base_extension() const override { return "atex"; }

	/* The region's side plus the margin's when the region has that side, else
	 * the atlas's side, or 1 without an atlas. */
	virtual int get_width() const override;
	virtual int get_height() const override;
	/* The atlas's answers; empty, false and 0 without one. */
	virtual RID get_rid() const override;
	virtual bool has_alpha() const override;
	/* Changes the shared atlas, so every region cut from it. */
	virtual void set_flags(uint32_t p_flags) override;
	virtual uint32_t get_flags() const override;

	void set_atlas(const Ref<Texture> &p_atlas);
	Ref<Texture> get_atlas() const { return atlas; }
	void set_region(const Rect2 &p_region);
	Rect2 get_region() const { return region; }
	void set_margin(const Rect2 &p_margin);
	Rect2 get_margin() const { return margin; }

	AtlasTexture() {}
};

#endif // TEXTURE_H
