// The roster's registry of signatures and the Deskbar's registry of tray items, as applications
// see them through BRoster and BDeskbar.
#include <Deskbar.h>
#include <Entry.h>
#include <Message.h>
#include <Roster.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../storage/TempBootVolume.h"
#include "app/AppRegistry.h"
#include "deskbar/TrayRegistry.h"

namespace platform::test {
namespace {

// Exercises the application registry through be_roster and the tray registry through BDeskbar,
// with lambdas standing in for launching an application and for loading an add-on. A test first
// registers its callbacks, then calls the public classes and compares status codes and counters
// with what the callbacks recorded. Both registries outlive a single test, so each fixture empties
// its own in TearDown before the base class cleans up.
class RosterTest : public TempBootVolume {
protected:
    void TearDown() override
    {
        // The launchers capture locals of the test body by reference, and those are gone once the
        // body returns, so no registration may last into the next test.
        AppRegistry::Clear();
        TempBootVolume::TearDown();
    }
};

TEST_F(RosterTest, AnUnknownSignatureFailsAndStartsNothing)
{
    int launches = 0;
    ASSERT_EQ(AppRegistry::Register("application/x-vnd.orvel-Horavue", "/boot/apps/Horavue",
                                    [&](const BMessage*, team_id*) {
                                        launches++;
                                        return B_OK;
                                    }),
              B_OK);
    entry_ref ref;
    EXPECT_EQ(be_roster->Launch("application/x-vnd.Be-TIME"), B_LAUNCH_FAILED_APP_NOT_FOUND);
    EXPECT_EQ(be_roster->FindApp("application/x-vnd.Be-TIME", &ref), B_LAUNCH_FAILED_APP_NOT_FOUND);
    // The cast names the overload that takes a signature, since a bare nullptr converts to any
    // pointer type.
    EXPECT_EQ(be_roster->Launch(static_cast<const char*>(nullptr)), B_BAD_VALUE);
    EXPECT_EQ(be_roster->FindApp("application/x-vnd.orvel-Horavue", nullptr), B_BAD_VALUE);
    // A launcher is registered under another signature, so a count of 0 shows that neither the
    // failed launches nor FindApp ran it.
    EXPECT_EQ(launches, 0);
    EXPECT_EQ(AppRegistry::Register("x", "/tmp/elsewhere", nullptr), B_BAD_VALUE);
    EXPECT_EQ(AppRegistry::Register("", "/boot/apps/x", nullptr), B_BAD_VALUE);
}

TEST_F(RosterTest, ARegisteredApplicationIsFoundAndLaunchedWithItsMessage)
{
    std::vector<uint32> received;
    AppRegistry::Register("application/x-vnd.orvel-Horavue", "/boot/apps/Horavue",
                          [&](const BMessage* message, team_id* team) {
                              // A launch without a message hands the launcher a null pointer,
                              // recorded as 0, so the two launches below leave {0, 'open'}.
                              received.push_back(message != nullptr ? message->what : 0);
                              *team = 42;
                              return B_OK;
                          });
    // This launcher always fails, and Launch is expected to pass its status on unchanged.
    AppRegistry::Register("application/x-vnd.broken", "/boot/apps/Broken",
                          [](const BMessage*, team_id*) { return B_LAUNCH_FAILED_EXECUTABLE; });

    entry_ref ref;
    ASSERT_EQ(be_roster->FindApp("application/x-vnd.orvel-Horavue", &ref), B_OK);
    EXPECT_STREQ(ref.name, "Horavue");
    EXPECT_EQ(be_roster->Launch("application/x-vnd.orvel-Horavue"), B_OK);
    BMessage open('open');
    team_id team = -1;
    EXPECT_EQ(be_roster->Launch("application/x-vnd.orvel-Horavue", &open, &team), B_OK);
    EXPECT_EQ(team, 42);
    EXPECT_EQ(received, (std::vector<uint32>{0, 'open'}));
    EXPECT_EQ(AppRegistry::LaunchCount("application/x-vnd.orvel-Horavue"), 2);
    EXPECT_EQ(be_roster->Launch("application/x-vnd.broken"), B_LAUNCH_FAILED_EXECUTABLE);
    // Only successful launches count: two for the first application, none for the one whose
    // launcher returned an error.
    EXPECT_EQ(AppRegistry::LaunchCount("application/x-vnd.broken"), 0);
}

class DeskbarTest : public TempBootVolume {
protected:
    void TearDown() override
    {
        // The hooks capture locals of the test by reference, so they must be gone before another
        // test asks for a tray.
        TrayRegistry::Default().Uninstall();
        TempBootVolume::TearDown();
    }
};

TEST_F(DeskbarTest, WithoutADesktopNothingIsThere)
{
    BDeskbar deskbar;
    EXPECT_FALSE(deskbar.IsRunning());
    EXPECT_FALSE(deskbar.HasItem("LtReplicant"));
    EXPECT_EQ(deskbar.RemoveItem("LtReplicant"), B_ERROR);
    entry_ref ref;
    EXPECT_EQ(deskbar.AddItem(&ref), B_ERROR);
    // The null argument is reported even though no desktop is installed, so it takes precedence
    // over B_ERROR.
    EXPECT_EQ(deskbar.AddItem(static_cast<entry_ref*>(nullptr)), B_BAD_VALUE);
}

TEST_F(DeskbarTest, ItemsAreAddedFromAddOnsAndRemovedByName)
{
    std::vector<std::string> removed;
    std::vector<std::string> loaded;
    TrayRegistry::Default().Install(
        TrayRegistry::Hooks{[&](const entry_ref& addOn, std::string* name) {
                                // Recorded before the outcome is decided, so a refused add-on
                                // shows up in the list as well.
                                loaded.push_back(addOn.name);
                                if (std::strcmp(addOn.name, "broken") == 0)
                                    return B_BAD_DATA;
                                *name = "LtReplicant";
                                return B_OK;
                            },
                            [&](int32, const std::string& name) {
                                removed.push_back(name);
                            }});
    BDeskbar deskbar;
    EXPECT_TRUE(deskbar.IsRunning());
    // This item counts without passing through the load hook, which is why CountItems is 1 after
    // the failed AddItem and 1 again at the end.
    TrayRegistry::Default().Note("clock of another kind");

    entry_ref broken, image;
    ASSERT_EQ(get_ref_for_path("/boot/apps/broken", &broken), B_OK);
    ASSERT_EQ(get_ref_for_path("/boot/apps/Lumitick", &image), B_OK);
    EXPECT_EQ(deskbar.AddItem(&broken), B_BAD_DATA);
    EXPECT_EQ(deskbar.CountItems(), 1);
    int32 id = -1;
    EXPECT_EQ(deskbar.AddItem(&image, &id), B_OK);
    EXPECT_EQ(loaded, (std::vector<std::string>{"broken", "Lumitick"}));
    EXPECT_TRUE(deskbar.HasItem("LtReplicant"));
    EXPECT_TRUE(deskbar.HasItem(id));

    EXPECT_EQ(deskbar.RemoveItem("LtReplicant"), B_OK);
    EXPECT_EQ(removed, std::vector<std::string>{"LtReplicant"});
    EXPECT_FALSE(deskbar.HasItem("LtReplicant"));
    EXPECT_EQ(deskbar.RemoveItem("LtReplicant"), B_NAME_NOT_FOUND);
    // The id went away together with the name, but a stale id is reported as B_BAD_INDEX and a
    // stale name as B_NAME_NOT_FOUND.
    EXPECT_EQ(deskbar.RemoveItem(id), B_BAD_INDEX);
    EXPECT_EQ(deskbar.CountItems(), 1);
}

} // namespace
} // namespace platform::test
