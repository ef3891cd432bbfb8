#include "toolkit/interpreter.h"

#include <tcl.h>

#include "toolkit/platform.h"
#include "toolkit/text_encoding.h"

namespace {

int run_command(ClientData data, Tcl_Interp* interp, int count, Tcl_Obj* const words[]) {
    const auto& command = *static_cast<const Interpreter::Command*>(data);
    try {
        command(std::vector<TclObject>(words + 1, words + count));
        Tcl_ResetResult(interp);
        return TCL_OK;
    } catch (const std::exception& failure) {
        Tcl_SetObjResult(interp, TclObject(failure.what()).get());
        return TCL_ERROR;
    }
}

}  // namespace

Interpreter::Interpreter() {
    Tcl_FindExecutable(nullptr);
    interp = Tcl_CreateInterp();
    locate_script_library(interp);
    if (Tcl_Init(interp) != TCL_OK) {
        const auto failure = error();
        Tcl_DeleteInterp(interp);
        throw failure;
    }
}

Interpreter::~Interpreter() {
    Tcl_DeleteInterp(interp);
}

TclObject Interpreter::eval(const std::string& script) {
    const TclObject code(script);
    return result_or_throw(Tcl_EvalObjEx(interp, code.get(), TCL_EVAL_GLOBAL));
}

TclObject Interpreter::call(std::initializer_list<TclObject> words) {
    std::vector<Tcl_Obj*> objects;
    for (const auto& word : words) objects.push_back(word.get());
    return result_or_throw(Tcl_EvalObjv(interp, static_cast<int>(objects.size()), objects.data(), TCL_EVAL_GLOBAL));
}

void Interpreter::create_command(const std::string& name, Command command) {
    commands.push_back(std::make_unique<Command>(std::move(command)));
    Tcl_CreateObjCommand(interp, native_to_tcl(name).c_str(), run_command, commands.back().get(), nullptr);
}

std::vector<std::string> Interpreter::split_list(const TclObject& list) {
    int count = 0;
    Tcl_Obj** elements = nullptr;
    if (Tcl_ListObjGetElements(interp, list.get(), &count, &elements) != TCL_OK) throw error();
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) texts.push_back(TclObject(elements[i]).to_native());
    return texts;
}

TclError Interpreter::error() const {
    return TclError(TclObject(Tcl_GetObjResult(interp)).to_native());
}

TclObject Interpreter::result_or_throw(int code) {
    // Held before anything else runs, since further evaluation replaces the result.
    TclObject result(Tcl_GetObjResult(interp));
    if (code != TCL_OK) throw TclError(result.to_native());
    return result;
}
