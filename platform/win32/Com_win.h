#pragma once

// COM for the Windows layer: the thread's apartment for a scope, owned
// interface pointers and BSTRs.

// windows.h comes before every other Windows header.
#include "platform/win32/WinText.h"

#include <oleauto.h>

namespace quenlo::platform::win32 {

// COM for this thread while the object lives; a thread already in another
// apartment keeps it (RPC_E_CHANGED_MODE) and COM is usable as it is.
class ComScope {
public:
    ComScope() : result_(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) {
            ::CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT result_;
};

template <typename Interface>
class Com {
public:
    Com() = default;
    ~Com() {
        if (pointer_) {
            pointer_->Release();
        }
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }
    Interface** out() { return &pointer_; }

private:
    Interface* pointer_ = nullptr;
};

class Bstr {
public:
    explicit Bstr(const wchar_t* text) : text_(::SysAllocString(text)) {}
    ~Bstr() { ::SysFreeString(text_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return text_; }

private:
    BSTR text_;
};

}  // namespace quenlo::platform::win32
