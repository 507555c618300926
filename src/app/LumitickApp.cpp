#include "app/LumitickApp.h"

#include <AppDefs.h>
#include <Deskbar.h>
#include <Entry.h>
#include <Roster.h>

#include "replicant/LumitickReplicant.h"

LumitickApp::LumitickApp() : BApplication(kAppSignature) {}

LumitickApp::~LumitickApp() = default;

void LumitickApp::ReadyToRun()
{
    BDeskbar deskbar;
    if (!deskbar.HasItem(kReplicantName)) {
        // Failures are not reported: with no image registered or no Deskbar there is nothing
        // this one-shot program could do about it.
        entry_ref ref;
        be_roster->FindApp(kAppSignature, &ref);
        deskbar.AddItem(&ref, NULL);
    }
    be_app->PostMessage(B_QUIT_REQUESTED);
}
