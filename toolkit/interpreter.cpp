#include "toolkit/interpreter.h"

#include <tcl.h>

#include <memory>
#include <type_traits>

#include "toolkit/platform.h"
#include "toolkit/text_encoding.h"

namespace {

// Tcl calls back into C: no exception may cross it, whatever was thrown.
template <typename Body>
int run_command(ClientData data, Tcl_Interp* interp, int count, Tcl_Obj* const words[]) {
    const auto& command = *static_cast<const Body*>(data);
    try {
        const std::vector<TclObject> arguments(words + 1, words + count);
        if constexpr (std::is_same_v<Body, Interpreter::Function>) {
            Tcl_SetObjResult(interp, command(arguments).get());
        } else {
            command(arguments);
            Tcl_ResetResult(interp);
        }
        return TCL_OK;
    } catch (const std::exception& failure) {
        Tcl_SetObjResult(interp, TclObject(failure.what()).get());
    } catch (...) {
        Tcl_SetObjResult(interp, TclObject("a C++ command failed with an exception that is no std::exception").get());
    }
    return TCL_ERROR;
}

// The command's body belongs to Tcl from its creation until Tcl deletes it.
template <typename Body>
void delete_command(ClientData data) {
    const std::unique_ptr<Body> command(static_cast<Body*>(data));
}

template <typename Body>
void create(Tcl_Interp* interp, const std::string& name, Body body) {
    const auto tcl_name = native_to_tcl(name);
    // From here the body is Tcl's, freed by delete_command.
    Tcl_CreateObjCommand(interp, tcl_name.c_str(), run_command<Body>, std::make_unique<Body>(std::move(body)).release(),
                         delete_command<Body>);
}

}  // namespace

Interpreter::Interpreter(const char* program_path) {
    find_executable(program_path);
    interp = Tcl_CreateInterp();
    locate_script_library(interp);
    try {
        if (Tcl_Init(interp) != TCL_OK) throw error();
        // Workers post to the UI thread through Tcl's thread event queue.
        if (eval("expr {[info exists tcl_platform(threaded)] && $tcl_platform(threaded)}").to_native() != "1")
            throw TclError("this Tcl is built without threads, which the program needs");
    } catch (const TclError&) {
        Tcl_DeleteInterp(interp);
        throw;
    }
}

Interpreter::~Interpreter() {
    Tcl_DeleteInterp(interp);
}

TclObject Interpreter::eval(const std::string& script) {
    check_thread();
    const TclObject code(script);
    return result_or_throw(Tcl_EvalObjEx(interp, code.get(), TCL_EVAL_GLOBAL));
}

TclObject Interpreter::call(std::initializer_list<TclObject> words) {
    check_thread();
    std::vector<Tcl_Obj*> objects;
    for (const auto& word : words) objects.push_back(word.get());
    return result_or_throw(Tcl_EvalObjv(interp, static_cast<int>(objects.size()), objects.data(), TCL_EVAL_GLOBAL));
}

void Interpreter::create_command(const std::string& name, Command command) {
    check_thread();
    create(interp, name, std::move(command));
}

void Interpreter::create_function(const std::string& name, Function function) {
    check_thread();
    create(interp, name, std::move(function));
}

std::vector<std::string> Interpreter::split_list(const TclObject& list) {
    check_thread();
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

// A Tcl interpreter is bound to the thread that created it; used from another,
// it corrupts Tcl's state without any message.
void Interpreter::check_thread() const {
    if (std::this_thread::get_id() != owner)
        throw TclError("the Tcl interpreter was used from a thread other than the one that created it");
}
