/*
 * Starts a program with posix_spawnp, if asked in another folder and with its standard output
 * caught through a pipe, and waits for it to end. The output is read to its end before the wait,
 * so a child that writes more than the pipe holds is not left blocked.
 */
#include "tools/kempt/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace kempt::cli {

namespace {

// The file actions of a spawn, released however the spawn ends.
struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions &) = delete;
    FileActions &operator=(const FileActions &) = delete;
};

} // namespace

std::optional<ChildResult> runChild(const std::vector<std::string> &arguments,
                                    const ChildOptions &options)
{
    if (arguments.empty())
        return std::nullopt;
    int pipeEnds[2] = {-1, -1};
    // Close-on-exec keeps the pipe's own descriptors out of the started program; the copy made as
    // its standard output stays open.
    if (options.collectOutput && pipe2(pipeEnds, O_CLOEXEC) != 0)
        return std::nullopt;
    FileActions files;
    bool prepared = true;
    if (options.collectOutput)
        prepared =
            posix_spawn_file_actions_adddup2(&files.actions, pipeEnds[1], STDOUT_FILENO) == 0;
    if (prepared && !options.folder.empty())
        prepared =
            posix_spawn_file_actions_addchdir_np(&files.actions, options.folder.c_str()) == 0;
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    // Our buffered text goes out first, so it stays ahead of what the child prints.
    std::fflush(stdout);
    pid_t child = -1;
    // A failed preparation is treated as ENOMEM, which returns nothing below.
    const int spawnError =
        prepared ? posix_spawnp(&child, argv[0], &files.actions, nullptr, argv.data(), environ)
                 : ENOMEM;
    // With our own write end left open, the read loop would never see the end of the pipe.
    if (options.collectOutput)
        close(pipeEnds[1]);
    if (spawnError != 0) {
        if (options.collectOutput)
            close(pipeEnds[0]);
        // No process at all, or one that could not become the program (not found, not
        // executable, its folder missing), which a shell reports as status 127.
        if (spawnError == EAGAIN || spawnError == ENOMEM)
            return std::nullopt;
        return ChildResult{127, {}};
    }
    ChildResult result;
    if (options.collectOutput) {
        char buffer[4096];
        ssize_t count;
        while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0 ||
               (count < 0 && errno == EINTR))
            if (count > 0)
                result.output.append(buffer, std::size_t(count));
        close(pipeEnds[0]);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return std::nullopt;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string kemptExecutable()
{
    std::error_code error;
    // A failed lookup gives an empty string and no exception.
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

} // namespace kempt::cli
