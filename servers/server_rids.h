/* What the headless servers share about the handles they give out: at finish
 * a server tells, in verbose mode only, how many it still owns, since each is
 * an object some client created and never freed. */
#ifndef SERVER_RIDS_H
#define SERVER_RIDS_H

#include <initializer_list>

#include "core/list.h"
#include "core/os/os.h"
#include "core/print_string.h"
#include "core/rid.h"
#include "core/ustring.h"

/* One line for the server, whatever number of tables it keeps them in; a
 * verbose-only line, as leaving handles to the server is no error. */
inline void server_report_owned_rids(std::initializer_list<const RID_OwnerBase *> p_tables, const char *p_server) {
	if (!OS::get_singleton() || !OS::get_singleton()->is_stdout_verbose())
		return;
	List<RID> owned;
	for (const RID_OwnerBase *table : p_tables)
		table->get_owned_list(&owned);
	if (owned.size())
		print_line(String(p_server) + ": " + itos(owned.size()) + " RIDs still owned at finish.");
}

inline void server_report_owned_rids(const RID_OwnerBase &p_rids, const char *p_server) {
	server_report_owned_rids({ &p_rids }, p_server);
}

#endif // SERVER_RIDS_H
