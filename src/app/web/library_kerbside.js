// JavaScript library functions the game's C and C++ code needs linked in. SDL's sound driver
// calls emscripten's autoResumeAudioContext and dynCall from its inline JavaScript, where the
// linker cannot see them; this function depends on both, and web_main.cpp calls it once.
mergeInto(LibraryManager.library, {
  kerb_web_link_sdl_helpers__deps: ["$autoResumeAudioContext", "$dynCall"],
  kerb_web_link_sdl_helpers: function () {},
});
