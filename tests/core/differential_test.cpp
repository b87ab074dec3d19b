// The real passes against the literal reference in tests/reference, on generated maps that
// stress the tie rules: grids, duplicate positions, rings around the source, chains.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "data/data_set.h"
#include "layout/pipeline.h"
#include "render/json_writer.h"
#include "tests/reference/literal_layout.h"

namespace flowmap {
namespace {

struct Place {
  float x, y, flow;
};

std::string number(float v) {
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
}

std::string flmText(Place source, const std::vector<Place>& places, bool routing) {
  std::string text = routing ? "e1\n" : "# no routing\n";
  text += "Src, " + number(source.x) + ", " + number(source.y) + "\n";
  for (std::size_t i = 0; i < places.size(); ++i) {
    const Place& p = places[i];
    text += "D" + std::to_string(i) + ", " + number(p.x) + ", " + number(p.y) + ", " +
            number(p.flow) + "\n";
  }
  return text;
}

std::string layoutJson(const std::string& text, bool literal) {
  DataSet data;
  const auto error = data.loadFromText(text, "generated.flm");
  EXPECT_FALSE(error);
  if (error) return {};
  FlowNode* root = literal ? reference::layoutDataSet(data) : layoutDataSet(data);
  std::string json;
  EXPECT_FALSE(writeLayoutJson(json, data, root, Scene{}));
  return json;
}

using Generator = std::function<std::vector<Place>(std::mt19937&, int n, Place& source)>;

float uniform(std::mt19937& rng, float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng);
}
float flowOf(std::mt19937& rng) { return static_cast<float>(1 + rng() % 1000); }

const std::pair<const char*, Generator> kGenerators[] = {
    {"uniform",
     [](std::mt19937& rng, int n, Place& source) {
       source = {uniform(rng, 0, 100), uniform(rng, 0, 100), 0};
       std::vector<Place> out;
       for (int i = 0; i < n; ++i) out.push_back({uniform(rng, 0, 100), uniform(rng, 0, 100), flowOf(rng)});
       return out;
     }},
    {"grid ties",
     [](std::mt19937& rng, int n, Place& source) {
       source = {static_cast<float>(rng() % 12), static_cast<float>(rng() % 12), 0};
       std::vector<Place> out;
       for (int i = 0; i < n; ++i) {
         out.push_back({static_cast<float>(rng() % 12) * 3, static_cast<float>(rng() % 12) * 3,
                        flowOf(rng)});
       }
       return out;
     }},
    {"duplicates",
     [](std::mt19937& rng, int n, Place& source) {
       source = {5, 5, 0};
       const Place spots[] = {{0, 0, 0}, {10, 0, 0}, {5, 5, 0}, {0, 10, 0}, {7.5f, 2.5f, 0}};
       std::vector<Place> out;
       for (int i = 0; i < n; ++i) {
         Place p = spots[rng() % 5];
         p.flow = flowOf(rng);
         out.push_back(p);
       }
       return out;
     }},
    {"ring",
     [](std::mt19937& rng, int n, Place& source) {
       source = {0, 0, 0};
       std::vector<Place> out;
       for (int i = 0; i < n; ++i) {
         const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
         const float radius = 20.0f + static_cast<float>(rng() % 3);
         out.push_back({radius * std::cos(angle), radius * std::sin(angle), flowOf(rng)});
       }
       return out;
     }},
    {"chain",
     [](std::mt19937& rng, int n, Place& source) {
       source = {-3, 0.5f, 0};
       std::vector<Place> out;
       for (int i = 0; i < n; ++i) {
         const auto k = static_cast<float>(i);
         out.push_back({k * (k + 1) * 0.5f, static_cast<float>(rng() % 2), flowOf(rng)});
       }
       return out;
     }},
    {"zero and negative flows",
     [](std::mt19937& rng, int n, Place& source) {
       source = {50, 50, 0};
       std::vector<Place> out;
       for (int i = 0; i < n; ++i) {
         const float flows[] = {0.0f, 0.0f, -2.0f, 5.0f};
         out.push_back({uniform(rng, 0, 100), uniform(rng, 0, 100), flows[rng() % 4]});
       }
       return out;
     }},
};

TEST(DifferentialTest, LayoutMatchesTheLiteralPassesBitForBit) {
  for (const auto& [name, generate] : kGenerators) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
      std::mt19937 rng(seed * 7919u);
      const int n = 2 + static_cast<int>(rng() % 150);
      Place source{};
      const std::vector<Place> places = generate(rng, n, source);
      for (bool routing : {false, true}) {
        const std::string text = flmText(source, places, routing);
        ASSERT_EQ(layoutJson(text, false), layoutJson(text, true))
            << name << " seed " << seed << " n " << n << " routing " << routing;
      }
    }
  }
}

TEST(DifferentialTest, RealMapsMatchTheLiteralPasses) {
  for (const char* file : {"/us_states_from_CA.flm", "/world_refugees_from_SOM_2009.flm",
                           "/us_flights_from_ATL.flm"}) {
    std::ifstream in(std::string(FLOWMAP_EXAMPLES_DIR) + file, std::ios::binary | std::ios::ate);
    std::string content(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_FALSE(content.empty()) << file;
    for (const char* routing : {"", "e1\n"}) {
      const std::string text = routing + content;
      EXPECT_EQ(layoutJson(text, false), layoutJson(text, true)) << file << " " << routing;
    }
  }
}

}  // namespace
}  // namespace flowmap
