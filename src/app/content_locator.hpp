#pragma once
// Where the game's content is. The program finds it from its own location, so a game that was
// installed, copied whole or left in its build tree plays without any path of the machine that
// built it:
//
//   build/kerbside                  build/content            (a link to the checkout's content)
//   Kerbside/kerbside               Kerbside/content         (a game folder copied whole)
//   PREFIX/bin/kerbside             PREFIX/share/kerbside    (installed)

#include <filesystem>
#include <string_view>
#include <vector>

namespace kerb {

/// The program file named by `argv0` the way a shell found it: a name holding a slash is taken
/// relative to `cwd`; a bare name is looked for in `path_list` (colon-separated folders, an
/// empty entry meaning `cwd`), and the first executable regular file wins. Symbolic links are
/// followed to the real file. Empty when nothing is found.
std::filesystem::path resolve_program(std::string_view argv0, std::string_view path_list, const std::filesystem::path& cwd);

/// Where an installed game keeps its content, relative to the program's folder
/// ("../share/kerbside" with the usual install folders).
std::filesystem::path installed_content_dir();

/// The folders that may hold the content of a program in `program_dir`, in the order they are
/// tried: `content/` beside the program, then the installed location. None for an empty
/// `program_dir` (a program that cannot tell where it is).
std::vector<std::filesystem::path> content_candidates(const std::filesystem::path& program_dir);

/// The first of `content_candidates(program_dir)` that holds the build's scene list
/// (build.json); empty when none does.
std::filesystem::path find_content_dir(const std::filesystem::path& program_dir);

}  // namespace kerb
