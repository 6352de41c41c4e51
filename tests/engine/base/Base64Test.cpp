/*
 * Checks two Base64 decoders, one that fills a buffer of the caller and one that allocates its
 * result. Tests of the first go through decodeInto, which also watches for writes beyond the
 * returned count. Expected bytes come from a hand-written table and, for lengths 0 to 199, from
 * OpenSSL's encoder.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "base/Base64.h"

namespace {

// Every byte starts as 0xAA, so the one just after the returned count must still hold that value.
// The extra byte keeps this index valid when the buffer is full: QUJD gets 3 + 1 bytes, and index
// 3 is checked.
std::string decodeInto(const std::string& text)
{
    std::vector<uint8_t> out((text.size() + 3) / 4 * 3 + 1, 0xAA);
    const int64_t written = ax::utils::base64DecodeInto(out.data(), text.data(), int64_t(text.size()));
    EXPECT_EQ(out[size_t(written)], 0xAA) << "wrote past its count for " << text;
    return {reinterpret_cast<char*>(out.data()), size_t(written)};
}

}

TEST(Base64, DecodeIntoFollowsTheAlphabetPaddingAndStopRules)
{
    struct Case {
        std::string text;
        std::string bytes;
    };
    // A cut-off group still yields its whole bytes: QU carries 12 bits and gives A, while a lone Q
    // carries 6 and gives nothing.
    const std::vector<Case> cases = {
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"QUJDQ=", "ABC"},
        {"QU JD\r\n", "ABC"},
        {"\tQ U\nJ\rD", "ABC"},
        {"QU-JD", "A"},
        {"QU_JD", "A"},
        {std::string("QU\0JD", 5), "A"},
        {"QU\xc3JD", "A"},
        {"Q", ""},
        {"", ""},
        {"=QUJD", ""},
        {"+/+/", "\xfb\xff\xbf"},
        {"SGVsbG8sIFdvcmxkIQ==", "Hello, World!"},
        {"AAEC/w", std::string("\x00\x01\x02\xff", 4)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeInto(c.text), c.bytes) << "text: " << c.text;
}

TEST(Base64, DecodeAllocatesTheDecodedBytes)
{
    uint8_t* block = nullptr;
    const std::string text = "SGVsbG8=\n";
    EXPECT_EQ(ax::utils::base64Decode(text.data(), uint32_t(text.size()), &block), 5);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 5), "Hello");
    // The block belongs to the caller and is released with free.
    std::free(block);
}

TEST(Base64, DecodeOfThreeCharactersOrNothingDecodedGivesNoBlock)
{
    for (const std::string text : {"QQ", "QUI", "====", "-QUJD", "    "}) {
        // Starting from a non-null pointer proves that the call itself writes the null.
        uint8_t* block = reinterpret_cast<uint8_t*>(&block);
        EXPECT_EQ(ax::utils::base64Decode(text.data(), uint32_t(text.size()), &block), 0) << text;
        EXPECT_EQ(block, nullptr) << text;
    }
}

TEST(Base64, DecodeIntoInvertsAnIndependentEncoder)
{
    std::mt19937 random(17);
    for (size_t length = 0; length < 200; ++length) {
        std::string bytes(length, '\0');
        for (char& byte : bytes)
            byte = char(random());
        // EVP_EncodeBlock also writes a terminating zero that its return value leaves out, hence
        // the + 1 here and the resize below. For 4 bytes that is 4 * 2 + 1 = 9.
        std::string text(4 * ((length + 2) / 3) + 1, '\0');
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                            reinterpret_cast<const unsigned char*>(bytes.data()), int(length));
        text.resize(size_t(written));
        EXPECT_EQ(decodeInto(text), bytes) << text;
    }
}
