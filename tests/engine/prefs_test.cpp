/*
 * Exercises the settings store from plain typed reads up to processes killed in the middle of a
 * save. Most tests follow one path: open a store on a file in a private directory, write values,
 * save through save(), tick() or destruction, then open a second store on the same file and
 * compare what it reads. The log is checked alongside, since the store has to stay silent when all
 * is well and say one line per problem. Damaged files are made from a good save or assembled byte
 * by byte, and the riskier cases run in forked child processes that report back through a pipe.
 */
#include "engine/prefs.hpp"

#include "engine/log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <limits>
#include <random>
#include <sstream>
#include <thread>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kerb {
namespace {

namespace fs = std::filesystem;

// Both texts are compared as the beginning of a log line, because the rest of the line varies with
// the path.
constexpr std::string_view kDamagedText = "Saved settings could not be read; starting from defaults";
constexpr std::string_view kSaveFailedText = "Settings could not be saved";

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_bytes(const fs::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// substr cuts at the end of a shorter string, so a text shorter than the prefix compares unequal
// instead of reading past its end.
bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Picks the setter from the type the variant holds at run time, so tables of mixed values can be
// written in one loop. What is neither int nor float goes to set_string.
void write_value(Prefs& p, std::string_view key, const Prefs::Value& v) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::int32_t>) p.set_int(key, x);
            else if constexpr (std::is_same_v<T, float>) p.set_float(key, x);
            else p.set_string(key, x);
        },
        v);
}

// Equality that tells -0 from +0 and accepts a NaN equal to itself, as a save file must.
bool same_value(const Prefs::Value& a, const Prefs::Value& b) {
    // The types are compared first, so the std::get<float> on b below cannot throw, and an int 0
    // never equals a float 0.
    if (a.index() != b.index()) return false;
    if (const auto* f = std::get_if<float>(&a)) {
        return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(std::get<float>(b));
    }
    return a == b;
}

// A private directory per test: ctest runs the tests in parallel.
class PrefsFiles : public ::testing::Test {
protected:
    // Parameterised tests have slashes in their names, as in "Table/PrefsDamaged"; left in, they
    // would become nested directories. The process number keeps parallel runs apart, and the first
    // removal clears what an earlier process with the same number may have left.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir = fs::temp_directory_path() / ("kerb-prefs-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "prefs.dat";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Finds the files that damaged saves were moved to, by name prefix. Directory order is
    // unspecified, so the result is sorted to make indexing it repeatable.
    std::vector<fs::path> backups() const {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(dir)) {
            if (starts_with(e.path().filename().string(), "prefs.dat.damaged-")) found.push_back(e.path());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path dir;
    fs::path file;
};

// ---------------------------------------------------------------------------------------
// Reads, writes and types

struct ReadCase {
    const char* name;
    // With nullopt the key is never written, which is a different case from storing a zero or an
    // empty string.
    std::optional<Prefs::Value> stored;
    Prefs::Type type;
    std::int32_t int_plain, int_with_default;        // get_int(k), get_int(k, 7)
    float float_plain, float_with_default;           // get_float(k), get_float(k, 2.5f)
    std::string string_plain, string_with_default;   // get_string(k), get_string(k, "dflt")
};

// GoogleTest finds this by overload and uses it to print a failing parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class PrefsReads : public ::testing::TestWithParam<ReadCase> {};

// Reads one key through all three getters, with and without a default. A getter of another type
// must behave as if the key were absent: with int 42 stored, get_float(k, 2.5f) gives 2.5. A
// stored zero or empty string still beats the default of its own type.
TEST_P(PrefsReads, YieldTheStoredValueOnlyForItsOwnType) {
    const ReadCase& c = GetParam();
    Log log;
    Prefs prefs(log);
    if (c.stored) write_value(prefs, "Key", *c.stored);

    EXPECT_EQ(prefs.has_key("Key"), c.stored.has_value());
    EXPECT_EQ(prefs.type_of("Key"), c.type);
    EXPECT_EQ(prefs.get_int("Key"), c.int_plain);
    EXPECT_EQ(prefs.get_int("Key", 7), c.int_with_default);
    EXPECT_EQ(prefs.get_float("Key"), c.float_plain);
    EXPECT_EQ(prefs.get_float("Key", 2.5f), c.float_with_default);
    EXPECT_EQ(prefs.get_string("Key"), c.string_plain);
    EXPECT_EQ(prefs.get_string("Key", "dflt"), c.string_with_default);
    // Keys are case-sensitive.
    EXPECT_FALSE(prefs.has_key("key"));
    EXPECT_EQ(prefs.get_int("key", 7), 7);
    // Neither an absent key nor a read of the wrong type is worth a log line; games do both in
    // normal play.
    EXPECT_EQ(log.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrefsReads,
    ::testing::Values(
        ReadCase{"Absent", std::nullopt, Prefs::Type::none, 0, 7, 0.0f, 2.5f, "", "dflt"},
        ReadCase{"Int", Prefs::Value(std::int32_t{42}), Prefs::Type::int_value, 42, 42, 0.0f, 2.5f, "", "dflt"},
        ReadCase{"IntZero", Prefs::Value(std::int32_t{0}), Prefs::Type::int_value, 0, 0, 0.0f, 2.5f, "", "dflt"},
        // No conversions between types: a whole float is not an int, an int is not a float.
        ReadCase{"Float", Prefs::Value(3.0f), Prefs::Type::float_value, 0, 7, 3.0f, 3.0f, "", "dflt"},
        ReadCase{"String", Prefs::Value(std::string("TouchScreen")), Prefs::Type::string_value, 0, 7, 0.0f, 2.5f,
                 "TouchScreen", "TouchScreen"},
        // A string of digits is still a string: an int read does not parse it.
        ReadCase{"NumericString", Prefs::Value(std::string("42")), Prefs::Type::string_value, 0, 7, 0.0f, 2.5f,
                 "42", "42"},
        ReadCase{"EmptyString", Prefs::Value(std::string()), Prefs::Type::string_value, 0, 7, 0.0f, 2.5f, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct OverwriteCase {
    const char* name;
    std::vector<Prefs::Value> writes;
};

void PrintTo(const OverwriteCase& c, std::ostream* os) { *os << c.name; }

class PrefsOverwrite : public ::testing::TestWithParam<OverwriteCase> {};

// Writes several values under one key in turn. The last one must decide both value and type, with
// nothing of the earlier ones readable through their own getters.
TEST_P(PrefsOverwrite, LastWriteSetsValueAndType) {
    const OverwriteCase& c = GetParam();
    Log log;
    Prefs prefs(log);
    for (const auto& v : c.writes) write_value(prefs, "Key", v);
    const Prefs::Value& last = c.writes.back();

    const auto entries = prefs.entries();
    // A store that kept one slot per type would hold two entries after an int and a string.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(same_value(entries.at("Key"), last));
    const auto* i = std::get_if<std::int32_t>(&last);
    const auto* f = std::get_if<float>(&last);
    const auto* s = std::get_if<std::string>(&last);
    EXPECT_EQ(prefs.type_of("Key"), i ? Prefs::Type::int_value : f ? Prefs::Type::float_value : Prefs::Type::string_value);
    // The fallbacks -1 and "none" occur in none of the written values, so a read that wrongly
    // succeeds cannot look like a default.
    EXPECT_EQ(prefs.get_int("Key", -1), i ? *i : -1);
    EXPECT_EQ(prefs.get_float("Key", -1.0f), f ? *f : -1.0f);
    EXPECT_EQ(prefs.get_string("Key", "none"), s ? *s : "none");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrefsOverwrite,
    ::testing::Values(
        OverwriteCase{"IntOverInt", {std::int32_t{1}, std::int32_t{2}}},
        OverwriteCase{"IntOverString", {std::string("TouchScreen"), std::int32_t{3}}},
        OverwriteCase{"StringOverInt", {std::int32_t{3}, std::string("TouchScreen")}},
        OverwriteCase{"FloatOverInt", {std::int32_t{5}, 0.5f}},
        OverwriteCase{"StringOverFloat", {0.5f, std::string("x")}},
        OverwriteCase{"ShortStringOverLong", {std::string(1000, 'a'), std::string("b")}},
        OverwriteCase{"BackAndForth", {std::int32_t{1}, std::string("s"), 2.0f, std::int32_t{4}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Prefs, GameDefaultsOnAFreshInstall) {
    Log log;
    Prefs prefs(log);
    EXPECT_EQ(prefs.get_int("SelectedVehicle", 1), 1);
    EXPECT_EQ(prefs.get_int("CurrentLevel", 1), 1);
    EXPECT_EQ(prefs.get_int("Controls", 2), 2);
    for (const char* key : {"FirstPlay", "level", "UnlockedLevel", "TotalEarning", "RateUs", "car0", "car3adsShown"}) {
        EXPECT_EQ(prefs.get_int(key), 0) << key;
    }
    EXPECT_EQ(prefs.get_float("BusSpeed"), 0.0f);

    // The first run leaves a string under the int key; the game plays scheme 2 until a pick.
    prefs.set_string("Controls", "TouchScreen");
    // The key exists but holds a string, so the int read takes the caller's default, not 0.
    // Writing an int afterwards replaces the string, and the read then gives 1.
    EXPECT_EQ(prefs.get_int("Controls", 2), 2);
    prefs.set_int("Controls", 1);
    EXPECT_EQ(prefs.get_int("Controls", 2), 1);
}

TEST(Prefs, DeleteKeyAndDeleteAll) {
    Log log;
    Prefs prefs(log);
    prefs.set_int("a", 1);
    prefs.set_string("b", "x");
    prefs.delete_key("a");
    // Deleting an absent key is harmless and must leave the other entries alone.
    prefs.delete_key("never there");
    EXPECT_FALSE(prefs.has_key("a"));
    EXPECT_EQ(prefs.get_int("a", 9), 9);
    EXPECT_TRUE(prefs.has_key("b"));
    prefs.delete_all();
    EXPECT_TRUE(prefs.entries().empty());
}

// ---------------------------------------------------------------------------------------
// Persistence

TEST_F(PrefsFiles, AwkwardKeysAndValuesSurviveARestart) {
    // The strings with embedded NULs are given explicit lengths, 7 and 10 bytes, because the
    // constructor from a bare literal would stop at the first NUL. Others hold bytes that are not
    // valid UTF-8: the store has to treat keys and strings as plain bytes, never as text to be
    // cleaned up or cut.
    const std::vector<std::pair<std::string, Prefs::Value>> data = {
        {"", std::int32_t{1}},
        {" spaced key ", std::string("  leading and trailing  ")},
        {"quote\"s'\\", std::string("\"\\'")},
        {"new\nline\r\n", std::string("a\nb\r\nc\n")},
        {std::string("nul\0key", 7), std::string("nul\0value\0", 10)},
        {"ключ", std::string("значение ✓ 🚌")},
        {"\xff\xfe\x80 invalid", std::string("\xc3\x28\xa0\xa1\xff")},
        {"min", std::numeric_limits<std::int32_t>::min()},
        {"max", std::numeric_limits<std::int32_t>::max()},
        {"neg", std::int32_t{-1}},
        {"negzero", -0.0f},
        {"zero", 0.0f},
        {"inf", std::numeric_limits<float>::infinity()},
        {"-inf", -std::numeric_limits<float>::infinity()},
        {"denorm", std::numeric_limits<float>::denorm_min()},
        {"lowest", std::numeric_limits<float>::lowest()},
        {"third", 1.0f / 3.0f},
        {"nan", std::numeric_limits<float>::quiet_NaN()},
        {"empty", std::string()},
        {"long", std::string(100000, 'z') + "end"},
        {"Controls", std::string("TouchScreen")},
    };
    {
        Log log;
        Prefs prefs(log);
        prefs.open(file);
        for (const auto& [k, v] : data) write_value(prefs, k, v);
        // An entry that is deleted before the save must not reach the file; the last line of the
        // test looks for it again.
        prefs.set_int("deleted", 5);
        prefs.delete_key("deleted");
        EXPECT_TRUE(prefs.dirty());
        ASSERT_TRUE(prefs.save());
        EXPECT_FALSE(prefs.dirty());
        EXPECT_EQ(log.size(), 0u);
    }
    Log log;
    Prefs prefs(log);
    prefs.open(file);
    // The message is built only when the check fails, so front() is not reached with an empty log.
    EXPECT_EQ(log.size(), 0u) << log.lines().front();
    EXPECT_FALSE(prefs.dirty());
    const auto entries = prefs.entries();
    // With equal counts and each expected key found below, no extra entry can hide in the file.
    ASSERT_EQ(entries.size(), data.size());
    for (const auto& [k, v] : data) {
        ASSERT_TRUE(entries.count(k)) << k;
        EXPECT_TRUE(same_value(entries.at(k), v)) << k;
    }
    EXPECT_TRUE(std::isnan(prefs.get_float("nan")));
    EXPECT_TRUE(std::signbit(prefs.get_float("negzero")));
    // The string under this key came back as a string, so the int read still falls to its default.
    EXPECT_EQ(prefs.get_int("Controls", 2), 2);
    EXPECT_FALSE(prefs.has_key("deleted"));
}

TEST_F(PrefsFiles, MissingFileStartsEmptyAndSilently) {
    Log log;
    Prefs prefs(log);
    // None of these directories exist yet. That is the normal state on a first run, so it is
    // neither an error nor a reason to log.
    prefs.open(dir / "not" / "yet" / "there" / "prefs.dat");
    EXPECT_TRUE(prefs.entries().empty());
    EXPECT_EQ(log.size(), 0u);
    // The first save creates the missing directories.
    prefs.set_int("FirstPlay", 1);
    ASSERT_TRUE(prefs.save());
    Prefs again(log);
    again.open(dir / "not" / "yet" / "there" / "prefs.dat");
    EXPECT_EQ(again.get_int("FirstPlay"), 1);
    EXPECT_EQ(log.size(), 0u);
}

TEST_F(PrefsFiles, DestructionSavesPendingChanges) {
    Log log;
    {
        // There is no save() and no tick() in this scope: the value can reach the file only
        // through the destructor at its end.
        Prefs prefs(log);
        prefs.open(file);
        prefs.set_int("TotalEarning", 450);
    }
    Prefs prefs(log);
    prefs.open(file);
    EXPECT_EQ(prefs.get_int("TotalEarning"), 450);
}

TEST_F(PrefsFiles, ReopeningElsewhereSavesToTheOldFileFirst) {
    Log log;
    Prefs prefs(log);
    prefs.open(file);
    prefs.set_int("level", 3);
    // Opening another file has to write the pending change to the old one before the entries are
    // dropped. Afterwards the store holds what the new file holds, which is nothing here.
    prefs.open(dir / "other.dat");
    EXPECT_FALSE(prefs.has_key("level"));
    Prefs first(log);
    first.open(file);
    EXPECT_EQ(first.get_int("level"), 3);
}

TEST_F(PrefsFiles, WritingTheHeldValueIsNoChange) {
    Log log;
    Prefs prefs(log);
    prefs.open(file);
    prefs.set_float("BusSpeed", 0.0f);
    prefs.set_int("level", 2);
    prefs.set_string("Quality", "High");
    ASSERT_TRUE(prefs.save());
    // Repeats the saved values. A game that writes its settings each frame would otherwise keep
    // the file being rewritten for nothing.
    prefs.set_float("BusSpeed", 0.0f);
    prefs.set_int("level", 2);
    prefs.set_string("Quality", "High");
    prefs.delete_key("absent");
    EXPECT_FALSE(prefs.dirty());
    // -0 is a different value from +0 and must reach the file.
    prefs.set_float("BusSpeed", -0.0f);
    EXPECT_TRUE(prefs.dirty());
    ASSERT_TRUE(prefs.save());
    Prefs again(log);
    again.open(file);
    EXPECT_TRUE(std::signbit(again.get_float("BusSpeed")));
}

TEST(Prefs, SaveWithoutAFileKeepsChangesInMemory) {
    Log log;
    Prefs prefs(log);
    prefs.set_int("a", 1);
    // Without an open file there is nowhere to write, so save() reports false. That is not a
    // failure to log, and the change stays readable and pending.
    EXPECT_FALSE(prefs.save());
    prefs.tick(100.0);
    EXPECT_TRUE(prefs.dirty());
    EXPECT_EQ(prefs.get_int("a"), 1);
    EXPECT_EQ(log.size(), 0u);
}

// ---------------------------------------------------------------------------------------
// Damaged files

// Builds a file in the save format by hand, so that damage the checksum cannot see (a file
// written by a faulty or hostile program) is covered too.
struct Craft {
    // The header, 12 bytes with its newline. A case may replace it through aggregate
    // initialisation to give a wrong name or version.
    std::string bytes = "KERBPREFS 1\n";
    Craft& u32(std::uint32_t v) {
        // Least significant byte first, written by shifting so that the host's byte order does not
        // matter: 1 becomes 01 00 00 00.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        return *this;
    }
    Craft& raw(std::string_view s) {
        bytes.append(s);
        return *this;
    }
    // A string is its length as four bytes followed by its bytes, with no terminator. The cases
    // that lie about a length skip this and call u32 and raw themselves.
    Craft& str(std::string_view s) { return u32(static_cast<std::uint32_t>(s.size())).raw(s); }
    Craft& int_record(std::string_view key, std::int32_t v) { return raw("i").str(key).u32(static_cast<std::uint32_t>(v)); }
    // Appends the 64-bit FNV-1a hash of everything so far, low byte first. The loop takes unsigned
    // char because a negative char would be sign-extended and disturb the upper bits of the hash.
    // The member itself is left unsealed, as the result is a copy.
    std::string sealed() const {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 0x100000001b3ull;
        }
        std::string out = bytes;
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((h >> (8 * i)) & 0xff));
        return out;
    }
};

struct DamageCase {
    const char* name;
    // Gets the bytes of a valid save and returns what to plant in its place; cases that build a
    // file from nothing ignore the argument.
    std::function<std::string(const std::string& good)> damage;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class PrefsDamaged : public PrefsFiles, public ::testing::WithParamInterface<DamageCase> {};

// Saves under a name other than prefs.dat, so that the file under test stays absent and backups()
// finds nothing from here.
std::string good_file(const fs::path& dir) {
    Log log;
    Prefs prefs(log);
    prefs.open(dir / "good.dat");
    prefs.set_int("UnlockedLevel", 4);
    prefs.set_float("BusSpeed", 3.5f);
    prefs.set_string("Quality", "High");
    EXPECT_TRUE(prefs.save());
    return read_bytes(dir / "good.dat");
}

// An ASSERT inside a helper leaves only the helper. The caller therefore wraps the call in
// ASSERT_NO_FATAL_FAILURE, without which it would go on to index an empty backup list.
void expect_damage_handled(const fs::path& file, const std::vector<fs::path>& backups, const Log& log,
                           std::size_t log_before, const Prefs& prefs) {
    const auto lines = log.lines(log_before);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(starts_with(lines[0], kDamagedText)) << lines[0];
    // Names and bytes from a damaged file must not break the report into several lines.
    EXPECT_EQ(lines[0].find('\n'), std::string::npos);
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_NE(lines[0].find(backups[0].string()), std::string::npos) << "the line names the backup";
    EXPECT_TRUE(prefs.entries().empty());
    EXPECT_FALSE(prefs.dirty());
    // The damaged file is moved away, not copied, so its name is free for the next save.
    EXPECT_FALSE(fs::exists(file));
}

TEST_P(PrefsDamaged, IsReportedOnceKeptAsBackupAndReplacedByTheNextSave) {
    // The damaged bytes are kept for comparison: the backup must match them exactly, both right
    // after opening and after the next save.
    const std::string damaged = GetParam().damage(good_file(dir));
    write_bytes(file, damaged);

    Log log;
    Prefs prefs(log);
    prefs.open(file);
    ASSERT_NO_FATAL_FAILURE(expect_damage_handled(file, backups(), log, 0, prefs));
    EXPECT_EQ(read_bytes(backups()[0]), damaged);

    prefs.set_int("CurrentLevel", 2);
    ASSERT_TRUE(prefs.save());
    Prefs again(log);
    again.open(file);
    EXPECT_EQ(again.get_int("CurrentLevel"), 2);
    // One entry means the new file holds only what was set after the damage; nothing was salvaged
    // from the old contents.
    EXPECT_EQ(again.entries().size(), 1u);
    EXPECT_EQ(log.size(), 1u);
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_EQ(read_bytes(backups()[0]), damaged);
}

// The first cases are caught by header or checksum, the sealed ones have to be caught while
// parsing. In KeyLengthPastEnd the key would start at byte 21 (12 header, 4 count, 1 type, 4
// length); 21 + 0xfffffff0 wraps to 5 in 32 bits, so a bounds check by such a sum would pass.
// HugeCount announces over four billion records and supplies one.
INSTANTIATE_TEST_SUITE_P(
    Table, PrefsDamaged,
    ::testing::Values(
        DamageCase{"Empty", [](const std::string&) { return std::string(); }},
        DamageCase{"TruncatedToHalf", [](const std::string& g) { return g.substr(0, g.size() / 2); }},
        DamageCase{"ChecksumCutShort", [](const std::string& g) { return g.substr(0, g.size() - 1); }},
        DamageCase{"HeaderOnly", [](const std::string&) { return std::string("KERBPREFS 1\n"); }},
        DamageCase{"Garbage",
                   [](const std::string& g) {
                       // The fixed seed gives the same bytes on each run, so a failure can be
                       // repeated.
                       std::mt19937 rng(12345);
                       std::string s(g.size(), '\0');
                       for (char& c : s) c = static_cast<char>(rng());
                       return s;
                   }},
        DamageCase{"Text", [](const std::string&) { return std::string("UnlockedLevel=4\nQuality=High\n"); }},
        DamageCase{"WrongMagic", [](const std::string&) { return Craft{"PREFSKERB 1\n"}.u32(0).sealed(); }},
        DamageCase{"OtherVersion", [](const std::string&) { return Craft{"KERBPREFS 2\n"}.u32(0).sealed(); }},
        DamageCase{"BadChecksum",
                   [](const std::string& g) {
                       std::string s = g;
                       // Flips one bit in the stored checksum and leaves the contents whole; even
                       // then the file is not to be believed.
                       s[s.size() - 1] ^= 0x01;
                       return s;
                   }},
        DamageCase{"FlippedBodyByte",
                   [](const std::string& g) {
                       std::string s = g;
                       // In the layout that Craft writes, records begin at byte 16 with a type
                       // byte, so byte 20 is the top byte of the first key's length. The flip adds
                       // 0x40000000 to it.
                       s[20] ^= 0x40;
                       return s;
                   }},
        DamageCase{"TrailingBytes", [](const std::string& g) { return g + "x"; }},
        // Well sealed but inconsistent inside: only the parser's own checks catch these.
        DamageCase{"KeyLengthPastEnd",
                   [](const std::string&) { return Craft{}.u32(1).raw("i").u32(0xfffffff0u).raw("abc").sealed(); }},
        DamageCase{"StringLengthPastEnd",
                   [](const std::string&) { return Craft{}.u32(1).raw("s").str("k").u32(1000).raw("short").sealed(); }},
        DamageCase{"UnknownType", [](const std::string&) { return Craft{}.u32(1).raw("x").str("k").u32(1).sealed(); }},
        DamageCase{"FewerRecordsThanCount", [](const std::string&) { return Craft{}.u32(2).int_record("a", 1).sealed(); }},
        DamageCase{"MoreRecordsThanCount",
                   [](const std::string&) { return Craft{}.u32(1).int_record("a", 1).int_record("b", 2).sealed(); }},
        DamageCase{"HugeCount", [](const std::string&) { return Craft{}.u32(0xffffffffu).int_record("a", 1).sealed(); }},
        DamageCase{"DuplicateKey",
                   [](const std::string&) { return Craft{}.u32(2).int_record("a", 1).int_record("a", 2).sealed(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsFiles, EveryTruncationIsDetected) {
    const std::string good = good_file(dir);
    // Runs from the empty file up to one byte short of the whole. Each opening moves the planted
    // file away, so every round writes a new one; the backups pile up and are not counted here.
    for (std::size_t n = 0; n < good.size(); ++n) {
        write_bytes(file, good.substr(0, n));
        Log log;
        Prefs prefs(log);
        prefs.open(file);
        ASSERT_EQ(log.size(), 1u) << "prefix of " << n << " bytes";
        EXPECT_TRUE(prefs.entries().empty()) << n;
    }
}

// ---------------------------------------------------------------------------------------
// What is not the game's to move: left alone, and the store plays on without saving

// Runs `body` in a child process that holds no capabilities, so that permission bits bind
// even when the tests run as root; returns what the body wrote, or a note of how it died.
std::string run_without_privileges(const std::function<std::string()>& body) {
    // The child writes its report into fds[1] and the parent reads fds[0]. Each side closes the
    // end it does not use.
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "no fork";
    if (pid == 0) {
        ::close(fds[0]);
        // Process number 0 means the calling thread. Version 3 of the interface takes two data
        // blocks, and with both zeroed the effective, permitted and inheritable sets are all
        // emptied.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3]{};
        // Leaves through _exit so that the child does not run the exit handlers or flush the
        // buffers it inherited from the test program.
        if (::syscall(SYS_capset, &header, none) != 0) ::_exit(3);
        const std::string report = body();
        // A report that went out only in part ends in exit status 2, which the parent adds to the
        // text.
        const bool sent = ::write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        ::_exit(sent ? 0 : 2);
    }
    ::close(fds[1]);
    std::string report;
    char chunk[512];
    // Read returns 0 once no write end is open any more. That is why the parent closes its own
    // first; otherwise this loop would never end.
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;) report.append(chunk, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // The wait comes after the reading: a child with more to say than the pipe holds would block,
    // and waiting first would then hang both.
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The note makes the text differ from what the caller expects, so a crash in the child fails
    // the comparison instead of passing unseen.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += " (child status " + std::to_string(status) + ")";
    return report;
}

// Something planted at the save file's place that the store may neither move nor replace, the
// result open() must give, and a check that it is still as planted.
struct LeftAloneCase {
    const char* name;
    std::function<void(const fs::path& file)> plant;
    Prefs::OpenResult result;
    const char* reason;  // as the log line gives it
    std::function<void(const fs::path& file)> expect_untouched;
};

void PrintTo(const LeftAloneCase& c, std::ostream* os) { *os << c.name; }

class PrefsLeftAlone : public PrefsFiles, public ::testing::WithParamInterface<LeftAloneCase> {};

TEST_P(PrefsLeftAlone, IsReportedOnceAndNeverMovedOrWrittenOver) {
    const LeftAloneCase& c = GetParam();
    c.plant(file);
    // Failed checks in a child process would not reach the test's own result, so the body makes
    // none: it writes down what happened as text, and the parent compares the whole.
    const std::string report = run_without_privileges([&] {
        Log log;
        std::string out;
        {
            // The store ends before the log is read, so a line from its last save on destruction
            // would be seen too.
            Prefs prefs(log);
            const Prefs::OpenResult result = prefs.open(file);
            out += "result " + std::to_string(static_cast<int>(result)) + "\n";
            prefs.set_int("TotalEarning", 300);
            out += prefs.save() ? "saved\n" : "not saved\n";
            // Three seconds of frames, several times the default delay of one second, give the
            // store ample chance to retry or to complain again.
            for (int frame = 0; frame < 180; ++frame) prefs.tick(frame / 60.0);
            out += prefs.get_int("TotalEarning") == 300 ? "kept in memory\n" : "lost\n";
        }
        for (const auto& line : log.lines()) out += "log " + line + "\n";
        return out;
    });
    // The text holds exactly one log line, so a second report, or a different reason, shows up as
    // a mismatch.
    const std::string expected = "result " + std::to_string(static_cast<int>(c.result)) +
                                 "\nnot saved\nkept in memory\nlog The save file " + file.string() +
                                 " cannot be read: " + c.reason + "; settings will not be saved this session\n";
    EXPECT_EQ(report, expected);
    EXPECT_TRUE(backups().empty());
    c.expect_untouched(file);
    for (const auto& e : fs::directory_iterator(dir)) {
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << "left behind: " << e.path();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrefsLeftAlone,
    ::testing::Values(
        LeftAloneCase{"Directory",
                      [](const fs::path& f) {
                          // The directory has contents, so both a removal and a move of it would
                          // be noticed by the later read.
                          fs::create_directories(f / "inner");
                          write_bytes(f / "inner" / "keep.txt", "mine");
                      },
                      Prefs::OpenResult::not_a_file, "it is a directory",
                      [](const fs::path& f) { EXPECT_EQ(read_bytes(f / "inner" / "keep.txt"), "mine"); }},
        // Non-blocking reads, so a FIFO in its place cannot hang the game either.
        LeftAloneCase{"Fifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
                      Prefs::OpenResult::not_a_file, "it is not a regular file",
                      [](const fs::path& f) { EXPECT_TRUE(fs::is_fifo(f)); }},
        LeftAloneCase{"NoPermissionToRead",
                      [](const fs::path& f) {
                          write_bytes(f, "someone's progress");
                          // With mode 0 the file exists and can be seen but not opened for
                          // reading, which must not be taken for damage and moved to a backup.
                          ASSERT_EQ(::chmod(f.c_str(), 0), 0);
                      },
                      Prefs::OpenResult::unreadable, "permission denied",
                      [](const fs::path& f) {
                          EXPECT_EQ(fs::status(f).permissions(), fs::perms::none);
                          EXPECT_EQ(read_bytes(f), "someone's progress");
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsFiles, APlantedLinkAtATemporaryNameIsNeverWrittenThrough) {
    const fs::path victim = dir / "victim.txt";
    write_bytes(victim, "precious");
    // A save that opened this fixed name and wrote to it would follow the link and overwrite the
    // victim. The save has to succeed all the same, under a name of its own, and leave the link
    // where it is.
    fs::create_symlink(victim, dir / "prefs.dat.tmp");
    Log log;
    {
        Prefs prefs(log);
        prefs.open(file);
        prefs.set_int("Level", 3);
        ASSERT_TRUE(prefs.save());
    }
    EXPECT_EQ(read_bytes(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(dir / "prefs.dat.tmp"));
    // symlink_status does not follow links. Plain status would also call a link to a regular file
    // regular, and hide that the planted link had been renamed into place.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    Prefs reader(log);
    reader.open(file);
    EXPECT_EQ(reader.get_int("Level"), 3);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

struct LinkCase {
    const char* name;
    fs::path link_text;  // relative to the link's directory; empty: the target's absolute path
    // When false, the directory for the target exists but the target does not: the save has to
    // create it through the link.
    bool target_exists;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class PrefsLinkedSave : public PrefsFiles, public ::testing::WithParamInterface<LinkCase> {};

// A save that renames a new file over the path would replace the link itself and leave the target
// stale. So the link, its text and the target's contents are each checked afterwards.
TEST_P(PrefsLinkedSave, SavesIntoTheLinksTargetAndKeepsTheLink) {
    const LinkCase& c = GetParam();
    fs::create_directories(dir / "real");
    const fs::path target = dir / "real" / "store.dat";
    if (c.target_exists) {
        Log log;
        Prefs first(log);
        first.open(target);
        first.set_int("Level", 1);
        ASSERT_TRUE(first.save());
    }
    // A relative link is resolved from the directory it stands in, not from the working directory,
    // so "real/store.dat" is meant to lead to the same file as the absolute path.
    const fs::path link_text = c.link_text.empty() ? target : c.link_text;
    fs::create_symlink(link_text, file);

    Log log;
    {
        Prefs prefs(log);
        prefs.open(file);
        // A link to nothing reads as a first start, so the int falls back to 0.
        EXPECT_EQ(prefs.get_int("Level"), c.target_exists ? 1 : 0);
        prefs.set_int("Level", 2);
        ASSERT_TRUE(prefs.save());
    }
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(fs::read_symlink(file), link_text);
    Prefs reader(log);
    reader.open(target);
    EXPECT_EQ(reader.get_int("Level"), 2);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

INSTANTIATE_TEST_SUITE_P(Table, PrefsLinkedSave,
                         ::testing::Values(LinkCase{"Relative", fs::path("real") / "store.dat", true},
                                           LinkCase{"Absolute", {}, true},
                                           LinkCase{"Dangling", fs::path("real") / "store.dat", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefsFiles, ASecondGameOnTheSameFileSaysSoAndPlaysWithoutSaving) {
    Log log;
    // Held by pointer so that this game can be ended halfway through the test, while the second
    // one is still running.
    auto first = std::make_unique<Prefs>(log);
    EXPECT_EQ(first->open(file), Prefs::OpenResult::saving);
    first->set_int("TotalEarning", 100);
    ASSERT_TRUE(first->save());

    Log second_log;
    Prefs second(second_log);
    // Opening succeeds although the file is taken: the conflict comes to light at the second
    // game's first save, and from then on saving() says in_use.
    EXPECT_EQ(second.open(file), Prefs::OpenResult::saving);
    EXPECT_EQ(second.get_int("TotalEarning"), 100) << "it still reads the progress";
    EXPECT_EQ(second_log.size(), 0u);
    second.set_int("TotalEarning", 5);
    EXPECT_FALSE(second.save());
    EXPECT_EQ(second.saving(), Prefs::OpenResult::in_use);
    ASSERT_EQ(second_log.size(), 1u);
    EXPECT_EQ(second_log.lines()[0], "The save file " + file.string() +
                                         " is in use by another game; settings will not be saved this session");
    for (int frame = 0; frame < 180; ++frame) second.tick(frame / 60.0);
    EXPECT_EQ(second_log.size(), 1u) << "said once";
    // The first game must be undisturbed by the second one's attempt.
    first->set_int("TotalEarning", 200);
    ASSERT_TRUE(first->save());
    first.reset();

    // The lock goes with the game that held it; the second game has stopped for good.
    EXPECT_FALSE(second.save());
    Prefs third(log);
    // The second store is still alive here, so this also shows that a store which gave up saving
    // does not keep others out.
    EXPECT_EQ(third.open(file), Prefs::OpenResult::saving);
    EXPECT_EQ(third.get_int("TotalEarning"), 200);
    third.set_int("TotalEarning", 300);
    EXPECT_TRUE(third.save());
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(PrefsFiles, AnOlderBackupIsNeverOverwritten) {
    // Two damaged starts within the same second would produce the same time-stamped name.
    Log log;
    write_bytes(file, "first damage");
    Prefs first(log);
    first.open(file);
    // The first opening moved the file away, so this creates a new one at the same path.
    write_bytes(file, "second damage");
    Prefs second(log);
    second.open(file);

    EXPECT_EQ(log.size(), 2u);
    const auto found = backups();
    ASSERT_EQ(found.size(), 2u);
    // Which backup got which name is left open, so the contents are sorted and compared as a set.
    std::vector<std::string> contents = {read_bytes(found[0]), read_bytes(found[1])};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first damage", "second damage"}));
}

// ---------------------------------------------------------------------------------------
// Failing saves

struct SaveFailureCase {
    const char* name;
    fs::path relative_file;
    // Both are called twice, block first, so block has to work on an absent file as well as on one
    // that was saved in between.
    std::function<void(const fs::path& dir, const fs::path& file)> block, unblock;
};

void PrintTo(const SaveFailureCase& c, std::ostream* os) { *os << c.name; }

class PrefsSaveFailure : public PrefsFiles, public ::testing::WithParamInterface<SaveFailureCase> {};

// Follows one store through a failure, its recovery and a second failure. A streak of failed saves
// gets one line however often it is retried, and a successful save ends the streak.
TEST_P(PrefsSaveFailure, IsLoggedOncePerStreakAndKeepsChangesPending) {
    const SaveFailureCase& c = GetParam();
    const fs::path target = dir / c.relative_file;
    Log log;
    int saved = 0;  // a host copying saves on must hear of none that failed; outlives the
                    // store, whose last save on destruction reaches the hook too
    Prefs prefs(log);
    prefs.open(target);
    prefs.set_on_saved([&] { ++saved; });
    c.block(dir, target);

    prefs.set_int("TotalEarning", 300);
    EXPECT_FALSE(prefs.save());
    EXPECT_FALSE(prefs.save());
    // The ticks retry on their own, up to 179/60, about 2.98 s. None of these attempts may add a
    // log line or run the hook.
    for (int frame = 0; frame < 180; ++frame) prefs.tick(frame / 60.0);
    EXPECT_EQ(saved, 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(starts_with(log.lines()[0], kSaveFailedText)) << log.lines()[0];
    EXPECT_TRUE(prefs.dirty());
    EXPECT_EQ(prefs.get_int("TotalEarning"), 300);
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << "left behind: " << e.path();
    }

    // Once the cause is gone, ticking saves again within about a delay, with no new line.
    c.unblock(dir, target);
    // Continues the clock from where the frames above stopped, since time given to tick must not
    // run backwards. The limit of 4.2 leaves one delay of a second plus some slack, and ends the
    // loop if saving never recovers.
    double t = 3.0;
    while (prefs.dirty() && t < 4.2) prefs.tick(t += 1.0 / 60.0);
    EXPECT_FALSE(prefs.dirty());
    // One write for the recovery: the failed attempts are not made up for one by one.
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(log.size(), 1u);
    Prefs reader(log);
    reader.open(target);
    EXPECT_EQ(reader.get_int("TotalEarning"), 300);

    // A new failure streak is reported again.
    c.block(dir, target);
    prefs.set_int("TotalEarning", 600);
    EXPECT_FALSE(prefs.save());
    EXPECT_EQ(log.size(), 2u);
    // Lifted before the test ends, because the 600 is still pending and the store saves once more
    // when it is destroyed.
    c.unblock(dir, target);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PrefsSaveFailure,
    ::testing::Values(
        // Permission bits do not stop root, so the directory is blocked by a plain file instead.
        SaveFailureCase{"ParentIsAFile", fs::path("sub") / "prefs.dat",
                        [](const fs::path& d, const fs::path&) {
                            // Clears the directory that the recovery created, since a plain file
                            // cannot take its name while it is there.
                            fs::remove_all(d / "sub");
                            write_bytes(d / "sub", "not a directory");
                        },
                        [](const fs::path& d, const fs::path&) { fs::remove(d / "sub"); }},
        SaveFailureCase{"TargetBecameADirectory", "prefs.dat",
                        [](const fs::path&, const fs::path& f) {
                            // On the first call there is no file yet; remove then returns false
                            // and raises nothing.
                            fs::remove(f);
                            fs::create_directories(f / "x");
                        },
                        [](const fs::path&, const fs::path& f) { fs::remove_all(f); }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Saving by itself

TEST_F(PrefsFiles, TheSavedHookSeesEachCompletedSaveWholeAndNothingElse) {
    Log log;
    std::vector<std::int32_t> seen;  // what the file held each time the hook ran; outlives the store
    Prefs prefs(log);
    prefs.open(file);
    // The hook opens the file with a store of its own, so it sees what a copy made at that moment
    // would contain. If it ran before the file was in place, the -1 or the previous value would
    // turn up in the list.
    prefs.set_on_saved([&] {
        Log quiet;
        Prefs reader(quiet);
        reader.open(file);
        seen.push_back(reader.get_int("TotalEarning", -1));
    });
    prefs.set_int("TotalEarning", 300);
    EXPECT_TRUE(prefs.save());
    EXPECT_TRUE(prefs.save());  // nothing changed: nothing written, nothing to copy on
    prefs.set_int("TotalEarning", 600);
    // Two seconds of ticks cover the default delay once. The change is saved in that time, and the
    // remaining ticks find nothing to do.
    for (double t = 0.0; t < 2.0; t += 1.0 / 60.0) prefs.tick(t);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{300, 600}));
}

TEST_F(PrefsFiles, TickSavesOnlyOnceTheDelayHasPassed) {
    Log log;
    Prefs prefs(log);
    prefs.open(file);
    for (double t = 0.0; t < 5.0; t += 0.25) prefs.tick(t);
    EXPECT_FALSE(fs::exists(file)) << "nothing changed, nothing written";

    prefs.set_int("Earning", 350);
    // The delay runs from the first tick after the change, not from the last tick before it at
    // 4.75; by that count this tick would already save. At 10.99 the second is not full, and at
    // 11.0 it is.
    prefs.tick(10.0);
    prefs.tick(10.5);
    prefs.tick(10.99);
    EXPECT_TRUE(prefs.dirty());
    EXPECT_FALSE(fs::exists(file));
    prefs.tick(11.0);
    EXPECT_FALSE(prefs.dirty());
    Prefs reader(log);
    reader.open(file);
    EXPECT_EQ(reader.get_int("Earning"), 350);
}

TEST_F(PrefsFiles, ContinuousWritesAreStillSavedAboutOnceASecond) {
    Log log;
    Prefs prefs(log);
    prefs.open(file);
    std::vector<double> saves;
    // A new value before each tick means the store is never at rest. If each write restarted the
    // delay, nothing would be saved at all.
    for (int step = 1; step <= 250; ++step) {  // 5 s of physics steps at 50 per second
        const double t = step * 0.02;
        prefs.set_float("BusSpeed", static_cast<float>(step));
        prefs.tick(t);
        // The value was set just before the tick, so a store that is not dirty now must have saved
        // within this tick.
        if (!prefs.dirty()) saves.push_back(t);
    }
    // Counting from 0.02, saves fall near 1.02, 2.04, 3.06 and 4.08: each period is the delay plus
    // the one step until the next write is seen. The next would come after the 5 s are over.
    ASSERT_GE(saves.size(), 4u);
    EXPECT_LE(saves.size(), 5u);
    EXPECT_LE(saves.front(), 1.1);
    for (std::size_t i = 1; i < saves.size(); ++i) {
        EXPECT_GE(saves[i] - saves[i - 1], 0.99);
        EXPECT_LE(saves[i] - saves[i - 1], 1.1);
    }
    Prefs reader(log);
    reader.open(file);
    // Later steps are still pending in memory, so the file holds the step of the last save.
    // Rounding recovers it: 4.08 / 0.02 may come out just below 204.
    EXPECT_EQ(reader.get_float("BusSpeed"), static_cast<float>(std::lround(saves.back() / 0.02)));
}

TEST_F(PrefsFiles, ShorterSaveDelay) {
    Log log;
    Prefs prefs(log);
    prefs.open(file);
    // From the first tick at 1.0, a delay of 0.1 is not over at 1.05 and is over at 1.1.
    prefs.set_save_delay(0.1);
    prefs.set_int("RateUs", 1);
    prefs.tick(1.0);
    prefs.tick(1.05);
    EXPECT_TRUE(prefs.dirty());
    prefs.tick(1.1);
    EXPECT_FALSE(prefs.dirty());
}

// A writer process that is killed at any moment must leave a readable file holding one
// consistent state ("Name" and "Half" match "Counter").
class PrefsKilledWriter : public PrefsFiles {
protected:
    static constexpr int kStepsPerSecond = 50;

    struct Options {
        // Saving at each step makes the file follow the reports closely; the ticking writer
        // instead saves about once per 50 steps.
        bool save_every_step = false;  // else ticks on a simulated clock of kStepsPerSecond
        std::size_t padding = 0;       // bytes of an extra entry, to make each save slower
    };

    // Forks a writer that counts up one step at a time and reports each finished step through
    // a pipe; kills it `phase` (0..1) of a step's duration after it has reported `kill_after`.
    // Returns the last step it reported.
    std::int32_t run_and_kill(std::int32_t kill_after, Options options, double phase = 0.0) {
        int fds[2];
        if (::pipe(fds) != 0) return -1;
        const pid_t pid = ::fork();
        if (pid < 0) return -1;
        if (pid == 0) {
            ::close(fds[0]);
            Log log;
            Prefs prefs(log);
            prefs.open(file);
            if (options.padding) prefs.set_string("Padding", std::string(options.padding, 'p'));
            for (std::int32_t i = 1; i < 10'000'000; ++i) {
                // The three entries are all derived from i. A file that mixed two saves would show
                // a name or a half that does not fit its counter.
                prefs.set_int("Counter", i);
                prefs.set_string("Name", "n" + std::to_string(i));
                prefs.set_float("Half", static_cast<float>(i) * 0.5f);
                if (options.save_every_step) prefs.save();
                else prefs.tick(static_cast<double>(i) / kStepsPerSecond);
                // The report goes out after the save or tick has returned, so a reported step is a
                // finished one. Writes this small go into a pipe whole, so the reader never gets
                // part of a number.
                if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(1);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        // Kills and collects the writer when the scope ends, however it is left, so no writer
        // outlives the test and none is still changing the file when it is examined.
        struct Reaper {
            pid_t pid;
            ~Reaper() {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        };
        std::int32_t last = 0;
        std::int32_t v = 0;
        {
            Reaper reaper{pid};
            using Clock = std::chrono::steady_clock;
            Clock::time_point first{}, previous{};
            // Stops at the wanted step, or when the pipe closes because the writer ended early.
            // The caller tells the two apart by comparing the result with kill_after.
            while (last < kill_after && ::read(fds[0], &v, sizeof v) == sizeof v) {
                last = v;
                previous = Clock::now();
                if (last == 1) first = previous;
            }
            // The average step needs at least two reports; with one, the division would be by
            // zero. For three reports the time between first and last is halved, and a phase of
            // 0.5 then sleeps for half of that step.
            if (last > 1) {
                const auto step = (previous - first) / (last - 1);
                std::this_thread::sleep_for(std::chrono::duration_cast<Clock::duration>(step * phase));
            }
        }
        // Whatever the writer reported before it died is still in the pipe.
        while (::read(fds[0], &v, sizeof v) == sizeof v) last = v;
        ::close(fds[0]);
        // Includes the steps reported during the sleep, so it may well be larger than kill_after.
        return last;
    }

    // Reads the file left behind; returns its counter after checking it is whole.
    std::int32_t check_left_file() {
        Log log;
        Prefs prefs(log);
        prefs.open(file);
        // A kill must not leave damage of any kind: no complaint in the log and no backup made on
        // opening.
        EXPECT_EQ(log.size(), 0u) << log.lines().front();
        EXPECT_TRUE(backups().empty());
        // If there were no file or no counter, this would be -1 and the name would have to be
        // "n-1", so the next check fails instead of passing on defaults.
        const std::int32_t counter = prefs.get_int("Counter", -1);
        EXPECT_EQ(prefs.get_string("Name"), "n" + std::to_string(counter));
        EXPECT_EQ(prefs.get_float("Half"), static_cast<float>(counter) * 0.5f);
        return counter;
    }
};

TEST_F(PrefsKilledWriter, TickingWriterLosesAtMostAboutOneSecond) {
    // The smallest value, 60 steps or 1.2 simulated seconds, lies just past the first save, due
    // around step 51; killed earlier, the writer could leave no file to check.
    for (const std::int32_t kill_after : {60, 137, 255, 1001}) {
        const std::int32_t last = run_and_kill(kill_after, {});
        ASSERT_GE(last, kill_after) << "the writer stopped early";
        const std::int32_t counter = check_left_file();
        // The writer reports a step after its tick, so the file can be one step ahead.
        EXPECT_LE(counter, last + 1);
        // A full delay is 50 steps; the two extra allow for the tick that starts the delay and for
        // rounding of the clock. Killed at step 137, a writer that last saved at 102 has lost 35.
        EXPECT_LE(last - counter, kStepsPerSecond + 2) << "kill after " << kill_after;
    }
}

TEST_F(PrefsFiles, TemporaryFilesOfAKilledSaveGoWithTheNextSave) {
    // Stands for what a process killed in the middle of a save leaves behind. Cleaning up goes by
    // the save file's own name, so the similar file of another store in the same directory must
    // stay.
    write_bytes(dir / "prefs.dat.tmp-4242-7-99", "half a save");
    write_bytes(dir / "other.dat.tmp-4242-7-99", "another store's");
    Log log;
    Prefs prefs(log);
    prefs.open(file);
    prefs.set_int("Level", 1);
    ASSERT_TRUE(prefs.save());
    EXPECT_FALSE(fs::exists(dir / "prefs.dat.tmp-4242-7-99"));
    EXPECT_TRUE(fs::exists(dir / "other.dat.tmp-4242-7-99"));
}

// Kills land inside saves here: the writer does little else, and each save is large.
TEST_F(PrefsKilledWriter, KillDuringASaveLeavesTheOldOrTheNewFile) {
    constexpr int kKills = 10;
    for (int k = 0; k < kKills; ++k) {
        const std::int32_t kill_after = 3 + k;
        const std::int32_t last =
            run_and_kill(kill_after, {.save_every_step = true, .padding = 256 << 10}, double(k) / kKills);
        ASSERT_GE(last, kill_after) << "the writer stopped early";
        const std::int32_t counter = check_left_file();
        // Each report follows a completed save, so the file may not be behind the last report. It
        // may be one ahead, when the kill fell between the save and its report.
        EXPECT_GE(counter, last);
        EXPECT_LE(counter, last + 1);
    }
}

// ---------------------------------------------------------------------------------------
// Where the file lives

class EnvVar {
public:
    // Sets a variable for the life of the object; a null value unsets it. The old value is copied
    // because the pointer from getenv may not survive the setenv. The name is kept as a pointer
    // and has to outlive the object, as the literals used here do.
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvVar() {
        // An empty old_ means the variable was not set before, which is restored as unset and not
        // as an empty string.
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(Prefs, DefaultPathFollowsXdgDataHome) {
    struct Case {
        const char* xdg;
        const char* home;
        fs::path expected;
    };
    // Unset, empty and relative values of XDG_DATA_HOME all lead to the same path under HOME; only
    // an absolute one is used as given.
    const Case cases[] = {
        {"/data/me", "/home/me", "/data/me/kerbside/prefs.dat"},
        {nullptr, "/home/me", "/home/me/.local/share/kerbside/prefs.dat"},
        {"", "/home/me", "/home/me/.local/share/kerbside/prefs.dat"},
        {"relative/dir", "/home/me", "/home/me/.local/share/kerbside/prefs.dat"},
    };
    for (const auto& c : cases) {
        // Both objects end with each round, so no case sees the environment of the one before.
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EnvVar home("HOME", c.home);
        EXPECT_EQ(Prefs::default_path(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    EnvVar xdg("XDG_DATA_HOME", nullptr);
    EnvVar home("HOME", nullptr);
    // With neither variable set, the place is left open; only the file name and its directory are
    // fixed.
    const fs::path without_home = Prefs::default_path();
    EXPECT_EQ(without_home.filename(), "prefs.dat");
    EXPECT_EQ(without_home.parent_path().filename(), "kerbside");
}

}  // namespace
}  // namespace kerb
