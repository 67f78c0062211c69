// The program as a player starts it: finding itself and its content wherever it was put, and a
// command line that answers --version and --help and names the scenes a mistyped one could be.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/content_locator.hpp"
#include "engine/scene_loader.hpp"
#include "../support/run_program.hpp"
#include "../support/temp_dir.hpp"

using namespace kerb;
namespace fs = std::filesystem;

namespace {

// The parent folders come first because an ofstream does not create them. The stream is a
// temporary, closed at the end of its statement, so the text is on disk before the permissions
// change. fs::permissions replaces the whole set by default, so the umask has no say in whether
// the file is executable.
void write_program(const fs::path& p, bool executable) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
}

// A file that cannot be opened reads as an empty string, so a failed read shows up in the callers'
// checks on the text.
std::string read(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A final newline adds no empty line: "a\nb\n" gives two lines, and empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A run of the program with its standard output and error kept.
struct Outcome {
    int code = -1;
    std::string out, err;
};

// The first entry of args is the program itself. Both streams go to files in a folder of this
// call's own and are read back while that folder's object still lives, so the Outcome depends on
// nothing on disk.
Outcome run_program(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    test::TempDir dir;
    Outcome r;
    // The software OpenGL driver keeps a few bytes to the end of the process (see desktop_test).
    std::vector<std::string> e = env;
    // A leak report would add text to standard error and could change the exit code, and the tests
    // check both.
    e.push_back("ASAN_OPTIONS=detect_leaks=0");
    r.code = test::run(args, e, dir.path() / "err", dir.path() / "out");
    r.out = read(dir.path() / "out");
    r.err = read(dir.path() / "err");
    return r;
}

}  // namespace

TEST(ResolveProgram, FindsTheFileAShellWouldHaveRun) {
    test::TempDir dir;
    // Links in the temporary folder's own path are resolved here, since the expected paths are
    // compared exactly with results in which links have been followed.
    const fs::path root = fs::canonical(dir.path());
    write_program(root / "bin/kerbside", true);
    write_program(root / "other/kerbside", true);
    write_program(root / "bin/notes", false);
    // Folders normally carry the execute bit too, so a check of permissions alone would take this
    // one for a program.
    fs::create_directories(root / "bin/folder");
    fs::create_symlink(root / "bin/kerbside", root / "link");
    const std::string bin = (root / "bin").string(), other = (root / "other").string();

    // The PATH text and the working folder are passed in as values, so no case changes the test
    // process's own. An empty expected path means that nothing is found.
    struct Case {
        const char* what;
        std::string argv0, path_list;
        fs::path cwd, expected;
    };
    // Most PATH cases use "/" as the working folder, so a hit can only come from the list. In the
    // last case an empty name joined to bin would give the bin folder itself, which must not count
    // as a find.
    const Case cases[] = {
        {"relative to the working folder", "bin/kerbside", "", root, root / "bin/kerbside"},
        {"dot segments", "./other/../bin/kerbside", "", root, root / "bin/kerbside"},
        {"absolute, whatever the folder", (root / "bin/kerbside").string(), "", "/", root / "bin/kerbside"},
        {"a slash never searches PATH", "bin/kerbside", bin, "/", {}},
        {"first in PATH wins", "kerbside", "/nonexistent:" + bin + ":" + other, "/", root / "bin/kerbside"},
        {"in PATH order", "kerbside", other + ":" + bin, "/", root / "other/kerbside"},
        {"a relative PATH entry", "kerbside", "/nonexistent:bin", root, root / "bin/kerbside"},
        {"an empty PATH entry is the working folder", "kerbside", "/nonexistent:", root / "other", root / "other/kerbside"},
        {"a link is followed to the real file", "link", root.string(), "/", root / "bin/kerbside"},
        {"not executable", "notes", bin, "/", {}},
        {"not executable, named by path", "bin/notes", "", root, {}},
        {"a folder is no program", "folder", bin, "/", {}},
        {"nowhere in PATH", "kerbside", "/nonexistent", "/", {}},
        {"no name", "", bin, root, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(resolve_program(c.argv0, c.path_list, c.cwd), c.expected);
    }
}

TEST(FindContentDir, PrefersContentBesideTheProgramThenTheInstalledPlace) {
    const fs::path installed = installed_content_dir();
    // An absolute path here would replace "bin" when joined to it below, and the cases would then
    // write outside their temporary folder.
    ASSERT_TRUE(installed.is_relative()) << installed;
    struct Case {
        const char* what;
        std::vector<std::string> files;  // relative to a prefix whose bin/ holds the program
        std::string expected;            // relative to the prefix; "" none
    };
    // Normalising folds the step out of bin: an installed place of "../share/x" would become
    // "share/x" under the prefix.
    const std::string beside = "bin/content", home = ("bin" / installed).lexically_normal().string();
    const Case cases[] = {
        {"a build tree or a copied folder", {beside + "/build.json"}, beside},
        {"installed", {home + "/build.json"}, home},
        {"both: the one beside", {beside + "/build.json", home + "/build.json"}, beside},
        {"a content folder without its scene list is not the game's", {beside + "/input.json", home + "/build.json"}, home},
        {"a scene list that is a folder", {beside + "/build.json/x"}, ""},
        {"nothing", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh folder, so files from an earlier one cannot satisfy a later one.
        test::TempDir dir;
        for (const auto& f : c.files) dir.write(f, "{}");
        const fs::path found = find_content_dir(dir.path() / "bin");
        // The empty case is spelled out because joining "" to the folder gives the folder with a
        // trailing slash, not an empty path.
        EXPECT_EQ(found, c.expected.empty() ? fs::path{} : dir.path() / c.expected);
    }
    // A program that cannot tell where it is looks nowhere, not in the working folder.
    EXPECT_TRUE(content_candidates({}).empty());
}

TEST(Program, PrintsItsVersion) {
    const Outcome r = run_program({KERB_PLAYER, "--version"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "kerbside " KERB_VERSION "\n");
}

TEST(Program, HelpIsPlainAndSaysWhereProgressIsSaved) {
    test::TempDir dir;
    // Pointing the data folder at a known place makes the path printed in the help predictable.
    const Outcome r = run_program({KERB_PLAYER, "--help"}, {"XDG_DATA_HOME=" + dir.path().string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Usage: kerbside [OPTIONS]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find((dir.path() / "kerbside" / "prefs.dat").string()), std::string::npos) << r.out;
    // These searches are case-sensitive and match inside words, so a capitalised "PRINT" in the
    // help would fail on "INT".
    for (const char* artefact : {"{", "TEXT", "INT", "(headless)", "[64", "Excludes"}) EXPECT_EQ(r.out.find(artefact), std::string::npos) << artefact << "\n" << r.out;
    for (const char* option : {"--version", "--scene", "--scenario", "--frames", "--prefs", "--headless"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(Program, TheAutopilotAndAScenarioAreOneOrTheOther) {
    const Outcome r = run_program({KERB_PLAYER, "--headless", "--autopilot", "--scene", "Level1", "--scenario", "any.kss"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("--autopilot"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--scenario"), std::string::npos) << r.err;
}

TEST(Program, AnUnknownSceneNamesTheScenesThereAre) {
    std::vector<std::string> scenes;
    std::string error;
    // Without the names, the inner loop below would check nothing and pass.
    ASSERT_TRUE(read_build_list(KERB_CONTENT_DIR, scenes, error)) << error;
    // Headless, and for the window before it would open: no display is needed to be told.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{KERB_PLAYER, "--headless", "--scene", "Level99"}, std::vector<std::string>{KERB_PLAYER, "--scene", "Level99"}}) {
        // The second argument tells the two runs apart: "--headless" in one, "--scene" in the
        // other.
        SCOPED_TRACE(args[1]);
        const Outcome r = run_program(args);
        EXPECT_EQ(r.code, 2);
        const auto lines = lines_of(r.err);
        ASSERT_FALSE(lines.empty());
        // Other output may come before the message, but the message and every scene name must
        // share the last line.
        const std::string& line = lines.back();
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(line.rfind("kerbside: no scene 'Level99'", 0), 0u) << line;
        for (const auto& name : scenes) {
            // A name with a space must appear in quotes, so that it reads as one name in the list.
            const std::string shown = name.find(' ') == std::string::npos ? name : '"' + name + '"';
            EXPECT_NE(line.find(shown), std::string::npos) << name << " in " << line;
        }
    }
}

TEST(Program, ACopyFindsItsContentFromWhereItIs) {
    // Laid out as an installed game, far from the build tree, and started from elsewhere.
    test::TempDir dir;
    const fs::path program = dir.path() / "bin" / "kerbside";
    fs::create_directories(program.parent_path());
    fs::copy_file(KERB_PLAYER, program);
    // The copy has no content yet, so this run must fail with a single line naming a folder it
    // tried and the option that sets one.
    Outcome r = run_program({program.string(), "--headless", "--frames", "2"});
    EXPECT_EQ(r.code, 2);
    ASSERT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("cannot find the game's content"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find((dir.path() / "bin" / "content").string()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--content"), std::string::npos) << r.err;

    const fs::path home = (program.parent_path() / installed_content_dir()).lexically_normal();
    // Only the parent is made, because creating the link fails if something already stands at its
    // path.
    fs::create_directories(home.parent_path());
    fs::create_directory_symlink(KERB_CONTENT_DIR, home);
    // The same copy now succeeds without --content, and the link is all that changed on disk
    // between the two runs.
    r = run_program({program.string(), "--headless", "--scene", "Level1", "--frames", "2"});
    EXPECT_EQ(r.code, 0) << r.err;
}
