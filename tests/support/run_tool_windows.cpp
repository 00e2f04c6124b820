// The end-to-end runner on Windows: the tool is started with CreateProcess,
// its standard streams connected to pipes (or NUL), and both outputs are
// collected by threads of their own so that neither pipe can fill up.  Texts
// given to it (arguments, the directory, the environment) are UTF-8, passed
// on in Unicode.
//
// The tool ends its lines with "\r\n", as DOS programs did.  What it wrote is
// given back with each "\r\n" as "\n", so that the tables of every host check
// it, and with a mark before each "\n" that came without its "\r", so that
// they fail on it.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "run_tool.h"

namespace tw {
namespace {

constexpr DWORD kPipeSize = 1 << 16;
constexpr UINT kKilledStatus = 128 + 9;

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string(what) + ": error " + std::to_string(GetLastError()));
}

// Quotes one argument so that the C runtime's command line parser gives it
// back unchanged: backslashes count only before a double quote.
void appendQuoted(std::string& line, const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        line += argument;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

std::wstring wide(const std::string& text) {
    std::wstring result(text.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           result.data(), static_cast<int>(result.size()));
    result.resize(static_cast<std::size_t>(length));
    return result;
}

std::wstring commandLine(const std::string& binary, const std::vector<std::string>& arguments) {
    std::string line;
    appendQuoted(line, binary);
    for (const auto& argument : arguments) {
        line += ' ';
        appendQuoted(line, argument);
    }
    return wide(line);
}

bool sameName(const std::wstring& entry, const std::wstring& name) {
    return entry.size() > name.size() && entry[name.size()] == L'=' &&
           CompareStringOrdinal(entry.data(), static_cast<int>(name.size()), name.data(),
                                static_cast<int>(name.size()), TRUE) == CSTR_EQUAL;
}

// This process's environment less the variables removed or set for the run,
// plus those set, as the block CreateProcess takes (sorted, as Windows keeps
// it).
std::wstring environmentBlock(const ToolOptions& options) {
    std::vector<std::wstring> entries;
    wchar_t* block = GetEnvironmentStringsW();
    check(block != nullptr, "GetEnvironmentStrings");
    for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::wstring text = entry;
        bool dropped = false;
        for (const auto& name : options.unset) dropped = dropped || sameName(text, wide(name));
        for (const auto& [name, value] : options.environment) {
            dropped = dropped || sameName(text, wide(name));
        }
        if (!dropped) entries.push_back(text);
    }
    FreeEnvironmentStringsW(block);
    for (const auto& [name, value] : options.environment)
        entries.push_back(wide(name + "=" + value));
    std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    });
    std::wstring result;
    for (const auto& entry : entries) result.append(entry).push_back(L'\0');
    result.push_back(L'\0');
    return result;
}

// Starts the tool with `startup`'s standard handles.
bool start(const std::string& binary, const std::vector<std::string>& arguments,
           const ToolOptions& options, std::wstring& environment, STARTUPINFOW& startup,
           PROCESS_INFORMATION& process) {
    std::wstring line = commandLine(binary, arguments);
    return CreateProcessW(wide(binary).c_str(), line.data(), nullptr, nullptr, TRUE,
                          CREATE_UNICODE_ENVIRONMENT, environment.data(),
                          wide(options.directory).c_str(), &startup, &process) != 0;
}

// What the tool wrote, its "\r\n" line ends as "\n"; a "\n" that came alone
// is marked.
std::string linesOf(const std::string& written) {
    std::string text;
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] == '\r' && i + 1 < written.size() && written[i + 1] == '\n') continue;
        if (written[i] == '\n' && (i == 0 || written[i - 1] != '\r')) text += "<LF without CR>";
        text += written[i];
    }
    return text;
}

struct Pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
};

// A pipe whose one end, `childEnd`, the child inherits.
Pipe makePipe(bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Pipe pipe;
    check(CreatePipe(&pipe.read, &pipe.write, &inherit, kPipeSize), "CreatePipe");
    SetHandleInformation(childReads ? pipe.write : pipe.read, HANDLE_FLAG_INHERIT, 0);
    return pipe;
}

void drain(HANDLE pipe, std::string& sink) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got != 0)
        sink.append(buffer, got);
}

}  // namespace

ToolRun runTool(const std::string& binary, const std::vector<std::string>& arguments,
                const ToolOptions& options) {
    Pipe in = makePipe(true);
    Pipe out = makePipe(false);
    Pipe err = makePipe(false);
    HANDLE input = in.read;
    if (options.inputFromNull) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            OPEN_EXISTING, 0, nullptr);
        check(input != INVALID_HANDLE_VALUE, "NUL");
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = out.write;
    startup.hStdError = err.write;
    std::wstring environment = environmentBlock(options);
    PROCESS_INFORMATION process{};
    const bool started = start(binary, arguments, options, environment, startup, process);
    const DWORD startError = GetLastError();
    if (options.inputFromNull) CloseHandle(input);
    CloseHandle(in.read);
    CloseHandle(out.write);
    CloseHandle(err.write);
    if (!started) {
        CloseHandle(in.write);
        CloseHandle(out.read);
        CloseHandle(err.read);
        SetLastError(startError);
        check(false, "CreateProcess");
    }
    CloseHandle(process.hThread);

    ToolRun run;
    std::thread errReader(drain, err.read, std::ref(run.err));
    std::thread outReader(drain, out.read, std::ref(run.out));
    // Small inputs fit the pipe at once; a child that stops reading early
    // just leaves the rest.
    DWORD fed = 0;
    if (!options.input.empty()) {
        WriteFile(in.write, options.input.data(), static_cast<DWORD>(options.input.size()), &fed,
                  nullptr);
    }
    CloseHandle(in.write);
    const DWORD timeout = static_cast<DWORD>(options.timeoutSeconds) * 1000;
    if (WaitForSingleObject(process.hProcess, timeout) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, kKilledStatus);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    outReader.join();
    errReader.join();
    CloseHandle(out.read);
    CloseHandle(err.read);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hProcess);
    run.status = static_cast<int>(status);
    run.out = linesOf(run.out);
    run.err = linesOf(run.err);
    return run;
}

std::vector<int> runToolsAtOnce(const std::string& binary,
                                const std::vector<std::vector<std::string>>& argumentLists,
                                const ToolOptions& options) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE null =
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    check(null != INVALID_HANDLE_VALUE, "NUL");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = null;
    std::wstring environment = environmentBlock(options);
    std::vector<HANDLE> processes;
    for (const auto& arguments : argumentLists) {
        PROCESS_INFORMATION process{};
        if (!start(binary, arguments, options, environment, startup, process)) {
            processes.push_back(nullptr);
            continue;
        }
        CloseHandle(process.hThread);
        processes.push_back(process.hProcess);
    }
    CloseHandle(null);
    const ULONGLONG deadline =
        GetTickCount64() + static_cast<ULONGLONG>(options.timeoutSeconds) * 1000;
    std::vector<int> statuses;
    for (const HANDLE process : processes) {
        if (process == nullptr) {
            statuses.push_back(-1);
            continue;
        }
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
        if (WaitForSingleObject(process, left) != WAIT_OBJECT_0) {
            TerminateProcess(process, kKilledStatus);
            WaitForSingleObject(process, INFINITE);
        }
        DWORD status = 0;
        statuses.push_back(GetExitCodeProcess(process, &status) ? static_cast<int>(status) : -1);
        CloseHandle(process);
    }
    return statuses;
}

TempDir::TempDir() {
    char base[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof base, base);
    check(length != 0 && length <= MAX_PATH, "GetTempPath");
    static unsigned calls = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = std::string(base) + "twtune-test-" +
                                std::to_string(GetCurrentProcessId()) + "-" +
                                std::to_string(++calls);
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
        check(GetLastError() == ERROR_ALREADY_EXISTS, "CreateDirectory");
    }
    check(false, "TempDir");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Make read-only entries removable again before removing the tree.
    for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
        SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::filesystem::remove_all(path_, ignored);
}

void makeReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    check(attributes != INVALID_FILE_ATTRIBUTES &&
              SetFileAttributesA(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY),
          "SetFileAttributes");
}

}  // namespace tw
