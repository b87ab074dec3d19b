#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scene/font_face.h"

namespace flowmap {
namespace {

struct GroupCase {
  const char* what;
  std::vector<std::pair<float, int>> glyphs;  // x and width of each, in text order
  std::vector<std::uint32_t> groups;
};

TEST(FontFaceTest, GlyphsThatShareAPixelColumnAreGrouped) {
  const GroupCase cases[] = {
      {"side by side, touching", {{0, 5}, {5, 4}, {10, 2}}, {0, 1, 2}},
      {"a chain of overlaps", {{0, 5}, {4, 4}, {7, 3}, {12, 2}}, {0, 0, 0, 1}},
      {"an accent after the next letter", {{0, 8}, {9, 6}, {2, 4}}, {0, 1, 0}},
      {"a wide glyph over later ones", {{0, 20}, {5, 3}, {22, 3}}, {0, 0, 1}},
      {"right to left", {{10, 2}, {0, 3}, {4, 3}}, {0, 1, 2}},
      {"one glyph", {{-3, 7}}, {0}},
      {"none", {}, {}},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<GlyphBitmap> bitmaps(c.glyphs.size());
    std::vector<PlacedGlyph> placed;
    for (std::size_t i = 0; i < c.glyphs.size(); ++i) {
      bitmaps[i].width = c.glyphs[i].second;
      bitmaps[i].rows = 3;
      placed.push_back({&bitmaps[i], c.glyphs[i].first, 0.0f});
    }
    EXPECT_EQ(FontFace::columnGroups(placed), c.groups);
  }
}

// Each group composed on its own and put side by side gives the pixels of the whole label
// composed at once, overlapping ink included.
TEST(FontFaceTest, GroupsComposedApartMakeTheWholeLabel) {
  const auto face = FontFace::openLabelFont();
  if (!face) GTEST_SKIP() << "no font on this machine";
  int grouped = 0;
  for (const std::string text : {"AVATAR Tj\xc3\xa4le", "ffi fj W.Y.", "e\xcc\x81\xcc\x81t\xc3\xa9",
                                 "Qy|g _/\\_", "D123456"}) {
    SCOPED_TRACE(text);
    const std::vector<PlacedGlyph> glyphs = face->layout(text, 18);
    const auto whole = FontFace::compose(glyphs, 4096);
    ASSERT_TRUE(whole);
    const std::vector<std::uint32_t> group = FontFace::columnGroups(glyphs);
    std::vector<std::uint8_t> pieces(whole->alpha.size(), 0);
    std::vector<int> owner(whole->alpha.size(), -1);
    const std::uint32_t groups =
        group.empty() ? 0 : *std::max_element(group.begin(), group.end()) + 1;
    for (std::uint32_t g = 0; g < groups; ++g) {
      std::vector<PlacedGlyph> members;
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        if (group[i] == g) members.push_back(glyphs[i]);
      }
      grouped += members.size() > 1;
      const auto image = FontFace::compose(members, 4096);
      ASSERT_TRUE(image);
      for (int row = 0; row < image->height; ++row) {
        for (int col = 0; col < image->width; ++col) {
          const std::size_t at =
              static_cast<std::size_t>(image->offsetY - whole->offsetY + row) * whole->width +
              static_cast<std::size_t>(image->offsetX - whole->offsetX + col);
          // No two groups reach the same pixel.
          ASSERT_EQ(owner[at], -1) << "groups " << owner[at] << " and " << g;
          owner[at] = static_cast<int>(g);
          pieces[at] = image->alpha[static_cast<std::size_t>(row) * image->width + col];
        }
      }
    }
    EXPECT_EQ(pieces, whole->alpha);
  }
  EXPECT_GT(grouped, 2);  // the texts do have glyphs that share columns
}

// The glyph of one character set on its own; null when the face draws it as it draws a
// character it has no glyph for.
const GlyphBitmap* glyphOf(FontFace& face, const std::string& character) {
  const auto glyphs = face.layout(character, 18);
  const auto missing = face.layout("\xee\x80\x80", 18);  // a private-use character
  if (glyphs.size() != 1) return nullptr;
  if (!missing.empty() && missing[0].glyph == glyphs[0].glyph) return nullptr;
  return glyphs[0].glyph;
}

// Names are drawn in the order they are read in: right-to-left letters from the right, numbers
// and Latin words inside them left to right.
TEST(FontFaceTest, NamesAreSetInTheOrderTheyAreSeen) {
  const auto face = FontFace::openLabelFont();
  if (!face) GTEST_SKIP() << "no font on this machine";
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, std::string>> leftOf;  // each first drawn left of second
  };
  const Case cases[] = {
      {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", {{"\xd7\x9d", "\xd7\x95"}, {"\xd7\x9c", "\xd7\xa9"}}},
      // A Latin name before a Hebrew one: the Latin first, the Hebrew read from its right.
      {"Tel Aviv \xd7\xaa\xd7\x9c \xd7\x90\xd7\x91\xd7\x99\xd7\x91",
       {{"T", "v"}, {"v", "\xd7\x90"}, {"\xd7\x90", "\xd7\xaa"}}},
      // A Hebrew name with a year: the year keeps its order, left of the name.
      {"\xd7\x97\xd7\x99\xd7\xa4\xd7\x94 2024",
       {{"2", "4"}, {"4", "\xd7\x97"}, {"\xd7\x94", "\xd7\x97"}}},
      // The same in Arabic, whose numbers follow other rules (they become Arabic numbers).
      {"\xd8\xb9\xd9\x85\xd9\x91\xd8\xa7\xd9\x86 2024", {{"2", "4"}, {"4", "\xd9\x86"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<PlacedGlyph> glyphs = face->layout(c.text, 18);
    const auto xOf = [&](const std::string& character) {
      const GlyphBitmap* glyph = glyphOf(*face, character);
      float x = -1e9f;
      for (const PlacedGlyph& p : glyphs) {
        if (p.glyph == glyph) x = p.x;
      }
      return x;
    };
    for (const auto& [left, right] : c.leftOf) {
      if (!glyphOf(*face, left) || !glyphOf(*face, right)) GTEST_SKIP() << "no Hebrew in the font";
      EXPECT_GT(xOf(left), -1e9f) << left;
      EXPECT_LT(xOf(left), xOf(right)) << left << " and " << right;
    }
    // Whole pixels, so the atlas can take the name, and ink inside the name's advance.
    ASSERT_TRUE(FontFace::compose(glyphs, 4096));
  }
}

// Arabic letters join: inside a word they take their joining forms, not the forms they have
// alone, and the word is read from the right.
TEST(FontFaceTest, ArabicLettersTakeTheirJoiningForms) {
  const auto face = FontFace::openLabelFont();
  if (!face) GTEST_SKIP() << "no font on this machine";
  const std::string seen = "\xd8\xb3", lam = "\xd9\x84", meem = "\xd9\x85";
  const GlyphBitmap* alone[] = {glyphOf(*face, seen), glyphOf(*face, lam)};
  if (!alone[0] || !alone[1]) GTEST_SKIP() << "no Arabic in the font";
  // Seen, lam, alef, meem: "peace".
  const std::vector<PlacedGlyph> word = face->layout(seen + lam + "\xd8\xa7" + meem, 18);
  ASSERT_FALSE(word.empty());
  for (const PlacedGlyph& p : word) {
    EXPECT_NE(p.glyph, alone[0]);
    EXPECT_NE(p.glyph, alone[1]);
  }
  // The final meem, which nothing joins to on its left here, keeps its form and is drawn first.
  EXPECT_EQ(word.front().glyph, glyphOf(*face, meem));
  ASSERT_TRUE(FontFace::compose(word, 4096));
}

// The shaper follows the face from one size to another (labels and the legend differ): a name
// set at 14 pixels after 18 is the name a fresh face sets at 14.
TEST(FontFaceTest, ShapedNamesFollowTheFaceSize) {
  const auto face = FontFace::openLabelFont();
  const auto fresh = FontFace::openLabelFont();
  if (!face || !fresh) GTEST_SKIP() << "no font on this machine";
  const std::string name = "\xd7\xaa\xd7\x9c \xd7\x90\xd7\x91\xd7\x99\xd7\x91 2024";
  face->layout(name, 18);
  const std::vector<PlacedGlyph> again = face->layout(name, 14);
  const std::vector<PlacedGlyph> expected = fresh->layout(name, 14);
  ASSERT_EQ(again.size(), expected.size());
  ASSERT_FALSE(again.empty());
  for (std::size_t i = 0; i < again.size(); ++i) {
    EXPECT_EQ(again[i].x, expected[i].x) << i;
    EXPECT_EQ(again[i].y, expected[i].y) << i;
    EXPECT_EQ(again[i].glyph->coverage, expected[i].glyph->coverage) << i;
  }
}

}  // namespace
}  // namespace flowmap
