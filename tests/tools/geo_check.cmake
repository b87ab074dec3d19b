# flowmap-import makes a map from the fixture tables; flowmap-export draws it in a projection
# over the bundled world basemap. Checks exit statuses, messages and the files made.
# Variables: IMPORTER, EXPORTER, FIXTURES, OUT_DIR, XMLLINT (may be empty), WITH_PNG (ON/OFF).
file(MAKE_DIRECTORY ${OUT_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/expect_run.cmake)

set(map ${OUT_DIR}/somalia.flm)
expect_run(0 "skipped 1 flow from a place to itself and 2 flows of 0 or below"
           ${IMPORTER} ${FIXTURES}/locations.csv ${FIXTURES}/flows.csv --origin SOM -o ${map})
file(READ ${map} text)
if(NOT text MATCHES "^# made by flowmap-import from .*locations.csv and .*flows.csv\n")
  message(FATAL_ERROR "the map does not name its tables: ${text}")
endif()
if(NOT text MATCHES "\nNairobi Kenya, 36.82, -1.29, 125\n")
  message(FATAL_ERROR "summed flow missing: ${text}")
endif()

# Errors: exit status 1, the file and the line named.
expect_run(1 "locations.csv: unknown origin 'XYZ'"
           ${IMPORTER} ${FIXTURES}/locations.csv ${FIXTURES}/flows.csv --origin XYZ)
expect_run(1 "flows_bad_count.csv:3: count 'lots' is not a number"
           ${IMPORTER} ${FIXTURES}/locations_lines.csv ${FIXTURES}/flows_bad_count.csv --origin A)
expect_run(2 "unknown direction 'sideways'"
           ${IMPORTER} ${FIXTURES}/locations.csv ${FIXTURES}/flows.csv --origin SOM
           --direction sideways)
expect_run(1 "broken_basemap.json: cannot be read as a basemap"
           ${EXPORTER} --basemap ${FIXTURES}/broken_basemap.json -o ${OUT_DIR}/broken.svg ${map})

# JSON in the projection says which; the SVG has the basemap under everything else.
expect_run(0 "" ${EXPORTER} --projection equal-earth -o ${OUT_DIR}/map.json ${map})
file(READ ${OUT_DIR}/map.json json)
string(JSON projection GET "${json}" projection)
if(NOT projection MATCHES "^\\+proj=eqearth \\+lon_0=45.34")
  message(FATAL_ERROR "JSON projection is '${projection}'")
endif()
expect_run(0 "" ${EXPORTER} --projection equal-earth --basemap world -o ${OUT_DIR}/map.svg ${map})
file(READ ${OUT_DIR}/map.svg svg)
string(FIND "${svg}" "<g id=\"basemap\"" basemapAt)
string(FIND "${svg}" "<g id=\"boxes\"" boxesAt)
if(basemapAt LESS 0 OR NOT basemapAt LESS boxesAt)
  message(FATAL_ERROR "SVG basemap at ${basemapAt}, boxes at ${boxesAt}")
endif()
if(XMLLINT)
  expect_run(0 "" ${XMLLINT} --noout ${OUT_DIR}/map.svg)
endif()
if(WITH_PNG)
  expect_run(0 "" ${EXPORTER} --projection albers-us --basemap us-states --size 320x240
             -o ${OUT_DIR}/map.png ${map})
endif()
