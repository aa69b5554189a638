# Precompiled headers: the standard library, the logging library and the platform's
# most used headers are parsed once per library (and once for all the test programs)
# instead of once per source file. Off with -DZV_PCH=OFF, to check that every file
# includes what it uses.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(zv_pch_default ON)
else()
  set(zv_pch_default OFF)
endif()
option(ZV_PCH "Precompile the common headers" ${zv_pch_default})

set(ZV_PCH_HEADERS
  <algorithm> <any> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio>
  <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional> <limits> <map>
  <memory> <mutex> <optional> <random> <set> <sstream> <string> <string_view>
  <thread> <unordered_map> <unordered_set> <utility> <variant> <vector>
  <spdlog/common.h> <spdlog/fmt/fmt.h> <spdlog/formatter.h>
  "${CMAKE_SOURCE_DIR}/Platform/Foundation/Log.h"
  "${CMAKE_SOURCE_DIR}/Platform/Foundation/Value.h")

# Gives TARGET the common precompiled header.
function(zv_precompile target)
  if(ZV_PCH)
    target_precompile_headers(${target} PRIVATE ${ZV_PCH_HEADERS} ${ARGN})
  endif()
endfunction()
