// libFuzzer target for the panel-script parser: any text is parsed. Its error message, and every
// action as a message names it once made printable, holds no control byte; a script without an
// error parses to the same actions when parsed again from its actions' own text.
#include "hostapp/panels/panel_script.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace kempt::host;

namespace {

void requirePrintable(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const PanelScript script = PanelScript::parse(text, "fuzz.txt");
    requirePrintable(script.error());
    requirePrintable(printableText(text));
    if (script.hasError())
        return 0;
    std::string again;
    for (const ScriptAction &action : script.mainActions())
        again += action.text + "\n";
    const PanelScript reparsed = PanelScript::parse(again);
    if (reparsed.hasError() || reparsed.mainActions().size() != script.mainActions().size())
        std::abort();
    for (std::size_t i = 0; i < script.mainActions().size(); ++i) {
        const ScriptAction &a = script.mainActions()[i];
        const ScriptAction &b = reparsed.mainActions()[i];
        if (a.verb != b.verb || a.arguments.size() != b.arguments.size() ||
            a.numbers != b.numbers || a.modifiers != b.modifiers || a.button != b.button ||
            a.keyCode != b.keyCode)
            std::abort();
        for (std::size_t k = 0; k < a.arguments.size(); ++k)
            if (a.arguments[k].text != b.arguments[k].text)
                std::abort();
    }
    return 0;
}
