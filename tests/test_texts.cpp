// The title and banner bytes, and how the console shows code page 437 in UTF-8.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cstring>
#include <string>

#include "app/texts.h"
#include "platform/host.h"
#include "tests/support/banner_reference.h"

namespace {
// Builds the string from the banner's size, not a terminator, so any embedded zero bytes are kept.
std::string banner_bytes() { return std::string(console_banner.data(), console_banner.size()); }

std::string banner_line(int number) { return banner_bytes().substr(static_cast<std::size_t>(number - 1) * 36, 36); }
}  // namespace

TEST(Texts, TitleIsThe44CharactersWithItsQuotes) {
    const std::string expected = reference_title();
    ASSERT_EQ(expected.size(), 44u);
    EXPECT_EQ(std::string(console_title), expected);
    EXPECT_EQ(std::strlen(console_title), 44u);
}

TEST(Texts, BannerIsExactly396BytesInCodePage437) {
    const std::string expected = reference_banner_cp437();
    ASSERT_EQ(expected.size(), 396u);
    const std::string banner = banner_bytes();
    ASSERT_EQ(banner.size(), 396u);
    // Checking one line at a time puts the failing line's number in the message before the whole
    // banner is compared.
    for (int line = 1; line <= 11; ++line) {
        EXPECT_EQ(banner_line(line), expected.substr(static_cast<std::size_t>(line - 1) * 36, 36)) << "line " << line;
    }
    EXPECT_EQ(banner, expected);
    EXPECT_EQ(banner.find('\r'), std::string::npos);
}

// Lines 7 and 8: an address in columns 11 to 34, at most 24 characters, under
// a domain reserved for examples.
TEST(Texts, WebAddressesStartInColumn11UnderReservedDomains) {
    for (int line : {7, 8}) {
        // Columns 11 to 34 are the zero-based offsets 10 to 33 of the line.
        const std::string columns = banner_line(line).substr(10, 24);
        // The address runs to the first space; with no space, find gives npos and substr keeps all
        // 24 columns.
        const std::string address = columns.substr(0, columns.find(' '));
        SCOPED_TRACE("line " + std::to_string(line) + ": " + address);
        ASSERT_FALSE(address.empty());
        EXPECT_EQ(columns.find_first_not_of(' ', address.size()), std::string::npos) << "only spaces after it";
        // Offset 9 is column 10, which must be blank so the address stands apart from the text on
        // its left.
        EXPECT_EQ(banner_line(line)[9], ' ');
        const auto ends_with = [&](const std::string& tail) {
            // The size check comes first so the subtraction cannot wrap when the address is
            // shorter than the tail.
            return address.size() >= tail.size() && address.compare(address.size() - tail.size(), tail.size(), tail) == 0;
        };
        const bool reserved = ends_with(".example") || ends_with("example.com") || ends_with("example.org") ||
                              ends_with("example.net");
        EXPECT_TRUE(reserved);
    }
}

TEST(Texts, BannerInUtf8ShowsTheBoxDrawingCharacters) {
    const std::string banner = banner_bytes();
    EXPECT_EQ(cp437_to_utf8(banner.data(), banner.size()), reference_banner_utf8());
}

TEST(Texts, Cp437AsciiHalfIsUnchanged) {
    std::string ascii;
    // Takes every byte from 0 to 0x7F, control bytes included, and each must come back as the same
    // single byte.
    for (int byte = 0; byte < 0x80; ++byte) ascii += static_cast<char>(byte);
    EXPECT_EQ(cp437_to_utf8(ascii.data(), ascii.size()), ascii);
}

// The whole upper half against the C library's own IBM437 converter.
TEST(Texts, Cp437UpperHalfMatchesTheSystemConverter) {
    iconv_t converter = iconv_open("UTF-8", "IBM437");
    // iconv_open returns (iconv_t)-1 when the conversion is unavailable, and the test is then
    // skipped rather than failed.
    if (converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no IBM437 converter on this system";
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        char in[1] = {static_cast<char>(byte)};
        char out[8] = {};
        char* in_at = in;
        char* out_at = out;
        std::size_t in_left = 1;
        // Eight bytes hold any single UTF-8 character; the converted length is sizeof out minus
        // what is left in out_left.
        std::size_t out_left = sizeof out;
        ASSERT_NE(iconv(converter, &in_at, &in_left, &out_at, &out_left), static_cast<std::size_t>(-1)) << byte;
        EXPECT_EQ(cp437_to_utf8(in, 1), std::string(out, sizeof out - out_left)) << "byte 0x" << std::hex << byte;
    }
    iconv_close(converter);
}
