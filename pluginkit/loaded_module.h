// The module record of a loaded plug-in file: made by the first start-up, shared by the later
// ones (a host may load the same file more than once), released after the last shut-down.
#pragma once

#include <new>

namespace kempt::pluginkit {

template <typename Module> class LoadedModule {
public:
    /// The module; null before start-up and after the last shut-down.
    Module *get() const { return module_; }

    /// A start-up: makes the module on the first call. Null when it cannot be allocated.
    Module *start()
    {
        if (module_ == nullptr) {
            module_ = new (std::nothrow) Module{};
            if (module_ == nullptr)
                return nullptr;
        }
        ++starts_;
        return module_;
    }

    /// A shut-down: true for the last one, after which the caller gives back what the module
    /// holds and calls release().
    bool stop() { return module_ != nullptr && --starts_ <= 0; }

    void release()
    {
        delete module_;
        module_ = nullptr;
        starts_ = 0;
    }

private:
    Module *module_ = nullptr;
    int starts_ = 0;
};

} // namespace kempt::pluginkit
