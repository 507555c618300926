// A fresh, empty boot volume in a temporary folder for each test, removed afterwards.
#pragma once

#include <string>

#include <gtest/gtest.h>

class BMessage;

class BootVolumeFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The host path of a file in the user settings folder.
    std::string SettingsPath(const char* name) const;
    // Whole file contents; empty when missing.
    std::string ReadHostFile(const std::string& hostPath) const;
    void WriteHostFile(const std::string& hostPath, const std::string& bytes) const;
    bool HostFileExists(const std::string& hostPath) const;
    // Writes `settings`, flattened, as the display settings file.
    void WriteDisplaySettings(const BMessage& settings) const;

    std::string root;
};
