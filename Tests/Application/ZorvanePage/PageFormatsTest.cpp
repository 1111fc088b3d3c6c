#include "Application/ZorvanePage/PageFormats.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace zorvane::page {
namespace {

std::string Utf8(const std::u16string& text) {
  std::string bytes(text.size() * 3, '\0');
  bytes.resize(EncodeUtf8(text.data(), text.size(), reinterpret_cast<UINT8*>(bytes.data())));
  return bytes;
}

// The page in one format, as UTF-8.
std::string Format(const PageContent& page, PageFormat format) {
  std::u16string text;
  const PageOutput output{
      [](void* context, const CHAR16* piece, UINTN length) {
        static_cast<std::u16string*>(context)->append(piece, length);
      },
      &text};
  WritePage(page, format, output);
  return Utf8(text);
}

// A page with one processor that ran, one that did not (the bare prefixes the driver leaves),
// and a third block cut short, whose lines are a statement without a string and one whose id
// names no string.
struct TestPage {
  std::vector<std::u16string> texts = {
      u"Total CPU Number: 3",
      u"CPU0", u"CPUID: 000906EA", u"Stepping: A", u"MicroCodeRev: 000000F4",
      u"PlatformID: 0004000000000000", u"CpuCoreFreq (MHz): 00002400",
      u"ActualCpuFreq (MHz): 00002352", u"LLC Size (MB): 2.5",
      u"CPU", u"CPUID: ", u"Stepping: ", u"MicroCodeRev: ", u"PlatformID: ",
      u"CpuCoreFreq (MHz): ", u"ActualCpuFreq (MHz): ", u"LLC Size (MB): "};
  std::vector<PageLine> lines;
  PageContent content{};

  TestPage() {
    EFI_STRING_ID id = 10;
    for (const std::u16string& text : texts) {
      lines.push_back({id++, text.c_str()});
    }
    lines.push_back({0, nullptr});
    lines.push_back({42, nullptr});
    content = {{1, u"All Cpu Information"}, lines.data(), lines.size()};
  }
};

TEST(PageFormatsTest, TextAndLinesShowEveryStatementAsTheBrowserDoes) {
  const TestPage page;
  std::string lines;
  for (const std::u16string& text : page.texts) {
    lines += Utf8(text) + "\n";
  }
  lines += "\n<missing string 42>\n";
  EXPECT_EQ(Format(page.content, PageFormat::kLines), lines);
  EXPECT_EQ(Format(page.content, PageFormat::kText),
            "All Cpu Information\n" + std::string(29, '-') + "\n" + lines)
      << "the rule is as wide as the widest line";

  // Width counts characters, a surrogate pair as one.
  const std::u16string wide = u"\u00C9t\u00E9 \U0001F600";  // "Été" and an emoji: 5 characters
  const PageLine line{5, wide.c_str()};
  const PageContent one{{1, u"Abc"}, &line, 1};
  EXPECT_EQ(Format(one, PageFormat::kText), "Abc\n-----\n\xC3\x89t\xC3\xA9 \xF0\x9F\x98\x80\n");
}

TEST(PageFormatsTest, JsonHoldsTheValuesOfEveryBlock) {
  const TestPage page;
  const std::string text = Format(page.content, PageFormat::kJson);
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
  EXPECT_EQ(json.dump(2) + "\n", text) << "laid out, members in order, as the host tools do";
  EXPECT_EQ(json["title"], "All Cpu Information");
  EXPECT_EQ(json["total"], 3);
  EXPECT_EQ(json["statements_without_string"], 1);
  ASSERT_EQ(json["cpus"].size(), 3u);

  const nlohmann::ordered_json ran = json["cpus"][0];
  EXPECT_EQ(ran["cpu"], 0);
  EXPECT_EQ(ran["ran"], true);
  EXPECT_EQ(ran["cpuid"], "000906EA");
  EXPECT_EQ(ran["family"], 6);
  EXPECT_EQ(ran["model"], 0x9E) << "extended model 9 above base model E for family 6";
  EXPECT_EQ(ran["stepping"], 10);
  EXPECT_EQ(ran["microcode"], "000000F4");
  EXPECT_EQ(ran["platform_id"], "0004000000000000");
  EXPECT_EQ(ran["core_mhz"], 2400) << "the frequency digits are decimal";
  EXPECT_EQ(ran["actual_mhz"], 2352);
  EXPECT_EQ(ran["llc_mb"], 2.5);
  EXPECT_EQ(ran["lines"].size(), 8u);
  EXPECT_EQ(ran["lines"][0], "CPU0");

  const nlohmann::ordered_json idle = json["cpus"][1];
  EXPECT_EQ(idle["ran"], false);
  EXPECT_EQ(idle["cpu"], 1) << "without a number on its CPU line, a block's place";
  for (const char* field : {"cpuid", "family", "model", "stepping", "microcode", "platform_id",
                            "core_mhz", "actual_mhz", "llc_mb"}) {
    EXPECT_TRUE(idle[field].is_null()) << field;
  }
  const nlohmann::ordered_json cut = json["cpus"][2];
  EXPECT_EQ(cut["lines"], nlohmann::ordered_json::array({"", "<missing string 42>"}));
  EXPECT_EQ(cut["ran"], true) << "only a block of bare labels shows a processor that did not run";
  EXPECT_EQ(cut["cpu"], 2);
  EXPECT_TRUE(cut["cpuid"].is_null());
}

TEST(PageFormatsTest, JsonFamilyAndModelFollowTheSignatureRules) {
  struct Case {
    const char16_t* cpuid;
    int family;
    int model;
  };
  const Case cases[] = {
      {u"CPUID: 000606A6", 6, 0x6A},     // family 6: extended model counts
      {u"CPUID: 00000F41", 0xF, 4},      // family F, no extended family or model
      {u"CPUID: 00A20F12", 0xF + 0xA, 0x21},  // family F: both extensions count
      {u"CPUID: 00010521", 5, 2},        // family 5: the extended model does not count
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(Utf8(test.cpuid));
    const PageLine lines[] = {{1, u"Total CPU Number: 1"}, {2, u"CPU0"}, {3, test.cpuid}};
    const nlohmann::json json =
        nlohmann::json::parse(Format({{9, u"T"}, lines, 3}, PageFormat::kJson));
    EXPECT_EQ(json["cpus"][0]["family"], test.family);
    EXPECT_EQ(json["cpus"][0]["model"], test.model);
  }
}

TEST(PageFormatsTest, JsonReadsEachLineAfterTheLabelOfItsPlace) {
  const PageLine lines[] = {{1, u"Total CPU Number: 1  "},
                            {2, u"CPU7"},
                            {3, u"Stepping: 6"},  // in the CPUID line's place
                            {4, u"Stepping: 66"},
                            {5, u"MicroCodeRev: 0D000390   "},
                            {6, u"PlatformID: 0004"},
                            {7, u"CpuCoreFreq (MHz): 99999999999999999999"},
                            {8, u"ActualCpuFreq (MHz): -1"},
                            {9, u"LLC Size (MB): 12.50"}};
  const nlohmann::json json =
      nlohmann::json::parse(Format({{9, u"T"}, lines, 9}, PageFormat::kJson));
  EXPECT_EQ(json["total"], 1) << "the blanks of a left-justified value do not count";
  const nlohmann::json& cpu = json["cpus"][0];
  EXPECT_EQ(cpu["cpu"], 7);
  EXPECT_EQ(cpu["ran"], true);
  EXPECT_EQ(cpu["microcode"], "0D000390");
  for (const char* field : {"cpuid", "family", "model", "stepping", "platform_id", "core_mhz",
                            "actual_mhz", "llc_mb"}) {
    EXPECT_TRUE(cpu[field].is_null()) << field;
  }
}

TEST(PageFormatsTest, JsonEscapesWhatJsonReserves) {
  const PageLine total{1, u"Total: many"};
  const PageContent empty{{9, u"T"}, &total, 1};
  const nlohmann::json only_total = nlohmann::json::parse(Format(empty, PageFormat::kJson));
  EXPECT_EQ(only_total["total"], nullptr) << "an unparsable total line is null";
  EXPECT_EQ(only_total["cpus"], nlohmann::json::array());

  const PageLine lines[] = {total, {2, u"CPU0"}, {3, u"Total \"CPU\" \\ Number:\t\u0001"}};
  const std::string text = Format({{9, u"T\u00E9"}, lines, 3}, PageFormat::kJson);
  const nlohmann::json json = nlohmann::json::parse(text);
  EXPECT_EQ(json["title"], "T\xC3\xA9");
  EXPECT_EQ(json["cpus"][0]["lines"][1], "Total \"CPU\" \\ Number:\t\x01");
  EXPECT_NE(text.find(R"("Total \"CPU\" \\ Number:\t\u0001")"), std::string::npos) << text;
}

TEST(PageFormatsTest, Utf8WriterJoinsASurrogatePairThatPiecesSplit) {
  std::string bytes;
  size_t flushes = 0;
  struct Sink {
    std::string* bytes;
    size_t* flushes;
  } sink{&bytes, &flushes};
  Utf8Writer writer(
      [](void* context, const UINT8* data, UINTN length) {
        auto* target = static_cast<Sink*>(context);
        target->bytes->append(reinterpret_cast<const char*>(data), length);
        ++*target->flushes;
      },
      &sink);
  const PageOutput output = writer.Output();
  const std::u16string text = u"A\U0001F600B";
  for (const char16_t character : text) {
    output.Write(output.Context, &character, 1);  // one character a piece, as JSON escaping writes
  }
  const std::u16string tail(Utf8Writer::kBufferSize, u'x');  // more than one buffer
  output.Write(output.Context, tail.data(), tail.size());
  const char16_t lone = 0xD83D;
  output.Write(output.Context, &lone, 1);
  writer.Finish();
  EXPECT_EQ(bytes, "A\xF0\x9F\x98\x80" "B" + std::string(tail.size(), 'x') + "\xEF\xBF\xBD")
      << "a high surrogate left at the end is written as U+FFFD";
  EXPECT_EQ(flushes, 2u);
}

TEST(PageFormatsTest, Utf8ReplacesALoneSurrogate) {
  EXPECT_EQ(Utf8(std::u16string(1, u'\xD800') + u"A"), "\xEF\xBF\xBD" "A");
  EXPECT_EQ(Utf8(std::u16string(1, u'\xDC00')), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8(u"\u07FF\u0800"), "\xDF\xBF\xE0\xA0\x80");
}

}  // namespace
}  // namespace zorvane::page
