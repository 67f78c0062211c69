#include "engine/prefs.hpp"

#include "engine/log.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Save file format, version 1. Every number is little-endian.
//
//   "KERBPREFS 1\n"                     header line: magic, space, version, newline
//   u32 count                           number of entries
//   count records, sorted by key:
//     u8  type                          'i' int32, 'f' float32, 's' string
//     u32 key length, key bytes
//     'i': 4 bytes, two's complement
//     'f': 4 bytes, the IEEE-754 binary32 bit pattern (so -0, infinities and NaNs survive)
//     's': u32 length, bytes
//   u64 FNV-1a 64 of every byte before it
//
// Keys and strings are raw bytes, so anything round-trips: NULs, newlines, invalid UTF-8.
// A file is accepted only when the header, the checksum, every length and the record count
// agree and no key appears twice; anything else counts as damaged.

namespace kerb {
namespace {

constexpr std::string_view kHeader = "KERBPREFS 1\n";
constexpr std::string_view kMagic = "KERBPREFS ";
// Far above any real store; stops a stray huge file from being read into memory.
constexpr std::size_t kMaxFileSize = 64u << 20;

constexpr std::string_view kDamagedText = "Saved settings could not be read; starting from defaults";
constexpr std::string_view kSaveFailedText = "Settings could not be saved";
constexpr std::string_view kNotSavingText = "; settings will not be saved this session";

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}

void put_u64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}

void put_bytes(std::string& out, std::string_view bytes) {
    put_u32(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
}

// Bounds-checked reader over the file's bytes; any overrun marks it failed.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    std::size_t pos() const { return pos_; }

    std::uint64_t uint(std::size_t width) {
        const std::size_t start = pos_;
        if (!take(width)) return 0;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i) {
            v |= std::uint64_t{static_cast<unsigned char>(bytes_[start + i])} << (8 * i);
        }
        return v;
    }

    std::string_view bytes() {
        const auto n = static_cast<std::size_t>(uint(4));
        if (!take(n)) return {};
        return bytes_.substr(pos_ - n, n);
    }

private:
    bool take(std::size_t n) {
        if (!ok_ || n > bytes_.size() - pos_) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

template <class Map>
bool decode(std::string_view file, Map& out) {
    if (file.size() < kHeader.size() + 4 + 8) return false;
    if (file.substr(0, kMagic.size()) != kMagic) return false;
    if (file.substr(0, kHeader.size()) != kHeader) return false;  // another version

    const std::string_view body = file.substr(0, file.size() - 8);
    Reader tail(file.substr(body.size()));
    if (tail.uint(8) != prefs_checksum(body)) return false;

    Reader in(body.substr(kHeader.size()));
    const auto count = in.uint(4);
    for (std::uint64_t i = 0; i < count && in.ok(); ++i) {
        const auto type = static_cast<char>(in.uint(1));
        const std::string_view key = in.bytes();
        if (!in.ok()) return false;
        typename Map::mapped_type value;
        switch (type) {
            case 'i': value.template emplace<0>(static_cast<std::int32_t>(static_cast<std::uint32_t>(in.uint(4)))); break;
            case 'f': value.template emplace<1>(std::bit_cast<float>(static_cast<std::uint32_t>(in.uint(4)))); break;
            case 's': value.template emplace<2>(in.bytes()); break;
            default: return false;
        }
        if (!in.ok()) return false;
        if (!out.emplace(std::string(key), std::move(value)).second) return false;  // duplicate key
    }
    return in.ok() && in.pos() == body.size() - kHeader.size();
}

// Only `damaged` is the game's own file gone bad, to be moved aside; whatever else stands in
// the way (a directory, a FIFO, a file it may not read) belongs to the user and is left alone.
enum class ReadResult { ok, missing, damaged, not_a_file, unreadable };

ReadResult read_file(const std::filesystem::path& path, std::string& out) {
    // Non-blocking so that a FIFO in place of the file cannot hang the game at start.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ENOTDIR: a parent is not a directory, so there is no file to move aside either;
        // the first save reports it.
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::missing : ReadResult::unreadable;
    }
    struct stat st {};
    ReadResult result = ReadResult::ok;
    if (::fstat(fd, &st) != 0) {
        result = ReadResult::unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        result = ReadResult::not_a_file;
    } else {
        char chunk[16384];
        while (true) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                result = ReadResult::unreadable;
                break;
            }
            if (n == 0) break;
            out.append(chunk, static_cast<std::size_t>(n));
            if (out.size() > kMaxFileSize) {
                result = ReadResult::damaged;
                break;
            }
        }
    }
    const int read_errno = errno;
    ::close(fd);
    errno = read_errno;
    return result;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Renames without replacing an existing entry; false with errno EEXIST when `to` exists.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // The file system cannot refuse atomically; checking first is the best left.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Paths come from the environment; keep the log entry on one line whatever they hold.
std::string printable(const std::filesystem::path& path) {
    std::string s = path.string();
    for (char& c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    return s;
}

}  // namespace

std::uint64_t prefs_checksum(std::string_view bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a 64
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

Prefs::Prefs(Log& log) : log_(log) {}

Prefs::~Prefs() {
    // Leaving with unsaved changes would lose the player's last second of progress.
    if (dirty_ && !file_.empty()) save();
    unlock();
}

void Prefs::changed() {
    dirty_ = true;
}

std::int32_t Prefs::get_int(std::string_view key, std::int32_t fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const auto* v = std::get_if<std::int32_t>(&it->second);
    return v ? *v : fallback;
}

float Prefs::get_float(std::string_view key, float fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const auto* v = std::get_if<float>(&it->second);
    return v ? *v : fallback;
}

std::string Prefs::get_string(std::string_view key, std::string_view fallback) const {
    const auto it = values_.find(key);
    if (it != values_.end()) {
        if (const auto* v = std::get_if<std::string>(&it->second)) return *v;
    }
    return std::string(fallback);
}

// Writing the value a key already holds changes nothing on disk, so it does not mark the
// store dirty: a parked bus writing speed 0 every step causes no saves. Floats compare by bit
// pattern so that -0 replacing +0 (or one NaN another) is still saved faithfully.
void Prefs::set_int(std::string_view key, std::int32_t value) {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), Value(std::in_place_index<0>, value));
    } else if (auto* v = std::get_if<std::int32_t>(&it->second)) {
        if (*v == value) return;
        *v = value;
    } else {
        it->second.emplace<0>(value);
    }
    changed();
}

void Prefs::set_float(std::string_view key, float value) {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), Value(std::in_place_index<1>, value));
    } else if (auto* v = std::get_if<float>(&it->second)) {
        if (std::bit_cast<std::uint32_t>(*v) == std::bit_cast<std::uint32_t>(value)) return;
        *v = value;
    } else {
        it->second.emplace<1>(value);
    }
    changed();
}

void Prefs::set_string(std::string_view key, std::string_view value) {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), Value(std::in_place_index<2>, value));
    } else if (auto* v = std::get_if<std::string>(&it->second)) {
        if (*v == value) return;
        v->assign(value);  // reuses the string's buffer when it is large enough
    } else {
        it->second.emplace<2>(value);
    }
    changed();
}

bool Prefs::has_key(std::string_view key) const {
    return values_.find(key) != values_.end();
}

Prefs::Type Prefs::type_of(std::string_view key) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return Type::none;
    switch (it->second.index()) {
        case 0: return Type::int_value;
        case 1: return Type::float_value;
        default: return Type::string_value;
    }
}

void Prefs::delete_key(std::string_view key) {
    const auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    changed();
}

void Prefs::delete_all() {
    if (values_.empty()) return;
    values_.clear();
    changed();
}

std::map<std::string, Prefs::Value> Prefs::entries() const {
    return {values_.begin(), values_.end()};
}

Prefs::OpenResult Prefs::open(const std::filesystem::path& file) {
    if (dirty_ && !file_.empty()) save();  // changes meant for the previous file go there first
    unlock();
    values_.clear();
    dirty_ = false;
    dirty_since_.reset();
    save_failing_ = false;
    damaged_in_place_ = false;
    saving_ = OpenResult::saving;
    file_ = file;
    target_ = file;
    // A save that is a link stays one: saves go to the file it names, beside that file, even
    // when that file does not exist yet. A loop of links stays unresolved and fails to read.
    std::error_code ec;
    for (int hop = 0; hop < 40 && std::filesystem::is_symlink(target_, ec); ++hop) {
        const std::filesystem::path next = std::filesystem::read_symlink(target_, ec);
        if (ec) break;
        target_ = next.is_absolute() ? next : target_.parent_path() / next;
    }
    load();
    return saving_;
}

void Prefs::stop_saving(OpenResult why, const std::string& reason) {
    saving_ = why;
    log_.write("The save file " + printable(file_) + reason + std::string(kNotSavingText));
}

// Taken by the first save and held until the store is closed or reopened, so that of two
// games on one file only the first to save writes it; a game that only reads never waits.
bool Prefs::lock() {
    if (lock_fd_ >= 0) return true;
    std::filesystem::path lock_file = target_;
    lock_file += ".lock";
    const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    // No lock file (a read-only directory, a planted link): the save itself says what is wrong.
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    lock_fd_ = fd;
    // No other game writes here now: temporary files that one killed mid-save left can go.
    std::error_code ec;
    const std::string leftover = target_.filename().string() + ".tmp-";
    const std::filesystem::path dir = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().filename().string().starts_with(leftover) && entry.symlink_status(ec).type() == std::filesystem::file_type::regular)
            std::filesystem::remove(entry.path(), ec);
    }
    return true;
}

void Prefs::unlock() {
    if (lock_fd_ < 0) return;
    ::close(lock_fd_);  // closing the only descriptor releases the lock
    lock_fd_ = -1;
}

void Prefs::load() {
    std::string bytes;
    const ReadResult read = read_file(target_, bytes);
    if (read == ReadResult::missing) return;
    if (read == ReadResult::ok && decode(bytes, values_)) return;
    values_.clear();
    if (read == ReadResult::not_a_file) {
        std::error_code ec;
        stop_saving(OpenResult::not_a_file, std::filesystem::is_directory(target_, ec) ? " cannot be read: it is a directory"
                                                                                     : " cannot be read: it is not a regular file");
        return;
    }
    if (read == ReadResult::unreadable) {
        std::string reason = std::strerror(errno);
        if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
        stop_saving(OpenResult::unreadable, " cannot be read: " + reason);
        return;
    }

    std::filesystem::path backup;
    if (move_damaged_aside(backup)) {
        log_.write(std::string(kDamagedText) + " (the damaged file was kept as " + printable(backup) + ")");
    } else {
        // Saving would destroy the only copy of whatever is left in it; saves retry the move.
        const std::string reason = std::strerror(errno);
        damaged_in_place_ = true;
        log_.write(std::string(kDamagedText) + " (the damaged file could not be moved aside from " +
                   printable(file_) + ": " + reason + ")");
    }
}

bool Prefs::move_damaged_aside(std::filesystem::path& backup) {
    const std::string base = target_.string() + ".damaged-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    for (int n = 1; n < 1000; ++n) {
        backup = n == 1 ? base : base + "-" + std::to_string(n);
        if (rename_no_replace(target_, backup)) return true;
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

void Prefs::tick(double real_time) {
    if (!dirty_ || file_.empty()) return;
    // Age counts from the first change since the last save, so a key written every step is
    // still saved about once a second instead of being put off for ever.
    if (!dirty_since_ || real_time < *dirty_since_) dirty_since_ = real_time;
    if (real_time - *dirty_since_ < save_delay_) return;
    // On failure wait another delay before retrying rather than hitting the disk every frame.
    if (!save()) dirty_since_ = real_time;
}

bool Prefs::fail_save(std::string_view reason) {
    if (!save_failing_) {
        save_failing_ = true;
        log_.write(std::string(kSaveFailedText) + " to " + printable(file_) + ": " + std::string(reason));
    }
    return false;
}

bool Prefs::save() {
    if (!dirty_) return true;
    if (file_.empty()) return false;  // an in-memory store has nowhere to save
    if (saving_ != OpenResult::saving) return false;  // said once already, when it stopped

    if (damaged_in_place_) {
        std::filesystem::path backup;
        if (!move_damaged_aside(backup)) {
            return fail_save(std::string("the damaged file could not be moved aside: ") + std::strerror(errno));
        }
        damaged_in_place_ = false;
    }

    const std::filesystem::path dir = target_.parent_path();
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return fail_save(ec.message());
    }
    if (!lock()) {
        stop_saving(OpenResult::in_use, " is in use by another game");
        return false;
    }

    sorted_.clear();
    for (const auto& entry : values_) sorted_.push_back(&entry);
    std::sort(sorted_.begin(), sorted_.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    buffer_.clear();
    buffer_.append(kHeader);
    put_u32(buffer_, static_cast<std::uint32_t>(sorted_.size()));
    for (const auto* entry : sorted_) {
        const Value& v = entry->second;
        buffer_.push_back("ifs"[v.index()]);
        put_bytes(buffer_, entry->first);
        if (const auto* i = std::get_if<std::int32_t>(&v)) {
            put_u32(buffer_, static_cast<std::uint32_t>(*i));
        } else if (const auto* f = std::get_if<float>(&v)) {
            put_u32(buffer_, std::bit_cast<std::uint32_t>(*f));
        } else {
            put_bytes(buffer_, std::get<std::string>(v));
        }
    }
    put_u64(buffer_, prefs_checksum(buffer_));

    // The old file stays whole until the new one is complete on disk: a crash at any point
    // leaves either the old or the new settings, never a mix.
    std::filesystem::path tmp;
    const int fd = create_temporary(tmp);
    if (fd < 0) return fail_save(std::strerror(errno));
    const bool written = write_all(fd, buffer_) && ::fsync(fd) == 0;
    const int write_errno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(tmp.c_str());
        return fail_save(std::strerror(written ? errno : write_errno));
    }
    if (std::rename(tmp.c_str(), target_.c_str()) != 0) {
        const int rename_errno = errno;
        ::unlink(tmp.c_str());
        return fail_save(std::strerror(rename_errno));
    }
    // Makes the rename itself durable; some file systems cannot sync a directory, and the
    // data is safe in either name by now, so failures here are ignored.
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }

    dirty_ = false;
    dirty_since_.reset();
    save_failing_ = false;
    if (on_saved_) on_saved_();
    return true;
}

int Prefs::create_temporary(std::filesystem::path& tmp) {
    // Created here and now, exclusively, under a name of its own: a link or file planted
    // under the name is never written through, and two writers never share one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = target_;
        tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++temporaries_) + "-" +
               std::to_string(std::random_device{}() & 0xffffu);
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

std::filesystem::path Prefs::default_path() {
    const std::filesystem::path leaf = std::filesystem::path("kerbside") / "prefs.dat";
    // The XDG rules ask for relative values to be ignored.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        return std::filesystem::path(xdg) / leaf;
    }
    std::filesystem::path home;
    if (const char* h = std::getenv("HOME"); h && h[0] != '\0') {
        home = h;
    } else {
        // No HOME (some service managers): the account's home directory from the user database.
        passwd pw{};
        passwd* found = nullptr;
        char buf[4096];
        if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir) {
            home = found->pw_dir;
        }
    }
    return home / ".local" / "share" / leaf;
}

}  // namespace kerb
