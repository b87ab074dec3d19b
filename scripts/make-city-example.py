#!/usr/bin/env python3
"""Writes examples/city_trips_from_hall.flm: a made-up city-scale map, bike trips from a
city hall to 200 stops around it, in longitude and latitude, about 0.1 degrees across.

Everything in it is invented (the town, the stops, their names and the counts); a fixed seed
makes the same file every time:

       scripts/make-city-example.py > examples/city_trips_from_hall.flm
"""
import math
import random

HALL = (10.2, 50.1)  # a made-up town hall; x = longitude, y = latitude
STOPS = 200
FIRST = ["Mill", "Linden", "Castle", "River", "Church", "Market", "Garden", "Bridge", "Station",
         "Oak", "Meadow", "School", "Harbour", "Hill", "Brewery", "Tannery", "Rose", "Chestnut",
         "Baker", "Weaver"]
SECOND = ["Lane", "Square", "Gate", "Road", "Corner", "Yard", "Park", "Row", "Steps", "Green"]


def main():
    rng = random.Random(25)
    print("# Bike trips from the town hall of a made-up town to 200 stops around it, one day.")
    print("# Everything is invented; made by scripts/make-city-example.py.")
    print("# x = longitude, y = latitude; the stops lie within about 0.05 degrees of the hall.")
    print("Town Hall, %.5f, %.5f" % HALL)
    names = [f"{a} {b}" for a in FIRST for b in SECOND]
    rng.shuffle(names)
    for name in names[:STOPS]:
        # Denser near the centre; a degree of longitude is shorter than one of latitude here.
        distance = 0.05 * math.sqrt(rng.random())
        angle = rng.uniform(0.0, 2.0 * math.pi)
        x = HALL[0] + distance * math.cos(angle) / math.cos(math.radians(HALL[1]))
        y = HALL[1] + distance * math.sin(angle)
        trips = max(1, round(rng.lognormvariate(2.5, 0.9) * (1.0 - 12.0 * distance)))
        print(f"{name}, {x:.5f}, {y:.5f}, {trips}")


if __name__ == "__main__":
    main()
