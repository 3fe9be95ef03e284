// libFuzzer target for the shader's data block: any byte string is a block, handed out in reads
// of the sizes the reader asks for. Loading never reads past the block; a block that loads
// without error saves to a block that loads to the same settings and saves to itself again.
#include "lustra/shader_block.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace kempt::lustra;

namespace {

struct Bytes {
    const std::uint8_t *data;
    std::size_t size;
    std::size_t next = 0;
};

int readBytes(void *readData, char *buffer, int length)
{
    auto &bytes = *static_cast<Bytes *>(readData);
    if (bytes.next >= bytes.size)
        return -1;
    std::size_t count = bytes.size - bytes.next;
    if (length < 0)
        std::abort();
    if (count > static_cast<std::size_t>(length))
        count = static_cast<std::size_t>(length);
    std::memcpy(buffer, bytes.data + bytes.next, count);
    bytes.next += count;
    return static_cast<int>(count);
}

void writeBytes(void *writeData, const char *buffer, int length)
{
    auto &out = *static_cast<std::vector<std::uint8_t> *>(writeData);
    out.insert(out.end(), buffer, buffer + length);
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
const char *fileName(HostImageID image, int)
{
    return image == theImage ? "a.png" : "";
}
const HostImageList imageList = {first, next, load, nullptr, fileName, nullptr, nullptr};

struct Loaded {
    HostError error;
    ShaderInstance instance;
};

Loaded loadBlock(LustraModule &module, const std::uint8_t *data, std::size_t size)
{
    Bytes bytes{data, size};
    const HostLoadState state{HOST_IO_BINARY, &bytes, readBytes};
    Loaded loaded{nullptr, {}};
    loaded.error = loadShaderBlock(module, loaded.instance, state);
    if (bytes.next > size)
        std::abort();
    return loaded;
}

std::vector<std::uint8_t> saveBlock(LustraModule &module, const ShaderInstance &instance)
{
    std::vector<std::uint8_t> out;
    const HostSaveState state{HOST_IO_BINARY, &out, writeBytes};
    saveShaderBlock(module, instance, state);
    return out;
}

bool sameSettings(const ShaderInstance &a, const ShaderInstance &b)
{
    return (a.useAmbient == 1) == (b.useAmbient == 1) &&
           (a.lightingModel == 1) == (b.lightingModel == 1) &&
           static_cast<signed char>(a.colorRandomize) ==
               static_cast<signed char>(b.colorRandomize) &&
           a.mapImage == b.mapImage;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    LustraModule module;
    module.imageList = &imageList;
    const Loaded first = loadBlock(module, data, size);
    if (first.instance.mapImage != nullptr && first.instance.mapImage != theImage)
        std::abort();
    if (first.error != nullptr)
        return 0;
    const std::vector<std::uint8_t> saved = saveBlock(module, first.instance);
    const Loaded again = loadBlock(module, saved.data(), saved.size());
    if (again.error != nullptr || !sameSettings(first.instance, again.instance))
        std::abort();
    if (saveBlock(module, again.instance) != saved)
        std::abort();
    return 0;
}
