/* What the headless servers share about the handles they give out: at finish
 * a server reports how many it still owns, since each is an object some
 * client created and never freed. */
#ifndef SERVER_RIDS_H
#define SERVER_RIDS_H

#include "core/error_macros.h"
#include "core/list.h"
#include "core/rid.h"
#include "core/ustring.h"

inline void server_report_owned_rids(const RID_OwnerBase &p_rids, const char *p_server) {
	List<RID> owned;
	p_rids.get_owned_list(&owned);
	if (owned.size())
		ERR_PRINTS(String(p_server) + ": " + itos(owned.size()) + " RIDs still owned at finish.");
}

#endif // SERVER_RIDS_H
