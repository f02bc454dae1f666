/* The 2D positional sound server: handles only. */
#include "servers/spatial_sound_2d/spatial_sound_2d_server_sw.h"

#include "servers/server_rids.h"

char SpatialSound2DServerSW::rid_tag = 0;

SpatialSound2DServerSW::SpatialSound2DServerSW() {
}

SpatialSound2DServerSW::~SpatialSound2DServerSW() {
}

auto SpatialSound2DServerSW::space_create() -> RID {
	return _make_rid();
}
auto SpatialSound2DServerSW::room_create() -> RID {
	return _make_rid();
}
void SpatialSound2DServerSW::room_set_space(RID, RID) {}
auto SpatialSound2DServerSW::room_get_space(RID) const -> RID {
	return RID();
}
void SpatialSound2DServerSW::room_set_bounds(RID, const DVector<Vector2> &) {}
auto SpatialSound2DServerSW::room_get_bounds(RID) const -> DVector<Vector2> {
	return DVector<Vector2>();
}
void SpatialSound2DServerSW::room_set_transform(RID, const Matrix32 &) {}
auto SpatialSound2DServerSW::room_get_transform(RID) const -> Matrix32 {
	return Matrix32();
}
void SpatialSound2DServerSW::room_set_param(RID, RoomParam, float) {}
auto SpatialSound2DServerSW::room_get_param(RID, RoomParam) const -> float {
	return float();
}
void SpatialSound2DServerSW::room_set_reverb(RID, RoomReverb) {}
auto SpatialSound2DServerSW::room_get_reverb(RID) const -> RoomReverb {
	return RoomReverb();
}
void SpatialSound2DServerSW::room_set_level(RID, int) {}
auto SpatialSound2DServerSW::room_get_level(RID) const -> int {
	return int();
}
void SpatialSound2DServerSW::room_set_force_params_to_all_sources(RID, bool) {}
auto SpatialSound2DServerSW::room_is_forcing_params_to_all_sources(RID) const -> bool {
	return bool();
}
auto SpatialSound2DServerSW::source_create(RID) -> RID {
	return _make_rid();
}
void SpatialSound2DServerSW::source_set_transform(RID, const Matrix32 &) {}
auto SpatialSound2DServerSW::source_get_transform(RID) const -> Matrix32 {
	return Matrix32();
}
void SpatialSound2DServerSW::source_set_polyphony(RID, int) {}
auto SpatialSound2DServerSW::source_get_polyphony(RID) const -> int {
	return int();
}
void SpatialSound2DServerSW::source_set_param(RID, SourceParam, float) {}
auto SpatialSound2DServerSW::source_get_param(RID, SourceParam) const -> float {
	return float();
}
void SpatialSound2DServerSW::source_set_audio_stream(RID, AudioServer::AudioStream *) {}
auto SpatialSound2DServerSW::source_play_sample(RID, RID, int, int) -> int {
	return int();
}
void SpatialSound2DServerSW::source_voice_set_pitch_scale(RID, int, float) {}
void SpatialSound2DServerSW::source_voice_set_volume_scale_db(RID, int, float) {}
auto SpatialSound2DServerSW::source_is_voice_active(RID, int) const -> bool {
	return bool();
}
void SpatialSound2DServerSW::source_stop_voice(RID, int) {}
auto SpatialSound2DServerSW::listener_create() -> RID {
	return _make_rid();
}
void SpatialSound2DServerSW::listener_set_space(RID, RID) {}
void SpatialSound2DServerSW::listener_set_transform(RID, const Matrix32 &) {}
auto SpatialSound2DServerSW::listener_get_transform(RID) const -> Matrix32 {
	return Matrix32();
}
void SpatialSound2DServerSW::listener_set_param(RID, ListenerParam, float) {}
auto SpatialSound2DServerSW::listener_get_param(RID, ListenerParam) const -> float {
	return float();
}
void SpatialSound2DServerSW::free(RID p_id) {
	_free_rid(p_id);
}
void SpatialSound2DServerSW::init() {}
void SpatialSound2DServerSW::update(float) {}
void SpatialSound2DServerSW::finish() {
	server_report_owned_rids(rids, "SpatialSound2DServer");
}
