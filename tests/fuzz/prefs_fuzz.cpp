// Save reader: any bytes in the save file load as a store or as a damaged file, never a crash;
// a store that loads saves and loads back the same. Built twice: KERB_FUZZ_SEALED wraps the
// input in a valid header and checksum, so the records themselves are explored.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "engine/log.hpp"
#include "engine/prefs.hpp"

namespace {

const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("kerb-fuzz-prefs-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    static const bool cleaned_at_exit = std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(scratch(), ec);
    }) == 0;
    (void)cleaned_at_exit;
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
#ifdef KERB_FUZZ_SEALED
    bytes = "KERBPREFS 1\n" + bytes;
    const std::uint64_t sum = kerb::prefs_checksum(bytes);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((sum >> (8 * i)) & 0xffu));
#endif
    std::error_code ec;
    std::filesystem::remove_all(scratch(), ec);
    std::filesystem::create_directories(scratch(), ec);
    const auto file = scratch() / "prefs.dat";
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    kerb::Log log;
    std::map<std::string, kerb::Prefs::Value> loaded;
    {
        kerb::Prefs prefs(log);
        prefs.open(file);
        loaded = prefs.entries();
        if (loaded.empty()) return 0;
        prefs.set_int("\x01fuzz", 1);  // something to save
        prefs.delete_key("\x01fuzz");
        prefs.delete_all();
        for (const auto& [key, value] : loaded) {
            if (const auto* i = std::get_if<std::int32_t>(&value)) prefs.set_int(key, *i);
            else if (const auto* f = std::get_if<float>(&value)) prefs.set_float(key, *f);
            else prefs.set_string(key, std::get<std::string>(value));
        }
        if (!prefs.save()) std::abort();
    }
    kerb::Prefs again(log);
    again.open(file);
    const auto reread = again.entries();
    if (reread.size() != loaded.size()) std::abort();
    for (const auto& [key, value] : loaded) {
        const auto it = reread.find(key);
        if (it == reread.end() || it->second.index() != value.index()) std::abort();
        // Floats compare by bit pattern: a NaN must come back as the same NaN.
        if (const auto* f = std::get_if<float>(&value)) {
            if (std::bit_cast<std::uint32_t>(*f) != std::bit_cast<std::uint32_t>(std::get<float>(it->second))) std::abort();
        } else if (it->second != value) {
            std::abort();
        }
    }
    return 0;
}
