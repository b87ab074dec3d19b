#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <zlib.h>

#include "data/data_set.h"
#include "export/html_writer.h"
#include "layout/pipeline.h"
#include "scene/open_map.h"
#include "scene/place_symbols.h"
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

// The page's data as its script reads it: base64, then inflated.
std::string pageData(const std::string& html) {
  const std::string open = "id=\"flowmap-data\">";
  const std::size_t start = html.find(open) + open.size();
  const std::string text = html.substr(start, html.find('<', start) - start);
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<unsigned char> packed;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::size_t v = digits.find(c);
    if (v == std::string::npos) break;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      packed.push_back(static_cast<unsigned char>((bits >> count) & 0xff));
    }
  }
  std::string data(1 << 20, '\0');
  uLongf size = data.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(data.data()), &size, packed.data(), packed.size()),
            Z_OK);
  data.resize(size);
  return data;
}

// Twelve places close together make one group: the page carries its circle, flagged as a
// group, and for its tooltip its ten largest members and how many it stands for.
TEST(HtmlPage, CarriesPlaceSymbolsAndTheMembersOfGroups) {
  std::string text = "Src, 0, 0\nC, -10, 0, 1\nD, 0, 10, 1\n";
  for (int i = 0; i < 12; ++i) {
    text += "P" + std::to_string(i) + ", 10, 0.0" + std::to_string(i % 10) + ", " +
            std::to_string(20 + i) + "\n";
  }
  const OpenOptions options = [] {
    OpenOptions o;
    o.merge = OpenOptions::Merge{24.0f, [](const LaidOutMap& places) {
                                   ViewState view;
                                   view.viewWidth = view.viewHeight = 1000;
                                   centreOnExtents(view, places.data.minCorner(),
                                                   places.data.maxCorner());
                                   return view;
                                 }};
    return o;
  }();
  const OpenedMap opened = openMapFromText(text, "m.flm", options);
  ASSERT_TRUE(opened.map);
  const LaidOutMap& map = *opened.map;
  ASSERT_TRUE(map.merge);
  const Scene scene = buildScene(map.root, SceneOptions{});
  const std::vector<PlaceSymbol> symbols = buildSymbols(map);
  std::size_t group = scene.labels.size();
  for (std::size_t i = 0; i < scene.labels.size(); ++i) {
    if (scene.labels[i].text == "P11 + 11") group = i;
  }
  ASSERT_LT(group, scene.labels.size());

  HtmlPage page;
  page.box = {-11.0f, 11.0f, 11.0f, -11.0f};
  page.columns.push_back({"", &scene, map.root, {}, {}, "{}", map.merge.get()});
  page.columns[0].overlays.symbols = &symbols;
  std::string html;
  TextSink sink(html);
  writeHtml(sink, page);
  const std::string data = pageData(html);
  // The group holds the largest flow, so its circle comes first, at the largest radius.
  const std::size_t at = data.find("\"symbols\":[");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(data.find(",12,1,", at), std::string::npos) << data.substr(at, 80);
  EXPECT_NE(data.find("\"members\":[[" + std::to_string(group) + ",12,"), std::string::npos);
  EXPECT_NE(data.find("\"P2\""), std::string::npos);
  EXPECT_EQ(data.find("\"P1\""), std::string::npos) << "the eleventh largest is not listed";
  EXPECT_NE(data.find("\"symbolFill\":"), std::string::npos);
}

}  // namespace
}  // namespace flowmap
