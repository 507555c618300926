// The add-on entry point through which the Deskbar gets the clock's view.
#include "replicant/LumitickReplicant.h"

// A bare replicant: the Deskbar archives it and shows the replicant restored from that archive.
extern "C" BView* instantiate_deskbar_item()
{
    return new LumitickReplicant();
}
