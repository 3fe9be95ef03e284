// libFuzzer target for the clip object reader: any byte string is read as an object file; a
// file that reads successfully is built into a tree and queried, and everything is released.
// Run without an OpenGL context, so the outline's GL calls do nothing.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "plexmod/geometry/bsp_tree.h"
#include "plexmod/geometry/clip_object.h"
#include "plexmod/preview/clip_drawing.h"

using namespace kempt;
using namespace kempt::plexmod;

namespace {

void ignoreMessage(const char *, const char *) {}

const HostMessageFuncs quiet{ignoreMessage, ignoreMessage};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // fmemopen refuses an empty buffer; an empty file is /dev/null.
    std::vector<unsigned char> copy(data, data + size);
    std::FILE *file = size > 0 ? fmemopen(copy.data(), size, "rb") : std::fopen("/dev/null", "rb");
    if (!file)
        return 0;
    BspFace *faces = nullptr;
    std::int32_t previewDirty = 0;
    const int read = readClipObject(file, faces, 6001, previewDirty, &quiet);
    std::fclose(file);
    if (read == 1 && faces) {
        BspNode *tree = bspBuild(faces);
        CollisionRecord record;
        const Vec3 from{0.1, 0.2, 0.3};
        const Vec3 to{5.0, -4.0, 3.0};
        resetCollisionRecord(record, from);
        bspSegmentCollides(from, to, tree, record);
        bspClassifyPoint(to, tree, record);
        bspFree(tree);
    }
    freeFaceList(faces);
    return 0;
}
