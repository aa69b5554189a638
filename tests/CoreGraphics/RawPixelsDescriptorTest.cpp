// Raw pixels read from a file another process handed over, once opened: exactly the
// bytes the header names are read, however the file changes meanwhile.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "Platform/CoreGraphics/Image.h"
#include "Platform/CoreGraphics/RawPixels.h"
#include "Platform/Foundation/Files.h"
#include "Platform/Foundation/ScopedFD.h"
#include "support/TestSupport.h"

namespace {

using CoreGraphics::Image;

constexpr int kWidth = 7, kHeight = 5;
constexpr std::uint64_t kFileSize = CoreGraphics::RawPixels::kHeaderSize + kWidth * kHeight * 4;

TEST(ImageRawPixels, FromADescriptorReadsNoMoreThanTheHeaderSays) {
    const std::string dir = zvtest::makeTempDir("pixels-fd");
    ASSERT_FALSE(dir.empty());
    const std::string path = dir + "/screen.pixels";
    auto picture = Image::filled(kWidth, kHeight, {0.2, 0.4, 0.6, 1});
    Foundation::Files::FileIdentity written;
    ASSERT_TRUE(picture->writeRawPixels(path, &written));
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(written, (Foundation::Files::FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                                                        static_cast<std::uint64_t>(st.st_ino)}));

    // The file grew after its size was taken: the picture is read, and nothing past it.
    std::ofstream(path, std::ios::app | std::ios::binary) << std::string(4096, 'x');
    {
        Foundation::ScopedFD fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        std::string why;
        auto back = Image::fromRawPixelsDescriptor(fd.get(), kFileSize, &why);
        ASSERT_TRUE(back) << why;
        EXPECT_EQ(back->pixel(kWidth - 1, kHeight - 1), picture->pixel(kWidth - 1, kHeight - 1));
        EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), static_cast<off_t>(kFileSize));
    }
    // Cut short after its size was taken: no picture, and the reason.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kFileSize - 1)), 0);
    {
        Foundation::ScopedFD fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        std::string why;
        EXPECT_EQ(Image::fromRawPixelsDescriptor(fd.get(), kFileSize, &why), nullptr);
        EXPECT_EQ(why, "the file ended before the picture");
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
