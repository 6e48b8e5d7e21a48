// Shadow copies through WMI: COM on this thread for the length of the
// question (whatever apartment the caller already chose is kept), the
// ROOT\CIMV2 namespace, one query, each copy matched to the volume by its
// volume GUID path.

// windows.h comes before every other Windows header.
#include "platform/win32/WinText.h"

#include <wbemidl.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <map>
#include <mutex>

#include "platform/win32/Com_win.h"
#include "platform/win32/ShadowCopies_win.h"

namespace quenlo::platform::win32 {
namespace {

std::wstring StringProperty(IWbemClassObject* object, const wchar_t* name) {
    VARIANT value;
    ::VariantInit(&value);
    std::wstring text;
    if (SUCCEEDED(object->Get(name, 0, &value, nullptr, nullptr)) && value.vt == VT_BSTR &&
        value.bstrVal) {
        text = value.bstrVal;
    }
    ::VariantClear(&value);
    return text;
}

std::wstring Lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

// A CIM datetime ("20261201100000.000000+060") as "2026-12-01 10:00".
std::string ReadableTime(const std::wstring& cim) {
    if (cim.size() < 12) {
        return Narrow(cim);
    }
    const std::string digits = Narrow(cim.substr(0, 12));
    return digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2) + " " +
           digits.substr(8, 2) + ":" + digits.substr(10, 2);
}

// A listing is a few copies; a service that keeps the question longer is
// not waited for.
constexpr LONG kAnswerWithinMs = 10000;

}  // namespace

namespace {

std::optional<std::vector<std::string>> AskWmi(const std::wstring& volumeRoot);

}  // namespace

// Storage facts are asked for each listed entry and each folder a job
// enters; WMI is asked once a minute per volume at most.
std::optional<std::vector<std::string>> ShadowCopiesOf(const std::wstring& volumeRoot) {
    using Clock = std::chrono::steady_clock;
    struct Answer {
        Clock::time_point when;
        std::optional<std::vector<std::string>> copies;
    };
    static std::mutex lock;
    static std::map<std::wstring, Answer> answers;
    constexpr auto kFresh = std::chrono::minutes(1);
    {
        const std::lock_guard<std::mutex> held(lock);
        const auto known = answers.find(volumeRoot);
        if (known != answers.end() && Clock::now() - known->second.when < kFresh) {
            return known->second.copies;
        }
    }
    auto copies = AskWmi(volumeRoot);
    const std::lock_guard<std::mutex> held(lock);
    answers[volumeRoot] = {Clock::now(), copies};
    return copies;
}

namespace {

std::optional<std::vector<std::string>> AskWmi(const std::wstring& volumeRoot) {
    wchar_t guidPath[MAX_PATH + 1] = {};
    if (!::GetVolumeNameForVolumeMountPointW(volumeRoot.c_str(), guidPath, MAX_PATH + 1)) {
        return std::nullopt;
    }
    const std::wstring volume = Lower(guidPath);
    ComScope com;
    if (!com.usable()) {
        return std::nullopt;
    }
    Com<IWbemLocator> locator;
    if (FAILED(::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWbemLocator, reinterpret_cast<void**>(locator.out())))) {
        return std::nullopt;
    }
    Com<IWbemServices> services;
    const Bstr space(LR"(ROOT\CIMV2)");
    if (FAILED(locator->ConnectServer(space, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                      services.out()))) {
        return std::nullopt;
    }
    ::CoSetProxyBlanket(services.get(), RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr,
                        RPC_C_AUTHN_LEVEL_CALL, RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    // A service that does not know the class would answer the query with
    // nothing, which is not "none".
    Com<IWbemClassObject> shadowClass;
    const Bstr className(L"Win32_ShadowCopy");
    if (FAILED(services->GetObject(className, 0, nullptr, shadowClass.out(), nullptr))) {
        return std::nullopt;
    }
    Com<IEnumWbemClassObject> found;
    const Bstr language(L"WQL");
    const Bstr query(L"SELECT InstallDate, VolumeName FROM Win32_ShadowCopy");
    if (FAILED(services->ExecQuery(language, query,
                                   WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                   found.out()))) {
        return std::nullopt;
    }
    std::vector<std::string> times;
    for (;;) {
        Com<IWbemClassObject> copy;
        ULONG returned = 0;
        const HRESULT next = found->Next(kAnswerWithinMs, 1, copy.out(), &returned);
        if (next == WBEM_S_FALSE) {
            break;
        }
        if (FAILED(next) || next == WBEM_S_TIMEDOUT || returned == 0) {
            // Denied, unknown class or no answer in time: not known.
            return std::nullopt;
        }
        if (Lower(StringProperty(copy.get(), L"VolumeName")) == volume) {
            times.push_back(ReadableTime(StringProperty(copy.get(), L"InstallDate")));
        }
    }
    std::sort(times.begin(), times.end());
    return times;
}

}  // namespace

}  // namespace quenlo::platform::win32
