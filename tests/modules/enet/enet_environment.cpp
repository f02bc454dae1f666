/* The ENet module comes up for the whole test executable, as start-up brings
 * it up, and goes down after the last test. */
#include <gtest/gtest.h>

#include "modules/enet/register_types.h"

namespace {

class EnetEnvironment : public testing::Environment {
public:
	void SetUp() override { register_enet_types(); }
	void TearDown() override { unregister_enet_types(); }
};

testing::Environment *const enet_environment = testing::AddGlobalTestEnvironment(new EnetEnvironment);

} // namespace
