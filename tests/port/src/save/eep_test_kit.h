#pragma once
// A save folder for one test: the backing file's path, its neighbours, and standard error
// captured so the log lines can be checked.
#include <gtest/gtest.h>

#include <string>

#include "save/eeprom_testhooks.h"
#include "tempdir.h"

class SaveFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir.file("tamro.eep");
        eepTestUseFile(path.c_str());
        ::testing::internal::CaptureStderr();
        capturing = true;
    }
    void TearDown() override {
        if (capturing) {
            ::testing::internal::GetCapturedStderr();
        }
    }
    // What was logged since the last call.
    std::string log() {
        std::string s = capturing ? ::testing::internal::GetCapturedStderr() : std::string();
        ::testing::internal::CaptureStderr();
        return s;
    }
    // Forgets the loaded image, as a new run would.
    void restart() { eepTestUseFile(path.c_str()); }

    tst::TempDir dir;
    std::string path;
    bool capturing = false;
};

inline bool contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}
