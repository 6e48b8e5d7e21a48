// The schedules as tasks of the Task Scheduler (ITaskService), each in the
// folder \Quenlo, defined by the Task Scheduler's own XML: a calendar
// trigger, StartWhenAvailable so a start missed while the machine was off
// runs when it is on again, the user's interactive token (no password
// stored).

#include "platform/win32/Com_win.h"

#include <taskschd.h>

#include <cstdio>

#include "platform/Scheduler.h"
#include "platform/win32/WinText.h"

namespace quenlo::platform {
namespace {

using win32::Bstr;
using win32::Com;
using win32::ComScope;

constexpr const wchar_t* kFolder = L"\\Quenlo";

std::wstring XmlEscaped(const std::wstring& text) {
    std::wstring escaped;
    for (const wchar_t c : text) {
        switch (c) {
            case L'&':
                escaped += L"&amp;";
                break;
            case L'<':
                escaped += L"&lt;";
                break;
            case L'>':
                escaped += L"&gt;";
                break;
            case L'"':
                escaped += L"&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::wstring Schedule(const ScheduledTask& task) {
    if (task.every == "weekly") {
        return L"<ScheduleByWeek><DaysOfWeek><Monday/></DaysOfWeek><WeeksInterval>1</WeeksInterval>"
               L"</ScheduleByWeek>";
    }
    if (task.every == "monthly") {
        return L"<ScheduleByMonth><DaysOfMonth><Day>1</Day></DaysOfMonth><Months><January/>"
               L"<February/><March/><April/><May/><June/><July/><August/><September/><October/>"
               L"<November/><December/></Months></ScheduleByMonth>";
    }
    return L"<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay>";
}

std::wstring TaskXml(const ScheduledTask& task) {
    std::wstring arguments;
    for (const std::string& argument : task.arguments) {
        arguments +=
            (arguments.empty() ? L"" : L" ") + win32::QuoteArgument(win32::Widen(argument));
    }
    wchar_t start[32];
    std::swprintf(start, 32, L"2026-01-05T%02d:%02d:00", task.hour, task.minute);  // a Monday
    return L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
           L"<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
           L"<RegistrationInfo><Description>" +
           XmlEscaped(win32::Widen(task.description)) +
           L"</Description></RegistrationInfo>"
           L"<Triggers><CalendarTrigger><StartBoundary>" +
           std::wstring(start) + L"</StartBoundary><Enabled>true</Enabled>" + Schedule(task) +
           L"</CalendarTrigger></Triggers>"
           L"<Principals><Principal id=\"Author\"><LogonType>InteractiveToken</LogonType>"
           L"<RunLevel>LeastPrivilege</RunLevel></Principal></Principals>"
           L"<Settings><StartWhenAvailable>true</StartWhenAvailable>"
           L"<DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"
           L"<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>"
           L"<ExecutionTimeLimit>PT0S</ExecutionTimeLimit>"
           L"<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy></Settings>"
           L"<Actions Context=\"Author\"><Exec><Command>" +
           XmlEscaped(task.program.wstring()) + L"</Command><Arguments>" + XmlEscaped(arguments) +
           L"</Arguments></Exec></Actions></Task>";
}

std::error_code ErrorOf(HRESULT result) {
    return win32::ErrorOf(HRESULT_FACILITY(result) == FACILITY_WIN32
                              ? static_cast<DWORD>(HRESULT_CODE(result))
                              : static_cast<DWORD>(result));
}

// The Task Scheduler, connected.
HRESULT Connect(Com<ITaskService>& service) {
    HRESULT result = ::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_ITaskService, reinterpret_cast<void**>(service.out()));
    if (SUCCEEDED(result)) {
        VARIANT empty;
        ::VariantInit(&empty);
        result = service->Connect(empty, empty, empty, empty);
    }
    return result;
}

ScheduledTask Described(IRegisteredTask* registered) {
    ScheduledTask task;
    BSTR name = nullptr;
    if (SUCCEEDED(registered->get_Name(&name)) && name != nullptr) {
        task.id = win32::Narrow(name);
        ::SysFreeString(name);
    }
    Com<ITaskDefinition> definition;
    Com<IRegistrationInfo> info;
    BSTR description = nullptr;
    if (SUCCEEDED(registered->get_Definition(definition.out())) &&
        SUCCEEDED(definition->get_RegistrationInfo(info.out())) &&
        SUCCEEDED(info->get_Description(&description)) && description != nullptr) {
        task.description = win32::Narrow(description);
        ::SysFreeString(description);
    }
    return task;
}

// The files the Task Scheduler keeps the folder's tasks in
// (%SystemRoot%\System32\Tasks\Quenlo), by name.
std::vector<std::wstring> TaskFileNames() {
    std::vector<std::wstring> names;
    wchar_t system[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return names;
    }
    const std::wstring pattern = std::wstring(system) + L"\\Tasks" + kFolder + L"\\*";
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.emplace_back(found.cFileName);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

class WindowsTaskScheduler : public TaskScheduler {
public:
    std::error_code add(const ScheduledTask& task, std::string& /*note*/) override {
        ComScope com;
        Com<ITaskService> service;
        HRESULT result = com.usable() ? Connect(service) : E_FAIL;
        Com<ITaskFolder> root;
        Com<ITaskFolder> folder;
        if (SUCCEEDED(result)) {
            result = service->GetFolder(Bstr(L"\\"), root.out());
        }
        if (SUCCEEDED(result) && FAILED(root->GetFolder(Bstr(kFolder), folder.out()))) {
            VARIANT empty;
            ::VariantInit(&empty);
            result = root->CreateFolder(Bstr(kFolder), empty, folder.out());
        }
        if (FAILED(result)) {
            return ErrorOf(result);
        }
        Com<IRegisteredTask> existing;
        if (SUCCEEDED(folder->GetTask(Bstr(win32::Widen(task.id).c_str()), existing.out()))) {
            return std::make_error_code(std::errc::file_exists);
        }
        VARIANT empty;
        ::VariantInit(&empty);
        Com<IRegisteredTask> registered;
        result = folder->RegisterTask(Bstr(win32::Widen(task.id).c_str()),
                                      Bstr(TaskXml(task).c_str()), TASK_CREATE, empty, empty,
                                      TASK_LOGON_INTERACTIVE_TOKEN, empty, registered.out());
        return FAILED(result) ? ErrorOf(result) : std::error_code();
    }

    std::vector<ScheduledTask> list(std::error_code& error) override {
        std::vector<ScheduledTask> tasks;
        error.clear();
        ComScope com;
        Com<ITaskService> service;
        HRESULT result = com.usable() ? Connect(service) : E_FAIL;
        Com<ITaskFolder> folder;
        if (SUCCEEDED(result) && FAILED(service->GetFolder(Bstr(kFolder), folder.out()))) {
            return tasks;  // no folder: nothing was ever scheduled
        }
        Com<IRegisteredTaskCollection> collection;
        if (SUCCEEDED(result)) {
            result = folder->GetTasks(TASK_ENUM_HIDDEN, collection.out());
        }
        LONG count = 0;
        if (SUCCEEDED(result)) {
            result = collection->get_Count(&count);
        }
        if (result == E_NOTIMPL) {
            // A Task Scheduler that cannot enumerate a folder (Wine's):
            // the names of its task files, each then asked for by name.
            for (const std::wstring& name : TaskFileNames()) {
                Com<IRegisteredTask> registered;
                if (SUCCEEDED(folder->GetTask(Bstr(name.c_str()), registered.out()))) {
                    tasks.push_back(Described(registered.get()));
                }
            }
            return tasks;
        }
        if (FAILED(result)) {
            error = ErrorOf(result);
            return tasks;
        }
        for (LONG i = 1; i <= count; ++i) {
            VARIANT index;
            ::VariantInit(&index);
            index.vt = VT_I4;
            index.lVal = i;
            Com<IRegisteredTask> registered;
            if (SUCCEEDED(collection->get_Item(index, registered.out()))) {
                tasks.push_back(Described(registered.get()));
            }
        }
        return tasks;
    }

    std::error_code remove(const std::string& id) override {
        ComScope com;
        Com<ITaskService> service;
        HRESULT result = com.usable() ? Connect(service) : E_FAIL;
        Com<ITaskFolder> folder;
        if (SUCCEEDED(result) && FAILED(service->GetFolder(Bstr(kFolder), folder.out()))) {
            return std::make_error_code(std::errc::no_such_file_or_directory);
        }
        if (SUCCEEDED(result)) {
            result = folder->DeleteTask(Bstr(win32::Widen(id).c_str()), 0);
        }
        if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
            return std::make_error_code(std::errc::no_such_file_or_directory);
        }
        return FAILED(result) ? ErrorOf(result) : std::error_code();
    }
};

}  // namespace

TaskScheduler& systemTaskScheduler() {
    static WindowsTaskScheduler scheduler;
    return scheduler;
}

}  // namespace quenlo::platform
