// The runner's table of commands: the usage its help and tests/scenarios/README.md show for a
// command is what the runner answers a line of the wrong shape with, and the README's table is
// the runner's own, so a command cannot be added undocumented.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "app/runner/scenario.hpp"
#include "engine/engine.hpp"

using namespace kerb;

namespace {

struct Answer {
    int code;
    std::string err;
};

Answer run_line(const std::string& line) {
    Engine engine;
    std::ostringstream out, err;
    Scenario s(engine, out, err);
    const int code = s.run(line + "\n", "t.kss");
    return {code, err.str()};
}

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return std::move(ss).str();
}

}  // namespace

TEST(ScenarioCommands, ALineOfTheVerbAloneGetsTheUsageTheHelpShows) {
    std::set<std::string_view> verbs;
    for (const auto& c : Scenario::commands()) {
        SCOPED_TRACE(c.verb);
        EXPECT_TRUE(verbs.insert(c.verb).second) << "two commands answer to the same words; the second can never run";
        EXPECT_TRUE(c.usage.starts_with(std::string(c.verb) + " ") || c.usage == c.verb);
        EXPECT_FALSE(c.summary.empty());
        // Every command takes at least one argument, so its words alone are a line of the wrong shape.
        const Answer a = run_line(std::string(c.verb));
        EXPECT_EQ(a.code, Scenario::kMalformed);
        EXPECT_EQ(a.err, fmt::format("t.kss:1: usage: {}\n", c.usage));
    }
}

TEST(ScenarioCommands, AFamilyWordAloneOrWithAnUnknownWordNamesEveryVerbOfTheFamily) {
    std::map<std::string, std::vector<std::string>> families;  // "expect" -> pref, active, ...
    for (const auto& c : Scenario::commands())
        if (const auto space = c.verb.find(' '); space != std::string_view::npos)
            families[std::string(c.verb.substr(0, space))].emplace_back(c.verb.substr(space + 1));
    ASSERT_FALSE(families.empty());
    for (const auto& [word, members] : families) {
        for (const std::string& line : {word, word + " nonsense"}) {
            SCOPED_TRACE(line);
            const Answer a = run_line(line);
            EXPECT_EQ(a.code, Scenario::kMalformed);
            for (const std::string& m : members) EXPECT_NE(a.err.find(m), std::string::npos) << a.err;
        }
    }
}

TEST(ScenarioCommands, TheHelpTextGivesEachUsageALineOfItsOwnWithinAHundredColumns) {
    const std::string help = Scenario::help_text();
    std::istringstream lines(help);
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 100u) << line;
        seen.insert(line);
    }
    for (const auto& c : Scenario::commands()) EXPECT_TRUE(seen.count("  " + std::string(c.usage))) << c.usage;
}

TEST(ScenarioCommands, TheReadmeTableIsTheRunnersOwn) {
    const std::filesystem::path readme = std::filesystem::path(KERB_SCENARIOS_DIR) / "README.md";
    const std::string text = read_file(readme);
    const std::string open = "<!-- commands -->\n", close = "<!-- /commands -->";
    const auto from = text.find(open);
    ASSERT_NE(from, std::string::npos) << readme << " has no " << open;
    const auto to = text.find(close, from);
    ASSERT_NE(to, std::string::npos) << readme << " has no " << close;
    const auto begin = from + open.size();
    const std::string table = Scenario::help_markdown();
    if (text.compare(begin, to - begin, table) == 0) return;
    if (std::getenv("KERB_UPDATE_DOCS")) {
        // Written beside it and renamed over it, so a failed write leaves the old file whole.
        const auto fresh = std::filesystem::path(readme).concat(".new");
        std::ofstream(fresh, std::ios::binary) << text.substr(0, begin) << table << text.substr(to);
        std::filesystem::rename(fresh, readme);
        GTEST_SKIP() << "wrote the runner's command table into " << readme;
    }
    ADD_FAILURE() << readme << ": the command table differs from the runner's commands. Run this test with KERB_UPDATE_DOCS=1 "
                  << "to write it afresh, or put this between the markers:\n"
                  << table;
}
