# Builds this tree's photo import benchmark against an earlier tree, so that
# both run the same benchmark source, each with its own libraries. Given to
# the earlier tree's Release configuration (the earlier tree untouched):
#
#   cmake -S <earlier tree> -B <earlier tree>/build/bench -G Ninja \
#     -DCMAKE_BUILD_TYPE=Release -DKIOSK_BUILD_BENCH=ON \
#     -DCMAKE_PROJECT_INCLUDE=<this tree>/bench/PairBefore.cmake
#   cmake --build <earlier tree>/build/bench --target bench_photo_import_before
#
# The target takes the earlier tree's link libraries and include folders of
# its own bench_photo_import, once the whole tree is configured.
set(KIOSK_BENCH_PAIR_SOURCE ${CMAKE_CURRENT_LIST_DIR}/bench_photo_import.cpp)
function(kiosk_bench_pair_before)
  if(NOT TARGET bench_photo_import)
    message(FATAL_ERROR "PairBefore.cmake: the earlier tree has no bench_photo_import (configure with -DKIOSK_BUILD_BENCH=ON)")
  endif()
  # The imported targets the benchmarks' folder found, found here again.
  find_package(benchmark REQUIRED)
  find_package(Qt6 REQUIRED COMPONENTS Core Widgets)
  add_executable(bench_photo_import_before ${KIOSK_BENCH_PAIR_SOURCE})
  get_target_property(_libs bench_photo_import LINK_LIBRARIES)
  get_target_property(_dirs bench_photo_import INCLUDE_DIRECTORIES)
  target_link_libraries(bench_photo_import_before PRIVATE ${_libs})
  target_include_directories(bench_photo_import_before PRIVATE ${_dirs})
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kiosk_bench_pair_before)
