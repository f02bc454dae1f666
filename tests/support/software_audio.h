/* The software audio server over the malloc sample store, without a driver
 * or threads, for the tests, benchmarks and fuzz targets of sound resources:
 * while one lives it is the AudioServer singleton, so Samples keep their
 * bytes in a real server sample. */
#ifndef SOFTWARE_AUDIO_H
#define SOFTWARE_AUDIO_H

#include "servers/audio/audio_server_sw.h"
#include "servers/audio/sample_manager_sw.h"

class SoftwareAudio {
public:
	SampleManagerMallocSW samples;
	AudioServerSW *server = nullptr;

	SoftwareAudio() { server = memnew(AudioServerSW(&samples)); }
	~SoftwareAudio() { memdelete(server); }
	SoftwareAudio(const SoftwareAudio &) = delete;
	SoftwareAudio &operator=(const SoftwareAudio &) = delete;
};

#endif // SOFTWARE_AUDIO_H
