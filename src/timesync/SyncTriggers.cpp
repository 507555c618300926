// The triggers that start a time sync.
#include "replicant/LumitickReplicant.h"

void LumitickReplicant::StartBootSync() {}
