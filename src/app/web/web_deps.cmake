# The libraries of the browser build, as targets of the names the desktop build gets from
# find_package. KERB_WEB_DEPS is the folder scripts/web-build fills: src/ holds the sources of
# SDL2 and Bullet from Debian's source packages, include/ the machine's header-only libraries
# one folder each (never the whole of /usr/include: its C library headers are the machine's).
#
# SDL2 and Bullet are compiled here, as part of the game's own build, rather than by their own
# CMake projects: under emscripten every configure check is a run of emcc, and SDL's configure
# alone spends minutes on checks whose answers its shipped emscripten configuration already
# holds. Only what the game links is compiled: Bullet's three libraries, SDL's subsystems.
set(KERB_WEB_DEPS "" CACHE PATH "Folder of the browser build's libraries (scripts/web-build makes it)")
file(GLOB _sdl_dir LIST_DIRECTORIES true "${KERB_WEB_DEPS}/src/SDL2-*")
file(GLOB _bullet_dir LIST_DIRECTORIES true "${KERB_WEB_DEPS}/src/bullet3-*")
if(NOT _sdl_dir OR NOT _bullet_dir OR NOT IS_DIRECTORY "${KERB_WEB_DEPS}/include")
  message(FATAL_ERROR "The browser build needs KERB_WEB_DEPS, the folder scripts/web-build makes; build it with scripts/web-build")
endif()
set(_web_inc ${KERB_WEB_DEPS}/include)

add_library(kerb_web_headers INTERFACE)
target_include_directories(kerb_web_headers SYSTEM INTERFACE ${_web_inc})
# What emscripten 3.1.6's libc++ 13 lacks of the C++20 library the game uses, ahead of it.
include_directories(BEFORE SYSTEM ${CMAKE_CURRENT_LIST_DIR}/compat)
# Clang 14 finds libc++ 13's coroutines under std::experimental (compat/coroutine) and says
# at every coroutine that LLVM 15 will not: true, and nothing to do about it on this libc++.
add_compile_options(-Wno-deprecated-experimental-coroutine)
# fmt as headers only: Debian ships no fmt built for the browser.
add_library(fmt::fmt ALIAS kerb_web_headers)
add_library(glm::glm ALIAS kerb_web_headers)
add_library(nlohmann_json::nlohmann_json ALIAS kerb_web_headers)
target_compile_definitions(kerb_web_headers INTERFACE FMT_HEADER_ONLY=1)
# Built without threads: nothing of the game starts one in the browser.
add_library(Threads::Threads INTERFACE IMPORTED)

add_library(kerb_web_stb INTERFACE)
target_include_directories(kerb_web_stb SYSTEM INTERFACE ${_web_inc}/stb)

# Bullet: LinearMath, BulletCollision, BulletDynamics, as Debian's libbullet-dev has them.
set(_bt ${_bullet_dir}/src)
file(GLOB_RECURSE _bullet_sources CONFIGURE_DEPENDS ${_bt}/LinearMath/*.cpp ${_bt}/BulletCollision/*.cpp ${_bt}/BulletDynamics/*.cpp)
# Less what the game never links (GImpact meshes, Featherstone bodies, the MLCP solvers, the
# character controller): a fifth less to compile on CI's two cores. Not batched like the
# game's sources: Bullet's files define macros of the same name with different values.
list(FILTER _bullet_sources EXCLUDE REGEX "/(Gimpact|Featherstone|MLCPSolvers|Character)/")
add_library(kerb_web_bullet STATIC ${_bullet_sources})
target_include_directories(kerb_web_bullet SYSTEM PUBLIC ${_bt})
target_compile_options(kerb_web_bullet PRIVATE -w)
set(BULLET_INCLUDE_DIRS ${_bt})
set(BULLET_LIBRARIES kerb_web_bullet)

# SDL2: video (the WebGL context, keys, mouse, touch), events, audio (Web Audio) and the
# rest of its core, with the emscripten drivers; sdl/SDL_config.h says what is left out.
set(_sdl ${_sdl_dir}/src)
set(_sdl_sources)
foreach(d . atomic audio audio/emscripten cpuinfo dynapi events file filesystem/emscripten haptic haptic/dummy
          joystick joystick/emscripten libm loadso/dlopen locale locale/emscripten misc misc/emscripten power power/emscripten
          render sensor sensor/dummy stdlib thread thread/generic timer timer/unix video video/emscripten video/yuv2rgb)
  file(GLOB _c CONFIGURE_DEPENDS ${_sdl}/${d}/*.c)
  list(APPEND _sdl_sources ${_c})
endforeach()
list(APPEND _sdl_sources ${_sdl}/hidapi/SDL_hidapi.c)
add_library(kerb_web_sdl2 STATIC ${_sdl_sources})
target_include_directories(kerb_web_sdl2 BEFORE PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sdl)
target_include_directories(kerb_web_sdl2 SYSTEM PUBLIC ${_sdl_dir}/include)
target_compile_options(kerb_web_sdl2 PRIVATE -w)

# The game catches exceptions at its boundaries (a scene file that is not JSON): emscripten
# must compile them in, as it does not by default. WebAssembly's own exceptions, not
# emscripten's JavaScript ones: those send every call that may unwind through a JavaScript
# trampoline (invoke_*), which cost the browser's start about a fifth of its time. Debian's
# emscripten ships its C++ libraries built for them (libc++-except).
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# The game's own sources (everything defined after this point) compile in batches: they share
# heavy headers (the engine, JSON, fmt as headers only), which the browser build then parses a
# sixteenth as often, for a build that runs in CI on two cores. SDL and Bullet above are not
# batched: their C files share static names.
set(CMAKE_UNITY_BUILD ON)
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)

