#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "data/data_set.h"
#include "export/html_writer.h"
#include "layout/pipeline.h"
#include "scene/scene_builder.h"

namespace flowmap {
namespace {

double distanceToSegment(Vec2 p, Vec2 a, Vec2 b) {
  const double px = p.x, py = p.y, ax = a.x, ay = a.y;
  const double dx = static_cast<double>(b.x) - ax, dy = static_cast<double>(b.y) - ay;
  const double length = dx * dx + dy * dy;
  const double t =
      length > 0.0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length, 0.0, 1.0) : 0.0;
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Every point dropped lies within the tolerance of the line kept between its neighbours that
// were kept, and the ends stay.
TEST(HtmlBasemap, SimplifyingMovesNoPointFurtherThanTheTolerance) {
  std::mt19937 random(26);
  std::uniform_real_distribution<float> step(-1.0f, 1.0f);
  std::vector<Vec2> line{{0.0f, 0.0f}};
  for (int i = 0; i < 2000; ++i) {
    line.push_back({line.back().x + 0.1f + std::fabs(step(random)), line.back().y + step(random)});
  }
  for (const double tolerance : {0.0, 0.05, 0.5, 3.0}) {
    const std::vector<Vec2> kept = simplifyLine(line, tolerance);
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(kept.front(), line.front());
    EXPECT_EQ(kept.back(), line.back());
    if (tolerance == 0.0) {
      EXPECT_EQ(kept.size(), line.size());
    }
    if (tolerance >= 0.5) {
      EXPECT_LT(kept.size(), line.size() / 2);
    }
    // The line only moves right, so each point lies between two kept ones in order.
    std::size_t k = 0;
    for (const Vec2 p : line) {
      while (k + 1 < kept.size() && kept[k + 1].x < p.x) ++k;
      const Vec2 a = kept[k], b = kept[std::min(k + 1, kept.size() - 1)];
      EXPECT_LE(distanceToSegment(p, a, b), tolerance + 1e-4);
    }
  }
}

// The page's text: title and names escaped where they stand in HTML, the flows as a table
// with a row per destination, nothing that names a place on the network, and the script.
TEST(HtmlPage, WritesItsTextEscapedAndNothingThatLoads) {
  DataSet data;
  ASSERT_FALSE(data.loadFromText(
      "Source, 0, 0\nA <b>&amp</b>, 3, 4, 12.5\n</script><script>x, -3, 1, 3\n", "m.flm"));
  const FlowNode* root = layoutDataSet(data);
  const Scene scene = buildScene(root, SceneOptions{});
  HtmlPage page;
  page.title = "Flows & <more>";
  page.description = "About \"them\"";
  page.box = {-5.0f, 5.0f, 5.0f, -5.0f};
  page.columns.push_back({"", &scene, root, {}, {0, 1, 2}, "{}"});
  std::string html;
  TextSink sink(html);
  writeHtml(sink, page);
  EXPECT_NE(html.find("<title>Flows &amp; &lt;more&gt;</title>"), std::string::npos);
  EXPECT_NE(html.find("About &quot;them&quot;"), std::string::npos);
  EXPECT_NE(html.find("<tr><th scope=\"row\">A &lt;b&gt;&amp;amp&lt;/b&gt;</th><td>12.5</td>"
                      "<td>80.6%</td></tr>"),
            std::string::npos);
  EXPECT_EQ(html.find("</script><script>x"), std::string::npos);
  EXPECT_EQ(html.find("http:"), std::string::npos);
  EXPECT_EQ(html.find("https:"), std::string::npos);
  EXPECT_EQ(html.find(" src="), std::string::npos);
  EXPECT_NE(html.find("DecompressionStream"), std::string::npos);
  EXPECT_TRUE(html.ends_with("</html>\n"));
}

}  // namespace
}  // namespace flowmap
