#include "engine/read_position.h"

#include "engine/windows_handle.h"

#include <exception>
#include <string>

#include <algorithm>
#include <vector>

// GetProcessIoCounters would be the documented figure, but it sums every read
// of the process and Wine leaves it at zero. The child's own handle of the file
// is exact instead: a duplicate shares its file object, and so its position.

namespace {

// SystemExtendedHandleInformation's layout, which the SDK headers leave out.
struct SystemHandleEntry {
    void* object;
    ULONG_PTR process_id;
    ULONG_PTR handle;
    ULONG granted_access;
    USHORT creator_back_trace_index;
    USHORT object_type_index;
    ULONG attributes;
    ULONG reserved;
};
struct SystemHandleTable {
    ULONG_PTR count;
    ULONG_PTR reserved;
    SystemHandleEntry handles[1];
};
constexpr ULONG system_extended_handle_information = 64;
constexpr LONG status_info_length_mismatch = static_cast<LONG>(0xC0000004L);

using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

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

// The handle values the child holds, from the system's table of every handle.
std::vector<std::int64_t> handles_of(ChildId child) {
    static const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return {};
    std::vector<unsigned char> buffer(1 << 18);
    LONG status = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        ULONG needed = 0;
        status = query(system_extended_handle_information, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status != status_info_length_mismatch) break;
        buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 65536));
    }
    if (status < 0) return {};
    const auto* table = reinterpret_cast<const SystemHandleTable*>(buffer.data());
    std::vector<std::int64_t> handles;
    for (ULONG_PTR i = 0; i < table->count; ++i)
        if (table->handles[i].process_id == static_cast<ULONG_PTR>(child))
            handles.push_back(static_cast<std::int64_t>(table->handles[i].handle));
    return handles;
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
        for (const auto handle : handles_of(child)) {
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
