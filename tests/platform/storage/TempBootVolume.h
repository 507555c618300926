// A fresh boot volume in a temporary folder for each test, removed afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "storage/BootVolume.h"

class TempBootVolume : public testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/boot-volume-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        fRoot = folder;
        ASSERT_EQ(platform::SetBootVolumeRoot(folder), B_OK);
    }
    void TearDown() override { std::filesystem::remove_all(fRoot); }

    // The host path of a path below the root ("home/x").
    std::string Host(const std::string& below) const { return fRoot + "/" + below; }
    std::string Read(const std::string& hostPath) const
    {
        std::ifstream in(hostPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const std::string& hostPath, const std::string& content) const
    {
        std::ofstream(hostPath, std::ios::binary) << content;
    }

    std::string fRoot;
};
