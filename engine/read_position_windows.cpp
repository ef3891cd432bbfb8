#include "engine/read_position.h"

#include "engine/windows_handle.h"

#include <exception>
#include <string>

// GetProcessIoCounters would be the documented figure, but it sums every read
// of the process, and Wine answers it with zeros. The child's own handle of the
// file is exact instead: a duplicate shares its file object, and so its
// position. The handle is found by trying the small values a process's first
// handles get, not through the system's table of every handle, whose query
// stalls other processes' start under Wine.

namespace {

// Handle values are multiples of 4; FFmpeg opens its input among its first few
// hundred handles.
constexpr std::int64_t highest_handle = 4 * 2048;

bool same_file(HANDLE handle, const SourceFile& file) {
    if (GetFileType(handle) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return false;
    const std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return info.dwVolumeSerialNumber == file.device && index == file.inode;
}

UniqueHandle duplicate(HANDLE process, std::int64_t handle) {
    HANDLE copy = nullptr;
    if (!DuplicateHandle(process, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(handle)), GetCurrentProcess(), &copy,
                         0, FALSE, DUPLICATE_SAME_ACCESS))
        return UniqueHandle(nullptr);
    return UniqueHandle(copy);
}

}  // namespace

std::optional<SourceFile> identify_file(const std::string& path) {
    // No access asked for: looking at a file must not get in the way of anyone
    // reading or writing it.
    std::wstring wide;
    try {
        wide = to_wide(path);
    } catch (const std::exception&) {
        return std::nullopt;  // not UTF-8: no file of that name can be looked at
    }
    HANDLE opened = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return std::nullopt;
    const UniqueHandle handle(opened);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info)) return std::nullopt;
    SourceFile file{info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow, std::nullopt};
    if (GetFileType(handle.get()) == FILE_TYPE_DISK && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        file.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return file;
}

std::optional<std::uint64_t> ReadPosition::bytes_read() {
    const UniqueHandle process(
        OpenProcess(PROCESS_DUP_HANDLE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(child)));
    if (!process) return std::nullopt;

    UniqueHandle copy(nullptr);
    if (descriptor >= 0) copy = duplicate(process.get(), descriptor);
    if (!copy || !same_file(copy.get(), file)) {
        copy.reset();
        descriptor = -1;
        // Trying every value costs a few thousand calls: a child that holds no
        // handle of the file (a pipe) is looked at again ever more rarely.
        ++searches;
        if ((searches & (searches - 1)) != 0) return std::nullopt;
        for (std::int64_t handle = 4; handle <= highest_handle; handle += 4) {
            auto candidate = duplicate(process.get(), handle);
            if (candidate && same_file(candidate.get(), file)) {
                descriptor = handle;
                copy = std::move(candidate);
                break;
            }
        }
        if (!copy) return std::nullopt;
    }
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(copy.get(), LARGE_INTEGER{}, &position, FILE_CURRENT)) return std::nullopt;
    return static_cast<std::uint64_t>(position.QuadPart);
}

// Nothing is kept open between calls here.
void ReadPosition::CloseOpened::operator()(Opened*) const {}
