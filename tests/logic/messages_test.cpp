/*
 * Checks the table of Japanese messages and the report made from one of its templates. The stored
 * code page 932 bytes are converted to UTF-8 and compared with literals written here, and the
 * report is caught by a fake platform instead of being shown.
 */
#include <gtest/gtest.h>

#include <string>

#include "driver/messages.h"
#include "driver/update.h"
#include "platform/text.h"
#include "tests/logic/fake_platform.h"

namespace {

// Decoded by the system's converter, independently of the table.
std::string toUtf8(const std::string &cp932) {
    // Matches no expected text, so a conversion that leaves the string untouched shows up as a
    // mismatch.
    std::string utf8 = "<not code page 932>";
    codePage932ToUtf8(reinterpret_cast<const uint8_t *>(cp932.data()), static_cast<int32_t>(cp932.size()), &utf8);
    return utf8;
}

TEST(Messages, ReadAsTheirJapaneseTextsInCodePage932) {
    // Rows stand in the order of MESSAGES, caption first. One row too few would leave null
    // pointers to compare with.
    const char *expected[MESSAGE_COUNT][2] = {
        {"配置位置不正", "ovkUpdaterはovk.exeと同じフォルダに配置して使用してください"},
        {"インストール情報不正",
         "非想天則が見つかりませんでした\nインストール情報が存在しないか、インストール後に移動されている可能性があります。"
         "\n\nパッチを当てなおすなどしてインストール情報を修正してください"},
        {"解析失敗", "項目：%sの更新に失敗しました\n正常に動作しない可能性があります"},
        {"更新結果出力失敗",
         "SWRSAddr.iniが開けません\n読み取り専用属性が設定されているか、別のアプリが編集禁止属性を設定している可能性があります"},
        {"不明なエラー",
         "オヴク起動に失敗しました\novk.exeが破損しているか、本アプリがなんらかの制限を受けている可能性があります"},
    };
    for (int i = 0; i < MESSAGE_COUNT; ++i) {
        EXPECT_EQ(toUtf8(MESSAGES[i].caption), expected[i][0]) << i;
        EXPECT_EQ(toUtf8(MESSAGES[i].text), expected[i][1]) << i;
    }
}

TEST(ReportFailedItem, PutsTheKeyNameIntoTheTemplate) {
    FakeSystem system;
    Platform platform = fakePlatform(&system);
    reportFailedItem(&platform, "SWRS_ADDR_SCENEID");
    // Stops the test unless exactly one message was recorded, since the next checks index it.
    ASSERT_EQ(system.messages.size(), 1u);
    EXPECT_EQ(toUtf8(system.messages[0].text),
              "項目：SWRS_ADDR_SCENEIDの更新に失敗しました\n正常に動作しない可能性があります");
    EXPECT_EQ(toUtf8(system.messages[0].caption), "解析失敗");
}

}  // namespace
