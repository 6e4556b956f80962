/*
 * Classifies each argument after the program's name in order. An option matches a known name
 * exactly, or as "name=value" when it takes a value. The items stop at the first unknown option or
 * missing value.
 */
#include "cli/options.h"

namespace tovrel {

std::vector<CommandLineItem> readArguments(const std::vector<std::string>& arguments,
                                           const CommandLineRules& rules) {
    using Kind = CommandLineItem::Kind;
    std::vector<CommandLineItem> items;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (optionsEnded || arg.empty() || arg.front() != '-') {
            items.push_back({Kind::argument, {}, std::string(arg)});
            continue;
        }
        if (arg == "--" && rules.dashDashEndsOptions) {
            optionsEnded = true;
            continue;
        }
        const KnownOption* found = nullptr;
        std::string value;
        bool hasValue = false;
        for (const KnownOption& option : rules.options) {
            if (arg == option.name) {
                found = &option;
                break;
            }
            // Only options that take a value accept "=": "--service-host=a" gives the value "a",
            // and "--service-host=" gives an empty one. A "=" after a name that takes no value
            // finds no option and becomes unknown.
            if (option.takesValue && arg.size() > option.name.size() &&
                arg.starts_with(option.name) && arg[option.name.size()] == '=') {
                found = &option;
                value = std::string(arg.substr(option.name.size() + 1));
                hasValue = true;
                break;
            }
        }
        if (found == nullptr) {
            items.push_back({Kind::unknown, {}, std::string(arg)});
            return items;
        }
        if (found->takesValue && !hasValue) {
            if (i + 1 == arguments.size()) {
                items.push_back({Kind::missingValue, found->name, {}});
                return items;
            }
            // The next argument is taken as the value even when it begins with "-" or is "--".
            value = arguments[++i];
        }
        items.push_back({Kind::option, found->name, std::move(value)});
    }
    return items;
}

}  // namespace tovrel
