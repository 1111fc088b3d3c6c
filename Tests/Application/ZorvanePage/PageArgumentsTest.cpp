/*
 * Checks ParsePageArguments from both sides: lines it accepts, with the values and defaults they
 * give, and lines it refuses, with the message and the argument blamed. Both tests go through
 * Parse, which builds an argument vector from plain words and returns the outcome together with
 * those words.
 */
#include "Application/ZorvanePage/PageArguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvane::page {
namespace {

struct Parsed {
  std::vector<std::u16string> words;  // what the results point into
  bool ok;
  PageArguments arguments;
  ArgumentProblem problem;
};

Parsed Parse(std::vector<std::u16string> words) {
  Parsed parsed{};
  parsed.words = std::move(words);
  // Index 0 holds the program name, so cases list only what follows it. It goes in before argv is
  // built, because inserting moves the strings whose c_str pointers argv collects.
  parsed.words.insert(parsed.words.begin(), u"ZorvanePage.efi");
  std::vector<const CHAR16*> argv;
  for (const std::u16string& word : parsed.words) {
    argv.push_back(word.c_str());
  }
  // Six words make an argument count of 7; argv has no null entry after the last one.
  parsed.ok = ParsePageArguments(argv.size(), argv.data(), &parsed.arguments, &parsed.problem);
  return parsed;
}

TEST(PageArgumentsTest, ReadsEveryOption) {
  const Parsed none = Parse({});
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.arguments.Format, PageFormat::kText);
  EXPECT_STREQ(none.arguments.Language, "en-US");
  EXPECT_EQ(none.arguments.OutputFile, nullptr);
  EXPECT_FALSE(none.arguments.Help);

  // The capital -F is accepted like -f. Only option letters ignore case: the value JSON is refused
  // in the test below.
  const Parsed all = Parse({u"-F", u"json", u"-l", u"fr-FR", u"-o", u"fs0:\\page.json"});
  ASSERT_TRUE(all.ok);
  EXPECT_EQ(all.arguments.Format, PageFormat::kJson);
  EXPECT_STREQ(all.arguments.Language, "fr-FR");
  EXPECT_EQ(std::u16string(all.arguments.OutputFile), u"fs0:\\page.json");

  const Parsed lines = Parse({u"-f", u"lines", u"-f", u"text"});
  ASSERT_TRUE(lines.ok);
  EXPECT_EQ(lines.arguments.Format, PageFormat::kText) << "the last one counts";
  for (const char16_t* help : {u"-h", u"-?", u"--help", u"-H"}) {
    EXPECT_TRUE(Parse({help}).arguments.Help);
  }
}

TEST(PageArgumentsTest, RefusesABadLineNamingTheArgument) {
  const std::u16string longest(kMaximumLanguageLength, u'a');
  const std::u16string too_long(kMaximumLanguageLength + 1, u'a');
  // The longest allowed tag must pass, so that the "language too long" case, one unit longer, pins
  // the exact limit.
  EXPECT_TRUE(Parse({u"-l", longest}).ok);
  struct Case {
    const char* name;
    std::vector<std::u16string> words;
    std::u16string message;
    std::u16string argument;
  };
  // The argument blamed is the option itself when it is unknown or lacks its value, and the value
  // when that is what is wrong: "-f" alone names -f, while "-f yaml" names yaml.
  const Case cases[] = {
      {"unknown option", {u"-x"}, u"unknown option", u"-x"},
      {"long option", {u"--format", u"json"}, u"unknown option", u"--format"},
      {"stray word", {u"page.txt"}, u"unexpected argument", u"page.txt"},
      {"no format", {u"-f"}, u"the option needs a value", u"-f"},
      {"no file", {u"-f", u"lines", u"-o"}, u"the option needs a value", u"-o"},
      {"unknown format", {u"-f", u"yaml"}, u"-f takes text, lines or json", u"yaml"},
      {"format in capitals", {u"-f", u"JSON"}, u"-f takes text, lines or json", u"JSON"},
      {"empty file name", {u"-o", u""}, u"-o takes a file name", u""},
      {"language with a blank", {u"-l", u"en US"}, u"-l takes a language tag such as en-US",
       u"en US"},
      {"language ending in a dash", {u"-l", u"en-"}, u"-l takes a language tag such as en-US",
       u"en-"},
      {"empty language", {u"-l", u""}, u"-l takes a language tag such as en-US", u""},
      {"language too long", {u"-l", too_long}, u"-l takes a language tag such as en-US",
       too_long},
  };
  for (const Case& test : cases) {
    // Adds the case name to a failure message, since all cases share the same checks.
    SCOPED_TRACE(test.name);
    const Parsed parsed = Parse(test.words);
    ASSERT_FALSE(parsed.ok);
    EXPECT_EQ(std::u16string(parsed.problem.Message), test.message);
    // Checked first because building a string from a null pointer is undefined. An empty value
    // must still be reported as an empty string, not as null.
    ASSERT_NE(parsed.problem.Argument, nullptr);
    EXPECT_EQ(std::u16string(parsed.problem.Argument), test.argument);
  }
}

}  // namespace
}  // namespace zorvane::page
