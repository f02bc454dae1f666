// The 3D and 2D positional sound interfaces: their enumerations by index,
// as the sound nodes pass them, the voice constants, and the classes scripts
// see as bare objects, with nothing bound.
#include <gtest/gtest.h>

#include "tests/servers/binding_check.h"
#include "tests/support/spatial_sound_server_double.h"

namespace {

/* The enumerations' names in value order, and their counts. */
template <class S>
void expect_values(const std::vector<std::pair<std::vector<int>, const char *>> &p_enums) {
	// A member's place in its list is the value it must have, so a list has to name the members
	// from 0 upwards without a gap. The second half of the pair is one string with a word for each
	// member, used in the failure messages.
	for (const auto &e : p_enums) {
		std::vector<std::string> names = split_words(e.second, ' ');
		// The loop below counts by the words and indexes the values with the same number, so
		// unequal lengths would read past the shorter list. A mismatch ends the helper here and
		// the remaining enumerations go unchecked.
		ASSERT_EQ(names.size(), e.first.size());
		for (size_t i = 0; i < names.size(); i++)
			EXPECT_EQ(e.first[i], (int)i) << names[i];
	}
}

} // namespace

TEST(SpatialSoundServer, EnumerationsByIndex) {
	typedef SpatialSoundServer S;
	// S appears nowhere in the helper's parameters, so it cannot be deduced and has to be written
	// out. The closing MAX word tests the count: eleven room parameters take 0 to 10, which puts
	// ROOM_PARAM_MAX at 11.
	expect_values<S>({
	        { { S::ROOM_PARAM_SPEED_OF_SOUND, S::ROOM_PARAM_DOPPLER_FACTOR, S::ROOM_PARAM_PITCH_SCALE, S::ROOM_PARAM_VOLUME_SCALE_DB, S::ROOM_PARAM_REVERB_SEND, S::ROOM_PARAM_CHORUS_SEND, S::ROOM_PARAM_ATTENUATION_SCALE, S::ROOM_PARAM_ATTENUATION_HF_CUTOFF, S::ROOM_PARAM_ATTENUATION_HF_FLOOR_DB, S::ROOM_PARAM_ATTENUATION_HF_RATIO_EXP, S::ROOM_PARAM_ATTENUATION_REVERB_SCALE, S::ROOM_PARAM_MAX },
	                "speed doppler pitch volume reverb chorus attenuation hf_cutoff hf_floor hf_ratio reverb_scale MAX" },
	        { { S::ROOM_REVERB_SMALL, S::ROOM_REVERB_MEDIUM, S::ROOM_REVERB_LARGE, S::ROOM_REVERB_HALL }, "small medium large hall" },
	        { { S::SOURCE_PARAM_VOLUME_DB, S::SOURCE_PARAM_PITCH_SCALE, S::SOURCE_PARAM_ATTENUATION_MIN_DISTANCE, S::SOURCE_PARAM_ATTENUATION_MAX_DISTANCE, S::SOURCE_PARAM_ATTENUATION_DISTANCE_EXP, S::SOURCE_PARAM_EMISSION_CONE_DEGREES, S::SOURCE_PARAM_EMISSION_CONE_ATTENUATION_DB, S::SOURCE_PARAM_MAX },
	                "volume pitch min max exp cone cone_db MAX" },
	        { { S::LISTENER_PARAM_VOLUME_SCALE_DB, S::LISTENER_PARAM_PITCH_SCALE, S::LISTENER_PARAM_ATTENUATION_SCALE, S::LISTENER_PARAM_RECEPTION_CONE_DEGREES, S::LISTENER_PARAM_RECEPTION_CONE_ATTENUATION_DB, S::LISTENER_PARAM_MAX },
	                "volume pitch attenuation cone cone_db MAX" },
	});
	// Both markers are negative, so neither can be mistaken for a voice index counted from 0.
	EXPECT_EQ(S::SOURCE_INVALID_VOICE, -1);
	EXPECT_EQ(S::SOURCE_NEXT_VOICE, -2);
}

TEST(SpatialSound2DServer, EnumerationsByIndex) {
	typedef SpatialSound2DServer S;
	// The 2D numbers are not the 3D ones. With no speed of sound or doppler entry,
	// ROOM_PARAM_PITCH_SCALE is 0 here and 2 in the 3D interface, and ROOM_PARAM_MAX is 9 against
	// 11, so a constant must come from the interface it is passed to.
	expect_values<S>({
	        { { S::ROOM_PARAM_PITCH_SCALE, S::ROOM_PARAM_VOLUME_SCALE_DB, S::ROOM_PARAM_REVERB_SEND, S::ROOM_PARAM_CHORUS_SEND, S::ROOM_PARAM_ATTENUATION_SCALE, S::ROOM_PARAM_ATTENUATION_HF_CUTOFF, S::ROOM_PARAM_ATTENUATION_HF_FLOOR_DB, S::ROOM_PARAM_ATTENUATION_HF_RATIO_EXP, S::ROOM_PARAM_ATTENUATION_REVERB_SCALE, S::ROOM_PARAM_MAX },
	                "pitch volume reverb chorus attenuation hf_cutoff hf_floor hf_ratio reverb_scale MAX" },
	        { { S::ROOM_REVERB_SMALL, S::ROOM_REVERB_MEDIUM, S::ROOM_REVERB_LARGE, S::ROOM_REVERB_HALL }, "small medium large hall" },
	        { { S::SOURCE_PARAM_VOLUME_DB, S::SOURCE_PARAM_PITCH_SCALE, S::SOURCE_PARAM_ATTENUATION_MIN_DISTANCE, S::SOURCE_PARAM_ATTENUATION_MAX_DISTANCE, S::SOURCE_PARAM_ATTENUATION_DISTANCE_EXP, S::SOURCE_PARAM_MAX },
	                "volume pitch min max exp MAX" },
	        { { S::LISTENER_PARAM_VOLUME_SCALE_DB, S::LISTENER_PARAM_PITCH_SCALE, S::LISTENER_PARAM_ATTENUATION_SCALE, S::LISTENER_PARAM_PAN_RANGE, S::LISTENER_PARAM_MAX },
	                "volume pitch attenuation pan_range MAX" },
	});
	EXPECT_EQ(S::SOURCE_INVALID_VOICE, -1);
	EXPECT_EQ(S::SOURCE_NEXT_VOICE, -2);
}

TEST(SpatialSoundServers, ScriptsSeeBareObjects) {
	SpatialSoundServerDouble *server = memnew(SpatialSoundServerDouble);
	SpatialSound2DServerDouble *server_2d = memnew(SpatialSound2DServerDouble);
	for (const char *type : { "SpatialSoundServer", "SpatialSound2DServer" }) {
		SCOPED_TRACE(type);
		EXPECT_TRUE(ObjectTypeDB::type_exists(type));
		EXPECT_EQ(ObjectTypeDB::type_inherits_from(type), StringName("Object"));
		EXPECT_FALSE(ObjectTypeDB::can_instance(type));
		// The empty list is the expectation itself: no method is bound.
		expect_bound_methods(type, {});
		List<String> constants;
		ObjectTypeDB::get_integer_constant_list(type, &constants, true);
		EXPECT_EQ(constants.size(), 0);
	}
	// Nothing of the servers is reachable by name.
	Variant::CallError ce;
	// No arguments are passed, so a name that did exist could fail for another reason. That is why
	// the exact error is compared and not just the failure.
	server->call("source_play_sample", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND);
	server_2d->call("free_rid", nullptr, 0, ce);
	EXPECT_EQ(ce.error, Variant::CallError::CALL_ERROR_METHOD_NOT_FOUND);
	// The empty records show that neither call fell through to an operation of the server.
	EXPECT_TRUE(server->rec.calls.empty());
	EXPECT_TRUE(server_2d->rec.calls.empty());
	memdelete(server_2d);
	memdelete(server);
}
