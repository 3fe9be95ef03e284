// libFuzzer target for the compositor's scene lines: any text is a list of lines (split at
// newlines), read as the host's line reader hands them out (cut to the length asked for). The
// reader never fails on them, leaves every number a number, and lines it saves that fit the
// reader's line length load back to the same lines.
#include "comptress/fiber_texture.h"
#include "comptress/scene_lines.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kempt;
using namespace kempt::comptress;

namespace {

struct Lines {
    std::vector<std::string> lines;
    std::size_t next = 0;
};

int readLine(void *readData, char *buffer, int length)
{
    auto &lines = *static_cast<Lines *>(readData);
    if (length < 1)
        std::abort();
    if (lines.next >= lines.lines.size()) {
        buffer[0] = '\0';
        return -1;
    }
    const std::string &line = lines.lines[lines.next++];
    const std::size_t count = std::min(line.size(), static_cast<std::size_t>(length - 1));
    std::memcpy(buffer, line.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

void writeLine(void *writeData, const char *buffer, int length)
{
    static_cast<std::vector<std::string> *>(writeData)->emplace_back(buffer, length);
}

// One image, "a.png"; loading any other name fails.
HostImageID const theImage = reinterpret_cast<HostImageID>(1);
HostImageID first()
{
    return theImage;
}
HostImageID next(HostImageID)
{
    return nullptr;
}
HostImageID load(const char *)
{
    return nullptr;
}
const char *name(HostImageID)
{
    return "a";
}
const char *fileName(HostImageID image, int)
{
    return image == theImage ? "a.png" : "";
}
const HostImageList imageList = {first, next, load, name, fileName, nullptr, nullptr};

void noMessage(const char *, const char *) {}
const HostMessageFuncs messages = {noMessage, noMessage};

FiberRegistry *current = nullptr;
FiberRegistry *getRegistry()
{
    return current;
}
const RegistryServiceTable server = {nullptr, getRegistry};

void *global(const char *service, int)
{
    if (std::strcmp(service, HOST_IMAGE_LIST_NAME) == 0)
        return const_cast<HostImageList *>(&imageList);
    if (std::strcmp(service, FIBER_REGISTRY_SERVICE_NAME) == 0)
        return const_cast<RegistryServiceTable *>(&server);
    return nullptr;
}

struct TwoObjects {
    TwoObjects()
    {
        first.next = &second;
        registry.first = &first;
    }
    ~TwoObjects()
    {
        removeTexture(first);
        removeTexture(second);
    }
    AnchorInstance first;
    AnchorInstance second;
    FiberRegistry registry;
};

std::vector<std::string> loadAndSave(const std::vector<std::string> &text)
{
    TwoObjects objects;
    current = &objects.registry;
    Lines lines{text};
    const HostLoadState loadState{HOST_IO_TEXT, &lines, readLine};
    loadCompositorLines(global, &messages, loadState);
    std::vector<std::string> saved;
    const HostSaveState saveState{HOST_IO_TEXT, &saved, writeLine};
    saveCompositorLines(global, saveState);
    current = nullptr;
    return saved;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string> text(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            text.emplace_back();
        else
            text.back() += static_cast<char>(data[i]);
    }
    const std::vector<std::string> saved = loadAndSave(text);
    for (const std::string &line : saved)
        if (line.size() >= 64)
            return 0; // a value too long for the reader's lines: no round trip to expect
    if (loadAndSave(saved) != saved)
        std::abort();
    return 0;
}
