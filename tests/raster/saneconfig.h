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
