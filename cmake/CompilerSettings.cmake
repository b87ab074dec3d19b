# Warnings and floating-point rules shared by every target, linked privately.
add_library(flowmap_warnings INTERFACE)
target_compile_options(flowmap_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Wnon-virtual-dtor
  -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion
  -Wformat=2 -Wimplicit-fallthrough)

# The layout is specified in single precision, operation by operation; fused multiply-adds
# or excess precision would change bits from one CPU to the next.
add_library(flowmap_fp INTERFACE)
target_compile_options(flowmap_fp INTERFACE -ffp-contract=off -fno-fast-math)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  target_compile_options(flowmap_fp INTERFACE -msse2 -mfpmath=sse)
endif()

if(FLOWMAP_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
