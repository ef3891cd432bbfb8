#include "toolkit/box_drops.h"

#include <windows.h>

// Need windows.h before them.
#include <ole2.h>
#include <shellapi.h>
#include <tcl.h>

#include <optional>
#include <set>
#include <string>

#include "toolkit/drop_effect.h"
#include "toolkit/interpreter.h"

namespace {

// The system's message boxes are dialogs of the UI thread, made and destroyed
// inside tk_messageBox's own modal loop: they hold no Tk window, so tkdnd cannot
// register them. A CBT hook on the UI thread sees each window of the thread as
// it is created, before it can be seen, and again before it is destroyed, when
// its drop target must be revoked.

// The dropped files as a Tcl list, or nothing when the drag carries none.
std::optional<TclObject> dropped_files(IDataObject* data) {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data == nullptr || data->GetData(&format, &medium) != S_OK) return std::nullopt;
    struct Release {
        STGMEDIUM& medium;
        ~Release() { ReleaseStgMedium(&medium); }
    } release{medium};
    const auto drop = static_cast<HDROP>(medium.hGlobal);
    TclObject list(Tcl_NewListObj(0, nullptr));
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring name(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        name.resize(DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
        // Tcl 8.6 keeps text as UTF-16 code units, as Windows gives them.
        static_assert(sizeof(Tcl_UniChar) == sizeof(wchar_t));
        Tcl_ListObjAppendElement(
            nullptr, list.get(),
            Tcl_NewUnicodeObj(reinterpret_cast<const Tcl_UniChar*>(name.data()), static_cast<int>(name.size())));
    }
    return list;
}

bool carries_files(IDataObject* data) {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return data != nullptr && data->QueryGetData(&format) == S_OK;
}

// One drop target for every box, living as long as the program: OLE's count of
// references is kept for its rules, never to free it.
class BoxDropTarget final : public IDropTarget {
public:
    BoxDropTarget(Interpreter& interpreter, std::string drop_widget)
        : tcl(interpreter), widget(std::move(drop_widget)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
            *object = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        files_offered = carries_files(data);
        *effect = drop_effect::while_dragged(files_offered, *effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect = drop_effect::while_dragged(files_offered, *effect);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        files_offered = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        files_offered = false;
        const auto files = dropped_files(data);
        std::string answer = "refuse_drop";
        // A COM call must not throw: a failure goes to Tk's report of failed
        // callbacks, as one in the drop area's binding does.
        try {
            if (files) answer = drop_area_answer(*files);
        } catch (const TclError& failure) {
            Tcl_SetObjResult(tcl.raw(), TclObject(failure.what()).get());
            Tcl_BackgroundException(tcl.raw(), TCL_ERROR);
        }
        *effect = drop_effect::when_dropped(files.has_value(), *effect, answer);
        return S_OK;
    }

private:
    // The drop area's own <<Drop>> binding, with %D the files, as tkdnd runs it.
    std::string drop_area_answer(const TclObject& files) {
        const auto binding = tcl.call({"bind", widget, "<<Drop>>"});
        const auto script = tcl.call({"string", "map", tcl.call({"list", "%D", tcl.call({"list", files})}), binding});
        return tcl.call({"uplevel", "#0", script}).to_native();
    }

    Interpreter& tcl;
    std::string widget;
    ULONG references = 0;
    bool files_offered = false;
};

struct BoxDrops {
    BoxDropTarget target;
    std::set<HWND> registered;
    HHOOK hook = nullptr;
};

// The hook's procedure has no context of its own; set once, on the UI thread.
BoxDrops* box_drops = nullptr;

bool is_box(HWND window) {
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    // "#32770" is the system's dialog class; a dialog inside another is not a box.
    return std::wstring(name) == L"#32770" && (GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) == 0;
}

LRESULT CALLBACK watch_boxes(int code, WPARAM wparam, LPARAM lparam) {
    const auto window = reinterpret_cast<HWND>(wparam);
    // Registered as soon as the box is created; should the system refuse that
    // early, when it is first activated, as it is shown.
    if ((code == HCBT_CREATEWND || code == HCBT_ACTIVATE) && !box_drops->registered.contains(window) &&
        is_box(window) && RegisterDragDrop(window, &box_drops->target) == S_OK)
        box_drops->registered.insert(window);
    if (code == HCBT_DESTROYWND && box_drops->registered.erase(window) > 0) RevokeDragDrop(window);
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace

void share_drops_with_boxes(Interpreter& interpreter, const std::string& widget) {
    if (box_drops != nullptr) throw TclError("the boxes already share the drops of a widget");
    // Never freed: the hook and the boxes' registrations last until the process ends.
    static BoxDrops drops{BoxDropTarget(interpreter, widget), {}, nullptr};
    box_drops = &drops;
    drops.hook = SetWindowsHookExW(WH_CBT, watch_boxes, nullptr, GetCurrentThreadId());
    if (drops.hook == nullptr) throw TclError("cannot watch for message boxes: SetWindowsHookExW failed");
}
