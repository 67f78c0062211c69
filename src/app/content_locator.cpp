/*
 * Finds the program's real file from its command name, then the content folder from the program's
 * folder. File checks use error codes, so a missing or unreadable path counts as not found instead
 * of throwing.
 */
#include "app/content_locator.hpp"

#include <unistd.h>

namespace kerb {

namespace {

bool executable_file(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// Falls back to tidying the path as text when the links cannot be resolved.
std::filesystem::path real_file(const std::filesystem::path& p) {
    std::error_code ec;
    auto real = std::filesystem::canonical(p, ec);
    return ec ? p.lexically_normal() : real;
}

}  // namespace

std::filesystem::path resolve_program(std::string_view argv0, std::string_view path_list, const std::filesystem::path& cwd) {
    if (argv0.empty()) return {};
    if (argv0.find('/') != std::string_view::npos) {
        // An absolute argv0 replaces cwd in this join.
        const auto p = cwd / std::filesystem::path(argv0);
        return executable_file(p) ? real_file(p) : std::filesystem::path{};
    }
    // The list "/a::/b" tries /a, cwd, then /b; an empty list still makes one pass, with cwd.
    while (true) {
        const auto colon = path_list.find(':');
        const std::string_view entry = path_list.substr(0, colon);
        const auto p = (entry.empty() ? cwd : cwd / std::filesystem::path(entry)) / std::filesystem::path(argv0);
        if (executable_file(p)) return real_file(p);
        if (colon == std::string_view::npos) return {};
        path_list.remove_prefix(colon + 1);
    }
}

std::filesystem::path installed_content_dir() { return KERB_CONTENT_FROM_BIN; }

std::vector<std::filesystem::path> content_candidates(const std::filesystem::path& program_dir) {
    // Not knowing where the program is, any folder named here would be a guess.
    if (program_dir.empty()) return {};
    return {program_dir / "content", (program_dir / installed_content_dir()).lexically_normal()};
}

std::filesystem::path find_content_dir(const std::filesystem::path& program_dir) {
    for (const auto& dir : content_candidates(program_dir)) {
        // A candidate that cannot be examined is passed over and the next one tried.
        std::error_code ec;
        if (std::filesystem::is_regular_file(dir / "build.json", ec)) return dir;
    }
    return {};
}

}  // namespace kerb
