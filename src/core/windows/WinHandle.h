#pragma once

#include <windows.h>

// Owns a Windows handle and closes it on every way out. `Close` is how this kind of handle is
// let go: CloseHandle for files and folders, FindClose for a listing.
template<BOOL(WINAPI *Close)(HANDLE)>
class WinHandle
{
public:
    explicit WinHandle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
    ~WinHandle() { close(); }
    WinHandle(const WinHandle &) = delete;
    WinHandle &operator=(const WinHandle &) = delete;

    bool isOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }
    void reset(HANDLE handle)
    {
        close();
        m_handle = handle;
    }
    // Closes and says whether that went well: a write may fail only here.
    bool close()
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle == INVALID_HANDLE_VALUE || Close(handle);
    }

private:
    HANDLE m_handle;
};

using FileHandle = WinHandle<::CloseHandle>;
using FindHandle = WinHandle<::FindClose>;
