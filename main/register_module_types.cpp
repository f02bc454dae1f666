/* The module order: one table that both registration and clean-up walk from
 * the first entry to the last. */
#include "main/register_module_types.h"

#include "modules/cscript/register_types.h"
#include "modules/dds/register_types.h"
#include "modules/enet/register_types.h"
#include "modules/etc1/register_types.h"
#include "modules/freetype/register_types.h"
#include "modules/gridmap/register_types.h"
#include "modules/ik/register_types.h"
#include "modules/jpg/register_types.h"
#include "modules/kxscript/register_types.h"
#include "modules/mpc/register_types.h"
#include "modules/ogg/register_types.h"
#include "modules/openssl/register_types.h"
#include "modules/opus/register_types.h"
#include "modules/pbm/register_types.h"
#include "modules/pvr/register_types.h"
#include "modules/regex/register_types.h"
#include "modules/theora/register_types.h"
#include "modules/visual_script/register_types.h"
#include "modules/vorbis/register_types.h"
#include "modules/webm/register_types.h"
#include "modules/webp/register_types.h"
#include "modules/zarle/register_types.h"

// Lists the built-in modules with the pair of functions that adds and removes the types of each,
// and runs those functions. Row order is call order and differs from the alphabetical includes:
// zarle comes first, and kxscript stands before gridmap. To add a module, include its header and
// put a row before the closing null row, which is what stops each loop.
static const ModuleEntry module_entries[] = {
	{ "zarle", register_zarle_types, unregister_zarle_types },
	{ "cscript", register_cscript_types, unregister_cscript_types },
	{ "dds", register_dds_types, unregister_dds_types },
	{ "enet", register_enet_types, unregister_enet_types },
	{ "etc1", register_etc1_types, unregister_etc1_types },
	{ "freetype", register_freetype_types, unregister_freetype_types },
	{ "kxscript", register_kxscript_types, unregister_kxscript_types },
	{ "gridmap", register_gridmap_types, unregister_gridmap_types },
	{ "ik", register_ik_types, unregister_ik_types },
	{ "jpg", register_jpg_types, unregister_jpg_types },
	{ "mpc", register_mpc_types, unregister_mpc_types },
	{ "ogg", register_ogg_types, unregister_ogg_types },
	{ "openssl", register_openssl_types, unregister_openssl_types },
	{ "opus", register_opus_types, unregister_opus_types },
	{ "pbm", register_pbm_types, unregister_pbm_types },
	{ "pvr", register_pvr_types, unregister_pvr_types },
	{ "regex", register_regex_types, unregister_regex_types },
	{ "theora", register_theora_types, unregister_theora_types },
	{ "visual_script", register_visual_script_types, unregister_visual_script_types },
	{ "vorbis", register_vorbis_types, unregister_vorbis_types },
	{ "webm", register_webm_types, unregister_webm_types },
	{ "webp", register_webp_types, unregister_webp_types },
	{ nullptr, nullptr, nullptr },
};

// Hands out the static table itself, so the caller has nothing to free. No count is given: walk it
// until name is null.
const ModuleEntry *get_module_entries() {
	return module_entries;
}

// Both function pointers in a named row must be set, because they are called unchecked here and in
// unregister_module_types.
void register_module_types() {
	for (const ModuleEntry *e = module_entries; e->name; e++)
		e->register_types();
}

// Goes forward too, so zarle is removed first and webp last. A module's clean-up therefore cannot
// count on the types of a module in an earlier row.
void unregister_module_types() {
	for (const ModuleEntry *e = module_entries; e->name; e++)
		e->unregister_types();
}
