/* SDL's own configuration for emscripten, less what the game never uses in a browser: SDL's
   2-D render API and the disk and dummy sound drivers. Found before SDL's include folder, so
   SDL builds with no configure step at all (each of its hundreds of checks is an emcc run). */
#ifndef KERB_WEB_SDL_CONFIG_H
#define KERB_WEB_SDL_CONFIG_H

#include "SDL_config_emscripten.h"

#undef SDL_VIDEO_RENDER_OGL_ES2
#define SDL_RENDER_DISABLED 1
#undef SDL_AUDIO_DRIVER_DISK
#undef SDL_AUDIO_DRIVER_DUMMY

#endif
