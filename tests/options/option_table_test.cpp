// Registration into the option table: slots, trimming, short forms, the
// numeric-pattern test, flag bits and parameter counts.

#include "options/option_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "support/program_rows.h"

namespace quorrin {
namespace {

// Registers options into local tables and inspects the resulting entries, then tests the helpers
// behind registration by themselves. The trimmed pattern and the target together decide an entry's
// kind: in these cases numeric text goes with a flag pointer or no target, other text with a
// handler. valueOrCount holds the bits of a flag but the parameter count of a handler, so it means
// something only together with the kind. A registration takes over the last entry while that has
// no name and otherwise adds one, which makes the order of calls part of what is tested.
void ignoreParameters(const std::vector<std::string>&) {}

// The empty entry is the open slot that the first registration fills, so an unused table has size
// 1, not 0.
TEST(OptionTable, StartsWithOneEmptyEntry) {
  const OptionTable table;
  ASSERT_EQ(table.entries.size(), 1u);
  const OptionEntry& entry = table.entries[0];
  EXPECT_TRUE(entry.name.empty());
  EXPECT_TRUE(entry.shortName.empty());
  EXPECT_EQ(entry.flagTarget, nullptr);
  EXPECT_FALSE(entry.handler);
  EXPECT_EQ(entry.valueOrCount, 0);
  EXPECT_EQ(entry.used, 0);
}

TEST(OptionTable, RegistersTheProgramRowsInOrder) {
  OptionTable table;
  ProgramState state;
  ASSERT_TRUE(testing::registerProgramRows(table, state));

  ASSERT_EQ(table.entries.size(), 6u);  // the first registration filled index 0
  struct Expected {
    const char* name;
    const char* shortName;
    const char* parameterPattern;
    // When this and `flag` are both false, the row is expected to be a usage option.
    bool handler;
    bool flag;
    std::int32_t valueOrCount;
  };
  const Expected expected[] = {
      {"-Usage", "-U", "", false, false, 0},
      {"-Replace", "-R", "", false, true, 1},
      {"-Hex", "-H", "", false, true, 2},
      {"-JavaScript", "-JS", "", false, true, 4},
      {"-Input", "-I", "SRC:Input", true, false, 1},
      {"-Output", "-O", "OUT:Output", true, false, 1},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].name);
    const OptionEntry& entry = table.entries[i];
    EXPECT_EQ(entry.name, expected[i].name);
    EXPECT_EQ(entry.shortName, expected[i].shortName);
    EXPECT_EQ(entry.parameterPattern, expected[i].parameterPattern);
    EXPECT_EQ(entry.isHandlerOption(), expected[i].handler);
    EXPECT_EQ(entry.isFlagOption(), expected[i].flag);
    EXPECT_EQ(entry.isUsageOption(), !expected[i].handler && !expected[i].flag);
    EXPECT_EQ(entry.valueOrCount, expected[i].valueOrCount);
    // The three flag rows share one target and carry 1, 2 and 4, separate bits that can be
    // combined there without overlap.
    EXPECT_EQ(entry.flagTarget, expected[i].flag ? &state.flags : nullptr);
    EXPECT_EQ(entry.used, 0);
  }
  // Each handler writes its own field of the state, and only that.
  table.entries[4].handler({"a.png"});
  // Calling the stored handler directly shows which field it is bound to, with no command line
  // involved.
  EXPECT_EQ(state.inputMask, "a.png");
  EXPECT_EQ(state.outputPath, "");
  table.entries[5].handler({"page.html"});
  EXPECT_EQ(state.outputPath, "page.html");
  EXPECT_EQ(state.inputMask, "a.png");
  EXPECT_EQ(table.entries[3].description, "Write as JavaScript variables");
}

// Trimming stops at the first character that is not a space, so the tab before "-Tab" and the one
// after "OUT:Output" stay, and the first even gets into the short form.
TEST(OptionTable, TrimsOnlySpacesOfNameAndPattern) {
  OptionTable table;
  std::int32_t flags = 0;
  ASSERT_TRUE(registerOption(table, "  -Hex  ", &flags, "  2 ", " Hex please "));
  ASSERT_TRUE(registerOption(table, "\t-Tab", OptionHandler{ignoreParameters}, " OUT:Output\t", ""));

  const OptionEntry& hex = table.entries[0];
  EXPECT_EQ(hex.name, "-Hex");
  EXPECT_EQ(hex.shortName, "-H");
  EXPECT_TRUE(hex.isFlagOption());  // " 2" counts as numeric once trimmed
  EXPECT_EQ(hex.valueOrCount, 2);
  EXPECT_EQ(hex.description, " Hex please ");  // descriptions are kept as given

  const OptionEntry& tab = table.entries[1];
  EXPECT_EQ(tab.name, "\t-Tab");
  EXPECT_EQ(tab.shortName, "\t-T");
  EXPECT_EQ(tab.parameterPattern, "OUT:Output\t");
  EXPECT_TRUE(tab.description.empty());
}

// "-JavaScript" keeps "-", "J" and "S". "a B " loses its "a", and the space then left in front
// goes too, giving "B", while the inner space of "-Foo Bar" stays. Digits, dashes and bytes
// outside ASCII are kept, and "verbose" has nothing to keep.
TEST(OptionTable, DerivesShortFormFromCharactersUpperCasingKeeps) {
  struct Case {
    const char* name;
    const char* shortName;
  };
  const Case cases[] = {
      {"-Usage", "-U"},       {"-JavaScript", "-JS"}, {"-x2Y", "-2Y"},
      {"-Foo Bar", "-F B"},   {"a B ", "B"},          {"verbose", ""},
      {"--dry-run", "---"},   {"", ""},               {"-\xC9t\xE9", "-\xC9\xE9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OptionTable table;
    ASSERT_TRUE(registerOption(table, c.name, std::monostate{}, "0", ""));
    // After a single registration the last entry is also the first, even for the empty name.
    EXPECT_EQ(table.entries.back().shortName, c.shortName);
  }
}

// Text is numeric when the number read from it, written out again with up to sixteen significant
// digits, gives the same text. "1e3" reads as 1000 and comes back as "1000", so it fails;
// seventeen digits cannot come back whole.
TEST(OptionTable, NumericPatternIsItsOwnSixteenDigitForm) {
  struct Case {
    const char* pattern;
    bool numeric;
    // Zero means that the value is not compared, because the loop skips it.
    double value;
  };
  const Case cases[] = {
      {"0", true, 0},
      {"1", true, 1},
      {"2", true, 2},
      {"4", true, 4},
      {"16", true, 16},
      {"-8", true, -8},
      {"0.5", true, 0.5},
      {"-0", true, 0},
      {"1e+20", true, 1e20},
      {"1e-05", true, 1e-5},
      {"1234567890123456", true, 1234567890123456.0},
      {"SRC:Input", false, 0},
      {"OUT:Output", false, 0},
      {"01", false, 1},
      {"+1", false, 0},
      {"1e3", false, 1000},
      {"", false, 0},
      {"1.0", false, 1},
      {"1.", false, 1},
      {".5", false, 0.5},
      {"1e-5", false, 1e-5},
      {"4 bits", false, 4},
      {" 1", false, 0},
      {"0x10", false, 0},
      {"12345678901234567", false, 12345678901234567.0},
      {"1e999", false, 0},
      {"inf", false, 0},
      {"-inf", false, 0},
      {"nan", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // No case expects -1, so a value left unwritten fails wherever it is compared. That includes
    // refused patterns: "4 bits" is not numeric but must still report 4.
    double value = -1;
    EXPECT_EQ(isNumericPattern(c.pattern, &value), c.numeric);
    if (c.value != 0) {
      EXPECT_EQ(value, c.value);
    }
  }
}

// A tie goes to the even neighbour: 1.5 and 2.5 both give 2, 3.5 gives 4. Values out of range stop
// at the nearest limit instead of wrapping, so 2147483648, one above the maximum, gives kMax.
TEST(OptionTable, FlagBitsRoundHalfToEvenAndSaturate) {
  struct Case {
    const char* pattern;
    std::int32_t bits;
  };
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const Case cases[] = {
      {"0.5", 0},          {"1.5", 2},          {"2.5", 2},        {"3.5", 4},
      {"-2.5", -2},        {"0.49", 0},         {"-0", 0},         {"2147483647", kMax},
      {"-2147483648", kMin}, {"2147483648", kMax}, {"-2147483649", kMin},
      {"1e+20", kMax},     {"-1e+20", kMin},    {"1234567890123456", kMax},
  };
  std::int32_t flags = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    OptionTable table;
    ASSERT_TRUE(registerOption(table, "-Bits", &flags, c.pattern, ""));
    // Every pattern must first pass the numeric test, which is why the table spells "1e+20" and
    // not "1e20".
    ASSERT_TRUE(table.entries[0].isFlagOption());
    EXPECT_EQ(table.entries[0].valueOrCount, c.bits);
  }
  // "nan" and "inf" are not numeric patterns, so these values are handed to the conversion
  // directly. NaN lies nearer to neither limit and gives 0.
  EXPECT_EQ(flagBitsOf(std::nan("")), 0);
  EXPECT_EQ(flagBitsOf(std::numeric_limits<double>::infinity()), kMax);
  EXPECT_EQ(flagBitsOf(-std::numeric_limits<double>::infinity()), kMin);
}

// The count is taken after trimming: "  OUT:Output  " has no inner space left and gives 1. An
// empty pattern gives 1 as well, so a handler entry never has a count of zero.
TEST(OptionTable, CountsOneParameterPerSpacePlusOne) {
  struct Case {
    const char* pattern;
    const char* parameterPattern;
    std::int32_t count;
  };
  const Case cases[] = {
      {"SRC:Input", "SRC:Input", 1},
      {"A:First B:Second", "A:First B:Second", 2},
      {"A:x  B:y", "A:x  B:y", 3},  // two spaces in a row count twice
      {"  OUT:Output  ", "OUT:Output", 1},
      {"", "", 1},
      {"   ", "", 1},
      {"file", "file", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    OptionTable table;
    ASSERT_TRUE(registerOption(table, "-P", OptionHandler{ignoreParameters}, c.pattern, ""));
    const OptionEntry& entry = table.entries[0];
    EXPECT_TRUE(entry.isHandlerOption());
    EXPECT_EQ(entry.parameterPattern, c.parameterPattern);
    EXPECT_EQ(entry.valueOrCount, c.count);
    EXPECT_EQ(entry.flagTarget, nullptr);
  }
}

// "-Usage" fills index 0 and the blank name goes into a new index 1. "-Hex" then takes over index
// 1, and "-Next", finding a named last entry, adds index 2.
TEST(OptionTable, EmptyNameLeavesItsSlotOpenForTheNextRegistration) {
  OptionTable table;
  std::int32_t flags = 0;
  ASSERT_TRUE(registerOption(table, "-Usage", std::monostate{}, "0", "Show usage"));
  // Three spaces trim to an empty name. The registration still succeeds and stores its handler.
  ASSERT_TRUE(registerOption(table, "   ", OptionHandler{ignoreParameters}, "A:a B:b", "left open"));
  ASSERT_EQ(table.entries.size(), 2u);
  EXPECT_TRUE(table.entries[1].name.empty());
  EXPECT_TRUE(table.entries[1].isHandlerOption());

  // The next registration takes that slot over whole: nothing of the earlier
  // one (its handler, pattern or description) survives to change its kind.
  ASSERT_TRUE(registerOption(table, "-Hex", &flags, "2", ""));
  ASSERT_EQ(table.entries.size(), 2u);
  const OptionEntry& hex = table.entries[1];
  EXPECT_EQ(hex.name, "-Hex");
  EXPECT_TRUE(hex.isFlagOption());
  // "-Hex" brought no handler, so one found here could only be left from the blank-named entry.
  EXPECT_FALSE(hex.handler);
  EXPECT_TRUE(hex.parameterPattern.empty());
  EXPECT_TRUE(hex.description.empty());
  EXPECT_EQ(hex.valueOrCount, 2);

  ASSERT_TRUE(registerOption(table, "-Next", &flags, "4", ""));
  EXPECT_EQ(table.entries.size(), 3u);
}

// A target of the wrong kind for its parameter text is refused where the caller sees it,
// and leaves the table as it was: it must not turn into a usage option.
TEST(OptionTable, TargetOfTheWrongKindIsRefused) {
  std::int32_t flags = 0;
  struct Case {
    const char* what;
    OptionTarget target;
    const char* pattern;
  };
  // Two of these targets have the fitting type but hold nothing usable: the null flag pointer and
  // the null handler. The type alone is therefore not enough to be accepted.
  const Case cases[] = {
      {"handler for bits", OptionHandler{ignoreParameters}, "8"},
      {"bits with nowhere to go", static_cast<std::int32_t*>(nullptr), "8"},
      {"bits for parameters", &flags, "SRC:Input"},
      {"no handler for parameters", std::monostate{}, "SRC:Input"},
      {"a null handler", OptionHandler{nullptr}, "SRC:Input"},
  };
  for (const Case& c : cases) {
    OptionTable table;
    // Naming the first entry closes the open slot, so a refused registration that still wrote
    // something would either add an entry or change "-Kept"; the checks below catch both.
    ASSERT_TRUE(registerOption(table, "-Kept", &flags, "1", "kept"));
    EXPECT_FALSE(registerOption(table, "-Refused", c.target, c.pattern, "")) << c.what;
    ASSERT_EQ(table.entries.size(), 1u) << c.what;
    EXPECT_EQ(table.entries[0].name, "-Kept") << c.what;
  }
  // The kinds that do fit.
  OptionTable table;
  ASSERT_TRUE(registerOption(table, "-Usage", std::monostate{}, "0", ""));
  ASSERT_TRUE(registerOption(table, "-Flag", &flags, "8", ""));
  ASSERT_TRUE(registerOption(table, "-Take", OptionHandler{ignoreParameters}, "SRC:Input", ""));
  EXPECT_EQ(table.entries[0].kind, OptionKind::Usage);
  EXPECT_EQ(table.entries[1].kind, OptionKind::Flag);
  EXPECT_EQ(table.entries[2].kind, OptionKind::Handler);
}

TEST(OptionTable, PatternTokensSplitAtSpacesAndColons) {
  const std::string pattern = "SRC:Input  OUT:Out:put plain";
  // The first token covers indices 0 to 8 and the spaces stand at 9 and 10, so an empty token lies
  // between them. This agrees with the parameter count, where two spaces in a row count twice.
  std::size_t position = 0;
  // Each call moves `position` on, so these calls must keep their order. `pattern` is a named
  // string that outlives the views compared below.
  const std::string_view first = nextPatternToken(pattern, position);
  const std::string_view second = nextPatternToken(pattern, position);  // between the two spaces
  const std::string_view third = nextPatternToken(pattern, position);
  const std::string_view fourth = nextPatternToken(pattern, position);
  // Past the end the result is empty, just like the gap between two spaces, so an empty token
  // alone does not mark the end. Calling again stays there.
  const std::string_view past = nextPatternToken(pattern, position);
  EXPECT_EQ(first, "SRC:Input");
  EXPECT_EQ(second, "");
  EXPECT_EQ(third, "OUT:Out:put");
  EXPECT_EQ(fourth, "plain");
  EXPECT_EQ(past, "");
  EXPECT_EQ(nextPatternToken(pattern, position), "");

  // Only the first colon splits, so the label keeps the later one.
  EXPECT_EQ(patternTokenCode(third), "OUT");
  EXPECT_EQ(patternTokenLabel(third), "Out:put");
  EXPECT_EQ(patternTokenCode(":Label"), "");
  EXPECT_EQ(patternTokenLabel(":Label"), "Label");
  // A token without a colon is its own code and its own label.
  EXPECT_EQ(patternTokenCode(fourth), "plain");
  EXPECT_EQ(patternTokenLabel(fourth), "plain");
}

TEST(OptionTable, TrimRemovesOnlySpaces) {
  // The last space goes, but the tab before it ends the trimming, so the space between "b" and the
  // tab stays.
  EXPECT_EQ(trimSpaces("  a b \t "), "a b \t");
  EXPECT_EQ(trimSpaces("    "), "");
}

}  // namespace
}  // namespace quorrin
