/* The registry of resource savers, tried in table order. The table holds at
 * most MAX_SAVERS savers; it does not own them. */
#ifndef RESOURCE_SAVER_H
#define RESOURCE_SAVER_H

class ResourceFormatSaver {
public:
	virtual ~ResourceFormatSaver() {}
};

class ResourceSaver {
	enum {
		MAX_SAVERS = 64
	};

	static ResourceFormatSaver *saver[MAX_SAVERS];
	static int saver_count;

public:
	/* At the front moves every saver one place back. Refused, with a report, when the table is full. */
	static void add_resource_format_saver(ResourceFormatSaver *p_format_saver, bool p_at_front = false);
};

#endif // RESOURCE_SAVER_H
