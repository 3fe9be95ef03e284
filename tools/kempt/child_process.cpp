/*
 * Starts a program with fork and execvp, optionally gathers its standard output through a pipe,
 * then waits for it and turns the way it ended into a status.
 */
#include "tools/kempt/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace kempt::cli {

std::optional<ChildResult> runChild(const std::vector<std::string> &arguments,
                                    const ChildOptions &options)
{
    if (arguments.empty())
        return std::nullopt;
    int pipeEnds[2] = {-1, -1};
    if (options.collectOutput && pipe(pipeEnds) != 0)
        return std::nullopt;
    // Text still in the buffer is written before the fork, so it comes ahead of the child's
    // output.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        if (options.collectOutput) {
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        }
        return std::nullopt;
    }
    if (child == 0) {
        if (options.collectOutput) {
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        }
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
            _exit(127);
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp failed; _exit leaves without running the parent's exit handlers
        // in the copy.
        _exit(127);
    }
    ChildResult result;
    if (options.collectOutput) {
        // Unless our copy of the write end is closed, read never reports the end. Reading comes
        // before waitpid because a child blocks once the pipe is full.
        close(pipeEnds[1]);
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
    // An error gives an empty string, not an exception.
    return std::filesystem::read_symlink("/proc/self/exe", error).string();
}

} // namespace kempt::cli
