/*
 * Stores an instance as lines in a fixed order and reads them back in that order. The reader goes
 * by position and not by keyword, so a change to the writer's order, keywords or spacing needs the
 * matching change in the reader and its columns.
 */
#include "anchor/anchor_scene_lines.h"

#include "anchor/anchor_module.h"
#include "pluginkit/scene_lines.h"

#include <cstdio>

namespace kempt::anchor {

namespace {

constexpr int OLD_HEADER_READ_LENGTH = 32;

// Columns where each line's value starts, after its keyword and blank.
constexpr int VERSION_COLUMN = 8; // "Version "
// In "Sides 12" the value starts at index 6, after five letters and a blank.
constexpr int SIDES_COLUMN = 6;   // "Sides "
constexpr int SEGS_COLUMN = 5;    // "Segs "
constexpr int DAMPING_COLUMN = 8; // "Damping "
constexpr int SPRING_COLUMN = 7;  // "Spring "
constexpr int TYPE_COLUMN = 5;    // "Type "
constexpr int DENSITY_COLUMN = 8; // "Density "

} // namespace

void saveAnchorLines(FiberRegistry &registry, const AnchorInstance &instance,
                     const HostSaveState &state)
{
    const char *gravityName = nullptr;
    if (instance.gravityObject != nullptr) {
        if (const HostItemInfo *itemInfo = refreshItemInfo(registry))
            gravityName = itemInfo->name(instance.gravityObject);
    }
    pluginkit::writeLine(state, "Version 2.00");
    pluginkit::writeLine(state, "Sides %d", instance.sides);
    pluginkit::writeLine(state, "Segs %d", instance.segments);
    pluginkit::writeLine(state, "%s", gravityName != nullptr ? gravityName : "(none)");
    pluginkit::writeLine(state, "Damping %f", instance.damping);
    pluginkit::writeLine(state, "Spring %f", instance.restoringForce);
    pluginkit::writeLine(state, "Type %d", instance.coordType);
    pluginkit::writeLine(state, "Density %f", instance.segmentDensity);
}

void loadAnchorLines(const FiberRegistry &registry, AnchorInstance &instance,
                     const HostLoadState &state)
{
    pluginkit::LineReader lines(state);
    // The version test comes first, so from version 2 on no line is consumed here.
    if (registry.version < 2 && !lines.next(OLD_HEADER_READ_LENGTH))
        return;

    double version = 0.0;
    if (!lines.nextDecimal(VERSION_COLUMN, version))
        return;
    // New counts invalidate a rest state recorded for the old ones.
    instance.restRecorded = 0;
    // The counts are stored before the version decides, so a version 1 block still sets both and
    // keeps the other settings.
    if (!lines.nextInteger(SIDES_COLUMN, instance.sides) ||
        !lines.nextInteger(SEGS_COLUMN, instance.segments) || !(version > 1.0))
        return;

    if (!lines.next())
        return;
    std::snprintf(instance.gravityName, sizeof instance.gravityName, "%s", lines.line());
    // Cleared so that the next update searches for the name just read and does not keep the former
    // object.
    instance.gravityObject = nullptr;
    // The chain reads in line order and stops at the first failure; the fields after it keep their
    // values.
    if (lines.nextDecimal(DAMPING_COLUMN, instance.damping) &&
        lines.nextDecimal(SPRING_COLUMN, instance.restoringForce) &&
        lines.nextTruncated(TYPE_COLUMN, instance.coordType))
        lines.nextDecimal(DENSITY_COLUMN, instance.segmentDensity);
}

} // namespace kempt::anchor
