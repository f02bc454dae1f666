/* SampleLibrary: the named samples a sample player plays, each with its own
 * volume in decibels and pitch scale, neither checked. The map is ordered by
 * StringName identity, not by text: listings that must be stable sort by text
 * first. Stored as one "samples/<name>" dictionary property per entry; the
 * whole rest of the property name is the entry name, "/" included. */
#ifndef SAMPLE_LIBRARY_H
#define SAMPLE_LIBRARY_H

#include "core/map.h"
#include "core/resource.h"
#include "scene/resources/sample.h"

class SampleLibrary : public Resource {
	OBJ_TYPE(SampleLibrary, Resource);

public:
	struct SampleData {
		Ref<Sample> sample;
		float volume_db = 0.0f;
		float pitch_scale = 1.0f;
	};

private:
	Map<StringName, SampleData> sample_map;

	Array _get_sample_list() const;

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;
	static void _bind_methods();

public:
	/* Inserts or replaces the entry, at 0 dB and pitch 1. */
	void add_sample(const StringName &p_name, const Ref<Sample> &p_sample);
	bool has_sample(const StringName &p_name) const;
	Ref<Sample> get_sample(const StringName &p_name) const;
	void remove_sample(const StringName &p_name);

	void sample_set_volume_db(const StringName &p_name, float p_db);
	float sample_get_volume_db(const StringName &p_name) const;
	void sample_set_pitch_scale(const StringName &p_name, float p_pitch);
	float sample_get_pitch_scale(const StringName &p_name) const;

	/* In map order. */
	void get_sample_list(List<StringName> *p_samples) const;
	/* The name at p_idx in map order; empty outside the entries. */
	StringName get_sample_idx(int p_idx) const;

	SampleLibrary() {}
};

#endif // SAMPLE_LIBRARY_H
