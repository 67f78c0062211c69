#pragma once
// The OpenGL API the player draws with: libepoxy's loader on the desktop; in the browser,
// emscripten's OpenGL ES 3.0 headers, which it maps onto WebGL 2. The renderer keeps to what
// both have.

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif
