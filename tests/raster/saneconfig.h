// A private SANE configuration that loads only SANE's test backend, for the
// scanning tests: made before the first start of SANE in the process
// (SANE_CONFIG_DIR points at it), removed with the object.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "raster/scanner.h"

class CSaneTestConfig {
public:
    explicit CSaneTestConfig(int devices) {
        char tmpl[] = "/tmp/mvsaneXXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir_ = tmpl;
        std::ofstream(dir_ + "/dll.conf") << "test\n";
        std::ofstream(dir_ + "/test.conf") << "number_of_devices " << devices << "\n";
        setenv("SANE_CONFIG_DIR", dir_.c_str(), 1);
    }
    ~CSaneTestConfig() {
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    CSaneTestConfig(const CSaneTestConfig&) = delete;
    CSaneTestConfig& operator=(const CSaneTestConfig&) = delete;
    // Empty when no folder could be made.
    const std::string& Dir() const { return dir_; }

private:
    std::string dir_;
};

// A fixture on Base whose tests scan on the test backend with that many
// devices (the configuration made for the suite). They are skipped under the
// sanitizer's leak check (the backend loses buffers of its reader thread, as
// a plain C front end shows too) and where SANE or its test backend is
// missing; each starts on the first source, whose capabilities caps holds.
template <class Base, int Devices>
class CSaneFixture : public Base {
public:
    static void SetUpTestSuite() {
        // Before the first start of SANE in the process.
        Config() = std::make_unique<CSaneTestConfig>(Devices);
        ASSERT_FALSE(Config()->Dir().empty());
    }
    static void TearDownTestSuite() { Config().reset(); }

protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the SANE test backend leaks inside itself";
#endif
        Base::SetUp();
        SetTwainSource(CString());
        if (!QueryTwainCaps(caps)) GTEST_SKIP() << "libsane or its test backend is not installed";
    }
    CScanCaps caps;

private:
    static std::unique_ptr<CSaneTestConfig>& Config() {
        static std::unique_ptr<CSaneTestConfig> config;
        return config;
    }
};
