// A new file's attributes and access list, and the numbers that make
// temporary names unique.
#include "platform/windows/host.h"
#include "platform/windows/io.h"

namespace tw {

Status WindowsOpenFile::giveAttributes(const OpenFile* like, KeptAttributes& kept) {
    kept = KeptAttributes{};
    const HANDLE target = file_.handle;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (like != nullptr) {
        const CallHandle model(static_cast<const WindowsOpenFile*>(like)->file_);
        BY_HANDLE_FILE_INFORMATION information;
        if (!model || !GetFileInformationByHandle(model.get(), &information)) return lastFailure();
        attributes = information.dwFileAttributes;
        // The old file's access list, so that the new one lets in no one whom
        // the old one kept out, from the start.
        PACL list = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        DWORD error = GetSecurityInfo(model.get(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, &list, nullptr, &descriptor);
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        if (error == ERROR_SUCCESS &&
            GetSecurityDescriptorControl(descriptor, &control, &revision)) {
            const DWORD inherit = (control & SE_DACL_PROTECTED) != 0
                                      ? PROTECTED_DACL_SECURITY_INFORMATION
                                      : UNPROTECTED_DACL_SECURITY_INFORMATION;
            error = SetSecurityInfo(target, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | inherit,
                                    nullptr, nullptr, list, nullptr);
        }
        LocalFree(descriptor);
        if (error != ERROR_SUCCESS) return windowsFailure(error);
    }
    // Set through the open handle, which keeps the write access it was opened
    // with even once the file is read-only.
    FILE_BASIC_INFO information{};
    information.FileAttributes = settable(attributes);
    return statusOf(
        SetFileInformationByHandle(target, FileBasicInfo, &information, sizeof information));
}

std::uint64_t WindowsFileSystem::uniqueNumber() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<std::uint64_t>(now.QuadPart) ^
           (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40) ^ (++uniqueCalls_ * 7919);
}

}  // namespace tw
