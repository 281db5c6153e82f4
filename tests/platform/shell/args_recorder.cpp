// Stands in for a program that the tests start: writes its working directory, its argument
// count and each argument, in UTF-8 and NUL-separated, to the file named by RECORD_TO. The
// rename makes the file appear complete or not at all. Plain Windows calls only, so that the
// arguments are split exactly as Windows' C runtime splits them for any program.

#include <windows.h>

#include <string>

namespace {

std::string utf8(const std::wstring &text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    wchar_t target[4096];
    const DWORD targetLength = GetEnvironmentVariableW(L"RECORD_TO", target, 4096);
    if (targetLength == 0 || targetLength >= 4096)
        return 2;
    wchar_t cwd[4096];
    const DWORD cwdLength = GetCurrentDirectoryW(4096, cwd);
    if (cwdLength == 0 || cwdLength >= 4096)
        return 2;

    std::string record = utf8(std::wstring(cwd, cwdLength)) + '\0';
    record += std::to_string(argc - 1) + '\0';
    for (int i = 1; i < argc; ++i)
        record += utf8(argv[i]) + '\0';

    const std::wstring part = std::wstring(target, targetLength) + L".part";
    HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    DWORD written = 0;
    const bool ok = WriteFile(file, record.data(), DWORD(record.size()), &written, nullptr)
        && written == record.size();
    CloseHandle(file);
    if (!ok || !MoveFileExW(part.c_str(), target, MOVEFILE_REPLACE_EXISTING))
        return 2;
    return 0;
}
