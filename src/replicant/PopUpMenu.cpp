// The popup menu and its commands.
#include "replicant/LumitickReplicant.h"

void LumitickReplicant::CreatePopUp() {}

void LumitickReplicant::DestroyPopUp() {}

void LumitickReplicant::OpenPopUp(BPoint /*where*/) {}
