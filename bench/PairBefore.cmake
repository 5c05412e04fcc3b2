# Builds this tree's photo import and picture bomb benchmarks against an
# earlier tree, so that both run the same benchmark source, each with its
# own libraries. Given to the earlier tree's Release configuration (the
# earlier tree untouched):
#
#   cmake -S <earlier tree> -B <earlier tree>/build/bench -G Ninja \
#     -DCMAKE_BUILD_TYPE=Release -DKIOSK_BUILD_BENCH=ON \
#     -DCMAKE_PROJECT_INCLUDE=<this tree>/bench/PairBefore.cmake
#   cmake --build <earlier tree>/build/bench --target bench_photo_import_before
#   cmake --build <earlier tree>/build/bench --target bench_picture_bomb_before
#
# The photo import target takes the earlier tree's link libraries and
# include folders of its own bench_photo_import, once the whole tree is
# configured. The picture bomb's earlier side only reads a file as a child
# (KIOSK_BENCH_BEFORE), through the earlier tree's codec.
set(KIOSK_BENCH_PAIR_SOURCE ${CMAKE_CURRENT_LIST_DIR}/bench_photo_import.cpp)
set(KIOSK_BENCH_BOMB_SOURCE ${CMAKE_CURRENT_LIST_DIR}/bench_picture_bomb.cpp)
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
  find_package(JPEG REQUIRED)
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  add_executable(bench_picture_bomb_before ${KIOSK_BENCH_BOMB_SOURCE})
  target_compile_definitions(bench_picture_bomb_before PRIVATE KIOSK_BENCH_BEFORE)
  target_link_libraries(bench_picture_bomb_before PRIVATE kiosk_order Qt6::Gui JPEG::JPEG)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kiosk_bench_pair_before)
