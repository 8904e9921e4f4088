// SPDX-License-Identifier: GPL-3.0-or-later

// wavegen's promises about what its outputs do to a folder, checked after
// every run of scenarios built from random pieces: targets of each kind a
// user's folder holds (files of any mode, owner, group and access list,
// links of every sort, hard links, devices, FIFOs, folders, mounts, full and
// read-only file systems, standard output under its names), one to four
// outputs a run, now and then a signal, a user namespace or a reader of
// standard output that has gone. Whatever happens, nothing but the named
// outputs changes, each is its earlier self or the whole new output, all
// of them together, no temporary file is left, and the exit status and the
// messages say what happened.
//
// WAVE_INVARIANT_SCENARIOS (default 300) and WAVE_INVARIANT_SEED choose the
// scenarios; scenario k of seed s is scenario 0 of seed s + k, so one that
// fails runs alone with WAVE_INVARIANT_SEED=s+k WAVE_INVARIANT_SCENARIOS=1.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace wave {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::ProcessOptions;
using test_support::ProcessResult;
using test_support::read_file;

// What the machine lets this process do; the blocks that need what it
// lacks are left out, each said once.
struct Abilities {
    bool root = geteuid() == 0;    // files given to other owners and groups
    bool mounts = false;           // a mount namespace of this process's own
    bool devices = false;          // device nodes made and opened in a scenario folder
    bool access_lists = false;     // POSIX access control lists in the temporary folder
    bool user_namespaces = false;  // a user namespace around wavegen
};

Abilities& abilities() {
    static Abilities found;
    return found;
}

// Mounts made by the test vanish with it, and none reaches the machine's
// own namespace: as root, the test program's first act is a mount
// namespace of its own, before any thread exists (unshare needs one thread).
void enter_private_mount_namespace() {
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0) return;
    abilities().mounts = mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A deterministic generator of its own (splitmix64), so that a seed gives
// the same scenario with any standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t count) { return static_cast<std::size_t>(next() % count); }
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[below(items.size())];
    }

private:
    std::uint64_t state_;
};

// POSIX access control lists in the form the kernel keeps them
// (system.posix_acl_access): a version, then entries of tag, permissions
// and id, sorted by tag and id.
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
};
constexpr std::uint16_t acl_user_obj = 0x01;
constexpr std::uint16_t acl_user = 0x02;
constexpr std::uint16_t acl_group_obj = 0x04;
constexpr std::uint16_t acl_group = 0x08;
constexpr std::uint16_t acl_mask = 0x10;
constexpr std::uint16_t acl_other = 0x20;
constexpr std::uint32_t no_id = 0xffffffffu;
constexpr char access_list_key[] = "system.posix_acl_access";
constexpr char default_list_key[] = "system.posix_acl_default";

std::string acl_bytes(std::vector<AclEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const AclEntry& a, const AclEntry& b) { return a.tag != b.tag ? a.tag < b.tag : a.id < b.id; });
    std::string bytes;
    auto put = [&](std::uint64_t value, int size) {
        for (int at = 0; at < size; ++at) bytes += static_cast<char>((value >> (8 * at)) & 0xff);
    };
    put(2, 4);
    for (const AclEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

std::vector<AclEntry> acl_entries(const std::string& bytes) {
    auto get = [&](std::size_t at, int size) {
        std::uint32_t value = 0;
        for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    std::vector<AclEntry> entries;
    for (std::size_t at = 4; at + 8 <= bytes.size(); at += 8) {
        entries.push_back(
            {static_cast<std::uint16_t>(get(at, 2)), static_cast<std::uint16_t>(get(at + 2, 2)), get(at + 4, 4)});
    }
    return entries;
}

// The entries of a list that the mode does not mirror: named users and
// groups, and the owning group's own where a mask stands in the mode for
// it. Two files with the same mode and these have the same list.
std::string extended_entries(const std::string& bytes) {
    if (bytes.empty()) return "none";
    const std::vector<AclEntry> entries = acl_entries(bytes);
    const bool masked =
        std::any_of(entries.begin(), entries.end(), [](const AclEntry& e) { return e.tag == acl_mask; });
    std::string text;
    for (const AclEntry& entry : entries) {
        if (entry.tag == acl_user || entry.tag == acl_group || (entry.tag == acl_group_obj && masked)) {
            text += (entry.tag == acl_user    ? "user:"
                     : entry.tag == acl_group ? "group:"
                                              : "group::") +
                    (entry.id == no_id ? std::string() : std::to_string(entry.id)) + ":" +
                    std::to_string(entry.permissions) + " ";
        }
    }
    return text;
}

// Whether a list names users or groups besides the file's own.
bool names_others(const std::string& bytes) {
    const std::vector<AclEntry> entries = acl_entries(bytes);
    return std::any_of(entries.begin(), entries.end(),
                       [](const AclEntry& e) { return e.tag == acl_user || e.tag == acl_group; });
}

std::string xattr_of(const fs::path& path, const char* key) {
    std::string value(1024, '\0');
    const ssize_t size = lgetxattr(path.c_str(), key, value.data(), value.size());
    if (size < 0) return {};
    value.resize(static_cast<std::size_t>(size));
    return value;
}

// One name in a folder as the test sees it, links not followed.
struct Node {
    char type = '?';  // f(ile), d(irectory), l(ink), c(haracter device), p(ipe), s(ocket), b(lock device)
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    dev_t device = 0;
    ino_t inode = 0;
    dev_t special = 0;  // a device node's number
    std::string bytes;  // a regular file's
    std::string link;   // a link's target
    std::string access_list;
    std::string default_list;
    friend bool operator==(const Node&, const Node&) = default;
};

std::string octal(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

std::string describe(const std::optional<Node>& node) {
    if (!node) return "absent";
    std::string text = std::string(1, node->type) + " " + octal(node->mode) + " " + std::to_string(node->owner) + ":" +
                       std::to_string(node->group) + " inode " + std::to_string(node->inode);
    if (node->type == 'f') text += ", " + std::to_string(node->bytes.size()) + " bytes";
    if (node->type == 'l') text += " -> " + node->link;
    if (node->type == 'c')
        text += " " + std::to_string(major(node->special)) + "," + std::to_string(minor(node->special));
    if (!node->access_list.empty()) text += ", access list " + extended_entries(node->access_list);
    if (!node->default_list.empty()) text += ", default list " + extended_entries(node->default_list);
    return text;
}

std::optional<Node> node_at(const fs::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return std::nullopt;
    Node node;
    node.mode = info.st_mode & 07777;
    node.owner = info.st_uid;
    node.group = info.st_gid;
    node.device = info.st_dev;
    node.inode = info.st_ino;
    if (S_ISREG(info.st_mode)) {
        node.type = 'f';
        node.bytes = read_file(path);
    } else if (S_ISDIR(info.st_mode)) {
        node.type = 'd';
        node.default_list = xattr_of(path, default_list_key);
    } else if (S_ISLNK(info.st_mode)) {
        node.type = 'l';
        node.link = fs::read_symlink(path).string();
    } else if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        node.type = S_ISCHR(info.st_mode) ? 'c' : 'b';
        node.special = info.st_rdev;
    } else {
        node.type = S_ISFIFO(info.st_mode) ? 'p' : 's';
    }
    if (node.type != 'l') node.access_list = xattr_of(path, access_list_key);
    return node;
}

// Everything under a scenario's folder by its path there, links not
// followed; `aliases` are folders mounted again, walked once under their
// own name.
using Snapshot = std::map<std::string, Node>;

void walk(const fs::path& root, const fs::path& relative, const std::set<std::string>& aliases, Snapshot& into) {
    for (const auto& entry : fs::directory_iterator(root / relative)) {
        const fs::path name = relative / entry.path().filename();
        if (aliases.count(name.string()) != 0) continue;
        const std::optional<Node> node = node_at(root / name);
        if (!node) continue;
        into[name.string()] = *node;
        if (node->type == 'd') walk(root, name, aliases, into);
    }
}

Snapshot snapshot(const fs::path& root, const std::set<std::string>& aliases) {
    Snapshot taken;
    walk(root, {}, aliases, taken);
    return taken;
}

// The outputs wavegen makes.
enum class Kind { csv, wav, png, spectrum_csv, spectrum_png, preset };

struct KindInfo {
    const char* name;
    const char* option;
    bool picture;
};

KindInfo info_of(Kind kind) {
    switch (kind) {
        case Kind::csv:
            return {"csv", "--csv", false};
        case Kind::wav:
            return {"wav", "--wav", false};
        case Kind::png:
            return {"png", "--png", true};
        case Kind::spectrum_csv:
            return {"spectrum-csv", "--spectrum-csv", false};
        case Kind::spectrum_png:
            return {"spectrum-png", "--spectrum-png", true};
        case Kind::preset:
            break;
    }
    return {"preset", "--save-preset", false};
}

// What a target is to the writer, and so what may become of it.
enum class Fate {
    replaced,    // the name becomes the new file, or stays as it was
    in_place,    // a device, written in place: stays exactly as it is
    fifo,        // a FIFO: stays; its reader gets the output
    stream,      // standard output under one of its names
    fails,       // no output can be written there: the run fails
    same_place,  // reaches another output's place: a usage error
};

// The pieces a target is built from.
enum class Block {
    new_name,
    regular_file,
    file_with_access_list,
    hard_link,
    link_to_file,
    link_chain,
    link_to_folder,
    dangling_link,
    looping_link,
    link_to_stream,
    stream_name,
    standard_output,
    standard_output_file,
    device,
    link_to_device,
    full_device,
    fifo,
    link_to_fifo,
    folder,
    missing_folder,
    setgid_folder,
    default_list_folder,
    bind_mount,
    full_file_system,
    read_only_file_system,
    same_place,
    unmapped_owner,
};

enum Needs : unsigned {
    needs_nothing = 0,
    needs_mounts = 1,
    needs_devices = 2,
    needs_access_lists = 4,
    needs_user_namespace = 8,
    needs_earlier_output = 16,
    is_stream = 32,  // left out of long runs, whose output would flood the test
    needs_root = 64,
};

struct BlockInfo {
    Block block;
    const char* name;
    int weight;
    unsigned needs;
};

const std::vector<BlockInfo>& blocks() {
    static const std::vector<BlockInfo> all{
        {Block::new_name, "new name", 8, needs_nothing},
        {Block::regular_file, "regular file", 10, needs_nothing},
        {Block::file_with_access_list, "file with access list", 5, needs_access_lists},
        {Block::hard_link, "hard link", 4, needs_nothing},
        {Block::link_to_file, "link to a file", 4, needs_nothing},
        {Block::link_chain, "chain of links", 3, needs_nothing},
        {Block::link_to_folder, "link to a folder", 3, needs_nothing},
        {Block::dangling_link, "dangling link", 3, needs_nothing},
        {Block::looping_link, "looping link", 3, needs_nothing},
        {Block::link_to_stream, "link to /proc/self/fd/1", 2, is_stream},
        {Block::stream_name, "/proc/self/fd/1", 2, is_stream},
        {Block::standard_output, "standard output (-)", 3, is_stream},
        {Block::standard_output_file, "the file standard output is", 3, is_stream},
        {Block::device, "device node", 3, needs_devices},
        {Block::link_to_device, "link to a device node", 2, needs_devices},
        {Block::full_device, "device that is always full", 2, needs_devices},
        {Block::fifo, "FIFO with a reader", 3, needs_nothing},
        {Block::link_to_fifo, "link to a FIFO with a reader", 2, needs_nothing},
        {Block::folder, "folder", 2, needs_nothing},
        {Block::missing_folder, "missing folder", 2, needs_nothing},
        {Block::setgid_folder, "setgid folder of another group", 4, needs_root},
        {Block::default_list_folder, "folder with a default access list", 3, needs_access_lists},
        {Block::bind_mount, "folder mounted twice", 3, needs_mounts},
        {Block::full_file_system, "full file system", 2, needs_mounts},
        {Block::read_only_file_system, "read-only file system", 2, needs_mounts},
        {Block::same_place, "another output's place", 5, needs_earlier_output},
        {Block::unmapped_owner, "file of a user unmapped in a user namespace", 3, needs_user_namespace | needs_root},
    };
    return all;
}

const char* name_of(Block block) {
    for (const BlockInfo& info : blocks()) {
        if (info.block == block) return info.name;
    }
    return "?";
}

struct Target {
    Kind kind = Kind::csv;
    std::string suffix;
    Block block = Block::new_name;
    std::string detail;    // what was built, for the report
    std::string argument;  // as wavegen is given it
    Fate fate = Fate::replaced;
    bool fails_late = false;  // only when moved into place (a folder in the way)
    std::string entry;        // the name that may change, as the snapshot has it (devices and FIFOs: never)
    fs::path fifo;            // `fifo`: the FIFO its reader reads
    // `replaced`: what the new file must be like (owner, group, mode, the
    // access list's entries beyond the mode).
    uid_t new_owner = 0;
    gid_t new_group = 0;
    mode_t new_mode = 0;
    std::string new_extended_entries;

    // How messages name it: its name's last part.
    std::string subject() const {
        if (argument == "-") return "標準出力";
        return "ファイル「" + fs::path(argument).filename().string() + "」";
    }
};

const char* signal_name(int signal) {
    return signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : signal == SIGHUP ? "SIGHUP" : "a signal";
}

struct Scenario {
    std::uint64_t seed = 0;
    std::vector<Target> targets;
    bool long_run = false;  // minutes of samples, for a signal to meet
    std::string wav_format = "pcm16";
    bool no_sync = false;
    bool user_namespace = false;
    bool reader_gone = false;          // standard output a pipe whose reader has gone
    std::string standard_output_file;  // standard output appends to this file of the folder
    std::optional<int> signal;
    std::chrono::milliseconds signal_after{0};
    mode_t umask = 022;

    std::vector<std::string> form() const {
        if (long_run) return {"--sampling-freq", "1e9", "--use", "all", "--quiet"};
        return {"--sampling-freq", "2000", "--use", "1,2", "--quiet"};
    }

    // The arguments, each output's target given by `place`.
    std::vector<std::string> arguments(const std::function<std::string(std::size_t)>& place) const {
        std::vector<std::string> arguments = form();
        for (std::size_t at = 0; at < targets.size(); ++at) {
            arguments.push_back(info_of(targets[at].kind).option);
            arguments.push_back(place(at));
            if (targets[at].kind == Kind::wav) arguments.insert(arguments.end(), {"--wav-format", wav_format});
        }
        if (no_sync) arguments.push_back("--no-sync");
        return arguments;
    }

    std::vector<std::string> arguments() const {
        return arguments([&](std::size_t at) { return targets[at].argument; });
    }

    std::string description() const {
        std::string text = "scenario seed " + std::to_string(seed) + " (WAVE_INVARIANT_SEED=" + std::to_string(seed) +
                           " WAVE_INVARIANT_SCENARIOS=1)\n";
        for (std::size_t at = 0; at < targets.size(); ++at) {
            const Target& target = targets[at];
            text += "  output " + std::to_string(at) + ": " + info_of(target.kind).option + " " + target.argument +
                    " -- " + name_of(target.block) + (target.detail.empty() ? "" : ": " + target.detail) + "\n";
        }
        text += "  umask " + octal(umask);
        if (user_namespace) text += ", in a user namespace";
        if (reader_gone) text += ", standard output's reader gone";
        if (!standard_output_file.empty()) text += ", standard output appends to " + standard_output_file;
        if (signal)
            text += std::string(", ") + signal_name(*signal) + " after " + std::to_string(signal_after.count()) + " ms";
        text += "\n  wavegen";
        // Appended piece by piece: "..." + std::string trips a wrong GCC 12 warning.
        for (const std::string& argument : arguments()) {
            text += ' ';
            text += test_support::quoted(argument);
        }
        text += '\n';
        return text;
    }
};

// Mounts of one scenario, taken away with it.
class Mounts {
public:
    Mounts() = default;
    Mounts(const Mounts&) = delete;
    Mounts& operator=(const Mounts&) = delete;
    ~Mounts() {
        for (auto point = points_.rbegin(); point != points_.rend(); ++point) umount2(point->c_str(), MNT_DETACH);
    }
    bool tmpfs(const fs::path& at, const char* options) {
        if (mount("tmpfs", at.c_str(), "tmpfs", 0, options) != 0) return false;
        points_.push_back(at);
        return true;
    }
    bool bind(const fs::path& from, const fs::path& at) {
        if (mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        points_.push_back(at);
        return true;
    }

private:
    std::vector<fs::path> points_;
};

void fail_setup(const std::string& what) {
    throw std::runtime_error("cannot build the scenario: " + what + " (" + std::strerror(errno) + ")");
}

// Whether another output can be aimed at the same place as one of this fate.
bool has_a_place(Fate fate) {
    return fate == Fate::replaced || fate == Fate::stream || fate == Fate::in_place || fate == Fate::fifo;
}

// Builds each output's target in the scenario's folder.
class Builder {
public:
    Builder(Random& random, const fs::path& root, Mounts& mounts, Scenario& scenario, std::set<std::string>& aliases)
        : random_(random), root_(root), mounts_(mounts), scenario_(scenario), aliases_(aliases) {}

    void build(Target& target, std::size_t index) {
        const std::string at = std::to_string(index);
        const std::string name = "o" + at + target.suffix;
        switch (target.block) {
            case Block::new_name:
                if (random_.chance(50)) {
                    folder("d" + at);
                    use(target, "d" + at + "/" + name);
                } else {
                    use(target, name);
                }
                target.detail = "not taken yet";
                break;
            case Block::regular_file:
                target.detail = file(name);
                use(target, name);
                break;
            case Block::file_with_access_list:
                target.detail = file(name);
                target.detail += ", " + access_list(name);
                use(target, name);
                break;
            case Block::hard_link:
                target.detail = file("h" + at) + ", also named h" + at;
                if (link(path("h" + at).c_str(), path(name).c_str()) != 0) fail_setup("link");
                use(target, name);
                break;
            case Block::link_to_file:
                target.detail = file("f" + at);
                target.detail += ", linked " + symlink_to(name, pointing("f" + at));
                use(target, name);
                break;
            case Block::link_chain: {
                target.detail = file("f" + at);
                std::string last = "f" + at;
                const std::size_t hops = 1 + random_.below(3);
                for (std::size_t hop = 0; hop < hops; ++hop) {
                    const std::string link_name = "l" + at + "_" + std::to_string(hop);
                    symlink_to(link_name, pointing(last));
                    last = link_name;
                }
                target.detail += ", " + std::to_string(hops + 1) + " links to it";
                symlink_to(name, pointing(last));
                use(target, name);
                break;
            }
            case Block::link_to_folder:
                folder("d" + at);
                file("d" + at + "/inside.txt");
                target.detail = symlink_to(name, pointing("d" + at));
                use(target, name);
                break;
            case Block::dangling_link:
                target.detail = symlink_to(name, pointing("absent" + at));
                use(target, name);
                break;
            case Block::looping_link:
                symlink_to(name, "loop" + at);
                symlink_to("loop" + at, name);
                target.detail = "-> loop" + at + " -> " + name;
                use(target, name);
                break;
            case Block::link_to_stream:
                target.detail = symlink_to(name, "/proc/self/fd/1");
                target.argument = name;
                target.fate = Fate::stream;
                break;
            case Block::stream_name:
                target.argument = "/proc/self/fd/1";
                target.fate = Fate::stream;
                break;
            case Block::standard_output:
                target.argument = "-";
                target.fate = Fate::stream;
                break;
            case Block::standard_output_file: {
                if (scenario_.standard_output_file.empty()) {
                    scenario_.standard_output_file = "so.txt";
                    // Opened for appending by the test, which needs to be
                    // allowed to unless it is root.
                    Identity identity = random_identity();
                    if (!abilities().root) identity.mode |= S_IWUSR;
                    file("so.txt", identity);
                }
                const std::size_t spelling = random_.below(3);
                if (spelling == 0) target.argument = "so.txt";
                if (spelling == 1) target.argument = (root_ / "so.txt").string();
                if (spelling == 2) {
                    target.detail = symlink_to(name, pointing("so.txt"));
                    target.argument = name;
                }
                target.fate = Fate::stream;
                break;
            }
            case Block::device:
                target.detail = device(name, 3);
                target.argument = target.entry = name;
                target.fate = Fate::in_place;
                break;
            case Block::link_to_device:
                target.detail = device("dev" + at, 3);
                target.detail += ", linked " + symlink_to(name, pointing("dev" + at));
                target.argument = target.entry = name;
                target.fate = Fate::in_place;
                break;
            case Block::full_device:
                target.detail = device(name, 7);
                target.argument = name;
                target.fate = Fate::fails;
                break;
            case Block::fifo:
            case Block::link_to_fifo: {
                const std::string fifo = target.block == Block::fifo ? name : "p" + at;
                if (mkfifo(path(fifo).c_str(), 0600) != 0) fail_setup("mkfifo");
                if (target.block == Block::link_to_fifo) target.detail = symlink_to(name, pointing(fifo));
                target.argument = target.entry = name;
                target.fifo = path(fifo);
                target.fate = Fate::fifo;
                break;
            }
            case Block::folder:
                folder(name);
                if (random_.chance(50)) file(name + "/inside.txt");
                target.argument = name;
                target.fate = Fate::fails;
                target.fails_late = true;
                break;
            case Block::missing_folder:
                target.argument = "m" + at + "/" + name;
                target.fate = Fate::fails;
                break;
            case Block::setgid_folder: {
                const gid_t group = random_.pick(std::vector<gid_t>{65534, 1000, 12345});
                folder("g" + at);
                if (chown(path("g" + at).c_str(), 0, group) != 0 || chmod(path("g" + at).c_str(), 02775) != 0) {
                    fail_setup("setgid folder");
                }
                target.detail = "folder of group " + std::to_string(group);
                if (random_.chance(60)) target.detail += ", " + file("g" + at + "/" + name);
                use(target, "g" + at + "/" + name);
                break;
            }
            case Block::default_list_folder: {
                folder("a" + at);
                const std::string list =
                    acl_bytes({{acl_user_obj, 7, no_id},
                               {acl_user, static_cast<std::uint16_t>(random_.below(8)), 1000},
                               {acl_group_obj, static_cast<std::uint16_t>(random_.below(8)), no_id},
                               {acl_mask, static_cast<std::uint16_t>(random_.below(8)), no_id},
                               {acl_other, static_cast<std::uint16_t>(random_.below(8)), no_id}});
                if (lsetxattr(path("a" + at).c_str(), default_list_key, list.data(), list.size(), 0) != 0) {
                    fail_setup("default access list");
                }
                target.detail = "folder's default list " + extended_entries(list);
                if (random_.chance(60)) {
                    target.detail += ", " + file("a" + at + "/" + name);
                    if (random_.chance(50)) target.detail += ", " + access_list("a" + at + "/" + name);
                }
                use(target, "a" + at + "/" + name);
                break;
            }
            case Block::bind_mount: {
                folder("r" + at);
                folder("b" + at);
                if (random_.chance(60)) target.detail = file("r" + at + "/" + name);
                if (!mounts_.bind(path("r" + at), path("b" + at))) fail_setup("bind mount");
                aliases_.insert("b" + at);
                target.detail += (target.detail.empty() ? "" : ", ") + std::string("r") + at + " mounted at b" + at;
                target.argument = "b" + at + "/" + name;
                target.entry = "r" + at + "/" + name;
                break;
            }
            case Block::full_file_system: {
                folder("t" + at);
                if (!mounts_.tmpfs(path("t" + at), "size=64k")) fail_setup("tmpfs");
                if (random_.chance(60)) target.detail = file("t" + at + "/" + name) + ", ";
                // Every byte taken, so that even the smallest output finds no room.
                {
                    std::ofstream filler(path("t" + at + "/filler"), std::ios::binary);
                    const std::string block(4096, 'x');
                    while (filler.write(block.data(), block.size())) {
                    }
                }
                std::ofstream(path("t" + at + "/filler"), std::ios::app | std::ios::binary) << std::string(4095, 'x');
                target.detail += "64 KiB, full";
                target.argument = "t" + at + "/" + name;
                target.fate = Fate::fails;
                break;
            }
            case Block::read_only_file_system: {
                folder("t" + at);
                if (!mounts_.tmpfs(path("t" + at), "size=64k")) fail_setup("tmpfs");
                if (random_.chance(70)) target.detail = file("t" + at + "/" + name) + ", ";
                if (mount(nullptr, path("t" + at).c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                    fail_setup("read-only remount");
                }
                target.detail += "read-only";
                target.argument = "t" + at + "/" + name;
                target.fate = Fate::fails;
                break;
            }
            case Block::same_place:
                same_place(target, index);
                break;
            case Block::unmapped_owner: {
                const uid_t owner = random_.pick(std::vector<uid_t>{1000, 12345, 65534});
                const gid_t group = random_.pick(std::vector<gid_t>{1000, 12345, 65534, 0});
                target.detail = file(name, Identity{owner, group, random_mode()});
                if (abilities().access_lists && random_.chance(25)) target.detail += ", " + access_list(name);
                scenario_.user_namespace = true;
                use(target, name);
                break;
            }
        }
    }

private:
    struct Identity {
        uid_t owner;
        gid_t group;
        mode_t mode;
    };

    fs::path path(const std::string& relative) const { return root_ / relative; }

    // Relative or absolute, as a user might link it.
    std::string pointing(const std::string& relative) {
        return random_.chance(50) ? relative : path(relative).string();
    }

    void use(Target& target, const std::string& relative) {
        target.argument = random_.chance(15) ? path(relative).string() : relative;
        target.entry = relative;
        target.fate = Fate::replaced;
    }

    void folder(const std::string& relative) {
        if (mkdir(path(relative).c_str(), 0755) != 0) fail_setup("mkdir " + relative);
    }

    // Any mode for root; one the test itself can still read otherwise.
    mode_t random_mode() {
        if (!abilities().root) return random_.pick(std::vector<mode_t>{0644, 0600, 0640, 0664, 0400, 0604, 0660});
        return random_.pick(std::vector<mode_t>{0644, 0600, 0640, 0664, 0444, 0400, 0000, 0755, 0604, 0660, 0666, 0700,
                                                0620, 0750, 0707});
    }

    // Other owners and groups need root; without, the test's own.
    Identity random_identity() {
        if (!abilities().root) return {geteuid(), getegid(), random_mode()};
        static const std::vector<std::pair<uid_t, gid_t>> owners{{0, 0},    {65534, 65534}, {1000, 1000}, {0, 65534},
                                                                 {1000, 0}, {12345, 54321}, {65534, 1000}};
        const auto [owner, group] = random_.pick(owners);
        return {owner, group, random_mode()};
    }

    // An earlier file: a few words and random letters, never an output's bytes.
    std::string file(const std::string& relative) { return file(relative, random_identity()); }

    std::string file(const std::string& relative, Identity identity) {
        std::string bytes = "an earlier file, " + relative + "\n";
        const std::size_t length = random_.below(300);
        for (std::size_t at = 0; at < length; ++at) bytes += static_cast<char>('a' + random_.below(26));
        test_support::write_file(path(relative), bytes);
        if (lchown(path(relative).c_str(), identity.owner, identity.group) != 0 ||
            chmod(path(relative).c_str(), identity.mode) != 0) {
            fail_setup("owner and mode of " + relative);
        }
        return relative + " " + octal(identity.mode) + " " + std::to_string(identity.owner) + ":" +
               std::to_string(identity.group);
    }

    // An access list naming other users and groups, the mode's group bits
    // becoming its mask.
    std::string access_list(const std::string& relative) {
        struct stat info {};
        if (stat(path(relative).c_str(), &info) != 0) fail_setup("stat " + relative);
        const mode_t mode = info.st_mode;
        std::vector<AclEntry> entries{{acl_user_obj, static_cast<std::uint16_t>((mode >> 6) & 7), no_id},
                                      {acl_group_obj, static_cast<std::uint16_t>(random_.below(8)), no_id},
                                      {acl_mask, static_cast<std::uint16_t>((mode >> 3) & 7), no_id},
                                      {acl_other, static_cast<std::uint16_t>(mode & 7), no_id}};
        const std::vector<AclEntry> named{
            {acl_user, 0, 1000}, {acl_user, 0, 65534}, {acl_group, 0, 1000}, {acl_group, 0, 12345}};
        const std::size_t first = random_.below(named.size());
        const std::size_t count = 1 + random_.below(2);
        for (std::size_t at = 0; at < count; ++at) {
            AclEntry entry = named[(first + at) % named.size()];
            entry.permissions = static_cast<std::uint16_t>(random_.below(8));
            entries.push_back(entry);
        }
        const std::string list = acl_bytes(entries);
        if (lsetxattr(path(relative).c_str(), access_list_key, list.data(), list.size(), 0) != 0) {
            fail_setup("access list of " + relative);
        }
        return "access list " + extended_entries(list);
    }

    std::string symlink_to(const std::string& relative, const std::string& pointed) {
        if (symlink(pointed.c_str(), path(relative).c_str()) != 0) fail_setup("symlink " + relative);
        return relative + " -> " + pointed;
    }

    // A private copy of the null device (minor 3) or of the device that is
    // always full (minor 7): never the machine's own.
    std::string device(const std::string& relative, unsigned minor_number) {
        const mode_t mode = random_.pick(std::vector<mode_t>{0666, 0600, 0620});
        if (mknod(path(relative).c_str(), S_IFCHR | mode, makedev(1, minor_number)) != 0 ||
            chmod(path(relative).c_str(), mode) != 0) {
            fail_setup("mknod " + relative);
        }
        return relative + " device 1," + std::to_string(minor_number) + " " + octal(mode);
    }

    // Another spelling of an earlier output's place: a usage error.
    void same_place(Target& target, std::size_t index) {
        const std::string at = std::to_string(index);
        std::vector<std::size_t> candidates;
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            if (has_a_place(scenario_.targets[earlier].fate)) candidates.push_back(earlier);
        }
        const Target& other = scenario_.targets[random_.pick(candidates)];
        target.fate = Fate::same_place;
        if (other.fate == Fate::stream) {
            const std::size_t spelling = random_.below(3);
            if (spelling == 0) target.argument = "-";
            if (spelling == 1) target.argument = "/proc/self/fd/1";
            if (spelling == 2) {
                symlink_to("o" + at + target.suffix, "/proc/self/fd/1");
                target.argument = "o" + at + target.suffix;
            }
            target.detail = "standard output as " + other.argument + " is";
            return;
        }
        const bool absolute = fs::path(other.argument).is_absolute();
        std::vector<std::string> spellings{"./" + other.entry, "s" + at + "/../" + other.entry,
                                           absolute ? other.entry : path(other.entry).string(), "link"};
        // The folder's own name, where the other output named it through
        // a second mount of it.
        if (!absolute && other.entry != other.argument) spellings.push_back(other.entry);
        const std::optional<Node> node = node_at(path(other.entry));
        if (node && node->type == 'f') spellings.push_back("hard link");
        std::error_code unreachable;
        const fs::path end = fs::canonical(path(other.entry), unreachable);
        if (node && node->type == 'l' && !unreachable) spellings.push_back("the link's end");
        const std::string spelling = random_.pick(spellings);
        if (spelling == "hard link") {
            target.argument = "h" + at + target.suffix;
            if (link(path(other.entry).c_str(), path(target.argument).c_str()) != 0) fail_setup("link");
        } else if (spelling == "the link's end") {
            target.argument = end.string();
        } else if (spelling == "link") {
            target.argument = "l" + at + target.suffix;
            symlink_to(target.argument, pointing(other.entry));
        } else {
            if (spelling.rfind("s" + at + "/", 0) == 0) folder("s" + at);
            target.argument = spelling;
        }
        target.detail = spelling + ", the place of " + other.argument;
    }

    Random& random_;
    fs::path root_;
    Mounts& mounts_;
    Scenario& scenario_;
    std::set<std::string>& aliases_;
};

// The blocks this machine can build for output `index`.
std::vector<BlockInfo> usable_blocks(const Scenario& scenario, std::size_t index) {
    std::vector<BlockInfo> usable;
    const Abilities& can = abilities();
    bool earlier_output = false;
    for (std::size_t at = 0; at < index; ++at)
        earlier_output = earlier_output || has_a_place(scenario.targets[at].fate);
    for (const BlockInfo& info : blocks()) {
        if ((info.needs & needs_root) && !can.root) continue;
        if ((info.needs & needs_mounts) && !can.mounts) continue;
        if ((info.needs & needs_devices) && !can.devices) continue;
        if ((info.needs & needs_access_lists) && !can.access_lists) continue;
        if ((info.needs & needs_user_namespace) && !can.user_namespaces) continue;
        if ((info.needs & needs_earlier_output) && !earlier_output) continue;
        if ((info.needs & is_stream) && scenario.long_run) continue;
        // A long run is there for its signal: not ended at once by a usage error.
        if (info.block == Block::same_place && scenario.long_run) continue;
        usable.push_back(info);
    }
    return usable;
}

Block pick_block(Random& random, const std::vector<BlockInfo>& usable) {
    int total = 0;
    for (const BlockInfo& info : usable) total += info.weight;
    int chosen = static_cast<int>(random.below(static_cast<std::size_t>(total)));
    for (const BlockInfo& info : usable) {
        if (chosen < info.weight) return info.block;
        chosen -= info.weight;
    }
    return usable.back().block;
}

std::vector<Kind> usable_kinds(bool long_run) {
    std::vector<Kind> kinds{Kind::csv, Kind::wav, Kind::preset};
    if (long_run) return kinds;
#if defined(WAVE_HAVE_PNG)
    kinds.push_back(Kind::png);
#endif
#if defined(WAVE_HAVE_SPECTRUM)
    kinds.push_back(Kind::spectrum_csv);
#if defined(WAVE_HAVE_PNG)
    kinds.push_back(Kind::spectrum_png);
#endif
#endif
    return kinds;
}

std::string suffix_for(Random& random, Kind kind) {
    switch (kind) {
        case Kind::wav:
            return ".wav";
        case Kind::preset:
            return ".ini";
        case Kind::png:
        case Kind::spectrum_png:
#if defined(WAVE_HAVE_SVG)
            return random.pick(std::vector<std::string>{".png", ".svg", ".pdf"});
#else
            return random.pick(std::vector<std::string>{".png", ".pdf"});
#endif
        case Kind::csv:
        case Kind::spectrum_csv:
            break;
    }
    return ".csv";
}

// The exit statuses the scenario allows, known from its blocks alone.
std::set<int> foreseen_statuses(const Scenario& scenario) {
    int streams = 0;
    bool same_place = false;
    bool misnamed_picture = false;
    bool fails = false;
    bool fails_early = false;
    for (const Target& target : scenario.targets) {
        streams += target.fate == Fate::stream;
        same_place = same_place || target.fate == Fate::same_place;
        // A picture's format is its name's: "-", /proc/self/fd/1 or so.txt is none.
        const std::string extension = fs::path(target.argument).extension().string();
        misnamed_picture = misnamed_picture || (info_of(target.kind).picture && extension != ".png" &&
                                                extension != ".svg" && extension != ".pdf");
        fails = fails || target.fate == Fate::fails;
        fails_early = fails_early || (target.fate == Fate::fails && !target.fails_late);
    }
    if (same_place || streams > 1 || misnamed_picture) return {2};
    // A signal may come before an early failure, or after it.
    if (scenario.signal) return fails_early ? std::set<int>{1, 130} : std::set<int>{130};
    // A reader gone may end the run before an output that fails is reached.
    if (scenario.reader_gone && streams == 1) return fails_early ? std::set<int>{1, 141} : std::set<int>{141};
    if (fails) return {1};
    return {0};
}

// A reader of a FIFO target, started once wavegen has started: it takes
// everything written (or, for a long run, counts it).
class FifoReader {
public:
    FifoReader(fs::path path, bool keep) : path_(std::move(path)) {
        thread_ = std::thread([this, keep] {
            const int descriptor = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (descriptor >= 0) {
                char buffer[65536];
                for (ssize_t got; (got = read(descriptor, buffer, sizeof buffer)) != 0;) {
                    if (got < 0 && errno == EINTR) continue;
                    if (got < 0) break;
                    count_ += static_cast<std::uint64_t>(got);
                    if (keep) bytes_.append(buffer, static_cast<std::size_t>(got));
                }
                close(descriptor);
            }
            done_ = true;
        });
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
    ~FifoReader() {
        if (thread_.joinable()) finish();
    }

    // Once the writer has ended: a reader still waiting for one to open the
    // FIFO is let go by a writer that opens and closes it at once.
    void finish() {
        const auto limit = std::chrono::steady_clock::now() + 30s;
        while (!done_ && std::chrono::steady_clock::now() < limit) {
            const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) close(writer);
            std::this_thread::sleep_for(5ms);
        }
        if (!done_) std::abort();  // a reader that cannot be let go would hang the test
        thread_.join();
    }

    const std::string& bytes() const { return bytes_; }
    std::uint64_t count() const { return count_; }

private:
    fs::path path_;
    std::string bytes_;
    std::uint64_t count_ = 0;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Called in the child after fork, before exec: only calls that allocate
// nothing. Root in the new namespace is root outside, and nobody else is
// mapped, as `unshare -U -r` makes it.
bool write_text(const char* file, const char* text) {
    const int descriptor = open(file, O_WRONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool written = write(descriptor, text, std::strlen(text)) == static_cast<ssize_t>(std::strlen(text));
    close(descriptor);
    return written;
}

bool enter_user_namespace() {
    return unshare(CLONE_NEWUSER) == 0 && write_text("/proc/self/setgroups", "deny") &&
           write_text("/proc/self/uid_map", "0 0 1") && write_text("/proc/self/gid_map", "0 0 1");
}

std::unique_ptr<test_support::detail::Started> start_wavegen(const std::vector<std::string>& arguments,
                                                             const ProcessOptions& options, bool user_namespace) {
    const std::string program = WAVEGEN;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return std::make_unique<test_support::detail::Started>(options, [&] {
        if (user_namespace && !enter_user_namespace()) _exit(124);
        execv(program.c_str(), argv.data());
        _exit(127);
    });
}

// Finds what the machine allows, once, before the first scenario.
void probe_abilities() {
    static bool probed = false;
    if (probed) return;
    probed = true;
    const test_support::TempFolder folder;
    const fs::path node = folder.path() / "null";
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        const int descriptor = open(node.c_str(), O_WRONLY | O_CLOEXEC);
        abilities().devices = descriptor >= 0;
        if (descriptor >= 0) close(descriptor);
    }
    const fs::path file = folder.write("file", "x");
    const std::string list = acl_bytes({{acl_user_obj, 6, no_id},
                                        {acl_user, 4, 1000},
                                        {acl_group_obj, 4, no_id},
                                        {acl_mask, 4, no_id},
                                        {acl_other, 4, no_id}});
    abilities().access_lists = lsetxattr(file.c_str(), access_list_key, list.data(), list.size(), 0) == 0;
    const pid_t child = fork();
    if (child == 0) _exit(enter_user_namespace() ? 0 : 1);
    int status = 0;
    abilities().user_namespaces =
        child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::printf("output invariants: mounts %s, device nodes %s, access lists %s, user namespaces %s\n",
                abilities().mounts ? "yes" : "no (not root, or no mount namespace of its own)",
                abilities().devices ? "yes" : "no", abilities().access_lists ? "yes" : "no",
                abilities().user_namespaces ? "yes" : "no");
}

// A PDF names the moment it was made: the one part of an output that
// differs between two runs.
std::string without_moment(std::string bytes) {
    static const std::string key = "/CreationDate (D:";
    const std::size_t at = bytes.find(key);
    if (at == std::string::npos) return bytes;
    const std::size_t end = bytes.find(')', at);
    if (end == std::string::npos) return bytes;
    bytes.replace(at + key.size(), end - at - key.size(), std::string(end - at - key.size(), '0'));
    return bytes;
}

// The bytes of each output, written by the same arguments to plain new
// names in a fresh folder. An output's bytes depend on the form, its own
// format and, through the time axis a WAV file asks for, on whether there
// is a WAV file and of what format, never on the other outputs: each is
// kept under that key for later scenarios.
std::vector<std::string> reference_of(const Scenario& scenario) {
    static std::map<std::string, std::string> made;
    bool wav = false;
    for (const Target& target : scenario.targets) wav = wav || target.kind == Kind::wav;
    auto key = [&](std::size_t at) {
        const Target& target = scenario.targets[at];
        return std::string(info_of(target.kind).option) + " " + target.suffix +
               (wav ? " with --wav-format " + scenario.wav_format : "");
    };
    bool known = true;
    for (std::size_t at = 0; at < scenario.targets.size(); ++at) known = known && made.count(key(at)) != 0;
    if (!known) {
        auto plain = [&](std::size_t at) { return "out" + std::to_string(at) + scenario.targets[at].suffix; };
        const test_support::TempFolder folder;
        ProcessOptions options;
        options.folder = folder.path();
        options.time_limit = 60s;
        const ProcessResult result = start_wavegen(scenario.arguments(plain), options, false)->wait();
        if (result.status != 0) throw std::runtime_error("the reference run failed: " + result.err);
        for (std::size_t at = 0; at < scenario.targets.size(); ++at) {
            made[key(at)] = without_moment(read_file(folder.path() / plain(at)));
        }
    }
    std::vector<std::string> bytes;
    for (std::size_t at = 0; at < scenario.targets.size(); ++at) bytes.push_back(made[key(at)]);
    return bytes;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The files a note names: 「ファイル「a.csv」、ファイル「b.wav」は…」.
std::set<std::string> subjects_in(const std::string& line) {
    std::set<std::string> names;
    const std::string open = "ファイル「";
    const std::string close = "」";
    for (std::size_t at = line.find(open); at != std::string::npos; at = line.find(open, at + 1)) {
        const std::size_t end = line.find(close, at + open.size());
        if (end == std::string::npos) break;
        names.insert(line.substr(at, end + close.size() - at));
    }
    return names;
}

// What was seen over all scenarios, printed at the end.
struct Tally {
    std::map<std::string, int> blocks;
    std::map<std::string, int> modifiers;
    std::map<std::string, int> kinds;
    std::map<int, int> statuses;
    std::map<std::string, int> endings;  // what became of each output that may be replaced
    int scenarios = 0;
    int failed = 0;
};

// The file a new name in `folder` gets: its owner, group, mode and access
// list, as the system gives them to any new file there.
Node new_file_in(const fs::path& folder) {
    const fs::path probe = folder / ".probe_of_a_new_file";
    const int descriptor = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) fail_setup("probe in " + folder.string());
    close(descriptor);
    const std::optional<Node> node = node_at(probe);
    unlink(probe.c_str());
    return *node;
}

// What a replaced file must be like: the earlier file's owner, group, mode
// and access list as far as the process may give them; for a name that
// held no regular file (nothing, a link), what a new file there gets.
void foresee_new_file(const fs::path& root, const Scenario& scenario, Target& target) {
    const Node fresh = new_file_in((root / target.entry).parent_path());
    const std::optional<Node> earlier = node_at(root / target.entry);
    if (!earlier || earlier->type != 'f') {
        target.new_owner = fresh.owner;
        target.new_group = fresh.group;
        target.new_mode = fresh.mode;
        target.new_extended_entries = extended_entries(fresh.access_list);
        return;
    }
    target.new_owner = earlier->owner;
    target.new_group = earlier->group;
    target.new_mode = earlier->mode & 0777;
    target.new_extended_entries = extended_entries(earlier->access_list);
    if (scenario.user_namespace && names_others(earlier->access_list)) {
        // The list names users or groups the namespace cannot name: it
        // cannot be given to the new file, and no output is written over it.
        target.fate = Fate::fails;
        target.detail += "; its access list cannot be given in the namespace";
        return;
    }
    if (scenario.user_namespace) {
        // Only root is mapped: no other owner can be given, and no other
        // group kept (nor told apart from the one a setgid folder gives),
        // so the group then gets nothing.
        target.new_owner = 0;
        if (earlier->group != 0) {
            target.new_group = fresh.group;
            target.new_mode &= ~static_cast<mode_t>(S_IRWXG);
        }
    }
}

std::string new_file_description(const Target& target) {
    return "f " + octal(target.new_mode) + " " + std::to_string(target.new_owner) + ":" +
           std::to_string(target.new_group) + ", access list " + target.new_extended_entries;
}

// The process's umask for one scenario: wavegen and the files that show
// what a new file gets take it.
class UmaskFor {
public:
    explicit UmaskFor(mode_t mask) : earlier_(umask(mask)) {}
    UmaskFor(const UmaskFor&) = delete;
    UmaskFor& operator=(const UmaskFor&) = delete;
    ~UmaskFor() { umask(earlier_); }

private:
    mode_t earlier_;
};

// Runs one scenario and checks every promise; the broken ones come back,
// each a line.
std::vector<std::string> run_scenario(std::uint64_t seed, Tally& tally, std::string& description) {
    probe_abilities();
    Random random(seed);
    Scenario scenario;
    scenario.seed = seed;
    scenario.long_run = random.chance(6);
    if (scenario.long_run) {
        scenario.signal = random.pick(std::vector<int>{SIGINT, SIGTERM, SIGHUP});
        scenario.signal_after = std::chrono::milliseconds(random.below(300));
    }
    scenario.wav_format = random.pick(std::vector<std::string>{"pcm16", "pcm24", "float32"});
    scenario.no_sync = random.chance(20);
    scenario.umask = random.pick(std::vector<mode_t>{022, 002, 077, 027, 0});
    if (!scenario.long_run && random.chance(8)) scenario.user_namespace = abilities().user_namespaces;

    const test_support::TempFolder folder;
    const fs::path root = folder.path();
    Mounts mounts;
    std::set<std::string> aliases;
    Builder builder(random, root, mounts, scenario, aliases);

    std::vector<Kind> kinds = usable_kinds(scenario.long_run);
    const std::size_t count = std::min<std::size_t>(kinds.size(), 1 + random.below(4));
    for (std::size_t at = 0; at < count; ++at) {
        // A long run needs a CSV or a WAV file for its minutes.
        const std::size_t chosen = scenario.long_run && at == 0 ? random.below(2) : random.below(kinds.size());
        Target target;
        target.kind = kinds[chosen];
        kinds.erase(kinds.begin() + static_cast<std::ptrdiff_t>(chosen));
        target.suffix = suffix_for(random, target.kind);
        target.block = pick_block(random, usable_blocks(scenario, at));
        scenario.targets.push_back(target);
        builder.build(scenario.targets.back(), at);
    }
    bool streams = false;
    for (const Target& target : scenario.targets) streams = streams || target.fate == Fate::stream;
    if (streams && scenario.standard_output_file.empty() && random.chance(12)) scenario.reader_gone = true;
    description = scenario.description();  // for a failure while the run is prepared

    // What the run is held to, known before it starts.
    const UmaskFor umask_for_the_run(scenario.umask);
    for (Target& target : scenario.targets) {
        if (target.fate == Fate::replaced) foresee_new_file(root, scenario, target);
    }
    const std::set<int> foreseen = foreseen_statuses(scenario);
    const std::optional<std::vector<std::string>> reference =
        scenario.long_run ? std::nullopt : std::optional(reference_of(scenario));
    description = scenario.description();
    const Snapshot before = snapshot(root, aliases);

    ProcessOptions options;
    options.folder = root;
    options.time_limit = 60s;
    options.signal = scenario.signal;
    options.signal_after = scenario.signal_after;
    options.standard_output_reader_gone = scenario.reader_gone;
    if (!scenario.standard_output_file.empty()) {
        options.standard_output_file = (root / scenario.standard_output_file).string();
        options.standard_output_appends = true;
    }
    const auto started = start_wavegen(scenario.arguments(), options, scenario.user_namespace);
    std::vector<std::unique_ptr<FifoReader>> readers(scenario.targets.size());
    for (std::size_t at = 0; at < scenario.targets.size(); ++at) {
        if (scenario.targets[at].fate == Fate::fifo) {
            readers[at] = std::make_unique<FifoReader>(scenario.targets[at].fifo, !scenario.long_run);
        }
    }
    const ProcessResult result = started->wait();
    for (const auto& reader : readers) {
        if (reader) reader->finish();
    }
    const Snapshot after = snapshot(root, aliases);

    // The checks.
    std::vector<std::string> broken;
    auto expect = [&](bool holds, const std::string& what) {
        if (!holds) broken.push_back(what);
    };
    const int status = result.status;
    expect(result.never_signalled.empty(), "never signalled: " + result.never_signalled);
    expect(!result.timed_out, "still running 60 s after its start or its signal");
    expect(result.end_signal == 0, "ended by signal " + std::to_string(result.end_signal));
    std::string foreseen_text;
    for (int allowed : foreseen) foreseen_text += (foreseen_text.empty() ? "" : " or ") + std::to_string(allowed);
    expect(foreseen.count(status) != 0,
           "exit status " + std::to_string(status) + ", where the scenario calls for " + foreseen_text);

    const std::vector<std::string> err = lines_of(result.err);
    auto any_line = [&](const std::function<bool(const std::string&)>& test) {
        return std::any_of(err.begin(), err.end(), test);
    };
    const bool said_error =
        any_line([](const std::string& line) { return line.starts_with("エラー: ") || line.starts_with("警告: "); });
    const bool said_usage = any_line([](const std::string& line) { return line.starts_with("wavegen: "); });

    // Each output that may be replaced: its earlier self, or the new file whole.
    std::set<std::string> named;
    std::set<std::string> made_new;
    std::set<std::string> kept;
    for (std::size_t at = 0; at < scenario.targets.size(); ++at) {
        const Target& target = scenario.targets[at];
        if (target.fate != Fate::replaced) continue;
        named.insert(target.entry);
        const auto was = before.find(target.entry);
        const auto is = after.find(target.entry);
        const std::optional<Node> earlier = was == before.end() ? std::nullopt : std::optional<Node>(was->second);
        const std::optional<Node> now = is == after.end() ? std::nullopt : std::optional<Node>(is->second);
        if (earlier == now) {
            kept.insert(target.subject());
            ++tally.endings["kept as it was"];
            continue;
        }
        const bool whole = now && now->type == 'f' && reference && without_moment(now->bytes) == (*reference)[at];
        const bool as_foreseen = now && now->owner == target.new_owner && now->group == target.new_group &&
                                 now->mode == target.new_mode &&
                                 extended_entries(now->access_list) == target.new_extended_entries;
        expect(whole, "output " + std::to_string(at) + " (" + target.entry +
                          ") is neither as it was nor the whole new output: was " + describe(earlier) + ", is " +
                          describe(now));
        expect(!whole || as_foreseen, "output " + std::to_string(at) + " (" + target.entry + ") is new as " +
                                          describe(now) + ", where it should be " + new_file_description(target));
        made_new.insert(target.subject());
        ++tally.endings["replaced"];
    }

    // Every other target stays as it is, which the folder's snapshot shows.
    std::set<std::string> as_it_was = kept;
    for (const Target& target : scenario.targets) {
        if (target.fate != Fate::replaced) as_it_was.insert(target.subject());
    }

    // Nothing else in the folder changes; the file that is standard output
    // grows, and only at its end.
    std::string streamed = result.out;
    for (const auto& [name, node] : before) {
        if (named.count(name) != 0) continue;
        const auto is = after.find(name);
        if (name == scenario.standard_output_file) {
            const bool grown = is != after.end() && is->second.bytes.starts_with(node.bytes);
            expect(grown, "the file that is standard output no longer starts with its earlier bytes");
            if (grown) {
                Node same = is->second;
                same.bytes = node.bytes;
                expect(same == node, "the file that is standard output changed: " + describe(is->second));
                streamed = is->second.bytes.substr(node.bytes.size());
            }
            continue;
        }
        expect(is != after.end(), name + " was removed (it was " + describe(node) + ")");
        if (is != after.end()) {
            expect(is->second == node, name + " changed from " + describe(node) + " to " + describe(is->second));
        }
    }
    for (const auto& [name, node] : after) {
        if (named.count(name) != 0 || before.count(name) != 0) continue;
        const bool temporary = name.ends_with(".part");
        expect(false, std::string(temporary ? "a temporary file was left: " : "a new name appeared: ") + name + " (" +
                          describe(node) + ")");
    }

    // Standard output and the FIFOs: what reached them is the output, or
    // part of it where the run failed.
    std::optional<std::size_t> stream_output;
    for (std::size_t at = 0; at < scenario.targets.size(); ++at) {
        if (scenario.targets[at].fate == Fate::stream) stream_output = at;
    }
    auto is_output = [&](const std::string& got, std::size_t at, const std::string& where) {
        if (!reference) return;
        const std::string& whole = (*reference)[at];
        const std::string seen = without_moment(got);
        if (status == 0) {
            expect(seen == whole, where + " got " + std::to_string(got.size()) + " bytes, not the " +
                                      std::to_string(whole.size()) + " of the output");
        } else {
            expect(whole.starts_with(seen),
                   where + " got " + std::to_string(got.size()) + " bytes that are not the start of the output");
        }
    };
    if (stream_output && status != 2 && !scenario.reader_gone) {
        is_output(streamed, *stream_output, "standard output");
    } else {
        expect(streamed.empty(), "standard output got " + std::to_string(streamed.size()) + " bytes");
    }
    for (std::size_t at = 0; at < readers.size(); ++at) {
        if (!readers[at]) continue;
        if (status == 2) {
            expect(readers[at]->count() == 0, "the FIFO of output " + std::to_string(at) + " got bytes");
        } else {
            is_output(readers[at]->bytes(), at, "the FIFO of output " + std::to_string(at));
        }
    }

    // The status and the messages agree with what happened.
    std::set<std::string> said_replaced;
    std::set<std::string> said_kept;
    bool renames_failed = false;
    for (const std::string& line : err) {
        if (!line.starts_with("注意: ")) continue;
        const std::set<std::string> names = subjects_in(line);
        if (line.find("は置き換えました。") != std::string::npos) {
            renames_failed = true;
            said_replaced.insert(names.begin(), names.end());
        } else if (line.find("は置き換えていません。") != std::string::npos) {
            said_kept.insert(names.begin(), names.end());
        }
    }
    switch (status) {
        case 0:
            expect(!said_error && !said_usage, "exit status 0 with a message of failure");
            expect(kept.empty(), std::to_string(kept.size()) + " outputs not replaced after exit status 0");
            break;
        case 1:
            expect(said_error, "exit status 1 without a line of エラー or 警告");
            expect(made_new == said_replaced, std::to_string(made_new.size()) +
                                                  " outputs replaced, where the messages name " +
                                                  std::to_string(said_replaced.size()) + " as replaced");
            for (const std::string& subject : said_kept) {
                expect(as_it_was.count(subject) != 0, subject + " is said to be as it was, and is not");
            }
            if (!renames_failed) expect(made_new.empty(), "an output replaced, where the run failed before any was");
            // Once the moves have begun, every output is known to be one or the other.
            for (const Target& target : scenario.targets) {
                if (!renames_failed || target.fate != Fate::replaced) continue;
                expect(said_replaced.count(target.subject()) + said_kept.count(target.subject()) == 1,
                       target.subject() + " is said to be neither replaced nor left, or both");
            }
            break;
        case 2:
            expect(said_usage, "exit status 2 without a \"wavegen: \" line");
            expect(made_new.empty(), "an output replaced after a usage error");
            break;
        case 130:
            expect(result.err.ends_with("wavegen: 中断しました。\n"),
                   "exit status 130 without 「wavegen: 中断しました。」 at the end");
            expect(!said_error, "an interrupted run with a message of failure");
            expect(made_new.empty(), "an output replaced by an interrupted run");
            break;
        case 141:
            expect(!said_error && !said_usage, "exit status 141 with a message");
            expect(made_new.empty(), "an output replaced after the reader went away");
            break;
        default:
            break;
    }
    description += "  exit status " + std::to_string(status) + ", standard error:\n";
    for (const std::string& line : err) description += "    " + line + "\n";

    // The tally.
    ++tally.scenarios;
    ++tally.statuses[status];
    for (const Target& target : scenario.targets) {
        ++tally.blocks[name_of(target.block)];
        ++tally.kinds[std::string(info_of(target.kind).name) + " (" + target.suffix + ")"];
    }
    if (scenario.signal) ++tally.modifiers[std::string(signal_name(*scenario.signal)) + " during a long run"];
    if (scenario.user_namespace) ++tally.modifiers["user namespace"];
    if (scenario.reader_gone) ++tally.modifiers["reader of standard output gone"];
    if (!scenario.standard_output_file.empty()) ++tally.modifiers["standard output a file of the folder"];
    if (scenario.no_sync) ++tally.modifiers["--no-sync"];
    ++tally.modifiers["umask " + octal(scenario.umask)];
    return broken;
}

std::uint64_t number_from_environment(const char* name, std::uint64_t otherwise) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return otherwise;
    return std::strtoull(text, nullptr, 0);
}

void print_tally(const Tally& tally, std::uint64_t seed) {
    std::printf("\nseed %llu, %d scenarios, %d failed\n", static_cast<unsigned long long>(seed), tally.scenarios,
                tally.failed);
    std::printf("\n| building block | outputs |\n|---|---|\n");
    for (const BlockInfo& info : blocks()) {
        const auto found = tally.blocks.find(info.name);
        std::printf("| %s | %d |\n", info.name, found == tally.blocks.end() ? 0 : found->second);
    }
    std::printf("\n| around the run | scenarios |\n|---|---|\n");
    for (const auto& [name, count] : tally.modifiers) std::printf("| %s | %d |\n", name.c_str(), count);
    std::printf("\n| output | count |\n|---|---|\n");
    for (const auto& [name, count] : tally.kinds) std::printf("| %s | %d |\n", name.c_str(), count);
    std::printf("\n| exit status | scenarios |\n|---|---|\n");
    for (const auto& [status, count] : tally.statuses) std::printf("| %d | %d |\n", status, count);
    std::printf("\n| replaceable output | count |\n|---|---|\n");
    for (const auto& [name, count] : tally.endings) std::printf("| %s | %d |\n", name.c_str(), count);
}

void run_and_report(std::uint64_t seed, Tally& tally) {
    std::string description;
    std::vector<std::string> broken;
    try {
        broken = run_scenario(seed, tally, description);
    } catch (const std::exception& failure) {
        description = "scenario seed " + std::to_string(seed) + "\n" + description;
        broken.push_back(failure.what());
    }
    // WAVE_INVARIANT_VERBOSE=1 shows every scenario, to see what a seed builds.
    if (number_from_environment("WAVE_INVARIANT_VERBOSE", 0) != 0) std::printf("%s\n", description.c_str());
    if (broken.empty()) return;
    ++tally.failed;
    std::string text = description;
    for (const std::string& line : broken) text += "  broken: " + line + "\n";
    ADD_FAILURE() << text;
}

// Scenarios that once failed, run every time: each with the fault it found.
struct FoundSeed {
    const char* name;
    std::uint64_t seed;
};

const FoundSeed found_seeds[] = {
    // The checker: a PDF's fonts came in the order of Qt's random hash seed, never the same twice.
    {"PdfFontsComeInOneOrder", 20250134},
    // The checker: an access list naming users a user namespace does not map cannot be given; the output fails.
    {"AccessListBeyondTheUserNamespace", 20250127},
    // The checker: a picture named /proc/self/fd/1 has no format, a usage error.
    {"PictureNameWithoutFormat", 20250108},
    // The checker: a folder in an output's place is said to be left as it was, and is.
    {"FolderInTheWaySaidToBeKept", 20250228},
    // The checker: a signal and an output that fails at once; either may end the run.
    {"SignalAndAnEarlyFailure", 20250102},
    // wavegen: in a user namespace, a setgid folder's group looked like the earlier file's and got its rights.
    {"UnmappedGroupsLookAlike", 1000520},
};

void PrintTo(const FoundSeed& found, std::ostream* out) {
    *out << found.name << " (seed " << found.seed << ")";
}

class FoundSeeds : public ::testing::TestWithParam<FoundSeed> {};

TEST_P(FoundSeeds, Hold) {
    Tally tally;
    run_and_report(GetParam().seed, tally);
}

INSTANTIATE_TEST_SUITE_P(Kept, FoundSeeds, ::testing::ValuesIn(found_seeds),
                         [](const ::testing::TestParamInfo<FoundSeed>& info) { return info.param.name; });

TEST(OutputInvariants, HoldInGeneratedScenarios) {
    const std::uint64_t seed = number_from_environment("WAVE_INVARIANT_SEED", 20250101);
    const std::uint64_t count = number_from_environment("WAVE_INVARIANT_SCENARIOS", 300);
    Tally tally;
    const auto started = std::chrono::steady_clock::now();
    for (std::uint64_t at = 0; at < count && tally.failed < 20; ++at) run_and_report(seed + at, tally);
    print_tally(tally, seed);
    std::printf("\n%.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

}  // namespace
}  // namespace wave

int main(int argc, char** argv) {
    wave::enter_private_mount_namespace();
    // Qt's hashes take a random seed in every process, and a PDF's fonts
    // come out in the order of one: a fixed seed makes two runs' PDFs
    // comparable byte for byte.
    setenv("QT_HASH_SEED", "0", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
