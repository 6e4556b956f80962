// The one command-line reader of the programs (tovrel-decode, tovrel-get and
// the window's command line): options "--name", options with a value as
// "--name VALUE" or "--name=VALUE", "--" ending the options, and the other
// arguments. Each program words its own messages from what this finds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovrel {

struct KnownOption {
    std::string_view name;  // with its dashes: "--raw"
    bool takesValue = false;
};

// The option every program that talks to the service takes.
inline constexpr KnownOption kServiceHostOption{"--service-host", true};

struct CommandLineItem {
    enum class Kind {
        option,        // name (and value when it takes one)
        argument,      // value: an argument that is no option
        unknown,       // value: an argument that looks like an option but is none
        missingValue,  // name: an option that takes a value came last without one
    };
    Kind kind = Kind::argument;
    std::string_view name;
    std::string value;
};

struct CommandLineRules {
    std::vector<KnownOption> options;
    // Whether "--" ends the options, every argument after it taken as it is.
    bool dashDashEndsOptions = true;
};

// Reads arguments (the program's name first, skipped) in order. The items end
// with the first unknown or missingValue one. An argument beginning with "-"
// is an option; "-" and "" are not exempt from that ("" is an argument).
std::vector<CommandLineItem> readArguments(const std::vector<std::string>& arguments,
                                           const CommandLineRules& rules);

}  // namespace tovrel
