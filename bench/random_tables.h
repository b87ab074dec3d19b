#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// An origin-destination table written once into a temporary folder: places with random
// positions and quoted names ("P0", "P1", …), and flows between random places with counts
// from 1 to 5000. Some places are over-weighted so that they send a few thousand rows
// (repeated pairs included): a heavy source takes every period-th row, starting at offset.
struct RandomTables {
  struct Heavy {
    int period;
    int offset;
    int place;
  };

  std::filesystem::path directory;
  std::string locations;
  std::string flows;

  RandomTables(const std::string& tag, int places, int rows, const std::vector<Heavy>& heavy) {
    directory = std::filesystem::temp_directory_path() /
                ("flowmap_" + tag + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    locations = (directory / "locations.csv").string();
    flows = (directory / "flows.csv").string();
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> lon(-180.0, 180.0), lat(-60.0, 75.0);
    std::ofstream placeRows(locations);
    placeRows << "id,name,lat,lon\n";
    for (int i = 0; i < places; ++i) {
      placeRows << "P" << i << ",\"Place " << i << ", Region\"," << lat(random) << ","
                << lon(random) << "\n";
    }
    std::uniform_int_distribution<int> place(0, places - 1);
    std::uniform_int_distribution<int> count(1, 5000);
    std::ofstream flowRows(flows);
    flowRows << "origin,dest,count\n";
    for (int i = 0; i < rows; ++i) {
      int origin = -1;
      for (const Heavy& h : heavy) {
        if (i % h.period == h.offset) origin = h.place;
      }
      if (origin < 0) origin = place(random);
      flowRows << "P" << origin << ",P" << place(random) << "," << count(random) << "\n";
    }
  }
  ~RandomTables() { std::filesystem::remove_all(directory); }
  RandomTables(const RandomTables&) = delete;
  RandomTables& operator=(const RandomTables&) = delete;
};
