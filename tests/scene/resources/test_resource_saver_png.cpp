// ResourceSaver.save of textures to PNG files over the headless build's own
// visual server: the ".flags" side file against a table of flags and
// settings, which the image resource loader then reads back to the same
// flags; the refusals (other kinds, an empty texture) and the extension.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "drivers/png/resource_saver_png.h"
#include "scene/register_scene_types.h"
#include "scene/resources/texture.h"
#include "servers/visual/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/core/os/fs_fixture.h"
#include "tests/scene/resources/png_decoder_once.h"
#include "tests/support/fresh_process.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/report_capture.h"
#include "tests/support/save_fixtures.h"

namespace {

Image rgba_picture(int p_width, int p_height) {
	Image image(p_width, p_height, false, Image::FORMAT_RGBA);
	DVector<uint8_t> data = image.get_data();
	{
		DVector<uint8_t>::Write w = data.write();
		for (int i = 0; i < data.size(); i++)
			w[i] = (uint8_t)(i * 13 + 1);
	}
	image.create(p_width, p_height, 0, Image::FORMAT_RGBA, data);
	return image;
}

} // namespace

TEST(ResourceSaverPNGTexture, SideFilesSavesAndRefusals) {
	register_scene_types();
	EXPECT_IN_FRESH_PROCESS({
		RasterizerDummy *rasterizer = memnew(RasterizerDummy);
		VisualServerRaster *visual = memnew(VisualServerRaster(rasterizer));
		visual->init();
		png_decoder_once();
		ResourceSaverPNG saver;
		ResourceSaver::add_resource_format_saver(&saver);
		TempFolder folder("png-texture-saver");
		TestGlobals globals(folder.str());

		Image picture = rgba_picture(5, 3);
		struct Row {
			const char *what;
			bool define_settings; // else none of the three is defined: each reads as false
			bool filter, gen_mipmaps, repeat;
			uint32_t flags;
			const char *existing; // a side file there before, or null
			const char *side_file; // null: none afterwards
		} rows[] = {
			{ "defaults, flags 7", true, true, true, false, 7, nullptr, "repeat=true\n" },
			{ "defaults, flags 0", true, true, true, false, 0, nullptr, "filter=false\ngen_mipmaps=false\n" },
			{ "defaults, flags 5, none before", true, true, true, false, 5, nullptr, nullptr },
			{ "defaults, flags 5, one before", true, true, true, false, 5, "repeat=true\n", "" },
			{ "the last three whatever the settings", true, true, true, false, 5 | 8 | 16 | 32, nullptr, "anisotropic=true\ntolinear=true\nmirroredrepeat=true\n" },
			{ "video surface is not recorded", true, true, true, false, 5 | 4096, nullptr, nullptr },
			{ "repeat setting on", true, true, true, true, 5, nullptr, "repeat=false\n" },
			{ "all settings off", true, false, false, false, 63, nullptr, "filter=true\ngen_mipmaps=true\nrepeat=true\nanisotropic=true\ntolinear=true\nmirroredrepeat=true\n" },
			{ "settings not defined", false, false, false, false, 2, nullptr, "repeat=true\n" },
		};
		int n = 0;
		for (const Row &row : rows) {
			SCOPED_TRACE(row.what);
			std::string name = "t" + std::to_string(n++) + ".png";
			if (row.define_settings) {
				globals.set("image_loader/filter", row.filter);
				globals.set("image_loader/gen_mipmaps", row.gen_mipmaps);
				globals.set("image_loader/repeat", row.repeat);
			} else {
				globals.clear("image_loader/filter");
				globals.clear("image_loader/gen_mipmaps");
				globals.clear("image_loader/repeat");
			}
			if (row.existing)
				folder.write(name + ".flags", row.existing);
			Ref<ImageTexture> texture = memnew(ImageTexture);
			texture->create_from_image(picture, row.flags);
			ASSERT_EQ(ResourceSaver::save(String("res://") + name.c_str(), texture, 0xFFFFFFFF), OK); // the saver flags change nothing
			if (row.side_file) {
				EXPECT_EQ(folder.read(name + ".flags"), row.side_file);
			} else {
				EXPECT_FALSE(folder.exists(name + ".flags"));
			}
			EXPECT_EQ(save_temporaries(folder.path), std::vector<std::string>());

			// The image resource loader reads the picture and the flags back.
			if (!row.define_settings)
				continue;
			Ref<ImageTexture> back = ResourceLoader::load(String("res://") + name.c_str(), "", true);
			ASSERT_TRUE(back.is_valid());
			EXPECT_EQ(back->get_flags(), row.flags & 63);
			EXPECT_TRUE(image_bytes(back->get_data()) == image_bytes(picture));
		}

		// Capitals in the extension; a kind other than ImageTexture is offered
		// the extension but refused; an empty texture is refused.
		Ref<ImageTexture> texture = memnew(ImageTexture);
		texture->create_from_image(picture, 7);
		EXPECT_EQ(ResourceSaver::save("res://CAPS.PNG", texture), OK);
		EXPECT_TRUE(folder.exists("CAPS.PNG"));

		Ref<AtlasTexture> atlas = memnew(AtlasTexture);
		atlas->set_atlas(texture);
		List<String> extensions;
		saver.get_recognized_extensions(atlas, &extensions);
		ASSERT_EQ(extensions.size(), 1);
		EXPECT_EQ(extensions.front()->get(), "png");
		EXPECT_FALSE(saver.recognize(atlas));
		{
			ReportCapture capture;
			EXPECT_EQ(saver.save("res://atlas.png", atlas), ERR_INVALID_PARAMETER);
			EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Condition ' !texture.is_valid() ' is true. returned: ERR_INVALID_PARAMETER" });
			EXPECT_NE(ResourceSaver::save("res://atlas.png", atlas), OK);
			EXPECT_FALSE(folder.exists("atlas.png"));
		}
		{
			Ref<ImageTexture> empty = memnew(ImageTexture);
			ReportCapture capture;
			EXPECT_EQ(saver.save("res://empty.png", empty), ERR_INVALID_PARAMETER);
			EXPECT_EQ(capture.texts(), std::vector<std::string>{ "Condition ' !texture->get_width() || !texture->get_height() ' is true. returned: ERR_INVALID_PARAMETER" });
			EXPECT_FALSE(folder.exists("empty.png"));
		}
		ResourceSaver::remove_resource_format_saver(&saver);
	});
}
