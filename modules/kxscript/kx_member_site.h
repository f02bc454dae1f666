/* Named member reads and writes on a KX instance through their site's cache:
 * the slot of a plain member read or written in place, with the answer the
 * general path (the value's get_named and set_named) would give. A false
 * return means nothing was done and the caller takes that general path. */
#ifndef KX_MEMBER_SITE_H
#define KX_MEMBER_SITE_H

#include "core/string_db.h"
#include "core/variant.h"

struct KXMemberSiteCache;

/* p_base's member p_name into r_value when p_base is an instance of a KX
 * script whose member of that name has no getter. */
bool kx_member_site_get(KXMemberSiteCache *p_site, const Variant &p_base, const StringName &p_name, Variant &r_value);
/* p_value into p_base's member p_name when p_base is an instance of a KX
 * script whose member of that name has no setter. */
bool kx_member_site_set(KXMemberSiteCache *p_site, const Variant &p_base, const StringName &p_name, const Variant &p_value);

#endif // KX_MEMBER_SITE_H
