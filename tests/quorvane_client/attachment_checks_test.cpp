/*
 * Checks the rules for attaching files to a message: which media types are accepted, whether a
 * scope has been granted, and by which route the files go. The three are tested apart because none
 * of them covers for another; a route is chosen even for a type that may not be uploaded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane_client/attachment_checks.hpp"
#include "quorvane_client/conversation_code.hpp"

namespace tavra::quorvane {
namespace {

// In this table the inline documents are a part of the upload types, and images and audio are
// upload only. The text is not normalised first, so another case, a parameter such as ";
// charset=utf-8" or a blank at the end makes a type unknown.
TEST(AttachmentChecksTest, MediaTypesMatchTheWholeTextExactly) {
    struct Case {
        const char* type;
        bool upload;
        bool inline_document;
    };
    const Case cases[] = {
        {"image/jpeg", true, false},
        {"image/png", true, false},
        {"image/gif", true, false},
        {"image/webp", true, false},
        {"audio/mpeg", true, false},
        {"audio/mp4", true, false},
        {"audio/ogg", true, false},
        {"audio/wav", true, false},
        {"audio/webm", true, false},
        {"text/csv", true, true},
        {"text/plain", true, true},
        {"application/pdf", true, true},
        {"application/vnd.ms-excel", true, true},
        {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", true, true},
        {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", true, true},
        {"image/jpg", false, false},
        {"Image/png", false, false},
        {"APPLICATION/PDF", false, false},
        {"text/plain; charset=utf-8", false, false},
        {"text/plain ", false, false},
        {"application/zip", false, false},
        {"image/bmp", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(is_allowed_media_type(c.type), c.upload);
        EXPECT_EQ(is_inline_document_type(c.type), c.inline_document);
    }
}

TEST(AttachmentChecksTest, ScopesMatchByteForByte) {
    const std::vector<std::string> chat{"desktop:bootstrap", "desktop:chat:write"};
    EXPECT_TRUE(has_scope(chat, kChatWriteScope));
    EXPECT_FALSE(has_media_write_scope(chat));
    // A scope listed twice still counts as granted.
    EXPECT_TRUE(has_media_write_scope({"desktop:media:write", "desktop:media:write"}));
    // The near misses differ by a blank, a capital, an extra letter or a missing part, which rules
    // out trimming, case folding and prefix matching.
    for (const std::vector<std::string>& near_misses : std::vector<std::vector<std::string>>{
             {}, {"desktop:chat:write "}, {"Desktop:chat:write"}, {"desktop:chat:writes"}, {"desktop:chat"}}) {
        EXPECT_FALSE(has_scope(near_misses, kChatWriteScope));
    }
}

TEST(AttachmentChecksTest, TheRouteDependsOnTypesAndCountAlone) {
    const auto with_types = [](std::vector<std::string> types) {
        std::vector<VornDesktopMediaInput> files;
        // The odd name and the empty content are the same in each case: they must not influence
        // the route.
        for (std::string& type : types) files.push_back({"bad..name", std::move(type), {}});
        return choose_media_route(files);
    };
    struct Case {
        std::vector<std::string> types;
        std::optional<MediaRoute> route;  // none: InvalidData
    };
    // A single PDF or CSV goes inline as a document and a single JPEG as an image, but a PNG is
    // uploaded. A PDF with a JPEG is uploaded too, while two documents or three images have no
    // route.
    const Case cases[] = {
        {{"application/pdf"}, MediaRoute::InlineDocument},
        {{"text/csv"}, MediaRoute::InlineDocument},
        {{"image/jpeg"}, MediaRoute::InlineImage},
        {{"image/png"}, MediaRoute::Upload},
        {{"audio/ogg"}, MediaRoute::Upload},
        {{"application/zip"}, MediaRoute::Upload},
        {{"application/pdf", "image/jpeg"}, MediaRoute::Upload},
        {{"image/png", "image/jpeg"}, MediaRoute::Upload},
        {{"application/pdf", "text/plain"}, std::nullopt},
        {{"image/jpeg", "image/jpeg", "image/jpeg"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto route = with_types(c.types);
        // The ASSERT in each branch comes first because the value may be read only on success and
        // the error only on failure.
        if (c.route) {
            ASSERT_TRUE(route.ok());
            EXPECT_EQ(*route, *c.route);
        } else {
            ASSERT_FALSE(route.ok());
            EXPECT_EQ(route.error(), ConversationCode::InvalidData);
        }
    }
}

}  // namespace
}  // namespace tavra::quorvane
