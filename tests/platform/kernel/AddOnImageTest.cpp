/*
 * Loads a small add-on through the image calls, first by its host path, then by /boot paths backed
 * by a temporary folder. One test follows an image id from load through symbol lookup to unload;
 * the other checks which error each unloadable path gives.
 */
#include <image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "kernel/AddOnImages.h"
#include "storage/BootVolume.h"

namespace fs = std::filesystem;

TEST(Image, LoadsAnAddOnAndFindsItsSymbolsByKind)
{
    image_id image = load_add_on(IMAGE_ADDON_PATH);
    ASSERT_GT(image, 0);
    EXPECT_EQ(platform::LoadedAddOns().back(), image);

    void* function = nullptr;
    ASSERT_EQ(get_image_symbol(image, "image_test_function", B_SYMBOL_TYPE_TEXT, &function), B_OK);
    EXPECT_EQ(reinterpret_cast<int32 (*)()>(function)(), 7);
    void* variable = nullptr;
    ASSERT_EQ(get_image_symbol(image, "image_test_answer", B_SYMBOL_TYPE_DATA, &variable), B_OK);
    EXPECT_EQ(*static_cast<int32*>(variable), 42);

    // The name exists but as data, so asking for it as text must fail just like an unknown name.
    EXPECT_EQ(get_image_symbol(image, "image_test_answer", B_SYMBOL_TYPE_TEXT, &variable),
              B_MISSING_SYMBOL);
    EXPECT_EQ(get_image_symbol(image, "no_such_symbol", B_SYMBOL_TYPE_ANY, &variable),
              B_MISSING_SYMBOL);

    // The first unload ends the id, so a second unload and a lookup both reject it.
    EXPECT_EQ(unload_add_on(image), B_OK);
    EXPECT_EQ(unload_add_on(image), B_BAD_IMAGE_ID);
    EXPECT_EQ(get_image_symbol(image, "image_test_function", B_SYMBOL_TYPE_ANY, &function),
              B_BAD_IMAGE_ID);
}

TEST(Image, LoadsFromTheBootVolumeAndRefusesWhatIsNotAnImage)
{
    char folder[] = "/tmp/image-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // Must precede the copy: copy_file creates no parent folders, and this test makes none under
    // the root.
    ASSERT_EQ(platform::SetBootVolumeRoot(folder), B_OK);
    const std::string addOns = std::string(folder) + "/home/config/add-ons";
    fs::copy_file(IMAGE_ADDON_PATH, addOns + "/test.so");
    FILE* text = fopen((addOns + "/notes.so").c_str(), "w");
    ASSERT_NE(text, nullptr);
    fputs("not an image\n", text);
    fclose(text);

    // /boot stands for the root set above, so this opens the copy at folder +
    // "/home/config/add-ons/test.so".
    image_id image = load_add_on("/boot/home/config/add-ons/test.so");
    EXPECT_GT(image, 0);
    EXPECT_EQ(unload_add_on(image), B_OK);
    EXPECT_EQ(load_add_on("/boot/home/config/add-ons/notes.so"), B_NOT_AN_EXECUTABLE);
    EXPECT_EQ(load_add_on("/boot/home/config/add-ons/missing.so"), B_ENTRY_NOT_FOUND);
    // The folder exists, hence a different error from the missing file's.
    EXPECT_EQ(load_add_on("/boot/home/config/add-ons"), B_NOT_AN_EXECUTABLE);
    EXPECT_EQ(load_add_on(nullptr), B_BAD_VALUE);
    fs::remove_all(folder);
}
