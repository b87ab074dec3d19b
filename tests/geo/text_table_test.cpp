// The delimited-text table reader and the cell numbers: what each input reads as, cell by cell
// and line by line, and the errors that name the line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geo/column_roles.h"
#include "geo/table.h"

namespace flowmap::geo {
namespace {

using Rows = std::vector<std::vector<std::string>>;

struct ReadCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> columns;
  Rows rows;
  std::vector<int> lines;  // where each row starts
};

TEST(TextTableTest, ReadsCellsAndPhysicalLines) {
  // Tab and semicolon also work as separators. In those cases a comma is ordinary cell text, as
  // "x,y" and "1,5" show, while with commas a separator inside quotes is kept, as in "1,259".
  const ReadCase cases[] = {
      {"LF", "id,n\nA,1\nB,2\n", {"id", "n"}, {{"A", "1"}, {"B", "2"}}, {2, 3}},
      {"CRLF, no line end at the end",
       "id,n\r\nA,1\r\nB,2",
       {"id", "n"},
       {{"A", "1"}, {"B", "2"}},
       {2, 3}},
      {"CR only", "id,n\rA,\"1,259\"\rB,2\r", {"id", "n"}, {{"A", "1,259"}, {"B", "2"}}, {2, 3}},
      {"blank lines are skipped but counted",
       "\nid,n\n\n  \nA,1\r\n\r\nB,2\n\n",
       {"id", "n"},
       {{"A", "1"}, {"B", "2"}},
       {5, 7}},
      {"quoted separators, doubled quotes and line breaks of every kind",
       "id,name\nA,\"x, \"\"y\"\"\"\nB,\"one\r\ntwo\rthree\nfour\"\nC,c\n",
       {"id", "name"},
       {{"A", "x, \"y\""}, {"B", "one\r\ntwo\rthree\nfour"}, {"C", "c"}},
       {2, 3, 7}},
      {"spaces around a quoted field; unquoted spaces kept",
       "id , name\n \"A\" , B \n",
       {"id", "name"},
       {{"A", " B "}},
       {2}},
      {"empty cells and trailing empty extra fields",
       "a,b,c\n,,\n1,,3,,\n",
       {"a", "b", "c"},
       {{"", "", ""}, {"1", "", "3"}},
       {2, 3}},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBFid,n\nA,1\n", {"id", "n"}, {{"A", "1"}}, {2}},
      {"UTF-16LE with its mark",
       std::string("\xFF\xFEi\0d\0,\0n\0\r\0\n\0\xE9\0,\0"
                   "1\0",
                   20),
       {"id", "n"},
       {{"\xC3\xA9", "1"}},
       {2}},
      {"UTF-16BE with its mark, a character beyond the basic plane",
       std::string("\xFE\xFF\0i\0d\0\n\xD8\x3D\xDE\x00", 12),
       {"id"},
       {{"\xF0\x9F\x98\x80"}},
       {2}},
      {"tabs", "id\tname\tn\nA\tx,y\t1\n", {"id", "name", "n"}, {{"A", "x,y", "1"}}, {2}},
      {"semicolons", "id;name;n\nA;x,y;1,5\n", {"id", "name", "n"}, {{"A", "x,y", "1,5"}}, {2}},
      {"one column", "id\nA\n\nB\n", {"id"}, {{"A"}, {"B"}}, {2, 4}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    LoadError error;
    // The file name given here is the one that errors name. These cases all succeed, so any error
    // text shown by the assertion is only there to help diagnose a failure.
    const auto table = parseTextTable(c.bytes, "t.csv", error);
    ASSERT_TRUE(table) << error.toString();
    EXPECT_EQ(table->columns(), c.columns);
    ASSERT_EQ(table->rowCount(), c.rows.size());
    for (std::size_t row = 0; row < c.rows.size(); ++row) {
      // The column count belongs to the whole table, and each expected row is checked against it.
      // A row with trailing empty extra fields such as "1,,3,," therefore reads as exactly the
      // header's three cells.
      ASSERT_EQ(table->columnCount(), c.rows[row].size());
      for (std::size_t column = 0; column < c.rows[row].size(); ++column) {
        EXPECT_EQ(table->cell(row, column), c.rows[row][column]) << row << "," << column;
      }
      EXPECT_EQ(table->rowLine(row), c.lines[row]) << row;
    }
  }
}

TEST(TextTableTest, MalformedTextIsAnErrorOnItsLine) {
  struct Case {
    const char* what;
    std::string bytes;
    int line;
    const char* message;
  };
  const Case cases[] = {
      {"a stray quote would swallow the rows after it",
       "id,name,lat,lon\nA,5\" Tower,1,2\nB,b,3,4\nC,\"c,5,6\n", 2,
       "a quote inside a field that does not start with one"},
      {"text after a closing quote", "id,name\nA,\"x\"y\n", 2, "text after the closing quote"},
      {"an unterminated quote, named where it opens", "id,name\nA,a\n\nB,\"b\nC,c\nD,d\n", 4,
       "never closed"},
      {"a NUL byte", std::string("id,name\nA,a\nB,b\0x\n", 18), 3, "NUL byte"},
      {"UTF-16 without its mark", std::string("i\0d\0\n\0", 6), 1, "NUL byte"},
      {"too few fields", "id,name,n\nA,a,1\nB,b\n", 3,
       "this row has 2 field(s), the header "
       "names 3"},
      {"a filled field beyond the header", "id,n\nA,1,x\n", 2, "has 3 field(s)"},
      {"a broken UTF-16 character", std::string("\xFF\xFEi\0\n\0\x00\xD8", 8), 2, "lone surrogate"},
      {"empty", "", 0, "is empty: no header line"},
      {"only blank lines and a mark", "\xEF\xBB\xBF\r\n\r\n", 0, "is empty"},
      {"a header and no rows", "id,name,lat,lon\r\n", 0, "has a header but no rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadError error;
    EXPECT_FALSE(parseTextTable(c.bytes, "t.csv", error));
    EXPECT_EQ(error.file, "t.csv");
    EXPECT_EQ(error.line, c.line) << error.toString();
    // The message is matched as a substring, so the words around the checked phrase may change
    // without breaking the test.
    EXPECT_NE(error.message.find(c.message), std::string::npos) << error.toString();
  }
}

// The header is "id,c1,...,c99999", which is 100,000 columns, and the one row's last cell, at
// index 99,999, must hold "99999".
TEST(TextTableTest, ReadsHundredThousandColumnsAndLongFields) {
  // OGR stops at a field of ten million characters and drops the rows after it without a word.
  std::string header = "id";
  std::string row = "A";
  for (int i = 1; i < 100'000; ++i) {
    header += ",c" + std::to_string(i);
    row += "," + std::to_string(i);
  }
  LoadError error;
  auto wide = parseTextTable(header + "\n" + row + "\n", "wide.csv", error);
  ASSERT_TRUE(wide) << error.toString();
  EXPECT_EQ(wide->columnCount(), 100'000u);
  EXPECT_EQ(wide->cell(0, 99'999), "99999");

  const std::string big(10'000'001, 'x');
  auto tall = parseTextTable("id,note\nA," + big + "\nB,\"" + big + "\"\nC,c\n", "tall.csv", error);
  ASSERT_TRUE(tall) << error.toString();
  ASSERT_EQ(tall->rowCount(), 3u);
  EXPECT_EQ(tall->cell(1, 1).size(), big.size());
  EXPECT_EQ(tall->cell(2, 0), "C");
  EXPECT_EQ(tall->rowLine(2), 4);
}

// Cells are trimmed of spaces, and a comma counts only as a thousands separator in full groups of
// three. For that reason "1234,567" fails with its four-digit leading group, and so do "1,2345",
// ",123" and "1,".
TEST(CellNumberTest, ReadsPlainDecimalsAndGroupedThousandsOnly) {
  using Kind = CellNumber::Kind;
  struct Case {
    const char* cell;
    Kind kind;
    double value;
  };
  const Case cases[] = {
      {"1", Kind::Number, 1.0},
      {" 2.5 ", Kind::Number, 2.5},
      {"-1.5e2", Kind::Number, -150.0},
      {"+4", Kind::Number, 4.0},
      {".5", Kind::Number, 0.5},
      {"7.", Kind::Number, 7.0},
      {"1,259", Kind::Number, 1259.0},
      {"-12,345,678.5", Kind::Number, -12345678.5},
      {"", Kind::Empty, 0.0},
      {"  ", Kind::Empty, 0.0},
      {"1,5", Kind::NotANumber, 0.0},
      {"1,2345", Kind::NotANumber, 0.0},
      {"1234,567", Kind::NotANumber, 0.0},
      {",123", Kind::NotANumber, 0.0},
      {"1,", Kind::NotANumber, 0.0},
      {"0x10", Kind::NotANumber, 0.0},
      {"0x1p3", Kind::NotANumber, 0.0},
      {"inf", Kind::NotANumber, 0.0},
      {"-Infinity", Kind::NotANumber, 0.0},
      {"NaN", Kind::NotANumber, 0.0},
      {"1e", Kind::NotANumber, 0.0},
      {"--1", Kind::NotANumber, 0.0},
      {"1 2", Kind::NotANumber, 0.0},
      {"12abc", Kind::NotANumber, 0.0},
      {"1e400", Kind::OutOfRange, 0.0},
      {"-1e400", Kind::OutOfRange, 0.0},
  };
  for (const Case& c : cases) {
    const CellNumber n = readCellNumber(c.cell);
    EXPECT_EQ(n.kind, c.kind) << "'" << c.cell << "'";
    // Only a Number carries a checked value. It is compared exactly, so "-12,345,678.5" must come
    // out as exactly -12345678.5.
    if (c.kind == Kind::Number) {
      EXPECT_EQ(n.value, c.value) << "'" << c.cell << "'";
    }
  }
  // The message depends on what the text looks like: a comma gets the grouping rule, a 0x prefix
  // gets the note about hexadecimal, and an infinity gets "not a finite number".
  EXPECT_EQ(numberProblem("count", "1,5", Kind::NotANumber),
            "count '1,5' is not a number: a comma may only group thousands, as in 1,259, and "
            "the decimal separator is a point");
  EXPECT_EQ(numberProblem("lat", "0x10", Kind::NotANumber),
            "lat '0x10' is not a decimal number (hexadecimal is not read)");
  EXPECT_EQ(numberProblem("count", "inf", Kind::NotANumber), "count 'inf' is not a finite number");
  // Out of range on either side: too far from 0, or too near it.
  const std::pair<const char*, bool> outOfRange[] = {
      {"1e400", false},
      {"-1e400", false},
      {"1e-400", true},
      {"-1e-400", true},
      {"1e+400", false},
      {"0.0001e-325", true},
      {"12345e-330", true},
      {"1e-99999999999999999999999", true},
      {"1e99999999999999999999999", false},
  };
  // Values too near zero are also OutOfRange rather than being read as 0, and the message tells
  // the two sides apart. For example, "0.0001e-325" is 1e-329, which is too small. Exponents of 23
  // digits must still be classed rather than misread.
  for (const auto& [cell, tooSmall] : outOfRange) {
    EXPECT_EQ(readCellNumber(cell).kind, Kind::OutOfRange) << cell;
    EXPECT_EQ(numberProblem("count", cell, Kind::OutOfRange),
              "count '" + std::string(cell) + "' " +
                  (tooSmall ? "is too small: nearer to 0 than double-precision numbers go "
                              "(about 1e-308)"
                            : "is beyond the range of double-precision numbers"));
  }
}

// The comparison is tested in both orders, and the two names may differ in byte length, as
// "STRASSE" against "straße" shows.
TEST(ColumnNameTest, NamesMatchInAnyCaseOfUnicodeAndAColumnWithoutANameIsPickedByNumber) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"COUNT", "count", true},
      {"\xC3\x84NZAHL", "\xC3\xA4nzahl", true},  // ÄNZAHL, änzahl
      {"STRASSE",
       "stra\xC3\x9F"
       "e",
       true},                                                          // ß folds to ss
      {"\xCE\xA3\xCE\xA9\xCE\xA3", "\xCF\x83\xCF\x89\xCF\x82", true},  // ΣΩΣ, σως
      {"\xD0\x9F\xD0\xBE\xD1\x82\xD0\xBE\xD0\xBA", "\xD0\xBF\xD0\xBE\xD1\x82\xD0\xBE\xD0\xBA",
       true},                       // Поток, поток
      {"\xE2\x84\xAA", "k", true},  // the Kelvin sign
      {"\xC3\x84NZAHL", "ANZAHL", false},
      {"\xC3\xA4nzahl", "a\xCC\x88nzahl", false},  // no normalisation: a and a diaeresis
      {"count", "counts", false},
      {"id",
       "\xC4\xB1"
       "d",
       false},  // dotless i is a letter of its own
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sameIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(sameIgnoringCase(c.b, c.a), c.same) << c.b << " / " << c.a;
  }

  LoadError error;
  // The third column has an empty name, and the fourth is literally named "#2".
  const auto table = parseTextTable("origin,dest,,#2,\xC3\x84NZAHL\nA,B,1,2,3\n", "f.csv", error);
  ASSERT_TRUE(table) << error.toString();
  // "#N" picks column N counting from 1, so "#3" gives index 2 and "#1" gives index 0. A column
  // actually named "#2" wins over the position, so "#2" gives index 3. "#0", "#6" (past the five
  // columns), trailing text, a bare "#" and a number too large for an index pick nothing.
  const std::pair<const char*, std::optional<std::size_t>> picks[] = {
      {"\xC3\xA4nzahl", 4},
      {"#3", 2},
      {"#2", 3},  // a column named "#2" is that one
      {"#1", 0},
      {"#0", std::nullopt},
      {"#6", std::nullopt},
      {"#3x", std::nullopt},
      {"#", std::nullopt},
      {"#99999999999999999999999", std::nullopt},
  };
  for (const auto& [name, column] : picks) {
    const ColumnMatch match = columnNamed(*table, name);
    EXPECT_EQ(match.column, column) << name;
    EXPECT_FALSE(match.second) << name;
  }
  // columnPick goes the other way: the unnamed column is written as "#3", and a named column is
  // written by its own name as it appears in the header.
  EXPECT_EQ(columnPick(*table, 2), "#3");
  EXPECT_EQ(columnPick(*table, 4), "\xC3\x84NZAHL");
}

}  // namespace
}  // namespace flowmap::geo
