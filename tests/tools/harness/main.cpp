// lingwell-harness COMMAND ARGS...: drives the core services from the command line for tests.
#include "harness.hpp"
#include "platform/arguments.hpp"

#include <exception>
#include <iostream>
#include <map>

namespace harness {
namespace {
struct Entry {
    std::string usage;
    Command run;
};
// A function-local static is built on first call, so Registration objects in other source files
// can add commands during static initialization, whose order across files is unspecified.
std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> commands;
    return commands;
}
}  // namespace

Registration::Registration(std::string name, std::string usage, Command run) {
    // Registering a name again replaces the earlier entry.
    registry()[std::move(name)] = Entry{std::move(usage), std::move(run)};
}
}  // namespace harness

int main(int raw_argc, char** raw_argv) {
    lingwell::platform::Utf8Arguments utf8(raw_argc, raw_argv);
    const int argc = utf8.argc();
    char** argv = utf8.argv();
    auto& commands = harness::registry();
    // The count test comes first, so argv[1] is read only when a command was given.
    if (argc < 2 || !commands.count(argv[1])) {
        std::cerr << "usage: lingwell-harness COMMAND ...\n";
        for (const auto& [name, entry] : commands) std::cerr << "  " << name << " " << entry.usage << "\n";
        return 2;
    }
    // For `scan ROOT --threads 2` a command receives {"ROOT", "--threads", "2"}.
    harness::Args args(argv + 2, argv + argc);
    try {
        return commands.at(argv[1]).run(args);
    } catch (const std::exception& failure) {
        // A standard exception leaving a command becomes status 1, distinct from 2 for an unknown
        // command.
        std::cerr << failure.what() << "\n";
        return 1;
    }
}
