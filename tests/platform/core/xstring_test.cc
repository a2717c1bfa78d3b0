// The string and number functions, each against a table of cases.

#include "platform/core/xstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace platform {
namespace {

TEST(Xstring, NonExactComparison) {
  struct Case {
    std::string left, right;
    int order;
  } cases[] = {
      {"abc", "", 0},          // an empty right operand is equal to anything
      {"", "", 0},
      {"", "a", -1},           // a shorter left operand is smaller
      {"abc", "ab", 0},        // agreeing over the right's length: equal
      {"ab", "abc", -1},
      {"abd", "abc", 1},
      {"a", "b", -1},
      {"\x80", "z", 1},        // bytes compare unsigned: 128 is above 'z'
      {"\t", " ", -1},         // a control character is below the blank
      {"          ", "          ", 0},
      {"a         ", "          ", 1},
  };
  for (const Case& c : cases) {
    int order = compare_nonexact(c.left, c.right);
    EXPECT_EQ((order > 0) - (order < 0), c.order) << "'" << c.left << "' vs '" << c.right << "'";
  }
  EXPECT_TRUE(nx_greater("word      ", std::string(10, ' ')));
  EXPECT_FALSE(nx_greater(std::string(9, ' ') + "\t", std::string(10, ' ')));
  EXPECT_TRUE(nx_less("", " "));
  EXPECT_TRUE(nx_equal(std::string(80, ' '), std::string(80, ' ')));
}

TEST(Xstring, Substrings) {
  struct Case {
    long start, count;  // count -1: none given
    std::string expected;
  } cases[] = {
      {1, -1, "abcdef"}, {3, -1, "cdef"}, {6, -1, "f"},   {7, -1, ""},    {100, -1, ""}, {0, -1, "abcdef"},
      {-5, -1, "abcdef"}, {1, 3, "abc"},  {4, 10, "def"}, {7, 1, ""},     {2, 0, ""},    {2, -3, ""},
      {0, 2, "ab"},
  };
  for (const Case& c : cases) {
    std::string got(c.count == -1 ? substr("abcdef", c.start) : substr("abcdef", c.start, c.count));
    EXPECT_EQ(got, c.expected) << "start " << c.start << " count " << c.count;
  }
}

TEST(Xstring, BlanksAndTrim) {
  EXPECT_EQ(at_blank("one two"), 4);
  EXPECT_EQ(at_blank(" a"), 1);
  EXPECT_EQ(at_blank("a\tb"), 0);  // only code 32 is a blank
  EXPECT_EQ(at_blank(""), 0);
  EXPECT_EQ(trim("  a b  "), "  a b");
  EXPECT_EQ(trim("a\t "), "a\t");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(space(3), "   ");
  EXPECT_EQ(space(0), "");
  EXPECT_EQ(space(-2), "");
}

TEST(Xstring, NumberToText) {
  struct Case {
    double number;
    int width, decimals;
    std::string expected;
  } cases[] = {
      {1, 4, 0, "   1"},
      {42, 4, 0, "  42"},
      {9999, 4, 0, "9999"},
      {10000, 4, 0, "****"},
      {12, 6, 0, "    12"},
      {999999, 6, 0, "999999"},
      {2.5, 3, 0, "  3"},      // half away from zero
      {-2.5, 3, 0, " -3"},
      {0.5, 1, 0, "1"},
      {1.005, 6, 2, "  1.01"},  // rounded as written, not as its binary neighbour
      {0.125, 5, 2, " 0.13"},
      {-12.5, 6, 1, " -12.5"},
      {3, 6, 2, "  3.00"},
      {-0.001, 6, 2, "  0.00"},  // no negative zero
      {-1000, 4, 0, "****"},     // the sign needs room too
      {99.96, 5, 1, "100.0"},
      {99.96, 4, 1, "****"},
      {1e300, 20, 0, std::string(20, '*')},
      {std::numeric_limits<double>::infinity(), 6, 0, "******"},
      {7, 0, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(str(c.number, c.width, c.decimals), c.expected) << c.number << " in " << c.width << "," << c.decimals;
  }
}

TEST(Xstring, NumberReadingRule) {
  struct Case {
    std::string text;
    double expected;
  } cases[] = {
      {"12", 12},       {"3rd", 3},      {"1.5", 1.5},    {"0.5", 0.5},    {".5", 0.5},
      {"+5", 5},        {"1e5", 100000}, {"1e-5", 0.00001}, {"1e", 1},      {"007", 7},
      {"1,000", 1},     {"-3", -3},      {"-.5", -0.5},   {"0", 0},        {"0.0", 0},
      {"-", 0},         {".", 0},        {"e5", 0},       {"x1", 0},       {"$5", 0},
      {"", 0},          {"  \t 42  ", 42}, {"- 5", 0},    {"1E+2", 100},   {"1e+", 1},
      {"2.5e-1x", 0.25}, {"\xB2", 0},    {"5.", 5},       {"1e2.5", 100},  {"  -0", 0},
      {"0.1", 0.1},     {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const Case& c : cases) EXPECT_EQ(val(c.text), c.expected) << "'" << c.text << "'";
  EXPECT_FALSE(std::signbit(val("-0")));
  EXPECT_FALSE(std::signbit(val("-")));
}

TEST(Xstring, NumberReadingHasNoUndefinedCorners) {
  double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(val("1e999"), inf);  // too large for a double: infinite, never NaN
  EXPECT_EQ(val("-1e999"), -inf);
  EXPECT_EQ(val("1e99999999999999999999999"), inf);
  EXPECT_EQ(val("1e-999"), 0);
  EXPECT_EQ(val("0e99999999999999999"), 0);
  EXPECT_EQ(val("0.000000000000000000000000000001e30"), 1);
  EXPECT_EQ(val(std::string(400, '9')), inf);
  EXPECT_EQ(val("1" + std::string(5000, '0') + "e-5000"), 1);
  // Only the view counts, not what follows it in memory.
  std::string text = "12345";
  EXPECT_EQ(val(std::string_view(text.data(), 2)), 12);
  EXPECT_EQ(val(std::string_view(text.data(), 0)), 0);
  std::string exponent = "1e5";
  EXPECT_EQ(val(std::string_view(exponent.data(), 2)), 1);
}

}  // namespace
}  // namespace platform
