#include "engine/read_position.h"

#include <libproc.h>
#include <sys/proc_info.h>
#include <sys/stat.h>

#include <vector>

// Written against the documented libproc calls; not yet built or run on macOS.

namespace {

// The child's open descriptor of file, with its offset; nullopt when it has none.
std::optional<vnode_fdinfowithpath> vnode_info(ChildId child, std::int64_t descriptor) {
    vnode_fdinfowithpath info{};
    const int size = proc_pidfdinfo(static_cast<int>(child), static_cast<int>(descriptor), PROC_PIDFDVNODEPATHINFO,
                                    &info, PROC_PIDFDVNODEPATHINFO_SIZE);
    if (size != PROC_PIDFDVNODEPATHINFO_SIZE) return std::nullopt;
    return info;
}

bool same_file(const vnode_fdinfowithpath& info, const SourceFile& file) {
    return static_cast<std::uint64_t>(info.pvip.vip_vi.vi_stat.vst_dev) == file.device &&
           static_cast<std::uint64_t>(info.pvip.vip_vi.vi_stat.vst_ino) == file.inode;
}

std::int64_t find_descriptor(ChildId child, const SourceFile& file) {
    const int bytes = proc_pidinfo(static_cast<int>(child), PROC_PIDLISTFDS, 0, nullptr, 0);
    if (bytes <= 0) return -1;
    // Room for a few more descriptors opened between the two calls.
    std::vector<proc_fdinfo> descriptors(static_cast<std::size_t>(bytes) / sizeof(proc_fdinfo) + 16);
    const int listed = proc_pidinfo(static_cast<int>(child), PROC_PIDLISTFDS, 0, descriptors.data(),
                                    static_cast<int>(descriptors.size() * sizeof(proc_fdinfo)));
    if (listed <= 0) return -1;
    descriptors.resize(static_cast<std::size_t>(listed) / sizeof(proc_fdinfo));
    for (const auto& descriptor : descriptors) {
        if (descriptor.proc_fdtype != PROX_FDTYPE_VNODE) continue;
        if (const auto info = vnode_info(child, descriptor.proc_fd); info && same_file(*info, file))
            return descriptor.proc_fd;
    }
    return -1;
}

}  // namespace

std::optional<std::uint64_t> ReadPosition::bytes_read() {
    std::optional<vnode_fdinfowithpath> info;
    if (descriptor >= 0) info = vnode_info(child, descriptor);
    if (!info || !same_file(*info, file)) {
        descriptor = find_descriptor(child, file);
        if (descriptor < 0) return std::nullopt;
        info = vnode_info(child, descriptor);
        if (!info) return std::nullopt;
    }
    return static_cast<std::uint64_t>(info->pfi.fi_offset);
}

// Nothing is kept open between calls here.
void ReadPosition::CloseOpened::operator()(Opened*) const {}
