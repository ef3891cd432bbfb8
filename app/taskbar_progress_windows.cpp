#include <windows.h>

// Needs windows.h before it.
#include <shobjidl.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/taskbar_progress.h"

namespace {

// COM on this thread for as long as the button is told anything; tkdnd has
// mostly set it up already, and then this only counts one more user of it.
class ComApartment {
public:
    ComApartment() : result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment() {
        if (SUCCEEDED(result)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT result;
};

struct Releaser {
    void operator()(ITaskbarList3* list) const { list->Release(); }
};

const char* state_name(TBPFLAG state) {
    switch (state) {
        case TBPF_NOPROGRESS:
            return "none";
        case TBPF_INDETERMINATE:
            return "indeterminate";
        case TBPF_NORMAL:
            return "normal";
        case TBPF_PAUSED:
            return "paused";
        default:
            return "error";
    }
}

std::string hex(HRESULT result) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(result));
    return text;
}

}  // namespace

struct TaskbarProgress::Button {
    explicit Button(Interpreter& interpreter) : tcl(interpreter) {
        // What the button was last told and whether each call succeeded, for a
        // program that watches this one (the tests, over DDE).
        tcl.create_function("quenfold_taskbar_calls", [this](const std::vector<TclObject>&) {
            std::string failed;
            for (const auto& failure : failures) failed += (failed.empty() ? "" : " ") + failure;
            return TclObject(std::string(state_name(state)) + " " + std::to_string(value) + " " +
                             std::to_string(calls) + " {" + failed + "}");
        });
    }

    // The COM object is made the first time there is something to show, when
    // the window and its button exist.
    bool ready() {
        if (!tried) {
            tried = true;
            window = reinterpret_cast<HWND>(
                static_cast<std::uintptr_t>(std::stoull(tcl.call({"wm", "frame", "."}).to_native(), nullptr, 16)));
            ITaskbarList3* made = nullptr;
            if (check("CoCreateInstance", CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                                           IID_ITaskbarList3, reinterpret_cast<void**>(&made)))) {
                list.reset(made);
                if (!check("HrInit", list->HrInit())) list.reset();
            }
        }
        return list != nullptr;
    }

    void set_state(TBPFLAG wanted) {
        if (wanted == state || !ready()) return;
        if (check("SetProgressState", list->SetProgressState(window, wanted))) state = wanted;
    }

    void set_value(int wanted) {
        if (wanted == value || !ready()) return;
        if (check("SetProgressValue", list->SetProgressValue(window, wanted, 100))) value = wanted;
    }

    bool check(const char* call, HRESULT result) {
        ++calls;
        if (FAILED(result)) failures.push_back(std::string(call) + " " + hex(result));
        return SUCCEEDED(result);
    }

    Interpreter& tcl;
    ComApartment apartment;
    std::unique_ptr<ITaskbarList3, Releaser> list;  // released before the apartment ends
    HWND window = nullptr;
    bool tried = false;
    TBPFLAG state = TBPF_NOPROGRESS;
    int value = -1;
    bool active = false;  // shown since it was last cleared
    std::optional<int> percent;
    bool paused = false;
    int calls = 0;
    std::vector<std::string> failures;
};

TaskbarProgress::TaskbarProgress(Interpreter& tcl) : button(std::make_unique<Button>(tcl)) {}
TaskbarProgress::~TaskbarProgress() = default;

void TaskbarProgress::show(std::optional<int> percent) {
    button->active = true;
    button->percent = percent;
    button->set_state(button->paused ? TBPF_PAUSED : percent ? TBPF_NORMAL : TBPF_INDETERMINATE);
    // A value given while the button moves without a figure would make it stand still.
    if (percent) button->set_value(*percent);
}

// The question can outlast the batches it was about: closed after they ended,
// it leaves the button at rest.
void TaskbarProgress::set_paused(bool paused) {
    button->paused = paused;
    if (button->active) show(button->percent);
}

void TaskbarProgress::clear() {
    button->active = false;
    button->percent.reset();
    if (button->state == TBPF_NOPROGRESS) return;
    button->set_state(TBPF_NOPROGRESS);
    button->value = -1;
}
