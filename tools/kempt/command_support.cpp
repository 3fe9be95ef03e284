#include "tools/kempt/command_support.h"

#include "hostapp/loader/plugin_module.h"
#include "hostapp/scene/scene_file.h"
#include "hostapp/scene/scene_plugins.h"
#include "tools/kempt/commands.h"

#include <unistd.h>

#include <cstdio>

namespace kempt::cli {

std::string quotedWord(const std::string &word)
{
    std::string text = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + "\"";
}

std::optional<std::string> setActions(const std::vector<std::string> &sets,
                                      const std::string &example)
{
    std::string text;
    for (const std::string &set : sets) {
        const std::size_t equals = set.find('=');
        if (equals == std::string::npos || equals == 0) {
            printError("--set " + quotedWord(set) + " is not LABEL=VALUE",
                       "Write the control's label, an equals sign and the value, as in --set " +
                           example + ".");
            return std::nullopt;
        }
        text += "set " + quotedWord(set.substr(0, equals)) + " " +
                quotedWord(set.substr(equals + 1)) + "\n";
    }
    return text;
}

bool loadScenePluginsReporting(host::HostSession &session, const host::Scene &scene)
{
    try {
        host::loadScenePlugins(session, scene, host::pluginFolderBesideExecutable());
        return true;
    } catch (const host::LoadError &e) {
        printError(e.what(), "The scene's plugins key names the plug-in files (.p) to load.");
    } catch (const host::SceneError &e) {
        printError(e.what(), "Name the plug-in files in the scene's plugins key.");
    }
    return false;
}

ProgressLine::ProgressLine() : terminal_(isatty(STDERR_FILENO) != 0) {}

void ProgressLine::show(const std::string &text)
{
    if (!terminal_)
        return;
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::clear()
{
    if (shown_)
        std::fputs("\r\033[K", stderr);
    shown_ = false;
}

} // namespace kempt::cli
