#include <gtest/gtest.h>

#include <string>

#include "core/json_reader.hpp"
#include "core/json_writer.hpp"

using namespace tavra::core;
using namespace std::string_literals;

TEST(JsonWriter, CompactOutputInWriteOrder) {
    JsonWriter w;
    w.begin_object();
    w.key("b");
    w.string("x");
    w.key("a");
    w.begin_array();
    w.number(std::uint64_t{1});
    w.number(std::int64_t{-2});
    w.boolean(true);
    w.null();
    w.begin_object();
    w.end_object();
    w.end_array();
    w.key("e");
    w.begin_array();
    w.end_array();
    w.end_object();
    EXPECT_EQ(w.text(), R"({"b":"x","a":[1,-2,true,null,{}],"e":[]})");
}

TEST(JsonWriter, TextListEscapesOnlyWhatJsonRequires) {
    struct Case {
        std::vector<std::string> texts;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "[]"},
        {{"desktop:chat:write"}, R"(["desktop:chat:write"])"},
        {{"a\"b", "c\\d"}, R"(["a\"b","c\\d"])"},
        {{"\b\t\n\f\r"}, R"(["\b\t\n\f\r"])"},
        {{"\x01\x0b\x1f"s + "\0"s}, R"(["\u0001\u000b\u001f\u0000"])"},
        {{"/\x7F"
          "ção\xF0\x9F\x98\x80"},
         "[\"/\x7F"
         "ção\xF0\x9F\x98\x80\"]"},
        {{"", ""}, R"(["",""])"},
    };
    for (const Case& c : cases) {
        JsonWriter w;
        write_text_list(c.texts, w);
        EXPECT_EQ(w.text(), c.expected);
    }
}

TEST(JsonWriter, EveryByteValueRoundTripsThroughTheReader) {
    std::string all;
    for (int c = 0; c < 128; ++c) all.push_back(static_cast<char>(c));
    all += "é€😀";
    JsonWriter w;
    write_text_list({all, "x"}, w);
    auto back = read_json<std::vector<std::string>>(w.text());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (std::vector<std::string>{all, "x"}));
}
