/*
 * Checks how BPath treats the text of a path and which folders find_directory() answers. The BPath
 * tests work on text alone, so they need no volume and none of the paths has to exist. The
 * find_directory() test looks for real folders and therefore runs on a temporary volume.
 */
#include <Path.h>

#include <FindDirectory.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TempBootVolume.h"

TEST(Path, NormalisesLexicallyAndNeverClimbsAboveBoot)
{
    struct Case {
        const char* path;
        const char* leaf;
        const char* expected;
    };
    // Once a path is in /boot, ".." cannot leave it: "/boot/home" with "../../.." drops home and
    // then stays at "/boot". This holds for the whole name "boot" and not for a prefix, so
    // "/bootleg/../x" becomes "/x".
    const Case cases[] = {
        {"/boot/home/config/settings", "Preferences", "/boot/home/config/settings/Preferences"},
        {"/boot//home///config/", nullptr, "/boot/home/config"},
        {"/boot/home/./config/../x", nullptr, "/boot/home/x"},
        {"/boot/home", "../../..", "/boot"},
        {"/boot/..", nullptr, "/boot"},
        {"/boot/../../etc/passwd", nullptr, "/boot/etc/passwd"},
        {"/tmp/../boot/x", nullptr, "/boot/x"},
        {"/", nullptr, "/"},
        {"/..", nullptr, "/"},
        {"/bootleg/../x", nullptr, "/x"},
        {"/boot/a/b", "./c/", "/boot/a/b/c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        BPath path(c.path, c.leaf, true);
        ASSERT_EQ(path.InitCheck(), B_OK);
        EXPECT_STREQ(path.Path(), c.expected);
    }
}

TEST(Path, RejectsRelativeInputAndReportsItsParts)
{
    BPath unset;
    EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
    EXPECT_EQ(unset.Path(), nullptr);
    EXPECT_EQ(unset.Leaf(), nullptr);
    EXPECT_EQ(unset.Append("x"), B_BAD_VALUE);
    EXPECT_EQ(BPath("home/config").InitCheck(), B_BAD_VALUE);
    EXPECT_EQ(BPath("/boot", "/absolute").InitCheck(), B_BAD_VALUE);

    BPath path("/boot/home");
    // A refused Append() leaves the path as it was; the next one still builds on "/boot/home".
    EXPECT_EQ(path.Append("/etc"), B_BAD_VALUE);
    EXPECT_EQ(path.Append("config/settings/../settings", true), B_OK);
    EXPECT_STREQ(path.Path(), "/boot/home/config/settings");
    EXPECT_STREQ(path.Leaf(), "settings");
    BPath parent;
    ASSERT_EQ(path.GetParent(&parent), B_OK);
    EXPECT_STREQ(parent.Path(), "/boot/home/config");
    BPath root("/");
    // The root has an empty leaf, while an unset path has a null one.
    EXPECT_STREQ(root.Leaf(), "");
    EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);
    EXPECT_TRUE(BPath("/boot/x/") == "/boot/x");
}

using FindDirectory = TempBootVolume;

TEST_F(FindDirectory, AnswersBootPathsOfFoldersThatExist)
{
    BPath settings;
    ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &settings), B_OK);
    EXPECT_STREQ(settings.Path(), "/boot/home/config/settings");
    struct stat info;
    EXPECT_EQ(stat(Host("home/config/settings").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    BPath addOns;
    // Without the create argument the call still succeeds and gives the path, but makes nothing on
    // disk. With it, the missing parent folder is made too.
    ASSERT_EQ(find_directory(B_USER_NONPACKAGED_ADDONS_DIRECTORY, &addOns, false), B_OK);
    EXPECT_NE(stat(Host("home/config/non-packaged").c_str(), &info), 0);
    ASSERT_EQ(find_directory(B_USER_NONPACKAGED_ADDONS_DIRECTORY, &addOns, true), B_OK);
    EXPECT_STREQ(addOns.Path(), "/boot/home/config/non-packaged/add-ons");
    EXPECT_EQ(stat(Host("home/config/non-packaged/add-ons").c_str(), &info), 0);

    EXPECT_EQ(find_directory(static_cast<directory_which>(12345), &settings), B_BAD_VALUE);
    EXPECT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, nullptr), B_BAD_VALUE);
}
