/* SampleManagerSW: where the software audio server keeps its samples, and
 * SampleManagerMallocSW, the one that keeps them in ordinary memory. The
 * audio server reads its sample manager until the server is finished, so the
 * manager is deleted after the server. No sample is kept yet. */
#ifndef SAMPLE_MANAGER_SW_H
#define SAMPLE_MANAGER_SW_H

class SampleManagerSW {
public:
	virtual ~SampleManagerSW() {}
};

class SampleManagerMallocSW : public SampleManagerSW {
public:
	SampleManagerMallocSW() {}
	~SampleManagerMallocSW() override {}
};

#endif // SAMPLE_MANAGER_SW_H
