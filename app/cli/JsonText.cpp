#include "app/cli/JsonText.h"

#include "support/Error.h"

namespace velt::cli {

namespace {

using Json = nlohmann::ordered_json;

void Append(std::string& out, const Json& value)
{
    if (value.is_object()) {
        out += '{';
        const char* sep = "";
        for (const auto& [key, item] : value.items()) {
            out += sep;
            out += Json(key).dump();
            out += ": ";
            Append(out, item);
            sep = ", ";
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        const char* sep = "";
        for (const Json& item : value) {
            out += sep;
            Append(out, item);
            sep = ", ";
        }
        out += ']';
    } else {
        out += value.dump();
    }
}

} // namespace

std::string JsonText(const Json& value)
{
    std::string out;
    try {
        Append(out, value);
    } catch (const Json::type_error& e) {
        throw Error(std::string("cannot write the JSON output: a text in it is not valid UTF-8 (") +
                    e.what() + ")");
    }
    return out;
}

} // namespace velt::cli
