#include "toolkit/platform.h"

#include <tk.h>
#include <windows.h>

#include <string>

// Tcl's own setter of `info nameofexecutable` (in its internal stub table).
extern "C" void TclSetObjNameOfExecutable(Tcl_Obj* name, Tcl_Encoding encoding);

// Tcl on Windows ignores the name it is given and reads the program's own into
// a buffer of MAX_PATH characters, which cuts a longer one short; the script
// library beside the program would then not be found. The name is read here
// in full, with forward slashes as Tcl writes it.
void find_executable(const char* program_path) {
    Tcl_FindExecutable(program_path);
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()))) == name.size())
        name.resize(name.size() * 2);
    if (length < MAX_PATH) return;
    name.resize(length);
    if (name.rfind(L"\\\\?\\", 0) == 0 && name.size() > 6 && name[5] == L':') name.erase(0, 4);
    for (wchar_t& c : name)
        if (c == L'\\') c = L'/';
    Tcl_DString utf8;
    Tcl_DStringInit(&utf8);
    static_assert(sizeof(Tcl_UniChar) == sizeof(wchar_t), "Tcl 8.6 keeps text as UTF-16, as Windows does");
    Tcl_UniCharToUtfDString(reinterpret_cast<const Tcl_UniChar*>(name.c_str()), static_cast<int>(name.size()), &utf8);
    TclSetObjNameOfExecutable(Tcl_NewStringObj(Tcl_DStringValue(&utf8), Tcl_DStringLength(&utf8)), nullptr);
    Tcl_DStringFree(&utf8);
}

// The Windows build links Tcl and Tk in and ships their scripts in a folder
// `lib` beside the program. Tcl itself would look one level higher (the layout
// of an installed Tcl, with its programs in `bin`), so it is told.
void locate_script_library(Tcl_Interp* interp) {
    Tcl_Eval(interp,
             "apply {{} {"
             "  set library [file join [file dirname [info nameofexecutable]] lib tcl[info tclversion]]\n"
             "  if {[file isdirectory $library]} {set ::tcl_library $library}"
             "}}");
    Tcl_ResetResult(interp);
}

void register_program(Interpreter& tcl, const std::string& app_name) {
    // Tk is linked in, and its package index names a DLL that does not exist:
    // recorded as a static package already loaded here, `load {} Tk` serves
    // every interpreter that asks for it.
    Tcl_StaticPackage(tcl.raw(), "Tk", Tk_Init, Tk_SafeInit);
    tcl.call({"package", "require", "dde"});
    tcl.call({"dde", "servername", app_name});
}
