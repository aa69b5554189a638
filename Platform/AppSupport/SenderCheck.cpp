/*
 * Checks whether the process that sent a datagram is a trusted sender. refusal first looks for a
 * remembered sender and accepts it with one read of its open stat file while the token and layout
 * still agree. Otherwise it calls verify, which reads /proc/<pid> in a fixed order: the executable
 * against the trusted files that refresh keeps open, then the stat layout, then the exec token,
 * then the personality. A sender that passes with a readable layout is remembered, and when the
 * table is full the lowest pid is dropped. setTrustedExecutables empties that table before it
 * reopens the paths.
 */
#include "Platform/AppSupport/SenderCheck.h"

#include <fcntl.h>
#include <sys/personality.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "Platform/Foundation/Log.h"

namespace AppSupport {
namespace {

constexpr char kProcPrefix[] = "/proc/";
constexpr char kExeFile[] = "exe";
constexpr char kPersonalityFile[] = "personality";
constexpr char kStatFile[] = "stat";
// "stat" fields (counted from 1): start and end of code, start of stack.
constexpr std::size_t kStatFieldStartCode = 26;
// Since code starts at field 26, fields 26, 27 and 28 fill Layout slots 0, 1 and 2 in that order
// (slot = field - 26).
constexpr std::size_t kStatFieldStartStack = 28;
constexpr std::size_t kMaxStatBytes = 1024;

// Whether the process of `procDirectory` runs without address-space randomisation;
// false when that cannot be read.
bool runsWithoutRandomisation(int procDirectory) {
    Foundation::ScopedFD fd(::openat(procDirectory, kPersonalityFile, O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    char text[32] = {};
    ssize_t n = ::read(fd.get(), text, sizeof(text) - 1);
    if (n <= 0) return false;
    // The file holds the personality flags as hexadecimal text, and the zeroed last byte of text
    // keeps strtoul within what was read. An unreadable file counts as randomised, so check 3 then
    // passes.
    unsigned long value = std::strtoul(text, nullptr, 16);
    return (value & ADDR_NO_RANDOMIZE) != 0;
}

std::string executablePath(int procDirectory) {
    char buffer[PATH_MAX];
    ssize_t n = ::readlinkat(procDirectory, kExeFile, buffer, sizeof(buffer));
    // readlinkat adds no terminating zero, and a result that fills the buffer may be cut short, so
    // both cases give a placeholder that is used only in the refusal text.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof(buffer)) return "(unknown)";
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace

void SenderCheck::setTrustedExecutables(std::vector<std::string> paths) {
    // Forgetting the known senders first stops refusal's one-read path from accepting a process
    // that was verified against the old list. Each new entry starts without a file, so refresh
    // opens every path that exists.
    known_.clear();
    paths_ = std::move(paths);
    trusted_.clear();
    for (const auto& path : paths_) trusted_.push_back(Trusted{path, Foundation::ScopedFD(), 0, 0});
    refresh();
}

bool SenderCheck::matches(dev_t device, ino_t inode) const {
    for (const auto& t : trusted_) {
        if (t.file && t.device == device && t.inode == inode) return true;
    }
    return false;
}

bool SenderCheck::refresh() {
    bool changed = false;
    for (auto& t : trusted_) {
        struct stat now {};
        bool exists = ::stat(t.path.c_str(), &now) == 0;
        if (exists && t.file && now.st_dev == t.device && now.st_ino == t.inode) continue;
        if (!exists && !t.file) continue;
        t.file.reset(exists ? ::open(t.path.c_str(), O_PATH | O_CLOEXEC) : -1);
        struct stat held {};
        // Device and inode come from the descriptor actually opened, not from the earlier stat, so
        // they describe the held file even if the path was replaced between the two calls.
        if (t.file && ::fstat(t.file.get(), &held) == 0) {
            t.device = held.st_dev;
            t.inode = held.st_ino;
        } else {
            t.file.reset();
        }
        changed = true;
    }
    return changed;
}

std::optional<SenderCheck::Layout> SenderCheck::layoutOf(int statFile) {
    char text[kMaxStatBytes];
    ssize_t n = ::pread(statFile, text, sizeof(text) - 1, 0);
    if (n <= 0) return std::nullopt;
    std::string_view line(text, static_cast<std::size_t>(n));
    // Fields after the command name, which is in parentheses and may hold anything.
    std::size_t at = line.rfind(')');
    if (at == std::string_view::npos) return std::nullopt;
    Layout layout{};
    // Counting from the name's field, the first token after ')' is field 3, so the 24th token is
    // field 26.
    std::size_t field = 2;  // the name's
    std::size_t i = at + 1;
    while (i < line.size() && field < kStatFieldStartStack) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t end = line.find(' ', i);
        if (end == std::string_view::npos) end = line.size();
        ++field;
        if (field >= kStatFieldStartCode) {
            std::uint64_t value = 0;
            auto [ptr, ec] = std::from_chars(line.data() + i, line.data() + end, value);
            if (ec != std::errc()) return std::nullopt;
            layout[field - kStatFieldStartCode] = value;
        }
        i = end;
    }
    if (field != kStatFieldStartStack) return std::nullopt;
    // A process the reader may not inspect shows placeholders (0 or 1) there.
    for (auto value : layout) {
        if (value <= 1) return std::nullopt;
    }
    return layout;
}

std::string SenderCheck::refusal(pid_t pid, const wire::ExecToken& token) {
    if (auto it = known_.find(pid); it != known_.end()) {
        // A process that has ended reads nothing from stat, so layoutOf gives nullopt, which never
        // equals the stored layout.
        if (it->second.token == token && layoutOf(it->second.stat.get()) == it->second.layout) return {};
        known_.erase(it);  // that image is gone, or this is another one: checked in full
    }
    Known known;
    std::string refused = verify(pid, token, &known);
    if (refused.empty() && known.stat) {
        if (known_.size() >= kMaxKnownSenders) known_.erase(known_.begin());
        known_.emplace(pid, std::move(known));
    }
    return refused;
}

std::string SenderCheck::verify(pid_t pid, const wire::ExecToken& token, Known* known) {
    if (pid <= 0) return "the sender's process is unknown";
    const std::string procPath = kProcPrefix + std::to_string(pid);
    Foundation::ScopedFD proc(::open(procPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!proc) return fmt::format("pid {} has exited", pid);

    struct stat exe {};
    if (::fstatat(proc.get(), kExeFile, &exe, 0) != 0) {
        return fmt::format("cannot read the executable of pid {} (it has exited?)", pid);
    }
    // fstatat follows the exe link, so exe holds the executable file's own numbers, and an
    // st_nlink of 0 means the file was deleted. The trusted paths are resolved again only on a
    // miss, and the second match runs only when refresh changed an entry.
    bool trusted = exe.st_nlink > 0 && (matches(exe.st_dev, exe.st_ino) ||
                                        (refresh() && matches(exe.st_dev, exe.st_ino)));
    if (!trusted) return fmt::format("pid {} runs the untrusted executable {}", pid, executablePath(proc.get()));

    // The layout is read between the executable and the token, so that it is that
    // image's too; without it the sender is simply not remembered.
    known->stat.reset(::openat(proc.get(), kStatFile, O_RDONLY | O_CLOEXEC));
    auto layout = known->stat ? layoutOf(known->stat.get()) : std::nullopt;
    if (layout) {
        known->layout = *layout;
        known->token = token;
    } else {
        // Without a layout the stat file is closed, so refusal does not remember this sender even
        // if it passes.
        known->stat.reset();
    }

    Foundation::ScopedFD auxv;
    auto now = wire::execTokenOfProcess(proc.get(), &auxv);
    if (!now) return fmt::format("pid {} has exited", pid);
    if (*now != token) return fmt::format("pid {} runs another program than the one that sent it", pid);
    if (runsWithoutRandomisation(proc.get())) {
        return fmt::format("pid {} runs without address-space randomisation", pid);
    }
    return {};
}

}  // namespace AppSupport
