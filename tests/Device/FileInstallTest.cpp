// Installing a built file over a copy already in place (Device::installFile, as `boot`
// installs the injected library each time): only a copy with the same bytes and mode
// is left as it is; a rebuild that looks the same from outside (size, mode, time) is
// installed.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Device/FileInstall.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ino_t inodeOf(const std::string& path) {
    struct stat state {};
    return ::stat(path.c_str(), &state) == 0 ? state.st_ino : 0;
}

TEST(FileReinstall, OnlyACopyWithTheSameBytesAndModeIsLeftAsItIs) {
    const std::string dir = zvtest::makeTempDir("file-reinstall");
    ASSERT_FALSE(dir.empty());
    const std::string built = dir + "/built.dylib", installed = dir + "/Zenvarin.dylib";
    // Large enough that a difference can lie past the first block compared.
    const std::string big(200 * 1024, 'x');
    struct Case {
        const char* what;
        std::string inPlace;
        fs::perms inPlaceMode;
        std::string rebuilt;
        bool replaced;
    };
    const Case cases[] = {
        {"the same build", "library one", fs::perms(0755), "library one", false},
        {"a rebuild of the same size", "library one", fs::perms(0755), "library two", true},
        {"a rebuild differing in its last byte", big + "1", fs::perms(0755), big + "2", true},
        {"the same bytes with another mode", "library one", fs::perms(0644), "library one", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(installed, std::ios::binary | std::ios::trunc) << c.inPlace;
        std::ofstream(built, std::ios::binary | std::ios::trunc) << c.rebuilt;
        fs::permissions(installed, c.inPlaceMode);
        // Nothing but the bytes (or the mode) tells them apart: not the time either.
        const auto time = fs::last_write_time(installed);
        fs::last_write_time(built, time);
        const ino_t before = inodeOf(installed);

        const auto result = Device::installFile(built, installed, 0755);
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(readAll(installed) == c.rebuilt) << "the copy in place is not the rebuilt file";
        EXPECT_EQ(static_cast<unsigned>(fs::status(installed).permissions()), 0755u);
        EXPECT_EQ(inodeOf(installed) != before, c.replaced) << "a new copy was written, or none";
    }
    std::error_code ec;
    if (!::testing::Test::HasFailure()) fs::remove_all(dir, ec);
}

}  // namespace
