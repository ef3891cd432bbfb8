#pragma once

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/tcl_object.h"

struct Tcl_Interp;

// A Tcl failure, carrying the interpreter's message as native text.
class TclError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Owns one Tcl interpreter. It may be used only on the thread that created it:
// eval, call, create_command and split_list throw TclError on any other.
class Interpreter {
public:
    // A C++ command's body: gets the arguments after the command's name. A
    // thrown exception becomes the command's Tcl error.
    using Command = std::function<void(const std::vector<TclObject>& arguments)>;
    // A C++ command whose value becomes the command's result.
    using Function = std::function<TclObject(const std::vector<TclObject>& arguments)>;

    // program_path is main's argv[0], from which Tcl finds its own library
    // beside a packaged program. Throws TclError when Tcl's library cannot be
    // initialised, or when Tcl was built without threads.
    explicit Interpreter(const char* program_path = nullptr);
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    Tcl_Interp* raw() const { return interp; }

    // Evaluates a script; throws TclError on failure.
    TclObject eval(const std::string& script);
    // Runs one command with these words, each passed as one word, never re-parsed.
    TclObject call(std::initializer_list<TclObject> words);
    // Registers a command; its body is destroyed when Tcl deletes the command
    // (renamed to "", or with the interpreter).
    void create_command(const std::string& name, Command command);
    void create_function(const std::string& name, Function function);
    // The elements of a Tcl list; throws TclError when it is not a well-formed list.
    std::vector<std::string> split_list(const TclObject& list);

    // The interpreter's current result as an error.
    TclError error() const;

private:
    TclObject result_or_throw(int code);
    void check_thread() const;

    Tcl_Interp* interp;
    std::thread::id owner = std::this_thread::get_id();
};
