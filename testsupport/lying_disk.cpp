// A disk that lies, of the test kit's own: a FUSE file system in memory that keeps only the first
// KEEP bytes of file content written to it, whichever files they belong to, and silently drops
// every later byte (it reads back as zeros), while it answers every write and every sync with
// success: what counterfeit USB sticks and failing SD cards do. Its files are read and written
// with direct I/O, so that every read comes from it, never from the kernel's copy.
//
//   lying_disk MOUNTPOINT KEEP    mounts it and returns; `umount MOUNTPOINT` ends it
#define FUSE_USE_VERSION 35
#include <fuse.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Node {
    bool folder = false;
    std::string kept;      // the bytes it kept, from the file's start
    std::size_t size = 0;  // as the writes made it
    timespec changed = {}; // last modification
};

timespec Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

Node Made(bool folder) {
    Node node;
    node.folder = folder;
    node.changed = Now();
    return node;
}

std::mutex lock;
std::map<std::string, Node> nodes{{"/", Made(true)}};
std::size_t budget = 0; // bytes of content it still keeps

std::string Parent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

Node* Find(const std::string& path) {
    const auto found = nodes.find(path);
    return found == nodes.end() ? nullptr : &found->second;
}

int GetAttributes(const char* path, struct stat* st, fuse_file_info*) {
    const std::lock_guard held(lock);
    const Node* node = Find(path);
    if (!node)
        return -ENOENT;
    *st = {};
    st->st_mode = node->folder ? S_IFDIR | 0777 : S_IFREG | 0666;
    st->st_nlink = node->folder ? 2 : 1;
    st->st_size = static_cast<off_t>(node->size);
    st->st_mtim = node->changed;
    st->st_ctim = node->changed;
    return 0;
}

int ReadFolder(const char* path, void* out, fuse_fill_dir_t fill, off_t, fuse_file_info*,
               fuse_readdir_flags) {
    const std::lock_guard held(lock);
    const std::string folder = path;
    fill(out, ".", nullptr, 0, FUSE_FILL_DIR_PLUS);
    fill(out, "..", nullptr, 0, FUSE_FILL_DIR_PLUS);
    for (const auto& [name, node] : nodes)
        if (name != "/" && Parent(name) == folder)
            fill(out, name.substr(name.rfind('/') + 1).c_str(), nullptr, 0, FUSE_FILL_DIR_PLUS);
    return 0;
}

int Make(const std::string& path, bool folder) {
    const std::lock_guard held(lock);
    const Node* parent = Find(Parent(path));
    if (!parent || !parent->folder)
        return -ENOENT;
    if (Find(path))
        return -EEXIST;
    nodes[path] = Made(folder);
    return 0;
}

int MakeFolder(const char* path, mode_t) {
    return Make(path, true);
}

int Create(const char* path, mode_t, fuse_file_info* file) {
    file->direct_io = 1;
    return Make(path, false);
}

int Open(const char* path, fuse_file_info* file) {
    const std::lock_guard held(lock);
    file->direct_io = 1;
    return Find(path) ? 0 : -ENOENT;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*) {
    const std::lock_guard held(lock);
    const Node* node = Find(path);
    if (!node)
        return -ENOENT;
    const std::size_t from = static_cast<std::size_t>(offset);
    if (from >= node->size)
        return 0;
    const std::size_t count = std::min(size, node->size - from);
    std::memset(buffer, 0, count);
    if (from < node->kept.size())
        std::memcpy(buffer, node->kept.data() + from, std::min(count, node->kept.size() - from));
    return static_cast<int>(count);
}

// Every byte is acknowledged; only those within the budget, and following what the file kept,
// are kept.
int Write(const char* path, const char* data, size_t size, off_t offset, fuse_file_info*) {
    const std::lock_guard held(lock);
    Node* node = Find(path);
    if (!node)
        return -ENOENT;
    const std::size_t from = static_cast<std::size_t>(offset);
    if (from <= node->kept.size()) {
        const std::size_t overwrite = std::min(size, node->kept.size() - from);
        node->kept.replace(from, overwrite, data, overwrite);
        const std::size_t more = std::min(size - overwrite, budget);
        node->kept.append(data + overwrite, more);
        budget -= more;
    }
    node->size = std::max(node->size, from + size);
    node->changed = Now();
    return static_cast<int>(size);
}

int Truncate(const char* path, off_t length, fuse_file_info*) {
    const std::lock_guard held(lock);
    Node* node = Find(path);
    if (!node)
        return -ENOENT;
    const std::size_t size = static_cast<std::size_t>(length);
    if (size < node->kept.size())
        node->kept.resize(size);
    node->size = size;
    node->changed = Now();
    return 0;
}

int Remove(const char* path) {
    const std::lock_guard held(lock);
    return nodes.erase(path) ? 0 : -ENOENT;
}

int RemoveFolder(const char* path) {
    const std::lock_guard held(lock);
    const std::string folder = path;
    for (const auto& [name, node] : nodes)
        if (name != "/" && Parent(name) == folder)
            return -ENOTEMPTY;
    return nodes.erase(folder) ? 0 : -ENOENT;
}

int Rename(const char* from, const char* to, unsigned int flags) {
    const std::lock_guard held(lock);
    if (flags & ~RENAME_NOREPLACE)
        return -EINVAL;
    Node* node = Find(from);
    if (!node)
        return -ENOENT;
    if (node->folder)
        return -EXDEV; // the runs here rename files only
    if (Find(to) && (flags & RENAME_NOREPLACE))
        return -EEXIST;
    Node moved = *node;
    nodes.erase(from);
    nodes[to] = std::move(moved);
    return 0;
}

int Sync(const char*, int, fuse_file_info*) {
    return 0; // "on stable storage"
}

int SetTimes(const char* path, const timespec times[2], fuse_file_info*) {
    const std::lock_guard held(lock);
    Node* node = Find(path);
    if (!node)
        return -ENOENT;
    node->changed = times[1];
    return 0;
}

int Nothing(const char*, mode_t, fuse_file_info*) {
    return 0;
}

int Statistics(const char*, struct statvfs* st) {
    *st = {};
    st->f_bsize = st->f_frsize = 4096;
    st->f_blocks = st->f_bfree = st->f_bavail = 1 << 16;
    st->f_files = st->f_ffree = 1 << 16;
    st->f_namemax = 255;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    budget = std::strtoull(argv[2], nullptr, 10);
    fuse_operations operations{};
    operations.getattr = GetAttributes;
    operations.readdir = ReadFolder;
    operations.mkdir = MakeFolder;
    operations.create = Create;
    operations.open = Open;
    operations.read = Read;
    operations.write = Write;
    operations.truncate = Truncate;
    operations.unlink = Remove;
    operations.rmdir = RemoveFolder;
    operations.rename = Rename;
    operations.fsync = Sync;
    operations.fsyncdir = Sync;
    operations.utimens = SetTimes;
    operations.chmod = Nothing;
    operations.statfs = Statistics;
    char* arguments[] = {argv[0], argv[1], const_cast<char*>("-s")};
    return fuse_main(3, arguments, &operations, nullptr);
}
