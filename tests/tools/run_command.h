#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>

// Runs a shell command and returns its exit status with what it wrote to standard output and
// standard error (kept apart).
struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline CommandResult runCommand(const std::string &command)
{
    CommandResult result;
    // Tests run in parallel, so each command gets its own file for standard error.
    char errName[] = "/tmp/kempt-test-stderr-XXXXXX";
    int errFd = mkstemp(errName);
    if (errFd < 0)
        return result;
    close(errFd);
    std::string errFile = errName;
    FILE *pipe = popen((command + " 2>" + errFile).c_str(), "r");
    if (!pipe) {
        unlink(errName);
        return result;
    }
    std::array<char, 4096> buffer;
    size_t count;
    while ((count = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.out.append(buffer.data(), count);
    int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (FILE *err = fopen(errFile.c_str(), "r")) {
        while ((count = fread(buffer.data(), 1, buffer.size(), err)) > 0)
            result.err.append(buffer.data(), count);
        fclose(err);
    }
    unlink(errName);
    return result;
}

inline std::string kemptBinary()
{
    return std::string(KEMPT_BINARY_DIR) + "/kempt";
}
