/*
 * Runs two rules over tables of cases: which file names an attachment may have, and which upload
 * answer is accepted for the name and media type that were sent. Each row holds its own verdict,
 * and a failure prints the row's name, so a new rule needs just a new row.
 */
#include "connection_shared/media_rules.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavra::connection {
namespace {

TEST(AttachmentName, Rules) {
    struct Case {
        std::string name;
        bool ok;
    };
    // The rows pin both ends of the rule. A name starts with an ASCII letter or digit, and "9."
    // passes while "a.." fails, so it is the double dot that is refused, not a final one. The NUL
    // row gives its length, 3, because a plain literal would end at the NUL and test the valid
    // "a".
    const Case cases[] = {
        {"a..b", false},
        {"a.b", true},
        {".a", false},
        {"-a", false},
        {"_a", false},
        {" a", false},
        {"a", true},
        {"a b", true},
        {"á", false},
        {"", false},
        {"a/b", false},
        {"a\\b", false},
        {"Relatório.pdf", false},
        {"relatorio final_v2-3.pdf", true},
        {std::string("a\0b", 3), false},
        {std::string(128, 'x'), true},
        {std::string(129, 'x'), false},
        {"9.", true},
        {"a..", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_attachment_name(c.name), c.ok) << c.name;
}

TEST(MediaUploadAssetCheck, Rules) {
    const MediaUploadAsset good{"vornmed_abc", "a.png", "image/png", 10, "image", "ready"};
    EXPECT_TRUE(validate_media_upload_asset(good, "a.png", "image/png"));
    struct Case {
        const char* what;
        MediaUploadAsset asset;
        bool ok;
    };
    // Changes a copy of the good asset, so each row differs from an accepted one in a single field
    // and a refusal can be traced to it.
    const auto with = [&](auto change) {
        MediaUploadAsset a = good;
        change(a);
        return a;
    };
    // The prefix is 8 bytes, so 56 more make the longest id of 64 and 57 make 65. The size limit
    // is 10 * 1024 * 1024 = 10485760. A kind of document or audio passes for image/png: kind is
    // held to a list, not compared with the media type.
    const Case cases[] = {
        {"prefix alone", with([](auto& a) { a.publicId = "vornmed_"; }), true},
        {"64 bytes", with([](auto& a) { a.publicId = "vornmed_" + std::string(56, 'z'); }), true},
        {"65 bytes", with([](auto& a) { a.publicId = "vornmed_" + std::string(57, 'z'); }), false},
        {"no prefix", with([](auto& a) { a.publicId = "xornmed_abc"; }), false},
        {"short", with([](auto& a) { a.publicId = "vornmed"; }), false},
        {"name case", with([](auto& a) { a.name = "A.png"; }), false},
        {"media type", with([](auto& a) { a.mimeType = "image/jpeg"; }), false},
        {"size 0", with([](auto& a) { a.sizeBytes = 0; }), false},
        {"size 1", with([](auto& a) { a.sizeBytes = 1; }), true},
        {"10 MiB", with([](auto& a) { a.sizeBytes = 10485760; }), true},
        {"10 MiB + 1", with([](auto& a) { a.sizeBytes = 10485761; }), false},
        {"document for an image", with([](auto& a) { a.kind = "document"; }), true},
        {"audio", with([](auto& a) { a.kind = "audio"; }), true},
        {"video", with([](auto& a) { a.kind = "video"; }), false},
        {"Image", with([](auto& a) { a.kind = "Image"; }), false},
        {"pending", with([](auto& a) { a.status = "pending"; }), false},
    };
    for (const Case& c : cases) EXPECT_EQ(validate_media_upload_asset(c.asset, "a.png", "image/png"), c.ok) << c.what;
}

}  // namespace
}  // namespace tavra::connection
