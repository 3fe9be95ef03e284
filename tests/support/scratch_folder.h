// A fresh folder for the files one test writes, removed with everything in it when the helper
// goes out of scope. Folders are made in the build tree's tests/scratch/ (so nothing is left in
// the system's temporary folder, even by a test that crashes), with a unique name from mkdtemp.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace kempt::test {

class ScratchFolder {
public:
    /// A new empty folder whose name starts with `prefix`.
    explicit ScratchFolder(const std::string &prefix = "kempt")
    {
#ifdef KEMPT_BINARY_DIR
        const std::filesystem::path parent =
            std::filesystem::path(KEMPT_BINARY_DIR) / "tests/scratch";
#else
        const std::filesystem::path parent = std::filesystem::temp_directory_path();
#endif
        std::filesystem::create_directories(parent);
        std::string pattern = (parent / (prefix + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder in " + parent.string());
        path_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    const std::filesystem::path &path() const
    {
        return path_;
    }
    /// The path of `name` inside the folder.
    std::string file(const std::string &name) const
    {
        return (path_ / name).string();
    }

private:
    std::filesystem::path path_;
};

} // namespace kempt::test
