// The clock's image as the desktop sees it: what it exports and the resources it carries.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include <set>

#include "deskbar/AppResources.h"

namespace {

TEST(ClockImage, ExportsItsThreeEntriesAndHidesTheRest)
{
    // RTLD_NOW resolves every undefined symbol during the load, so a missing one fails here with
    // dlerror's text and not later at a first call. RTLD_LOCAL keeps the image's symbols out of
    // the lookups of libraries loaded after it.
    void* image = dlopen(CLOCK_IMAGE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(image, nullptr) << dlerror();
    // dlsym knows only the names in the symbol table, so C++ members are looked up by their
    // mangled names.
    for (const char* entry : {"instantiate_deskbar_item",
                              "_ZN17LumitickReplicant11InstantiateEP8BMessage", "lumitick_main"})
        EXPECT_NE(dlsym(image, entry), nullptr) << entry;
    // Members that the clock's own code calls among itself stay inside.
    for (const char* hidden :
         {"_ZN17LumitickReplicant4TickEv", "_ZN11LumitickAppC1Ev", "kAppResources"})
        EXPECT_EQ(dlsym(image, hidden), nullptr) << hidden;
    dlclose(image);
}

TEST(ClockImage, CarriesItsApplicationResources)
{
    platform::AppResources resources;
    ASSERT_EQ(platform::ReadAppResources(CLOCK_IMAGE, &resources), B_OK);
    EXPECT_EQ(resources.signature, "application/x-vnd.orvel-Lumitick");
    EXPECT_EQ(resources.fileType, "application/x-vnd.Be-elfexecutable");
    EXPECT_EQ(resources.flags, 0u);
    const uint32 version[5] = {1, 0, 0, 5, 0};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(resources.version[i], version[i]) << i;
        EXPECT_EQ(resources.systemVersion[i], 0u) << i;
    }
    EXPECT_EQ(resources.shortInfo, "LUMITICK");
    EXPECT_EQ(resources.longInfo, "LUMITICK");
    EXPECT_TRUE(resources.supportedTypes.empty());

    // Both icons: a drawn face with transparent corners, in more than one colour.
    const struct {
        const std::vector<uint8>& pixels;
        int size;
    } icons[] = {{resources.largeIcon, 32}, {resources.miniIcon, 16}};
    for (const auto& icon : icons) {
        // One byte per pixel, so 1024 for the large icon and 256 for the mini one. It is an ASSERT
        // because the indexing below relies on this size.
        ASSERT_EQ(icon.pixels.size(), size_t(icon.size * icon.size));
        EXPECT_EQ(icon.pixels[0], B_TRANSPARENT_ICON_INDEX) << icon.size;
        // Row size/2, column size/2 in row order: 16 * 32 + 16 = 528 for the large icon, 8 * 16 +
        // 8 = 136 for the mini one.
        const int middle = icon.size / 2 * icon.size + icon.size / 2;
        EXPECT_NE(icon.pixels[middle], B_TRANSPARENT_ICON_INDEX) << icon.size;
        std::set<uint8> colours(icon.pixels.begin(), icon.pixels.end());
        // The transparent index counts as one of the three, which leaves at least two drawn
        // colours.
        EXPECT_GE(colours.size(), 3u) << icon.size;
    }
}

TEST(ClockImage, AFileWithoutResourcesIsToldApart)
{
    platform::AppResources resources;
    EXPECT_EQ(platform::ReadAppResources(LUMICTL_PROGRAM, &resources), B_NAME_NOT_FOUND);
    // A writable array, since mkstemp replaces the six X's in place; afterwards it holds the path
    // of the file made.
    char text[] = "/tmp/lumitick-not-an-image-XXXXXX";
    const int fd = mkstemp(text);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "just text", 9), 9);
    close(fd);
    EXPECT_EQ(platform::ReadAppResources(text, &resources), B_NOT_AN_EXECUTABLE);
    unlink(text);
    EXPECT_EQ(platform::ReadAppResources("/nonexistent", &resources), B_ENTRY_NOT_FOUND);
}

} // namespace
