/*
 * Checks the "=column" stream format that packs several count columns of one map into one text.
 * Detection accepts only a stream whose first real line is a comma-free column line. Splitting
 * cuts the stream into one plain map text per column, and errors and place lines keep the whole
 * stream's line numbers. Column names are made safe for such a line, and the largest column total
 * is the biggest per-column sum.
 */
#include "data/column_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace flowmap {
namespace {

TEST(ColumnStream, OnlyALeadingColumnLineMakesAStream) {
  struct Case {
    const char* text;
    bool stream;
  };
  // Comment and blank lines may come before the column line, but a column line after a place line,
  // or one holding a comma, does not start a stream.
  const Case cases[] = {
      {"# years\n\n=column 2009\nA, 0, 0\nB, 1, 1, 5\n", true},
      {"=column 2009\r\nA, 0, 0\r\n", true},
      {"A, 0, 0\nB, 1, 1, 5\n", false},
      // A place's name may start with "=": such a line has commas.
      {"=column 2009, 0, 0\nB, 1, 1, 5\n", false},
      {"A, 0, 0\n=column 2009\n", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isColumnStream(c.text), c.stream) << c.text;
}

// Every plain map reads as before: the reader refuses a column's line, so no file that reads
// today holds one.
TEST(ColumnStream, ThePlainReaderRefusesAColumnLine) {
  DataSet data;
  const auto error = data.loadFromText("=column 2009\nA, 0, 0\nB, 1, 1, 5\n", "years.flm");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->line, 1);
}

TEST(ColumnStream, SplitsColumnsKeepingTheStreamsLineNumbers) {
  const std::string text =
      "# two years\n"
      "=column 2008\n"
      "A, 0, 0\n"
      "B, 1, 1, 5\n"
      "=column 2009\n"
      "A, 0, 0\n"
      "B, 1, 1, five\n";
  std::vector<ColumnMap> columns;
  ASSERT_FALSE(splitColumnStream(text, "years.flm", columns));
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0].name, "2008");
  EXPECT_EQ(columns[1].name, "2009");
  DataSet first;
  EXPECT_FALSE(first.loadFromText(columns[0].text, "years.flm"));
  EXPECT_EQ(first.destinations().size(), 1u);
  EXPECT_EQ(first.placeLine(1), 4);
  DataSet second;
  const auto error = second.loadFromText(columns[1].text, "years.flm");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->line, 7);
}

TEST(ColumnStream, AColumnWithoutANameIsAnError) {
  std::vector<ColumnMap> columns;
  const auto error = splitColumnStream("=column 2008\nA, 0, 0\n=column \n", "years.flm", columns);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->toString(), "years.flm:3: a column line names no column");
}

TEST(ColumnStream, ColumnLinesHoldNoCommaOrLineBreak) {
  std::string text;
  appendColumnLine(text, "count, 2009\nnet");
  // The comma becomes a semicolon and the line break a space, so the written line still reads back
  // as a column line.
  EXPECT_EQ(text, "=column count; 2009 net\n");
  EXPECT_TRUE(isColumnStream(text));
}

TEST(ColumnStream, LargestTotalIsTheLargestColumnsSum) {
  std::vector<ColumnMap> columns;
  ASSERT_FALSE(splitColumnStream(
      "=column a\nS, 0, 0\nB, 1, 1, 5\nC, 2, 2, 7\n=column b\nS, 0, 0\nB, 1, 1, 11\n", "x",
      columns));
  // Column a sums to 5 + 7 = 12 and column b to 11; the source S adds no flow.
  EXPECT_DOUBLE_EQ(largestColumnTotal(columns), 12.0);
}

}  // namespace
}  // namespace flowmap
