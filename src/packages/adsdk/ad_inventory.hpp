#pragma once
// The house-ad inventory the simulated ads network serves from, read from a data file
// (content/ads.json). There is no ad network on a desktop or in CI: this file says how often
// each kind of ad fills, how long a load takes, which failure codes it may answer with, how the
// full-screen ads run and what the initialisation reports for each adapter.
//
//   {
//     "adapters": [ {"name": "HouseAds", "state": "ready"}, ... ],      // ready | not_ready | initializing
//     "creatives": [ {"title": "...", "text": "...", "color": [r, g, b]}, ... ],   // each 0..1
//     "banner":       {"fill_rate": 1, "load_frames": 20, "no_fill_code": 3,
//                      "failures": {"0": "Internal error.", "3": "No fill."}},
//     "rectangle":    { same },
//     "interstitial": { same, "close_button_frames": 90, "auto_close_frames": 120 },
//     "rewarded":     { same, "video_frames": 300, "auto_close_frames": 30,
//                      "reward": {"amount": 10, "type": "coins"} },
//     "toast_frames": 210
//   }
//
// Every field is required; the reader checks them all before it changes anything.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.hpp"

namespace kerb {

class Engine;

/// The four kinds of ad the network serves.
enum class AdKind { banner, rectangle, interstitial, rewarded };
/// "banner", "rectangle", "interstitial", "rewarded".
std::string_view ad_kind_name(AdKind kind);
/// The kind of that name; false when it names none.
bool ad_kind_from_name(std::string_view name, AdKind& kind);
inline constexpr AdKind kAdKinds[] = {AdKind::banner, AdKind::rectangle, AdKind::interstitial, AdKind::rewarded};

/// What an adapter reports when the network has initialised.
enum class AdapterState { ready, not_ready, initializing };

struct AdapterInfo {
    std::string name;
    AdapterState state = AdapterState::ready;
};

/// One house ad: what the drawn ad says.
struct AdCreative {
    std::string title;
    std::string text;
    Color color{0.2f, 0.4f, 0.8f, 1};
};

/// How one kind of ad is served.
struct AdKindInventory {
    /// Share of loads that fill, 0..1 (default 0: nothing fills).
    float fill_rate = 0;
    /// Frames between a load request and its answer (default 1; at least 1).
    int load_frames = 1;
    /// The failure code a load that does not fill answers with (default 3).
    int no_fill_code = 3;
    /// Failure codes and their messages (default {3: "No fill."}).
    std::map<int, std::string> failures{{3, "No fill."}};
    /// Interstitials: frames before the close button shows (default 90).
    int close_button_frames = 90;
    /// Full-screen ads in scripted runs: frames after which the ad closes by itself (an
    /// interstitial from its opening, a rewarded video from its reward; default 120).
    int auto_close_frames = 120;
    /// Rewarded videos: frames the video plays before the reward (default 300).
    int video_frames = 300;
    /// Rewarded videos: the reward (default 1 "Reward").
    double reward_amount = 1;
    std::string reward_type = "Reward";

    /// The message of a failure code ("Error code N." for a code the file does not list).
    std::string failure_message(int code) const;
};

struct AdInventory {
    std::vector<AdapterInfo> adapters;
    std::vector<AdCreative> creatives;
    /// Frames a long toast stays up (default 210).
    int toast_frames = 210;
    AdKindInventory kinds[4];

    AdKindInventory& of(AdKind kind) { return kinds[static_cast<int>(kind)]; }
    const AdKindInventory& of(AdKind kind) const { return kinds[static_cast<int>(kind)]; }
};

/// Reads an inventory from the text of an ads file; `file` names it in errors. False with
/// "FILE: /json/pointer: what is wrong" when the text does not hold a valid inventory; `out`
/// is then left as it was.
bool parse_ad_inventory(std::string_view text, const std::string& file, AdInventory& out, std::string& error);

/// The engine's inventory: the default (nothing fills) until `load_ad_inventory` read a file.
AdInventory& ad_inventory(Engine& engine);
/// Reads `file` into the engine's inventory. On an error the inventory becomes the default, so
/// the game runs with no fill; the error (naming the file and the field) is logged and returned.
/// A missing file is returned as an error but not logged: a content folder without ads.
bool load_ad_inventory(Engine& engine, const std::filesystem::path& file, std::string& error);

}  // namespace kerb
