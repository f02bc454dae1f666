/* The 3D positional sound server: handles only. */
#include "servers/spatial_sound/spatial_sound_server_sw.h"

#include "servers/server_rids.h"

char SpatialSoundServerSW::rid_tag = 0;

SpatialSoundServerSW::SpatialSoundServerSW() {
}

SpatialSoundServerSW::~SpatialSoundServerSW() {
}

auto SpatialSoundServerSW::space_create() -> RID {
	return _make_rid();
}
auto SpatialSoundServerSW::room_create() -> RID {
	return _make_rid();
}
void SpatialSoundServerSW::room_set_space(RID, RID) {}
auto SpatialSoundServerSW::room_get_space(RID) const -> RID {
	return RID();
}
void SpatialSoundServerSW::room_set_bounds(RID, const BSP_Tree &) {}
auto SpatialSoundServerSW::room_get_bounds(RID) const -> BSP_Tree {
	return BSP_Tree();
}
void SpatialSoundServerSW::room_set_transform(RID, const Transform &) {}
auto SpatialSoundServerSW::room_get_transform(RID) const -> Transform {
	return Transform();
}
void SpatialSoundServerSW::room_set_param(RID, RoomParam, float) {}
auto SpatialSoundServerSW::room_get_param(RID, RoomParam) const -> float {
	return float();
}
void SpatialSoundServerSW::room_set_reverb(RID, RoomReverb) {}
auto SpatialSoundServerSW::room_get_reverb(RID) const -> RoomReverb {
	return RoomReverb();
}
void SpatialSoundServerSW::room_set_level(RID, int) {}
auto SpatialSoundServerSW::room_get_level(RID) const -> int {
	return int();
}
void SpatialSoundServerSW::room_set_force_params_to_all_sources(RID, bool) {}
auto SpatialSoundServerSW::room_is_forcing_params_to_all_sources(RID) const -> bool {
	return bool();
}
auto SpatialSoundServerSW::source_create(RID) -> RID {
	return _make_rid();
}
void SpatialSoundServerSW::source_set_transform(RID, const Transform &) {}
auto SpatialSoundServerSW::source_get_transform(RID) const -> Transform {
	return Transform();
}
void SpatialSoundServerSW::source_set_polyphony(RID, int) {}
auto SpatialSoundServerSW::source_get_polyphony(RID) const -> int {
	return int();
}
void SpatialSoundServerSW::source_set_param(RID, SourceParam, float) {}
auto SpatialSoundServerSW::source_get_param(RID, SourceParam) const -> float {
	return float();
}
void SpatialSoundServerSW::source_set_audio_stream(RID, AudioServer::AudioStream *) {}
auto SpatialSoundServerSW::source_play_sample(RID, RID, int, int) -> int {
	return int();
}
void SpatialSoundServerSW::source_voice_set_pitch_scale(RID, int, float) {}
void SpatialSoundServerSW::source_voice_set_volume_scale_db(RID, int, float) {}
auto SpatialSoundServerSW::source_is_voice_active(RID, int) const -> bool {
	return bool();
}
void SpatialSoundServerSW::source_stop_voice(RID, int) {}
auto SpatialSoundServerSW::listener_create() -> RID {
	return _make_rid();
}
void SpatialSoundServerSW::listener_set_space(RID, RID) {}
void SpatialSoundServerSW::listener_set_transform(RID, const Transform &) {}
auto SpatialSoundServerSW::listener_get_transform(RID) const -> Transform {
	return Transform();
}
void SpatialSoundServerSW::listener_set_param(RID, ListenerParam, float) {}
auto SpatialSoundServerSW::listener_get_param(RID, ListenerParam) const -> float {
	return float();
}
void SpatialSoundServerSW::free(RID p_id) {
	_free_rid(p_id);
}
void SpatialSoundServerSW::init() {}
void SpatialSoundServerSW::update(float) {}
void SpatialSoundServerSW::finish() {
	server_report_owned_rids(rids, "SpatialSoundServer");
}
