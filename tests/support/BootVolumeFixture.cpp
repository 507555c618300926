/*
 * Gives each test a temporary folder that the platform layer treats as its boot volume, and
 * host-side access to the files in it. SetUp must have run before paths are built, since they all
 * start from `root`. Display settings are flattened in memory first and then written as plain
 * bytes.
 */
#include "BootVolumeFixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <DataIO.h>
#include <Message.h>

#include "storage/BootVolume.h"

void BootVolumeFixture::SetUp()
{
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char pattern[] = "/tmp/lumitick-boot-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    ASSERT_EQ(platform::SetBootVolumeRoot(root.c_str()), B_OK);
}

void BootVolumeFixture::TearDown()
{
    // Keeps remove_all from throwing: a failed cleanup does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string BootVolumeFixture::SettingsPath(const char* name) const
{
    return root + "/home/config/settings/" + name;
}

std::string BootVolumeFixture::ReadHostFile(const std::string& hostPath) const
{
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void BootVolumeFixture::WriteHostFile(const std::string& hostPath, const std::string& bytes) const
{
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool BootVolumeFixture::HostFileExists(const std::string& hostPath) const
{
    return std::filesystem::exists(hostPath);
}

void BootVolumeFixture::WriteDisplaySettings(const BMessage& settings) const
{
    BMallocIO flattened;
    ASSERT_EQ(settings.Flatten(&flattened), B_OK);
    WriteHostFile(
        SettingsPath("Lumitick"),
        std::string(static_cast<const char*>(flattened.Buffer()), flattened.BufferLength()));
}
