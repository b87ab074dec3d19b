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

}  // namespace
}  // namespace flowmap
